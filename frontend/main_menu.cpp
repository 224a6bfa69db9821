/*
 * Runs the main menu: Start restores the stored controls and volume and picks the first panel,
 * then the button handlers show or hide panels, ask for adverts and store choices. Until the
 * privacy notice is accepted it takes the place of the daily reward, which PrivacyAccept then
 * opens. The two rewarded-advert paths, VideoPressStore to CashSucces and ShowAD to Success, each
 * keep their own pending flag and pay when the reward callback arrives. RewardCounter steps
 * through the store's reward buttons and outlives the scene.
 */
#include "frontend/main_menu.h"

#include "frontend/car_selection.h"
#include "frontend/daily_rewards_interface.h"
#include "platform/audio.h"
#include "platform/config.h"
#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/device.h"
#include "platform/log.h"
#include "state/action_table.h"
#include "state/economy.h"
#include "state/game_data.h"
#include "state/game_play_sound_manager.h"
#include "state/pref_keys.h"
#include "state/scene_refs.h"

namespace Tessel::RacingGame {

using refs::show;
using refs::showAll;

engine::Ref<MainMenu> MainMenu::Instance;
int MainMenu::RewardCounter = 0;

namespace {
// The daily spin's build index; the menu loads it directly, replacing itself.
constexpr int kDailySpinScene = 6;
constexpr int kPopupAdvertCoins = 1000;
}  // namespace

void MainMenu::Start() {
    engine::AudioListener::setPause(false);
    if (!Instance) Instance = this;
    engine::log::info("Menu", engine::Application::identifier());

    ControlId = prefkeys::ControlSetting.get();
    showAll(ControlsPressBtns, false);
    // A stored choice outside the highlights gives -1, which highlightControl ignores: with three
    // highlights a stored 5 lights none and stays stored. With nothing stored, choice 0 is written
    // and lit.
    if (prefkeys::ControlSetting.exists()) {
        highlightControl(
            frontend::storedIndex(prefkeys::ControlSetting.name, ControlId, ControlsPressBtns.size(), -1));
    } else {
        prefkeys::ControlSetting.set(0);
        highlightControl(0);
    }

    // Only one branch opens a panel. The privacy branch does not start the reward routine;
    // PrivacyAccept does that later.
    if (prefkeys::Privacy.get() == 0) {
        show(PrivacyPanel, true);
    } else if (RewardShow) {
        show(MainMenuPannel, true);
    } else {
        RewardShow = true;
        show(DailyRewardPannel, true);
        startCoroutine(_RewardPannelCheck());
    }

    // Without a stored volume the slider keeps the position the scene gave it.
    if (prefkeys::BGM.exists() && MusicSlider) MusicSlider->setValue(prefkeys::BGM.get());
    frontend::logEvent("vmtq_garage");

    const std::size_t buttons = storeButtonCount();
    // RewardCounter is static, so it can come from an earlier menu and is checked against this
    // scene's buttons. With no buttons the check is skipped, since it would only log a warning.
    if (buttons > 0) RewardCounter = frontend::storedIndex("store reward button", RewardCounter, buttons, 0);
    showStoreButton(buttons);
}

void MainMenu::OnDestroy() {
    // A second menu that never became Instance must not clear the reference to the first.
    if (Instance.get() == this) Instance.reset();
}

void MainMenu::LateUpdate() {
    // The back key (Escape, the pad's B: the game's Back action) on the menu asks to quit. It is
    // read after every Update, so a panel or pop-up open over the menu, whose close the scene's
    // BackControls pressed with this press, has taken it and the question stays away.
    gameactions::ensureInstalled(engine().input());
    // The panel is tested first because take() uses up the press; while the menu is hidden, the
    // press is left for others.
    if (refs::isShown(MainMenuPannel) &&
        engine().input().actions().take(gameactions::info(gameactions::Action::Back).name))
        show(ExitPannel, true);
}

// Shared by Start and PrivacyAccept: the menu panel goes off first and the reward canvas follows a
// tenth of a second later.
engine::Routine MainMenu::_RewardPannelCheck() {
    show(MainMenuPannel, false);
    co_await engine::wait::seconds(0.1f);
    if (RewardScript) show(RewardScript->canvas, true);
}

std::size_t MainMenu::storeButtonCount() const {
    return frontend::commonLength("store reward buttons",
                                  {RewardAvailableBtns.size(), RewardLockBtns.size()});
}

// Locks every button, then unlocks the one at RewardCounter: with count 3 and RewardCounter 1,
// button 1 is available and 0 and 2 are locked. RewardCounter must be below count, which Start and
// CashSucces see to before calling.
void MainMenu::showStoreButton(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        show(RewardAvailableBtns[i], false);
        show(RewardLockBtns[i], true);
    }
    if (count == 0) return;
    show(RewardAvailableBtns[static_cast<std::size_t>(RewardCounter)], true);
    show(RewardLockBtns[static_cast<std::size_t>(RewardCounter)], false);
}

