// The garage flow in its real scenes: a fresh installation, paging round, buying at and below the
// cash, the not-enough-cash message's timer, the shown car's price, the graphics level and the
// volume, stored indexes out of range, and the way on to its mode selection and gameplay.
#include "frontend/garage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <locale>
#include <string>
#include <vector>

#include "frontend/cars_in_garage.h"
#include "frontend/garage_mode_selection.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "scenes/cars/car_models.h"
#include "tests/frontend/front_world.h"

namespace {

// Fixture that runs the real garage scene; its helpers look the Garage up in the loaded scene, so
// they work only after open.
class GarageTest : public FrontWorld {
  protected:
    void open() {
        runLongObjects(false);
        boot("Garage");
        w.frames(1);
    }
    Garage& garage() { return *e().findObjectOfType<Garage>(); }
    // Index of the first active car, or -1 when none is active, so a garage with no car on show
    // fails the comparison instead of passing as car 0.
    int shownCar() {
        for (std::size_t i = 0; i < garage().cars.size(); ++i)
            if (garage().cars[i]->activeSelf()) return static_cast<int>(i);
        return -1;
    }
    int cars() { return static_cast<int>(garage().cars.size()); }
    // Prices are read from the scene's own cars, hidden ones included, so the tests hold when a
    // price is changed.
    int priceOf(int car) {
        return garage().cars[static_cast<std::size_t>(car)]->getComponent<CarsInGarage>()->Price;
    }
};

TEST_F(GarageTest, AFreshInstallationShowsItsCashCarZeroOwnedMediumGraphicsAndTheVolumeAtItsDefault) {
    open();
    EXPECT_EQ(text("Canvas/Cash/Amount"), "100");
    EXPECT_EQ(shownCar(), 0);
    EXPECT_TRUE(shown("Canvas/Drive"));
    EXPECT_FALSE(shown("Canvas/Buy"));
    // 5 in a car's slot marks it as owned; a purchase writes the same value.
    EXPECT_EQ(prefkeys::myCar.get(0), 5);
    press("Canvas/Settings");
    EXPECT_TRUE(shown("Canvas/SettingsPanel/Panel/Medium/Selected"));
    EXPECT_FALSE(shown("Canvas/SettingsPanel/Panel/Low/Selected"));
    auto* volume = engine::findWidget<engine::Slider>(e(), "Canvas/SettingsPanel/Panel/Volume");
    ASSERT_NE(volume, nullptr);
    EXPECT_FLOAT_EQ(volume->value(), 0.3f);
    EXPECT_EQ(prefkeys::Bucks.get(), 0) << "the coin balance is not the garage's";
}

// Each car's name plate names the model on the turntable: the plates once said "V8 MUSCLE" over
// the delivery van and "METRO SEDAN" over the SUV.
TEST_F(GarageTest, EachNamePlateNamesTheCarShown) {
    open();
    ASSERT_EQ(garage().nameofCars.size(), garage().cars.size());
    for (int i = 0; i < cars(); ++i) {
        if (i > 0) garage().nextCar();
        ASSERT_EQ(shownCar(), i);
        const engine::GameObject& car = *garage().cars[static_cast<std::size_t>(i)];
        const auto& models = citydrive::cars::carModels();
        const auto model = std::find_if(models.begin(), models.end(),
                                        [&](const auto& m) { return m.objectName == car.name; });
        ASSERT_NE(model, models.end()) << car.name << " is no car model";
        std::string name = model->displayName;
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const engine::GameObject& plate = *garage().nameofCars[static_cast<std::size_t>(i)];
        EXPECT_TRUE(plate.activeInHierarchy()) << "car " << i;
        EXPECT_EQ(plate.getComponent<engine::Text>()->text, name) << "car " << i << ", " << car.name;
    }
}

// The garage's cash is its own, apart from the coins: its badge says CASH and wears no coin, where
// it was the main menu's coin badge to the pixel (a player saw 100 coins, bought a car, and found
// the menu's coins untouched).
TEST_F(GarageTest, ItsCashReadsAsCashNotAsTheMenusCoins) {
    open();
    engine::GameObject* badge = e().find("Canvas/Cash");
    ASSERT_NE(badge, nullptr);
    bool coin = false, says = false;
    for (engine::Image* i : badge->getComponentsInChildren<engine::Image>())
        coin = coin || i->sprite == "icon/Coin";
    for (engine::Text* t : badge->getComponentsInChildren<engine::Text>())
        says = says || t->text.find("CASH") != std::string::npos;
    EXPECT_FALSE(coin) << "the coin is the menu's balance";
    EXPECT_TRUE(says);
}

TEST_F(GarageTest, PagingGoesRoundBothWays) {
    open();
    press("Canvas/Previous");
    EXPECT_EQ(shownCar(), cars() - 1);
    press("Canvas/Next");
    EXPECT_EQ(shownCar(), 0);
    press("Canvas/Next");
    EXPECT_EQ(shownCar(), 1);
    EXPECT_TRUE(shown("Canvas/Buy"));
    EXPECT_FALSE(shown("Canvas/Drive"));
}

// Every text a player reads on the garage screen now.
std::vector<std::string> shownTexts(engine::Engine& e) {
    std::vector<std::string> out;
    if (engine::GameObject* canvas = e.find("Canvas"))
        for (engine::Text* t : canvas->getComponentsInChildren<engine::Text>()) out.push_back(t->text);
    return out;
}
bool reads(const std::vector<std::string>& texts, const std::string& start) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.rfind(start, 0) == 0; });
}

