// Every on-screen control of the gameplay scene against its key and its pad button: from the same
// start, a press of the control, of the key and of the pad button leave the same game behind (what
// is shown, what is stored, the analytics events and the advert calls), and a held key or trigger
// drives the car as the held pedal does, brake lights and brake drag included.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gameplay/game_manager.h"
#include "platform/physics/physics.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/vehicle_system.h"
#include "support/played_session.h"

namespace {

struct Played {
    bool ok = false;
    nlohmann::json outcome;
    engine::Vec3 at{};  // the driven car's place
    float speed = -1;   // km/h, the driven car's (or -1 on foot)
    float drag = -1;    // its body's drag
};

Played play(const std::string& setup, const std::string& act, const std::string& after) {
    PlayedSession game;
    Played p;
    EXPECT_TRUE(game.boot());
    const int failures = testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    game.play(std::string(PlayedSession::kIntoTheCity) + setup + act + after, "actions.txt");
    if (testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != failures)
        return p;
    p.ok = true;
    p.outcome = pressOutcome(game.session());
    // The driving mode's handling, which nothing on screen shows.
    p.outcome["handling"] = game.engine().service<engine::VehicleSystem>().settings.behaviorIndex;
    if (GameManager* gm = GameManager::instance.get(); gm && gm->CarScript) {
        p.speed = gm->CarScript->speed;
        p.at = gm->CarScript->transform().position();
        if (gm->rb) p.drag = gm->rb->drag;
    }
    return p;
}

constexpr const char* kDriving = "enter nearest\nseconds 1\n";
// A speed mission offered on the avenue (docs/scripting.md's `mission offer`).
constexpr const char* kOffered = "enter nearest\nteleport @car -166.5 0.6 -330 0\nmission offer 0\n";
constexpr const char* kRolling = "enter nearest\nseconds 1\ndrive 1 0\nseconds 2\ndrive 0 0\n";

TEST(ActionControls, EveryControlsKeyAndPadButtonDoWhatPressingTheControlDoes) {
    struct Case {
        const char* name;
        std::string setup;
        const char* control;  // the button pressed
        std::vector<const char*> keys;
        const char* after = "seconds 1\n";
    } cases[] = {
        {"get in", "enter nearest\nleave car\nseconds 1\n", "HUD/CharacterUI/CarEnter", {"E", "PadY"}},
        {"get out", kDriving, "HUD/CarData/ExitBtn", {"E", "PadY"}},
        {"switch car",
         "enter nearest\nteleport @car -71.2 0.6 -321 0\nframes 3\n",
         "HUD/CarData/CarSwitch",
         {"E", "PadY"}},
        {"pause", "", "HUD/Pause", {"Escape", "P", "PadStart"}},
        {"resume",
         "press HUD/Pause\n",
         "PauseMenu/PausePanel/PausePopup/Resume",
         {"Escape", "P", "PadStart", "PadB"}},
        {"settings closed",
         "press HUD/Pause\npress PauseMenu/PausePanel/PausePopup/Settings\n",
         "PauseMenu/PausePanel/SettingPanel/Close",
         {"Escape", "PadB"}},
        {"mission refused", kOffered, "Missions/MissionUI/Deny", {"Escape", "PadB"}},
        {"mission won's panel closed",
         std::string(kOffered) +
             "mission accept\nseconds 2.1\ndrive 1 0\nuntil Missions/WinPannel/SpeedWinPopup shown max 25\n"
             "drive 0 0 1\n",
         "Missions/WinPannel/Continue",
         {"Escape", "PadB"}},
        {"mission lost's panel closed",
         std::string(kOffered) + "mission accept\nuntil Missions/LostPanel/Continue shown max 40\n",
         "Missions/LostPanel/Continue",
         {"Escape", "PadB"}},
        {"phone", "", "HUD/CharacterUI/Phone", {"F", "PadDown"}},
        {"phone closed",
         "press HUD/CharacterUI/Phone\nframes 1\n",
         "HUD/Mobile/Home/Close",
         {"Escape", "F", "PadB", "PadDown"}},
        {"phone's car list left",
         "press HUD/CharacterUI/Phone\npress HUD/Mobile/Home/CallCar\nframes 1\n",
         "HUD/Mobile/Cars/Back",
         {"Escape", "PadB"}},
        {"ball thrown",
         "teleport @player -425 0.05 85 0\nseconds 2\n",
         "HUD/CharacterUI/ThrowBall",
         {"G", "PadRB"}},
        {"reset", kRolling, "HUD/CarData/Reset", {"R", "PadBack"}},
        {"nitro",
         "enter nearest\nseconds 1\ndrive 1 0\nseconds 1\n",
         "HUD/CarData/Nitro",
         {"LeftShift", "PadX"}},
        {"stunt hoops", kDriving, "HUD/CarData/Stunts", {"T", "PadUp"}},
        {"grip mode", kDriving, "HUD/CarData/ModeGrip", {"Q", "PadLS"}},  // the city starts in drift mode
    };
    // The jump control's push (10 N s on a car of a tonne and more) moves the car by under 2 mm/s:
    // nothing a dump tells from standing still, so it is not among them; its key is in the table.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Played pressed = play(c.setup, std::string("press ") + c.control + "\n", c.after);
        if (!pressed.ok) continue;
        for (const char* key : c.keys) {
            SCOPED_TRACE(key);
            const Played keyed = play(c.setup, std::string("key ") + key + "\n", c.after);
            EXPECT_EQ(keyed.outcome, pressed.outcome);
            EXPECT_LT(engine::Vec3::distance(keyed.at, pressed.at), 0.5f) << "metres between the cars";
        }
        // Nothing pressed at all leaves something else: the case shows a change.
        const Played idle = play(c.setup, "", c.after);
        EXPECT_TRUE(idle.outcome != pressed.outcome || engine::Vec3::distance(idle.at, pressed.at) > 0.5f)
            << "the control changed nothing the dump shows";
    }
}