// Lights one highlight and leaves the others alone, so callers hide them all first.
void MainMenu::highlightControl(int id) {
    if (id >= 0 && static_cast<std::size_t>(id) < ControlsPressBtns.size())
        show(ControlsPressBtns[static_cast<std::size_t>(id)], true);
}

// ---- buttons ---------------------------------------------------------------------------------------

void MainMenu::PlayButton() {
    show(MainMenuPannel, false);
    show(CarSelectionPanel, true);
    CarSelection::Instance->CamChange();
    GamePlaySoundManager::Click();
}

void MainMenu::SettingOpen() {
    show(settingPannel, true);
    frontend::showMediumBanner();
    GamePlaySoundManager::Click();
    frontend::logEvent("Velmo_SettingOpen");
}

void MainMenu::SettingClose() {
    show(settingPannel, false);
    frontend::hideMediumBanner();
    GamePlaySoundManager::Click();
    frontend::logEvent("Velmo_SettingClose");
}

void MainMenu::ShowInterstitial() { frontend::showInterstitial(); }

void MainMenu::ProfilePannelOpen() {
    show(ProfilePannnel, true);
    frontend::showMediumBanner();
    GamePlaySoundManager::Click();
}

void MainMenu::ProfileAd() {}

void MainMenu::ProfilePannelClose() {
    // The top banners are asked for only on the first close ever, because ProfileClose is then
    // stored as 1.
    if (prefkeys::ProfileClose.get() == 0) frontend::showTopBanners();
    prefkeys::ProfileClose.set(1);
    show(ProfilePannnel, false);
    show(MainMenuPannel, true);
    frontend::hideMediumBanner();
    GamePlaySoundManager::Click();
}

void MainMenu::ShopOpen() {
    show(StorePannel, true);
    GamePlaySoundManager::Click();
    frontend::logEvent("vmtq_storeopen");
}

void MainMenu::ShopClose() {
    ShowInterstitial();
    frontend::logEvent("vmtq_storeclose");
}

void MainMenu::onVipPress() {
    show(StorePannel, true);
    GamePlaySoundManager::Click();
    frontend::logEvent("Velmo_StoreOpen_Vip");
}

void MainMenu::VideoPressStore(int Bucks) {
    RewardAmount = Bucks;
    if (frontend::adsAttached() && !onetimeRewardAd) {
        // Set before the request, so that a report arriving during the call already finds it.
        onetimeRewardAd = true;
        // The amount is the one of the button pressed now, whatever the player presses meanwhile.
        const int amount = Bucks;
        GameData::Instance->Ads->ShowRewardedAd(
            RewardUserDelegate(this,
                               [this, amount] {
                                   // CashSucces clears the flag, so a repeated reward report stops
                                   // here, as does one that follows a "no reward" report.
                                   if (!onetimeRewardAd) return;
                                   // A press during the advert overwrites RewardAmount even though
                                   // it starts no new advert. Press 500, then 1000: the field
                                   // holds 1000, and this line puts 500 back before the payment.
                                   RewardAmount = amount;
                                   CashSucces();
                               }),
            RewardUserDelegate(this, [this] { onetimeRewardAd = false; }));
    }
    GamePlaySoundManager::Click();
}

void MainMenu::CashSucces() {
    Economy::instance->AddCoins(RewardAmount);
    RewardCounter += 1;
    const std::size_t buttons = storeButtonCount();
    // Wraps after the last button: with three, RewardCounter goes 0, 1, 2, 0. With none, any value
    // meets the test and it returns to 0.
    if (static_cast<std::size_t>(RewardCounter) >= buttons) RewardCounter = 0;
    showStoreButton(buttons);
    onetimeRewardAd = false;
    frontend::logEvent("vmtq_storerewardgiven");
}

