// The showroom in the real main-menu scene: buying with coins at and one coin short of the price,
// unlocking with adverts up to the requirement, the one-shot test drive, a reward that arrives
// after the player browsed on, the stored car out of range, the arrows at the ends, and the paint
// with its picker, its stored colour and its reopening.
#include "frontend/car_selection.h"

#include <gtest/gtest.h>

#include "frontend/get_material_color.h"
#include "frontend/main_menu.h"
#include "platform/analytics_service.h"
#include "scenes/cars/car_models.h"
#include "scenes/showroom_cars.h"
#include "state/stored_car_color.h"
#include "tests/frontend/front_world.h"

using Tessel::RacingGame::CarSelection;
using Tessel::RacingGame::MainMenu;

namespace {

class ShowroomTest : public FrontWorld {
  protected:
    // Opens the menu and goes through to the showroom as a player would. The daily rewards window
    // is closed before Play is pressed. Tests store the current car, paint or advert count before
    // calling this, because the showroom takes them up as it opens.
    void open(bool withAds) {
        runLongObjects(withAds);
        prefkeys::Privacy.set(1);
        prefkeys::FirstTimeGameOn.set(1);
        boot("MainMenu");
        if (withAds) advertsReady();
        w.seconds(0.2);
        press("Canvas/DailyRewards/Window/Panel/CloseWindow");
        w.seconds(0.5);
        press("Canvas/MainMenu/Play");
    }
    CarSelection& room() { return *CarSelection::Instance; }
    // Prices and advert counts are read from the offers table, so the tests keep working when the
    // numbers change. The index is not checked here and must lie within the table.
    int price(int car) { return scenes::showroom::offers()[static_cast<std::size_t>(car)].price; }
    int adverts(int car) { return scenes::showroom::offers()[static_cast<std::size_t>(car)].adverts; }
    // Searches the whole event list, so true means the event was logged at some point since the
    // service began collecting, not that the last press caused it.
    bool event(const std::string& name) {
        for (const auto& ev : e().service<engine::AnalyticsService>().events())
            if (ev.name == name) return true;
        return false;
    }
};

struct Purchase {
    const char* name;
    int balanceOverPrice;  // the balance minus the car's price
    bool bought;
};

// Joins the showroom fixture with a parameter, so each Purchase runs as its own test in a freshly
// opened menu.
class BuyWithCoins : public ShowroomTest, public ::testing::WithParamInterface<Purchase> {};

TEST_P(BuyWithCoins, SellsOnlyWhenTheBalanceCoversThePrice) {
    const Purchase& c = GetParam();
    prefkeys::CurrentActive.set(1);
    open(false);
    const int start = price(1) + c.balanceOverPrice;
    // Set after the showroom opened, so the purchase has to go by the balance at the moment of the
    // press.
    prefkeys::Bucks.set(start);
    press("Canvas/Showroom/BuyCoins");
    EXPECT_EQ(prefkeys::Car.get(1), c.bought ? 1 : 0);
    // A sale takes exactly the price, which leaves the surplus: 700 over the price ends at 700.
    // One coin short, the balance stays at price minus 1.
    EXPECT_EQ(coins(), c.bought ? c.balanceOverPrice : start);
    EXPECT_EQ(shown("Canvas/Showroom/Drive"), c.bought);
    EXPECT_EQ(shown("Canvas/Showroom/AdPanel/NotEnoughCoins"), !c.bought);
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BuyWithCoins,
                         ::testing::Values(Purchase{"BalanceEqualsPrice", 0, true},
                                           Purchase{"OneCoinShort", -1, false},
                                           Purchase{"PlentyLeft", 700, true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ShowroomTest, AdvertsCountUpToTheRequirementAndTheLastOneUnlocksWithoutRaisingTheCount) {
    prefkeys::CurrentActive.set(2);
    open(true);
    const int need = adverts(2);
    // With a requirement of 1 the loop below would not run and the counting would go unchecked.
    ASSERT_GE(need, 2);
    // For a requirement of 3, the first two adverts store 1 and 2, and the third unlocks the car
    // while the stored count stays at 2.
    for (int i = 1; i < need; ++i) {
        press("Canvas/Showroom/BuyAds");
        // The reward needs time to arrive; a press made while an advert is still pending is
        // ignored.
        w.seconds(1.5);
        EXPECT_EQ(prefkeys::RewardScene.get(2), i);
        EXPECT_EQ(text("Canvas/Showroom/BuyAds/Seen"), std::to_string(i));
        EXPECT_EQ(prefkeys::Car.get(2), 0);
    }
    EXPECT_EQ(text("Canvas/Showroom/BuyAds/Required"), "/" + std::to_string(need));
    press("Canvas/Showroom/BuyAds");
    w.seconds(1.5);
    EXPECT_EQ(prefkeys::Car.get(2), 1) << "the last advert unlocks";
    EXPECT_EQ(prefkeys::RewardScene.get(2), need - 1) << "and is not counted";
    EXPECT_TRUE(shown("Canvas/Showroom/Drive"));
}

TEST_F(ShowroomTest, TwoTapsBeforeTheRewardAskForOneAdvertAndCountOnce) {
    prefkeys::CurrentActive.set(3);
    open(true);
    setRewarded(0.5, 1);
    const int before = rewardedShows();
    press("Canvas/Showroom/BuyAds");
    // No time passes between the two presses, so the second comes while the first advert is still
    // outstanding.
    press("Canvas/Showroom/BuyAds");
    EXPECT_EQ(rewardedShows(), before + 1);
    w.seconds(2);
    EXPECT_EQ(prefkeys::RewardScene.get(3), 1);
    EXPECT_EQ(room().RewardCounter, 1) << "the blocked tap counted for nothing";
}

// The guard blocks presses until an advert ends. With no handler no advert will end, so a guard
// set here would leave the button dead.
TEST_F(ShowroomTest, WithoutAHandlerTheAdvertUnlockSetsNoGuard) {
    prefkeys::CurrentActive.set(3);
    open(false);
    press("Canvas/Showroom/BuyAds");
    EXPECT_FALSE(room().onetimeRewardAd3);
    EXPECT_EQ(room().RewardCounter, 0);
}

TEST_F(ShowroomTest, AnUnlockAdvertClosedUnearnedLeavesTheButtonLiveAndTheCountAsStored) {
    prefkeys::CurrentActive.set(3);
    open(true);
    setRewarded(5, 30);
    press("Canvas/Showroom/BuyAds");
    w.seconds(0.5);
    // Asserted, because the checks below would also pass if no advert had come up at all.
    ASSERT_TRUE(sdk().closeShown());
    // A few frames let the closing reach the showroom, which must release the guard without
    // counting anything.
    w.frames(3);
    EXPECT_FALSE(room().onetimeRewardAd3);
    EXPECT_EQ(room().RewardCounter, 0);
    EXPECT_EQ(prefkeys::RewardScene.get(3), 0);
}

TEST_F(ShowroomTest, ARewardAfterThePlayerBrowsedOnCountsForTheCarItWasAskedFor) {
    prefkeys::CurrentActive.set(3);
    // One short of the requirement, so a single reward decides whether car 3 unlocks.
    prefkeys::RewardScene.set(3, adverts(3) - 1);
    open(true);
    setRewarded(0.5, 1);
    press("Canvas/Showroom/BuyAds");  // the last advert car 3 needs
    press("Canvas/Showroom/Next");
    // Confirms that the showroom has moved on before the reward lands; otherwise the test would
    // not tell the two cars apart.
    ASSERT_EQ(room().currentActive, 4);
    w.seconds(2);
    EXPECT_EQ(prefkeys::Car.get(3), 1) << "car 3 is unlocked";
    EXPECT_EQ(prefkeys::Car.get(4), 0) << "not the car on show";
    EXPECT_EQ(prefkeys::RewardScene.get(4), 0);
}

TEST_F(ShowroomTest, ATestDriveIsGrantedOnceForTheCarAskedForAndLeavesItLocked) {
    prefkeys::CurrentActive.set(5);
    open(true);
    setRewarded(0.5, 1);
    press("Canvas/Showroom/TestDrive");
    press("Canvas/Showroom/TestDrive");
    EXPECT_EQ(rewardedShows(), 1);
    // Moves the showroom off car 5 while the reward is pending. The selection must still come out
    // as 5, the car on show when the test drive was asked for.
    press("Canvas/Showroom/Previous");
    w.seconds(0.7);
    EXPECT_EQ(GameData::Instance->SelectedCar, 5);
    EXPECT_EQ(GameData::Instance->nextSceneName, "ModeSelection");
    EXPECT_EQ(GameData::Instance->PreviousScene, 2);
    EXPECT_TRUE(event("Velmo_TestDriveSelectedCar_5"));
    // The test drive selects the car without recording it as owned.
    EXPECT_EQ(prefkeys::Car.get(5), 0);
}

TEST_F(ShowroomTest, DrivingTheFreeCarLogsItsEvent) {
    open(false);
    press("Canvas/Showroom/Drive");
    // The first event name ends in the index of the chosen car; the second is the same text
    // whatever the car.
    EXPECT_TRUE(event("Velmo_eSelectedCar_0"));
    EXPECT_TRUE(event("vmtq_carselection"));
    EXPECT_EQ(GameData::Instance->SelectedCar, 0);
}

// An index of 40 falls back to car 0 on screen while the stored key keeps 40. The first press of
// Next moves to car 1 and only then overwrites the key.
TEST_F(ShowroomTest, AStoredCarPastTheListOpensOnTheFreeCarAndTheKeyWaitsForBrowsing) {
    prefkeys::CurrentActive.set(40);
    open(false);
    EXPECT_EQ(room().currentActive, 0);
    EXPECT_EQ(prefkeys::CurrentActive.get(), 40);
    EXPECT_EQ(linesContaining("\"CurrentActive\" = 40"), 1);
    // Car 0 is the first in the list, so there is nothing to go back to.
    EXPECT_FALSE(engine::findWidget<engine::Button>(e(), "Canvas/Showroom/Previous")->interactable);
    press("Canvas/Showroom/Next");
    EXPECT_EQ(prefkeys::CurrentActive.get(), 1);
}

TEST_F(ShowroomTest, TheArrowsStopAtTheEndsAndTheStatsFallInTheirRanges) {
    prefkeys::CurrentActive.set(static_cast<int>(scenes::showroom::offers().size()) - 1);
    open(false);
    const int last = room().currentActive;
    EXPECT_FALSE(engine::findWidget<engine::Button>(e(), "Canvas/Showroom/Next")->interactable);
    // Called directly to get past the disabled button: the method itself has to stop at the last
    // car.
    room().NextCar();
    EXPECT_EQ(room().currentActive, last);
    // One index walks all three lists, so the acceleration and nitro lists must be at least as
    // long as the speed list. The upper bounds are exclusive, so a speed may be 429 but not 430.
    for (std::size_t i = 0; i < room().SpeedValues.size(); ++i) {
        EXPECT_GE(room().SpeedValues[i], 300);
        EXPECT_LT(room().SpeedValues[i], 430);
        EXPECT_GE(room().AccelerationValues[i], 500);
        EXPECT_LT(room().AccelerationValues[i], 600);
        EXPECT_GE(room().NitroValues[i], 700);
        EXPECT_LT(room().NitroValues[i], 900);
    }
    EXPECT_EQ(text("Canvas/Showroom/CarName"), citydrive::cars::carModel(last).displayName);
}

// ---- paint ------------------------------------------------------------------------------------------

class PaintTest : public ShowroomTest {
  protected:
    // Looked up on every call, because browsing to another car replaces the picker object.
    // EXPECT_NE is used since ASSERT_NE cannot appear in a function that returns a value.
    engine::ColorPicker& picker() {
        auto* p = MainMenu::Instance->ColorPicker->getComponent<engine::ColorPicker>();
        EXPECT_NE(p, nullptr);
        return *p;
    }
    // Returns a copy of the colour on the car now on show, so it has to be called again after a
    // pick or a change of car.
    engine::Color bodyPaint() {
        auto* paint = room().currentActiveCar->getComponent<GetMaterialColor>();
        return paint->material().color;
    }
};

TEST_F(PaintTest, PickingRedStoresItAndPaintsTheBodyAndTheStageLight) {
    prefkeys::CurrentActive.set(3);
    open(false);
    press("Canvas/Showroom/Paint");
    w.frames(1);
    // Hue 0 with full saturation and value is pure red, stored as hex pairs for red, green, blue
    // and alpha. The stage light takes it as its emission colour.
    ASSERT_TRUE(picker().pickHue(0));
    ASSERT_TRUE(picker().pickSaturationValue(1, 1));
    EXPECT_EQ(prefkeys::SavedColor.get(3), "FF0000FF");
    EXPECT_EQ(bodyPaint(), engine::Color(1, 0, 0, 1));
    EXPECT_EQ(room().LightColorBody->material(0).emissionColor, engine::Color(1, 0, 0, 1));
}

TEST_F(PaintTest, ReopeningThePanelKeepsTheLatestColour) {
    prefkeys::CurrentActive.set(1);
    open(false);
    press("Canvas/Showroom/Paint");
    w.frames(1);
    ASSERT_TRUE(picker().pickHue(0.66f));
    ASSERT_TRUE(picker().pickSaturationValue(1, 1));
    // Hue 0.66 is not quite pure blue, as a little green remains, so the stored text is read back
    // instead of spelled out.
    const std::string blue(prefkeys::SavedColor.get(1));
    press("Canvas/Paint/Done");
    // Opening the panel makes the picker report a colour. If it started from anything but the
    // car's own, that report would overwrite the stored one.
    press("Canvas/Showroom/Paint");
    w.frames(1);
    EXPECT_EQ(prefkeys::SavedColor.get(1), blue) << "the reopened picker reports the car's own colour";
    EXPECT_EQ(StoredCarColor::Encode(bodyPaint()), blue);
}

TEST_F(PaintTest, AStoredColourIsOnTheCarWhenItIsPlacedAndTheExtraSlotsFollowTheModel) {
    // Found by name, so reordering the models does not break the test. If nothing matches, the
    // value stays -1 and the assertion stops before it is used as a car index.
    int huracan = -1;
    const auto& models = citydrive::cars::carModels();
    for (std::size_t i = 0; i < models.size(); ++i)
        if (models[i].objectName.find("Huracan") != std::string::npos) huracan = static_cast<int>(i);
    ASSERT_GE(huracan, 0);
    prefkeys::SavedColor.set(huracan, "00FF00FF");
    prefkeys::CurrentActive.set(huracan);
    open(false);
    EXPECT_EQ(bodyPaint(), engine::Color(0, 1, 0, 1));
    auto* body = room().currentActiveCar->find("Body")->getComponent<engine::MeshRenderer>();
    // On this model the trim slot is painted together with the body, so both must show the stored
    // green.
    EXPECT_EQ(body->material(citydrive::cars::kTrimSlot).color, engine::Color(0, 1, 0, 1));
    EXPECT_EQ(room().LastColor, engine::Color(0, 1, 0, 1));
}

TEST_F(PaintTest, BrowsingDestroysThePickerWithTheCar) {
    open(false);
    // A Ref tests false once its object is destroyed, which a plain pointer could not show.
    engine::Ref<engine::GameObject> first = MainMenu::Instance->ColorPicker;
    ASSERT_TRUE(first);
    press("Canvas/Showroom/Next");
    w.frames(2);
    EXPECT_FALSE(first);
    EXPECT_TRUE(MainMenu::Instance->ColorPicker) << "the next car made its own";
}

}  // namespace