// The brake key brakes through the brake control's hooks (its lights and its drag): after 0.4 s
// from the same speed the car is as slow as under the on-screen brake, and the pad's trigger
// fully pulled the same.
TEST(ActionControls, HeldKeysAndTriggersDriveThroughTheOnScreenPedals) {
    struct Case {
        const char* name;
        const char* control;
        std::vector<const char*> keys;
        bool brakes;
    } cases[] = {
        {"brake", "HUD/CarData/Brake", {"S", "Down", "PadLT"}, true},
        {"handbrake", "HUD/CarData/Handbrake", {"Space", "PadA"}, true},
        {"throttle", "HUD/CarData/Gas", {"W", "Up", "PadRT"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string hold = std::string("down ") + c.control + "\nseconds 0.4\n";
        const Played pedal = play(kRolling, hold, "");
        if (!pedal.ok) continue;
        const Played free = play(kRolling, "seconds 0.4\n", "");
        ASSERT_GT(pedal.speed, 0);
        EXPECT_GT(std::abs(pedal.speed - free.speed), 1.f) << "the pedal did something";
        for (const char* key : c.keys) {
            SCOPED_TRACE(key);
            const Played held = play(kRolling, std::string("hold ") + key + "\nseconds 0.4\n", "");
            EXPECT_NEAR(held.speed, pedal.speed, 1.f) << "km/h";
            EXPECT_EQ(held.drag, pedal.drag);
            EXPECT_EQ(held.outcome["shown"], pedal.outcome["shown"]) << "the brake lights and the rest";
        }
        if (c.brakes) {
            EXPECT_LT(pedal.speed, free.speed);
        }
    }
}

}  // namespace

namespace {

// A held pedal that the game lets go of (a mission's offer or result releases every control) lights
// no more once its key is let go, as it goes dark when a finger that held it lifts: the Gas
// control stayed lit after the W key was released, until W was pressed once more.
TEST(ActionControls, APedalTheGameLetGoOfGoesDarkWhenItsKeyIsReleased) {
    PlayedSession game;
    ASSERT_TRUE(game.boot());
    game.play(std::string(PlayedSession::kIntoTheCity) + kRolling +
                  "hold W\nseconds 0.3\nexpect shown HUD/CarData/Gas/Pressed\nmission offer 0\n"
                  "seconds 0.1\nrelease W\nframes 2\nexpect hidden HUD/CarData/Gas/Pressed\n"
                  "press Missions/MissionUI/Deny\nframes 2\nhold W\nframes 2\n"
                  "expect shown HUD/CarData/Gas/Pressed\nrelease W\nframes 2\n"
                  "expect hidden HUD/CarData/Gas/Pressed\n",
              "released.txt");
}

}  // namespace
