// The main menu as a player meets it in the real main-menu scene: the privacy notice and the daily
// window, the back key, the store's reward buttons and their guard, the advert pop-up, the control
// choice read from the store, and the profile's first close.
#include "frontend/main_menu.h"

#include <gtest/gtest.h>

#include "frontend/car_selection.h"
#include "platform/device.h"
#include "platform/vehicle/vehicle_system.h"
#include "tests/frontend/front_world.h"

using Tessel::RacingGame::MainMenu;

namespace {

class MainMenuTest : public FrontWorld {
  protected:
    MainMenu& menu() { return *MainMenu::Instance; }
    void returning() {
        prefkeys::Privacy.set(1);
        prefkeys::FirstTimeGameOn.set(1);
    }
    void toMainPanel() {
        w.seconds(0.2);
        press("Canvas/DailyRewards/Window/Panel/CloseWindow");
        ASSERT_TRUE(shown("Canvas/MainMenu"));
        // The closing asks for an interstitial; let it come and go.
        w.seconds(0.5);
    }
    // Which store reward buttons can be pressed, as "010".
    std::string storeButtons() {
        std::string out;
        for (int i = 0; i < 3; ++i)
            out += shown("Canvas/Store/Panel/Reward" + std::to_string(i) + "/Available") ? '1' : '0';
        return out;
    }
};

TEST_F(MainMenuTest, AFirstRunShowsThePrivacyNoticeThenTheDailyWindowAFrameOrTwoLater) {
    runLongObjects(false);
    boot("MainMenu");
    EXPECT_TRUE(shown("Canvas/Privacy"));
    EXPECT_FALSE(shown("Canvas/MainMenu"));
    EXPECT_FALSE(shown("Canvas/DailyRewards"));
    press("Canvas/Privacy/Panel/Accept");
    EXPECT_EQ(prefkeys::Privacy.get(), 1);
    EXPECT_TRUE(shown("Canvas/DailyRewards"));
    EXPECT_FALSE(shown("Canvas/DailyRewards/Window")) << "the window comes 0.1 s later";
    EXPECT_FALSE(shown("Canvas/MainMenu"));
    w.seconds(0.15);
    EXPECT_TRUE(shown("Canvas/DailyRewards/Window"));
}

TEST_F(MainMenuTest, TheBackKeyClosesTheDailyWindowAndOnTheBareMainPanelAsksToQuit) {
    runLongObjects(false);
    returning();
    boot("MainMenu");
    w.seconds(0.2);
    e().input().queueKeyDown(engine::Key::Escape);
    w.frames(1);
    EXPECT_FALSE(shown("Canvas/Exit")) << "the daily window is up: the press closes it and asks nothing";
    EXPECT_FALSE(shown("Canvas/DailyRewards/Window"));
    EXPECT_TRUE(shown("Canvas/MainMenu"));
    e().input().queueKeyUp(engine::Key::Escape);
    w.frames(1);
    e().input().queueKeyDown(engine::Key::Escape);
    w.frames(1);
    EXPECT_TRUE(shown("Canvas/Exit"));
    press("Canvas/Exit/Panel/Yes");
    EXPECT_TRUE(engine::Application::quitRequested());
    engine::Application::clearQuitRequest();
}

TEST_F(MainMenuTest, PaidStoreVideosOpenTheButtonsInTurnAndTheCycleHoldsForTheRun) {
    MainMenu::RewardCounter = 0;
    runLongObjects(true);
    returning();
    boot("MainMenu");
    advertsReady();
    toMainPanel();
    press("Canvas/MainMenu/Store");
    EXPECT_EQ(storeButtons(), "100");
    const int amounts[] = {500, 1000, 2000};
    const char* after[] = {"010", "001", "100"};
    int paid = 0;
    for (int i = 0; i < 3; ++i) {
        press("Canvas/Store/Panel/Reward" + std::to_string(i) + "/Available");
        w.seconds(1.5);  // the advert runs to its end and pays; the next one loads
        paid += amounts[i];
        EXPECT_EQ(coins(), paid) << "video " << i;
        EXPECT_EQ(storeButtons(), after[i]) << "after video " << i;
    }
    EXPECT_EQ(calls("show", "rewarded"), 3);
    // A new visit of the menu keeps the position: the run-long counter.
    MainMenu::RewardCounter = 1;
    boot("MainMenu");
    toMainPanel();
    press("Canvas/MainMenu/Store");
    EXPECT_EQ(storeButtons(), "010");
}

TEST_F(MainMenuTest, WithoutAHandlerTheStoreAsksForNothingAndSetsNoGuard) {
    MainMenu::RewardCounter = 0;
    runLongObjects(false);
    returning();
    boot("MainMenu");
    toMainPanel();
    press("Canvas/MainMenu/Store");
    press("Canvas/Store/Panel/Reward0/Available");
    EXPECT_FALSE(menu().onetimeRewardAd);
    EXPECT_EQ(coins(), 0);
}

// Each way a store video can end without its reward leaves the button live for the next tap.
struct Unearned {
    const char* name;
    bool fill;   // an advert is loaded when the player taps
    bool close;  // the player closes it before it has paid
};

class StoreVideoUnearned : public MainMenuTest, public ::testing::WithParamInterface<Unearned> {};

TEST_P(StoreVideoUnearned, ClearsTheGuardSoTheNextTapAsksAgain) {
    MainMenu::RewardCounter = 0;
    runLongObjects(true);
    returning();
    boot("MainMenu");
    if (!GetParam().fill) sdk().setFill(engine::AdFormat::Rewarded, false);
    advertsReady();
    toMainPanel();
    setRewarded(5, 30);
    press("Canvas/MainMenu/Store");
    press("Canvas/Store/Panel/Reward0/Available");
    if (GetParam().close) {
        w.seconds(1);
        EXPECT_TRUE(menu().onetimeRewardAd) << "set while the advert runs";
        ASSERT_TRUE(sdk().closeShown());
        w.frames(3);
    }
    EXPECT_FALSE(menu().onetimeRewardAd) << "the guard is cleared";
    EXPECT_EQ(coins(), 0);
    EXPECT_EQ(storeButtons(), "100");
    // The next tap asks again once an advert is there, and that one pays.
    sdk().setFill(engine::AdFormat::Rewarded, true);
    setRewarded(0.2, 0.3);
    w.seconds(20);
    const int before = rewardedShows();
    press("Canvas/Store/Panel/Reward0/Available");
    EXPECT_EQ(rewardedShows(), before + 1);
    w.seconds(1);
    EXPECT_EQ(coins(), 500);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreVideoUnearned,
                         ::testing::Values(Unearned{"NoAdvertReady", false, false},
                                           Unearned{"ClosedBeforeTheReward", true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(MainMenuTest, AStoreRewardReportedTwicePaysOnceAndPaysTheButtonThatAskedForIt) {
    MainMenu::RewardCounter = 0;
    runLongObjects(true);
    returning();
    boot("MainMenu");
    advertsReady();
    toMainPanel();
    setRewarded(0.5, 3);
    press("Canvas/MainMenu/Store");
    press("Canvas/Store/Panel/Reward0/Available");
    // While the advert runs the player taps another amount: nothing new is asked for, and the
    // reward stays the 500 of the button that asked.
    menu().VideoPressStore(2000);
    w.seconds(4);
    EXPECT_EQ(coins(), 500);
    EXPECT_TRUE(sdk().repeatLastReward());
    w.frames(2);
    EXPECT_EQ(coins(), 500) << "the second report finds the guard clear";
    EXPECT_EQ(MainMenu::RewardCounter, 1);
}

TEST_F(MainMenuTest, TheAdvertPopUpSaysNotReadyWhenNothingWasAskedAndPaysOnceWhenWatched) {
    runLongObjects(true);
    returning();
    boot("MainMenu");
    sdk().setFill(engine::AdFormat::Rewarded, false);
    w.seconds(1);
    toMainPanel();
    press("Canvas/MainMenu/FreeCoins");
    press("Canvas/AdPanel/Offer/Watch");
    EXPECT_TRUE(shown("Canvas/AdPanel/NotReady"));
    EXPECT_FALSE(menu().onetimeRewardAd2);
    press("Canvas/AdPanel/NotReady/OK");
    sdk().setFill(engine::AdFormat::Rewarded, true);
    w.seconds(20);
    press("Canvas/MainMenu/FreeCoins");
    press("Canvas/AdPanel/Offer/Watch");
    w.seconds(1);
    EXPECT_EQ(coins(), 1000);
    EXPECT_TRUE(shown("Canvas/AdPanel/RewardGiven"));
    EXPECT_FALSE(shown("Canvas/MainMenu/FreeCoins")) << "the thanks hide the offer's button";
    sdk().repeatLastReward();
    w.frames(2);
    EXPECT_EQ(coins(), 1000);
}

TEST_F(MainMenuTest, AStoredControlOutOfRangeHighlightsNothingUntilThePlayerChooses) {
    runLongObjects(false);
    returning();
    prefkeys::ControlSetting.set(7);
    // Tilt is offered only on a device that reads its tilt.
    engine::Device::setTiltSensor(true);
    struct SensorGone {
        ~SensorGone() { engine::Device::setTiltSensor(false); }
    } sensorGone;
    boot("MainMenu");
    toMainPanel();
    press("Canvas/MainMenu/Settings");
    for (const char* c : {"Buttons", "Tilt", "Wheel"})
        EXPECT_FALSE(shown(std::string("Canvas/Settings/Panel/") + c + "/Selected")) << c;
    EXPECT_EQ(linesContaining("\"ControlSetting\" = 7"), 1) << "logged once";
    EXPECT_EQ(prefkeys::ControlSetting.get(), 7) << "the key waits for the player's choice";
    press("Canvas/Settings/Panel/Tilt");
    EXPECT_EQ(prefkeys::ControlSetting.get(), 1);
    EXPECT_TRUE(shown("Canvas/Settings/Panel/Tilt/Selected"));
    EXPECT_EQ(engine::Vehicles::settings().steeringType, engine::SteeringInput::Tilt);
    // A choice past the array is stored and leaves the vehicle's mode alone.
    menu().onControlPress(3);
    EXPECT_EQ(prefkeys::ControlSetting.get(), 3);
    EXPECT_EQ(engine::Vehicles::settings().steeringType, engine::SteeringInput::Tilt);
}

TEST_F(MainMenuTest, TheMissingControlKeyIsWrittenAndTheFirstChoiceHighlighted) {
    runLongObjects(false);
    returning();
    boot("MainMenu");
    EXPECT_EQ(prefkeys::ControlSetting.get(), 0);
    EXPECT_TRUE(prefkeys::ControlSetting.exists());
    toMainPanel();
    press("Canvas/MainMenu/Settings");
    EXPECT_TRUE(shown("Canvas/Settings/Panel/Buttons/Selected"));
}

TEST_F(MainMenuTest, TheVolumeSliderStoresTheVolumeAndTheProfileShowsTheTopBannerOnlyOnTheFirstClose) {
    runLongObjects(true);
    returning();
    boot("MainMenu");
    advertsReady();
    toMainPanel();
    press("Canvas/MainMenu/Settings");
    auto* slider = engine::findWidget<engine::Slider>(e(), "Canvas/Settings/Panel/Music");
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(slider->dragTo(0.4f));
    EXPECT_FLOAT_EQ(prefkeys::BGM.get(), 0.4f);
    press("Canvas/Settings/Panel/Close");
    clearAdvertCalls();
    press("Canvas/MainMenu/Profile");
    press("Canvas/Profile/Panel/Close");
    w.frames(2);
    EXPECT_EQ(calls("show", "banner"), 2) << "the top banner, and again as the medium rectangle goes";
    press("Canvas/MainMenu/Profile");
    press("Canvas/Profile/Panel/Close");
    w.frames(2);
    EXPECT_EQ(calls("show", "banner"), 3) << "only the medium rectangle's own banner";
}

TEST_F(MainMenuTest, EachVisitsControllersTakeOverTheStaticsOfTheLastVisit) {
    runLongObjects(false);
    returning();
    boot("MainMenu");
    engine::Ref<MainMenu> first = MainMenu::Instance;
    ASSERT_TRUE(first);
    e().loadScene("DailySpin");
    w.frames(1);
    EXPECT_FALSE(MainMenu::Instance) << "cleared with the scene";
    EXPECT_FALSE(Tessel::RacingGame::CarSelection::Instance);
    boot("MainMenu");
    ASSERT_TRUE(MainMenu::Instance);
    EXPECT_NE(MainMenu::Instance.get(), first.get());
    EXPECT_TRUE(Tessel::RacingGame::CarSelection::Instance);
    // The new visit's showroom answers the menu's play button.
    toMainPanel();
    press("Canvas/MainMenu/Play");
    EXPECT_TRUE(shown("Canvas/Showroom"));
}

}  // namespace