void MainMenu::onExitOpen() {
    frontend::showMediumBanner();
    frontend::logEvent("Velmo_ExitPanelOpen");
}

void MainMenu::onExitClose() {
    if (frontend::adsAttached()) {
        ShowInterstitial();
        GameData::Instance->HideMediumBanner();
    }
    frontend::logEvent("Velmo_ExitPanelClose");
}

void MainMenu::onEXIT() {
    frontend::logEvent("Velmo_GameExitDone");
    engine::Application::quit();
}

// Unlike the opening at start, this leaves the menu panel as it is and shows the canvas without a
// delay.
void MainMenu::onDailyRewardPress() {
    show(DailyRewardPannel, true);
    if (RewardScript) show(RewardScript->canvas, true);
    frontend::logEvent("vmtq_dailyrewardopen");
}

void MainMenu::onDailySpinPress() { engine::SceneManager::loadScene(kDailySpinScene); }

void MainMenu::VisitWeb() {
    engine::Application::openURL(engine::Config::current().app.privacyPolicyUrl);
    GamePlaySoundManager::Click();
}

void MainMenu::PrivacyAccept() {
    show(PrivacyPanel, false);
    show(DailyRewardPannel, true);
    startCoroutine(_RewardPannelCheck());
    // Makes the next Start skip the notice and go on to the daily reward or the menu.
    prefkeys::Privacy.set(1);
    GamePlaySoundManager::Click();
}

void MainMenu::onControlPress(int id) {
    showAll(ControlsPressBtns, false);
    highlightControl(id);
    prefkeys::ControlSetting.set(id);
    // The cast relies on SteeringInput numbering its modes in the same order as the control ids 0
    // to 2. Another id, or no CarSettings, leaves the steering type unchanged.
    if (CarSettings && id >= 0 && id <= 2) CarSettings->steeringType = static_cast<engine::SteeringInput>(id);
}

void MainMenu::onMusicSliderChanged() {
    const float v = MusicSlider->value();
    // Stored before the sound manager is looked up, so the choice is kept even when no manager is
    // alive.
    prefkeys::BGM.set(v);
    if (GamePlaySoundManager* sound = GamePlaySoundManager::instance.get()) {
        for (auto* source :
             {&sound->buttonClick, &sound->backgroundMusic, &sound->MobileRing, &sound->MissionSuccess})
            if (*source) (*source)->volume = v;
    }
}

void MainMenu::OpenAdpopup() {
    show(AdPannel, true);
    show(AdPopup, true);
    frontend::showMediumBanner();
}

void MainMenu::ShowAD() {
    // This flag is separate from the store's, so a pending store advert does not block the
    // pop-up's, nor the reverse.
    if (frontend::adsAttached() && !onetimeRewardAd2) {
        onetimeRewardAd2 = true;
        GameData::Instance->Ads->ShowRewardedAd(
            RewardUserDelegate(this,
                               [this] {
                                   if (onetimeRewardAd2) Success();
                               }),
            RewardUserDelegate(this, [this] { onetimeRewardAd2 = false; }));
    }
    GamePlaySoundManager::Click();
}

void MainMenu::CloseAdpopup() {
    if (!frontend::adsAttached()) return;
    GameData::Instance->HideMediumBanner();
    // RewardGiven being shown means the pop-up's reward was just paid, and then no interstitial
    // follows. The test reads the panel's present state, so call this before hiding RewardGiven.
    if (!refs::isShown(RewardGiven)) GameData::Instance->ShowInterstetial();
}

void MainMenu::Success() {
    show(AdPopup, false);
    show(RewardGiven, true);
    Economy::instance->AddCoins(kPopupAdvertCoins);
    onetimeRewardAd2 = false;
}

void MainMenu::Failed() {
    show(AdPopup, false);
    show(AdNotready, true);
}

void MainMenu::playsound() { GamePlaySoundManager::Click(); }

// ---- doubleCoinReward ------------------------------------------------------------------------------

void doubleCoinReward::OnEnable() { showAll(allObjects, false); }
// Shows every listed object whatever its state was before OnEnable, so list only objects that are
// normally visible.
void doubleCoinReward::OnDisable() { showAll(allObjects, true); }

}  // namespace Tessel::RacingGame
