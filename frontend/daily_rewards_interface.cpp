/*
 * Connects the rules in DailyRewards to the window. Cells are filled once in setUp; each UpdateUI
 * then asks the rules to check again, turns the answer into cell states and redraws cells and
 * countdown. Update runs the countdown and starts that pass when a day has gone by. A claim goes
 * to DailyRewards::ClaimPrize, which calls back into OnClaimPrize to open the pop-up before it
 * pays. After a paid claim DoubleRewardOpen can ask for an advert, and RewardSuccess pays the
 * doubling.
 */
#include "frontend/daily_rewards_interface.h"

#include <fmt/format.h>

#include "frontend/main_menu.h"
#include "state/economy.h"
#include "state/game_data.h"
#include "state/pref_keys.h"
#include "state/scene_refs.h"

using refs::show;
using Tessel::RacingGame::MainMenu;

engine::Ref<DailyRewardsInterface> DailyRewardsInterface::Instance;

void DailyRewardsInterface::Awake() {
    if (!Instance) Instance = this;
}

void DailyRewardsInterface::OnDestroy() {
    // The doubling's guard lives on GameData for the run: a window that goes with its advert still
    // open must not leave it set.
    if (m_doubleRequested && GameData::Instance) GameData::Instance->ShowRewardAd = false;
    if (Instance.get() == this) Instance.reset();
}

void DailyRewardsInterface::OnEnable() {
    // Set up as soon as the window is shown: a press can come before its first frame.
    setUp();
    if (!dailyRewards) return;
    engine::Ref<DailyRewardsInterface> self(this);
    m_claimListener = dailyRewards->onClaimPrize.addListener([self](int day) {
        if (self) self->OnClaimPrize(day);
    });
    m_initListener = dailyRewards->onInitialize.addListener([self](bool error, std::string message) {
        if (self) self->OnInitialize(error, message);
    });
}

void DailyRewardsInterface::OnDisable() {
    if (!dailyRewards) return;
    dailyRewards->onClaimPrize.removeListener(m_claimListener);
    dailyRewards->onInitialize.removeListener(m_initListener);
}

void DailyRewardsInterface::OnInitialize(bool, const std::string&) {}

void DailyRewardsInterface::Start() { setUp(); }

void DailyRewardsInterface::setUp() {
    // OnEnable and Start both come here, and a window can be enabled many times; the flag keeps
    // the button listeners from being added twice. Without dailyRewards the flag stays clear, so a
    // later call can still do the work.
    if (m_setUp || !dailyRewards) return;
    m_setUp = true;
    const std::size_t days = frontend::commonLength("daily prizes and their cells",
                                                    {dailyRewards->rewards.size(), Rewards.size()});
    dailyRewardsUI.clear();
    for (std::size_t i = 0; i < days; ++i) {
        DailyRewardUI& cell = *Rewards[i];
        cell.day = static_cast<int>(i) + 1;
        cell.reward = dailyRewards->rewards[i];
        cell.RewardMain = this;
        dailyRewardsUI.push_back(Rewards[i]);
    }
    show(panelDebug, isDebug);
    if (buttonClose) buttonClose->gameObject().setActive(false);

    engine::Ref<DailyRewardsInterface> self(this);
    // Wraps a member function in a listener that holds a Ref, not a bare this, so a press after
    // the window has gone does nothing.
    auto bind = [self](void (DailyRewardsInterface::*op)()) {
        return [self, op] {
            if (self) ((*self).*op)();
        };
    };
    if (buttonCloseReward)
        buttonCloseReward->onClick.addListener(bind(&DailyRewardsInterface::closePrizePopup));
    if (buttonClose)
        buttonClose->onClick.addListener([self] {
            if (!self) return;
            frontend::showInterstitial();
            // Read before CloseBtn, which sets the flag to 1, so the very first close brings no
            // top banners.
            if (prefkeys::FirstTimeGameOn.get() != 0) frontend::showTopBanners();
            self->CloseBtn();
        });
    if (buttonCloseWindow)
        buttonCloseWindow->onClick.addListener([self] {
            if (self) show(self->canvas, false);
        });
    auto advance = [self](double hours) {
        return [self, hours] {
            if (!self || !self->dailyRewards) return;
            // The offset changes in memory only; ClaimPrize is what stores it. UpdateUI rechecks
            // the rules, so the shift shows at once.
            self->dailyRewards->debugTime =
                self->dailyRewards->debugTime + engine::TimeSpan::fromHours(hours);
            self->UpdateUI();
        };
    };
    if (buttonAdvanceDay) buttonAdvanceDay->onClick.addListener(advance(24));
    if (buttonAdvanceHour) buttonAdvanceHour->onClick.addListener(advance(1));
    if (buttonReset)
        buttonReset->onClick.addListener([self] {
            if (!self) return;
            self->dailyRewards->Reset();
            // Reset deletes the stored keys but not the offset held in memory, which would go on
            // shifting the clock.
            self->dailyRewards->debugTime = {};
            self->UpdateUI();
        });
    if (buttonReloadScene)
        buttonReloadScene->onClick.addListener(
            [] { engine::SceneManager::loadScene(engine::SceneManager::activeSceneIndex()); });
    UpdateUI();
}