// The plate over the main button says what the button does: the price of a car to buy, and that
// an owned car is owned. Car 0, owned from the start, read "BUY $0" over SELECT, and a car just
// bought kept its "BUY $80".
TEST_F(GarageTest, AnOwnedCarReadsAsOwnedAndOnlyACarToBuyShowsItsPrice) {
    open();
    auto expectOwned = [&](const char* when) {
        const auto texts = shownTexts(e());
        EXPECT_TRUE(reads(texts, "OWNED")) << when;
        EXPECT_FALSE(reads(texts, "BUY $")) << when;
    };
    expectOwned("car 0 at the start");
    press("Canvas/Next");
    w.frames(1);
    const std::string price = "BUY $" + std::to_string(priceOf(1));
    auto texts = shownTexts(e());
    EXPECT_TRUE(std::find(texts.begin(), texts.end(), price) != texts.end()) << "car 1 to buy";
    EXPECT_FALSE(reads(texts, "OWNED")) << "car 1 to buy";
    prefkeys::OwnCash.set(priceOf(1));
    press("Canvas/Buy");
    w.frames(1);
    expectOwned("car 1 just bought");
    press("Canvas/Previous");
    w.frames(1);
    expectOwned("back on car 0");
}

struct GarageBuy {
    const char* name;
    // Added to the price to make the cash before the purchase, so it is also what must be left
    // after one: 0 over leaves 0, while -1 buys nothing and leaves the cash as it was.
    int cashOverPrice;
    bool bought;
};

class GarageBuying : public GarageTest, public ::testing::WithParamInterface<GarageBuy> {};

