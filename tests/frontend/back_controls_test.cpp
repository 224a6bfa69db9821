// Escape and the pad's B on every front-end panel and pop-up that has a close or back control:
// from the same start, the key, the pad button and a press of the control leave the same game
// behind (the scene, what is shown, what is stored, the analytics events and the advert calls);
// and one press closes only the panel on top.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/played_session.h"

namespace {

// The main menu with its daily window up.
constexpr const char* kDaily =
    "pref int Privacy 1\npref int FirstTimeGameOn 1\nallow error \"[error] Ads: 2\"\n"
    "until Canvas/DailyRewards/Window/Panel/CloseWindow shown max 12\n";
constexpr const char* kClosed = "press Canvas/DailyRewards/Window/Panel/CloseWindow\nframes 2\n";
constexpr const char* kShowroom = "press Canvas/MainMenu/Play\nseconds 2\n";
constexpr const char* kGarage = "press Canvas/MainMenu/Garage\nuntil Canvas/Next shown max 4\nframes 2\n";

nlohmann::json play(const std::string& setup, const std::string& act, bool& ok) {
    PlayedSession game;
    EXPECT_TRUE(game.boot());
    const int failures = testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    game.play(setup + act + "frames 3\n", "back.txt");
    ok = testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() == failures;
    return ok ? pressOutcome(game.session()) : nlohmann::json();
}

TEST(BackControls, EscapeAndPadBCloseEveryPanelAsItsCloseControlDoes) {
    const std::string menu = std::string(kDaily) + kClosed;
    struct Case {
        const char* name;
        std::string setup;
        const char* control;
    } cases[] = {
        {"daily rewards", kDaily, "Canvas/DailyRewards/Window/Panel/CloseWindow"},
        {"daily prize", std::string(kDaily) + "press Canvas/DailyRewards/Window/Panel/Day1/Claim\n",
         "Canvas/DailyRewards/Window/Prize/Collect"},
        {"settings", menu + "press Canvas/MainMenu/Settings\n", "Canvas/Settings/Panel/Close"},
        {"profile", menu + "press Canvas/MainMenu/Profile\n", "Canvas/Profile/Panel/Close"},
        {"store", menu + "press Canvas/MainMenu/Store\n", "Canvas/Store/Panel/Close"},
        {"quit question", menu + "press Canvas/MainMenu/Exit\n", "Canvas/Exit/Panel/No"},
        {"advert offer", menu + "press Canvas/MainMenu/FreeCoins\n", "Canvas/AdPanel/Offer/Close"},
        {"showroom", menu + kShowroom, "Canvas/Showroom/Home"},
        {"paint", menu + kShowroom + "press Canvas/Showroom/Paint\n", "Canvas/Paint/Done"},
        {"showroom's advert offer", menu + kShowroom + "press Canvas/Showroom/FreeCoins\n",
         "Canvas/Showroom/AdPanel/Offer/Close"},
        {"not enough coins",
         menu + kShowroom +
             "press Canvas/Showroom/Next\nframes 2\npress Canvas/Showroom/BuyCoins\nframes 2\n",
         "Canvas/Showroom/AdPanel/NotEnoughCoins/OK"},
        {"preview", menu + kShowroom + "press Canvas/Showroom/Preview\nframes 2\n", "PreviewCanvas/Skip"},
        {"daily spin", menu + "press Canvas/MainMenu/DailySpin\nframes 2\n", "Canvas/Back"},
        {"mode selection",
         menu + kShowroom + "press Canvas/Showroom/Drive\nuntil Canvas/Start shown max 8\nframes 2\n",
         "Canvas/Back"},
        {"garage's settings", menu + kGarage + "press Canvas/Settings\n", "Canvas/SettingsPanel/Panel/Close"},
        {"garage", menu + kGarage, "Canvas/MainMenu"},
        {"garage run",
         menu + kGarage + "press Canvas/Drive\nuntil Canvas/Garage/Play shown max 8\nframes 2\n",
         "Canvas/Garage/Back"},
        {"garage run's settings",
         menu + kGarage +
             "press Canvas/Drive\nuntil Canvas/Garage/Play shown max 8\nframes 2\npress "
             "Canvas/Garage/Settings\n",
         "Canvas/Garage/SettingsPanel/Panel/Close"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        const nlohmann::json pressed = play(c.setup, std::string("press ") + c.control + "\n", ok);
        if (!ok) continue;
        for (const char* key : {"Escape", "PadB"}) {
            SCOPED_TRACE(key);
            EXPECT_EQ(play(c.setup, std::string("key ") + key + "\n", ok), pressed);
        }
        // The control closes something: nothing pressed leaves another game behind.
        EXPECT_NE(play(c.setup, "", ok), pressed) << "the close control changed nothing the dump shows";
    }
}

// One press, one panel: the quit question over the store closes, and the store stays; the next
// press closes the store, and the one after asks to quit, the menu's own rule with nothing open.
TEST(BackControls, OnePressClosesOnlyThePanelOnTop) {
    PlayedSession game;
    ASSERT_TRUE(game.boot());
    game.play(std::string(kDaily) + kClosed +
                  "press Canvas/MainMenu/Store\npress Canvas/MainMenu/Exit\nexpect shown Canvas/Exit\n"
                  "key Escape\nframes 2\nexpect hidden Canvas/Exit\nexpect shown Canvas/Store\n"
                  "key PadB\nframes 2\nexpect hidden Canvas/Store\nexpect hidden Canvas/Exit\n"
                  "key Escape\nframes 2\nexpect shown Canvas/Exit\nexpect shown Canvas/MainMenu\n",
              "stacked.txt");
}

}  // namespace