void DailyRewardsInterface::UpdateUI() {
    DailyRewards& rules = *dailyRewards;
    rules.CheckRewards();
    bool available = false;
    for (const auto& ref : dailyRewardsUI) {
        if (!ref) continue;
        DailyRewardUI& cell = *ref;
        // With lastReward 3 and availableReward 4, days 1 to 3 are claimed, day 4 is available and
        // later days wait. After a restart (0 and 1) no cell is claimed. The equality test must
        // come first, since the available day is also above lastReward.
        if (cell.day == rules.availableReward)
            cell.state = DailyRewardUI::kAvailable;
        else if (cell.day > rules.lastReward)
            cell.state = DailyRewardUI::kNotYetAvailable;
        else
            cell.state = DailyRewardUI::kClaimed;
        available = available || cell.state == DailyRewardUI::kAvailable;
    }
    // Set between the two loops because each cell's Refresh reads it to choose which cell pulses.
    readyToClaim = available;
    for (const auto& ref : dailyRewardsUI)
        if (ref) ref->Refresh();
    if (buttonClose) buttonClose->gameObject().setActive(!available);
    showTimeDue();
}

void DailyRewardsInterface::showTimeDue() {
    if (!textTimeDue) return;
    if (readyToClaim) {
        textTimeDue->text = "Your prize is ready!";
        return;
    }
    // Time left until 24 hours after the last claim, held at zero so no negative part is printed.
    // 3725 seconds gives 01:02:05; the hours are not wrapped at 24.
    const long long total =
        std::max<long long>(0, static_cast<long long>(dailyRewards->GetTimeDifference().totalSeconds()));
    textTimeDue->text =
        fmt::format("Next prize in {:02}:{:02}:{:02}", total / 3600, total / 60 % 60, total % 60);
}

void DailyRewardsInterface::Update() {
    dailyRewards->TickTime();
    if (readyToClaim) return;
    // TickTime above has brought the clock up to this frame, so the difference is current.
    // UpdateUI works out readyToClaim afresh from the rules, so the value set here lasts only
    // until then.
    if (dailyRewards->GetTimeDifference().ticks <= 0) {
        readyToClaim = true;
        UpdateUI();
        show(textTimeDuebg, false);
    } else {
        showTimeDue();
    }
}

void DailyRewardsInterface::OnClaimClick() {
    // Must be read before ClaimPrize, which ends by checking the rules again; right after a paid
    // claim that check sets availableReward back to 0.
    const bool pays = dailyRewards->availableReward >= 1;
    dailyRewards->ClaimPrize();
    readyToClaim = false;
    UpdateUI();
    // A doubling only for a claim that paid, once.
    m_doubleOffered = pays;
    show(TwoXbtn, pays);
}

// Runs inside ClaimPrize, before RewardAmount is updated, so the prize is looked up by its day. A
// prize of less than one coin is named by its unit instead.
void DailyRewardsInterface::OnClaimPrize(int day) {
    show(panelReward, true);
    frontend::showMediumBanner();
    const Reward& prize = dailyRewards->GetReward(day);
    if (imageReward) imageReward->sprite = prize.sprite;
    if (textReward)
        textReward->text = prize.reward >= 1 ? fmt::format("You got {0} Bucks!", prize.reward)
                                             : fmt::format("You got {0}!", prize.unit);
}

void DailyRewardsInterface::closePrizePopup() {
    show(panelReward, false);
    show(canvas, dailyRewards->keepOpen);
    if (buttonClose) buttonClose->gameObject().setActive(true);
    frontend::hideMediumBanner();
}

void DailyRewardsInterface::DoubleRewardOpen() {
    // Refused without adverts, while another rewarded request holds the shared guard, or when no
    // paid claim is waiting to be doubled.
    if (!frontend::adsAttached() || GameData::Instance->ShowRewardAd || !m_doubleOffered) return;
    GameData::Instance->ShowRewardAd = true;
    m_doubleRequested = true;
    // Copied now, so a claim made while the advert is open cannot change what this one pays.
    m_doubleAmount = dailyRewards->RewardAmount;
    engine::Ref<DailyRewardsInterface> self(this);
    GameData::Instance->Ads->ShowRewardedAd(RewardUserDelegate(this,
                                                               [this] {
                                                                   // A success counts only while the request is open;
                                                                   // after the other callback has cleared the flag it
                                                                   // pays nothing.
                                                                   if (m_doubleRequested) RewardSuccess();
                                                               }),
                                            // Unbound: it must clear the run-long guard even if the
                                            // window has gone meanwhile.
                                            RewardUserDelegate([self] {
                                                if (GameData::Instance)
                                                    GameData::Instance->ShowRewardAd = false;
                                                if (self) self->m_doubleRequested = false;
                                            }));
}

void DailyRewardsInterface::RewardSuccess() {
    show(panelReward, false);
    show(TwoXPanel, true);
    // Clearing the offer straight after paying means a second call adds no coins.
    if (m_doubleOffered) Tessel::RacingGame::Economy::instance->AddCoins(m_doubleAmount);
    m_doubleOffered = false;
    m_doubleRequested = false;
    show(TwoXbtn, false);
    if (GameData::Instance) GameData::Instance->ShowRewardAd = false;
}

void DailyRewardsInterface::DoubleRewardClose() {
    frontend::hideMediumBanner();
    show(TwoXbtn, false);
    show(TwoXPanel, false);
}

void DailyRewardsInterface::CloseBtn() {
    show(canvas, false);
    MainMenu* menu = Menu.get();
    // The flag is stored even without a menu, so the profile panel is offered on the first close
    // only; later closes lead to the main menu panel.
    if (prefkeys::FirstTimeGameOn.get() == 0) {
        prefkeys::FirstTimeGameOn.set(1);
        if (menu) {
            show(menu->MainMenuPannel, false);
            show(menu->ProfilePannnel, true);
        }
        frontend::showMediumBanner();
    } else {
        frontend::showInterstitial();
        if (menu) show(menu->MainMenuPannel, true);
    }
}