TEST_P(GarageBuying, BuysOnlyWhenTheCashCoversThePrice) {
    open();
    press("Canvas/Next");
    const int cash = priceOf(1) + GetParam().cashOverPrice;
    // Set after the scene has opened, so the purchase has to read the stored cash when Buy is
    // pressed and not a figure kept from the start.
    prefkeys::OwnCash.set(cash);
    press("Canvas/Buy");
    EXPECT_EQ(prefkeys::myCar.get(1) == 5, GetParam().bought);
    EXPECT_EQ(prefkeys::OwnCash.get(), GetParam().bought ? GetParam().cashOverPrice : cash);
    EXPECT_EQ(shown("Canvas/NotEnoughCash"), !GetParam().bought);
    if (GetParam().bought) {
        EXPECT_EQ(text("Canvas/Cash/Amount"), std::to_string(GetParam().cashOverPrice));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GarageBuying,
                         ::testing::Values(GarageBuy{"CashEqualsPrice", 0, true},
                                           GarageBuy{"OneShort", -1, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(GarageTest, TheCarOnShowIsChargedNotTheOneThatStartedLast) {
    open();
    // Page to the dearest car and back to a cheaper one: the dear one started last.
    for (int i = 0; i < cars() - 1; ++i) {
        press("Canvas/Next");
        // The frame lets the car just shown start, and starting is what moves
        // CarsInGarage::Instance on to it.
        w.frames(1);
    }
    press("Canvas/Previous");
    press("Canvas/Previous");
    w.frames(1);
    const int shown = shownCar();
    // The test proves something only while the static still points at the dearest car and a
    // cheaper one is on show, so both are checked before the purchase.
    ASSERT_EQ(CarsInGarage::Instance.get(), garage().cars.back()->getComponent<CarsInGarage>());
    ASSERT_GT(priceOf(cars() - 1), priceOf(shown));
    // Exactly the shown car's price: if the dearest car's price were used, the cash would not
    // cover it and nothing would be bought.
    prefkeys::OwnCash.set(priceOf(shown));
    press("Canvas/Buy");
    EXPECT_EQ(prefkeys::myCar.get(shown), 5);
    EXPECT_EQ(prefkeys::OwnCash.get(), 0);
}

TEST_F(GarageTest, TheNotEnoughCashMessageStaysUntilThreeSecondsAfterTheLastAttempt) {
    open();
    press("Canvas/Previous");
    prefkeys::OwnCash.set(0);
    press("Canvas/Buy");
    w.seconds(2);
    // A second attempt 2 s after the first. At 4.5 s the first attempt's three seconds are over
    // but only 2.5 have passed since this one, so the message must still show; at 5.1 s it must be
    // gone.
    press("Canvas/Buy");
    w.seconds(2.5);
    EXPECT_TRUE(shown("Canvas/NotEnoughCash"));
    w.seconds(0.6);
    EXPECT_FALSE(shown("Canvas/NotEnoughCash"));
}

TEST_F(GarageTest, TheGraphicsChoiceIsTheWindowsLevelAndTheVolumeTheSoundManagersOwn) {
    open();
    press("Canvas/Settings");
    press("Canvas/SettingsPanel/Panel/High");
    EXPECT_EQ(prefkeys::Graphics.get(), 2);
    EXPECT_TRUE(shown("Canvas/SettingsPanel/Panel/High/Selected"));
    EXPECT_FALSE(shown("Canvas/SettingsPanel/Panel/Medium/Selected"));
    // One step up from the default 0.3 gives 0.4, compared with a tolerance because the sum is in
    // floating point. Volume and BGM must both receive it.
    press("Canvas/SettingsPanel/Panel/Up");
    press("Canvas/SettingsPanel/Panel/Close");
    EXPECT_NEAR(prefkeys::Volume.get(), 0.4f, 1e-5);
    EXPECT_NEAR(prefkeys::BGM.get(), 0.4f, 1e-5);
}

TEST_F(GarageTest, StoredLevelsAndFiguresOutOfRangeShowTheDefaultsForTheVisit) {
    // Written before open, since the garage takes its level and figure from the store as it
    // starts. The defaults are only shown: the stored 9 is still there afterwards.
    prefkeys::Graphics.set(9);
    prefkeys::PlayerNo.set(-2);
    open();
    press("Canvas/Settings");
    EXPECT_TRUE(shown("Canvas/SettingsPanel/Panel/Medium/Selected"));
    EXPECT_TRUE(shown("Canvas/Player0"));
    EXPECT_EQ(prefkeys::Graphics.get(), 9);
    EXPECT_EQ(linesContaining("\"Graphics\" = 9"), 1);
}

TEST_F(GarageTest, TheWayOnGoesThroughItsLoadingSceneToItsModeSelectionAndGameplay) {
    open();
    press("Canvas/Next");
    // Cash equal to the price, so the purchase leaves the 0 that the mode selection shows later.
    prefkeys::OwnCash.set(priceOf(1));
    press("Canvas/Buy");
    press("Canvas/Drive");
    EXPECT_EQ(prefkeys::SceneName.get(), "ModeSelection");
    EXPECT_EQ(prefkeys::CarIndex.get(), 1);
    w.frames(1);
    EXPECT_EQ(e().activeSceneName(), "Loading");
    // The limit on frames turns a load that never ends into a failed check below instead of a test
    // that hangs.
    for (int i = 0; i < 300 && e().activeSceneName() != "ModeSelection"; ++i) w.frames(1);
    ASSERT_EQ(e().activeSceneName(), "ModeSelection");
    w.frames(1);
    EXPECT_TRUE(shown("Canvas/Garage/Play")) << "the garage flow's screen";
    EXPECT_FALSE(shown("Canvas/Start"));
    EXPECT_EQ(text("Canvas/Garage/Cash/Amount"), "0");
    press("Canvas/Garage/Play");
    EXPECT_EQ(prefkeys::SceneName.get(), "Gameplay");
    for (int i = 0; i < 400 && e().activeSceneName() != "Gameplay"; ++i) w.frames(1);
    EXPECT_EQ(e().activeSceneName(), "Gameplay");
}

// The car chosen in the garage is the one on the mode selection's turntable and the one parked at
// the start of the city: the turntable and the city once showed the main flow's car (the free
// hatchback) whatever the garage chose.
TEST_F(GarageTest, TheCarChosenInTheGarageStandsOnTheTurntableAndAtTheStartOfTheCity) {
    open();
    press("Canvas/Next");
    prefkeys::OwnCash.set(priceOf(1));
    press("Canvas/Buy");
    const std::string chosen = garage().cars[1]->name;
    const std::string first = garage().cars[0]->name;
    ASSERT_NE(chosen, first);
    press("Canvas/Drive");
    for (int i = 0; i < 300 && e().activeSceneName() != "ModeSelection"; ++i) w.frames(1);
    ASSERT_EQ(e().activeSceneName(), "ModeSelection");
    w.frames(1);
    EXPECT_NE(e().find(chosen), nullptr) << "the garage's choice on the turntable";
    EXPECT_EQ(e().find(first), nullptr);
    press("Canvas/Garage/Play");
    for (int i = 0; i < 400 && e().activeSceneName() != "Gameplay"; ++i) w.frames(1);
    ASSERT_EQ(e().activeSceneName(), "Gameplay");
    w.frames(2);
    const auto& models = citydrive::cars::carModels();
    const auto model =
        std::find_if(models.begin(), models.end(), [&](const auto& m) { return m.objectName == chosen; });
    ASSERT_NE(model, models.end());
    EXPECT_EQ(GameData::Instance->SelectedCar, static_cast<int>(model - models.begin()))
        << "the city starts with the garage's car";
}

// A locale that writes 12,5 and groups thousands with dots.
struct CommaDecimals : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character with value 3 means groups of three digits.
    std::string do_grouping() const override { return "\3"; }
};

TEST(GarageNumbers, StatsAreWrittenTheSameInEveryLocale) {
    // The locale owns the facet and deletes it, so there is no matching delete here. A stream that
    // followed this locale would write 12,5 and 1.234.567.
    const std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    EXPECT_EQ(CarsInGarage::general(0.5f * 100), "50");
    EXPECT_EQ(CarsInGarage::general(0.25f * 50), "12.5");
    EXPECT_EQ(CarsInGarage::general(0.3f * 10), "3");
    // Seven digits, one more than a stream's default precision, which would turn the figure into
    // 1.23457e+06.
    EXPECT_EQ(CarsInGarage::general(1234567.f), "1234567");
    // The global locale belongs to the whole process, so it is put back for the tests that follow.
    // The checks above are EXPECT, which lets a failing one still reach this line.
    std::locale::global(before);
}

}  // namespace
