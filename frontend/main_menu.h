// The main menu: the privacy notice on first use and the daily-reward window on every visit, the
// settings (volume and driving controls), profile, store, exit and advert pop-up panels, the coins
// paid for rewarded adverts watched from the store and the pop-up, and the hand-over to the
// showroom. Every button of the menu calls one of its public operations (bound in
// scenes/main_menu_scene.cpp).
//
// Rewarded adverts are guarded by one-shot flags: a flag is set only when an advert is actually
// asked of the handler, and cleared by its reward or by the handler's "no reward" report, so a
// button never goes dead after an offline tap; a reward reported twice pays once.
#pragma once

#include <vector>

#include "frontend/menu_support.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/vehicle/vehicle_system.h"

class DailyRewardsInterface;

namespace Tessel::RacingGame {

class MainMenu : public engine::Component {
  public:
    // The live main menu: the first live one started; cleared when it is destroyed.
    static engine::Ref<MainMenu> Instance;
    frontend::ObjectRef MainMenuPannel;
    frontend::ObjectRef CarSelectionPanel;
    frontend::ObjectRef ColorChangePanel;
    frontend::ObjectRef settingPannel;
    frontend::ObjectRef PrivacyPanel;
    frontend::ObjectRef shopOpen;
    frontend::ObjectRef AdPannel;
    frontend::ObjectRef AdPopup;
    frontend::ObjectRef AdNotready;
    frontend::ObjectRef RewardGiven;
    frontend::ObjectRef DailyRewardPannel;
    frontend::ObjectRef SpinWheelUI;
    frontend::ObjectRef StorePannel;
    frontend::ObjectList StorePannnels;
    frontend::ObjectList StoreBtns;
    frontend::ObjectRef ProfilePannnel;
    frontend::ObjectRef ExitPannel;
    engine::Ref<engine::Text> PlayerName;
    engine::Ref<engine::Text> PlayerNameDeafultText;
    engine::Ref<DailyRewardsInterface> RewardScript;
    // Highlight of each driving-control choice; index = control id (0 touch, 1 tilt, 2 wheel).
    frontend::ObjectList ControlsPressBtns;
    // The vehicle service's settings (they live as long as the engine); empty skips the mode.
    engine::VehicleSettings* CarSettings = nullptr;
    int ControlId = 0;
    engine::Ref<engine::Slider> MusicSlider;
    bool RewardShow = false;
    // Coins the pending store video pays: taken when the advert is asked for.
    int RewardAmount = 0;
    frontend::ObjectList RewardLockBtns;
    frontend::ObjectList RewardAvailableBtns;
    // The one store reward button available now; kept for the whole run.
    static int RewardCounter;
    frontend::ObjectRef ColorPicker;
    bool onetimeRewardAd = false;
    bool onetimeRewardAd2 = false;

    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

    void PlayButton();
    void SettingOpen();
    void SettingClose();
    void ShowInterstitial();
    void ProfilePannelOpen();
    void ProfileAd();
    void ProfilePannelClose();
    void ShopOpen();
    void ShopClose();
    void onVipPress();
    void VideoPressStore(int Bucks);
    void onExitOpen();
    void onExitClose();
    void onEXIT();
    void onDailyRewardPress();
    void onDailySpinPress();
    void VisitWeb();
    void PrivacyAccept();
    void onControlPress(int id);
    void onMusicSliderChanged();
    void OpenAdpopup();
    void ShowAD();
    void CloseAdpopup();
    void Success();
    void Failed();
    void playsound();

  private:
    void CashSucces();
    engine::Routine _RewardPannelCheck();
    void showStoreButton(std::size_t count);
    std::size_t storeButtonCount() const;
    void highlightControl(int id);
};

// While its object is shown, every object of `allObjects` is hidden (the reward pop-ups hide the
// buttons behind them).
class doubleCoinReward : public engine::Component {
  public:
    frontend::ObjectList allObjects;

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace Tessel::RacingGame
