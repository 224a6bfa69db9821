// The daily-rewards window of the main menu: the day cells, the claim, the prize pop-up, the
// doubling of the claimed prize for a rewarded advert, and the window's closing, which leads to the
// profile panel the first time ever and back to the main menu panel afterwards.
//
// The doubling is offered once per paid claim: its button comes with a claim that paid, and the
// advert's reward pays the claimed amount once. Its guard is GameData's run-long ShowRewardAd
// (shared with the phone); it is cleared when the advert ends without a reward, and when the
// window goes while its request is still open, so it can never stay set for the rest of the run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/daily_reward_ui.h"
#include "frontend/daily_rewards.h"
#include "frontend/menu_support.h"
#include "platform/core/engine.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/text.h"

namespace Tessel::RacingGame {
class MainMenu;
}

class DailyRewardsInterface : public engine::Component {
  public:
    // The first live one; cleared when it is destroyed.
    static engine::Ref<DailyRewardsInterface> Instance;
    frontend::ObjectRef canvas;
    engine::TemplatePtr dailyRewardTemplate;
    bool isDebug = false;
    frontend::ObjectRef panelDebug;
    engine::Ref<engine::Button> buttonAdvanceDay;
    engine::Ref<engine::Button> buttonAdvanceHour;
    engine::Ref<engine::Button> buttonReset;
    engine::Ref<engine::Button> buttonReloadScene;
    frontend::ObjectRef panelReward;
    engine::Ref<engine::Text> textReward;
    engine::Ref<engine::Button> buttonCloseReward;
    engine::Ref<engine::Image> imageReward;
    engine::Ref<engine::Button> buttonClaim;
    engine::Ref<engine::Button> buttonClose;
    engine::Ref<engine::Button> buttonCloseWindow;
    engine::Ref<engine::Text> textTimeDue;
    frontend::ObjectRef textTimeDuebg;
    frontend::ObjectRef dailyRewardsGroup;
    engine::Ref<engine::ScrollRect> scrollRect;
    bool readyToClaim = false;
    std::vector<engine::Ref<DailyRewardUI>> dailyRewardsUI;
    engine::Ref<DailyRewards> dailyRewards;
    std::vector<engine::Ref<DailyRewardUI>> Rewards;
    frontend::ObjectRef TwoXbtn;
    frontend::ObjectRef TwoXPanel;
    engine::Ref<Tessel::RacingGame::MainMenu> Menu;
    bool onetime = false;

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

    void OnClaimClick();
    void OnClaimPrize(int day);
    void DoubleRewardOpen();
    void RewardSuccess();
    void DoubleRewardClose();
    void CloseBtn();
    void UpdateUI();

  private:
    void OnInitialize(bool error, const std::string& message);
    void setUp();
    void closePrizePopup();
    void showTimeDue();

    bool m_setUp = false;
    std::uint64_t m_claimListener = 0;
    std::uint64_t m_initListener = 0;
    // The last claim paid and its doubling has not been paid yet.
    bool m_doubleOffered = false;
    // This window asked for the doubling advert and has heard nothing back yet.
    bool m_doubleRequested = false;
    // Coins the doubling pays: the claimed prize's, taken when the advert is asked for.
    int m_doubleAmount = 0;
};
