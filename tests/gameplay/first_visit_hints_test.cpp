// The first-visit hints stand back where something else says the same or more: the car hint while
// the get-in control (which names its key) is shown, and every hint under a blocking pop-up or the
// open phone.
#include "gameplay/first_visit_hints.h"

#include <gtest/gtest.h>

#include <string>

#include "gameplay/game_manager.h"
#include "missions/mission_handling.h"
#include "platform/ui/text.h"
#include "state/action_table.h"
#include "state/pref_keys.h"
#include "support/played_session.h"

TEST(FirstVisitHints, TheCarHintGivesWayToTheGetInControlAndEveryHintToAPopUpOrThePhone) {
    PlayedSession game;
    ASSERT_TRUE(game.boot());
    game.play(std::string("pref int HintWalk 1\n") + PlayedSession::kIntoTheCity);
    GameManager& gm = *GameManager::instance;
    FirstVisitHints* hints = nullptr;
    if (engine::GameObject* go = game.engine().find("FirstVisitHints"))
        hints = go->getComponent<FirstVisitHints>();
    ASSERT_TRUE(hints);
    engine::GameObject* strip = game.engine().findAny("HUD/Hints");
    ASSERT_TRUE(strip);
    EXPECT_EQ(hints->shown(), FirstVisitHints::Hint::GetIn);

    const struct {
        const char* what;
        bool enterShown, popup, phone;
        FirstVisitHints::Hint hint;
    } cases[] = {{"at a car", true, false, false, FirstVisitHints::Hint::None},
                 {"walked away", false, false, false, FirstVisitHints::Hint::GetIn},
                 {"under a pop-up", false, true, false, FirstVisitHints::Hint::None},
                 {"pop-up closed", false, false, false, FirstVisitHints::Hint::GetIn},
                 {"phone open", false, false, true, FirstVisitHints::Hint::None},
                 {"phone closed", false, false, false, FirstVisitHints::Hint::GetIn}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gm.CarEnter->setActive(c.enterShown);
        gm.PopupOn = c.popup;
        gm.MobilePannel->setActive(c.phone);
        game.session().runFrames(1);
        EXPECT_EQ(hints->shown(), c.hint);
        EXPECT_EQ(strip->activeSelf(), c.hint != FirstVisitHints::Hint::None);
        EXPECT_FALSE(hints->done(FirstVisitHints::Hint::GetIn));
    }
}

// Each hint in the keyboard's words and the pad's: it names the binding the action table gives its
// action on that device, and the other device's never.
TEST(FirstVisitHints, EachHintNamesTheBindingOfTheDeviceOfTheTable) {
    using gameactions::Action;
    using Hint = FirstVisitHints::Hint;
    gameactions::ActionTable table;
    auto k = [&table](Action a) { return gameactions::keyLabel(table.key(a)); };
    auto p = [&table](Action a) { return gameactions::keyLabel(table.pad(a)); };
    const struct {
        Hint hint;
        bool pad;
        std::string text;
    } cases[] = {
        {Hint::Walk, false,
         "Walk with " + k(Action::WalkForward) + " " + k(Action::WalkLeft) + " " + k(Action::WalkBack) + " " +
             k(Action::WalkRight) + ", or drag the stick"},
        {Hint::Walk, true, "Walk with the left stick"},
        {Hint::GetIn, false, "Walk up to a parked car and press " + k(Action::GetInOut) + " to get in"},
        {Hint::GetIn, true, "Walk up to a parked car and press " + p(Action::GetInOut) + " to get in"},
        {Hint::Drive, false,
         "Drive with " + k(Action::Throttle) + ", brake and reverse with " + k(Action::Brake) +
             ", steer with " + k(Action::SteerLeft) + " " + k(Action::SteerRight)},
        {Hint::Drive, true,
         "Drive with " + p(Action::Throttle) + ", brake and reverse with " + p(Action::Brake) +
             ", steer with the left stick"},
        {Hint::Controls, false, "Press F1 to see every control and its key"},
        {Hint::Controls, true, "Press " + p(Action::Pause) + ", Settings, Controls... to see every button"},
        {Hint::Phone, false, "The Phone (" + k(Action::Phone) + ") calls a parked car to where you stand"},
        {Hint::Phone, true, "The Phone (" + p(Action::Phone) + ") calls a parked car to where you stand"},
    };
    // The defaults read as a player reads them.
    EXPECT_EQ(cases[0].text, "Walk with W A S D, or drag the stick");
    EXPECT_EQ(cases[3].text, "Walk up to a parked car and press Y to get in");
    EXPECT_EQ(cases[4].text, "Drive with W, brake and reverse with S, steer with A D");
    EXPECT_EQ(cases[5].text, "Drive with RT, brake and reverse with LT, steer with the left stick");
    EXPECT_EQ(cases[7].text, "Press Start, Settings, Controls... to see every button");
    EXPECT_EQ(cases[9].text, "The Phone (D-pad down) calls a parked car to where you stand");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FirstVisitHints::text(c.hint, table, c.pad), c.text);
    }

    // Moved on the pad, the buttons move in the hints; walking on the d-pad is listed button by button.
    ASSERT_TRUE(table.bindPad(Action::GetInOut, engine::Key::PadRight));
    ASSERT_TRUE(table.bindPad(Action::Phone, engine::Key::PadLeft));
    EXPECT_EQ(FirstVisitHints::text(Hint::GetIn, table, true),
              "Walk up to a parked car and press D-pad right to get in");
    EXPECT_EQ(FirstVisitHints::text(Hint::Phone, table, true),
              "The Phone (D-pad left) calls a parked car to where you stand");
    EXPECT_EQ(FirstVisitHints::text(Hint::GetIn, table, false),
              "Walk up to a parked car and press E to get in")
        << "the keyboard's stay";
    gameactions::ActionTable dpad;
    ASSERT_TRUE(dpad.bindPad(Action::WalkForward, engine::Key::PadUp));
    EXPECT_EQ(FirstVisitHints::text(Hint::Walk, dpad, true),
              "Walk with D-pad up Stick left Stick down Stick right");
}

// The hints name the keys the player has: with get-in / out moved to K, the car hint says K.
TEST(FirstVisitHints, TheHintsNameThePlayersKeys) {
    PlayedSession game;
    ASSERT_TRUE(game.boot());
    gameactions::ActionTable keys;
    ASSERT_TRUE(keys.bindKey(gameactions::Action::GetInOut, engine::Key::K));
    EXPECT_EQ(FirstVisitHints::text(FirstVisitHints::Hint::GetIn, keys, false),
              "Walk up to a parked car and press K to get in");
    keys.save();
    game.play(std::string("pref int HintWalk 1\n") + PlayedSession::kIntoTheCity);
    engine::GameObject* text = game.engine().findAny("HUD/Hints/Text");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->getComponent<engine::Text>()->text, "Walk up to a parked car and press K to get in");
}

// The hint on screen follows the device: a pad's button or trigger turns it to the pad's buttons (a
// remapped one included), a key turns it back.
TEST(FirstVisitHints, TheHintOnScreenSwitchesWithTheDevice) {
    PlayedSession game;
    ASSERT_TRUE(game.boot());
    gameactions::ActionTable table;
    ASSERT_TRUE(table.bindPad(gameactions::Action::GetInOut, engine::Key::PadRight));
    table.save();
    game.play(std::string("pref int HintWalk 1\n") + PlayedSession::kIntoTheCity);
    engine::GameObject* go = game.engine().findAny("HUD/Hints/Text");
    ASSERT_TRUE(go);
    const engine::Text& text = *go->getComponent<engine::Text>();
    const std::string keys = "Walk up to a parked car and press E to get in";
    const std::string pad = "Walk up to a parked car and press D-pad right to get in";
    EXPECT_EQ(text.text, keys) << "the keyboard until a pad is used";
    game.play("key PadA\nframes 2\n");
    EXPECT_EQ(text.text, pad) << "a pad button";
    game.play("key Z\nframes 2\n");
    EXPECT_EQ(text.text, keys) << "a key";
    game.play("pad RightTrigger 0.8\nframes 2\npad RightTrigger 0\nframes 1\n");
    EXPECT_EQ(text.text, pad) << "a trigger";
}

// The first mission call comes only after minutes of driving: the mission hint says so, counting
// down the offer timer's time left (standing still on foot and under a pop-up, as the timer does),
// and goes for good with the first offer.
TEST(FirstVisitHints, TheMissionHintCountsDownToTheFirstCallAndGoesWithIt) {
    using Hint = FirstVisitHints::Hint;
    PlayedSession game;
    ASSERT_TRUE(game.boot());
    game.play(std::string("pref int HintWalk 1\npref int HintGetIn 1\npref int HintDrive 1\n"
                          "pref int HintControls 1\npref int HintPhone 1\n") +
              PlayedSession::kIntoTheCity + "enter nearest\nframes 2\n");
    FirstVisitHints* hints = nullptr;
    if (engine::GameObject* go = game.engine().find("FirstVisitHints"))
        hints = go->getComponent<FirstVisitHints>();
    ASSERT_TRUE(hints);
    engine::GameObject* go = game.engine().findAny("HUD/Hints/Text");
    ASSERT_TRUE(go);
    const engine::Text& text = *go->getComponent<engine::Text>();
    MissionHandling& mh = *MissionHandling::Instance;
    GameManager& gm = *GameManager::instance;
    auto expectCountdown = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(hints->shown(), Hint::Mission);
        EXPECT_EQ(text.text, FirstVisitHints::missionText(mh.MissionShowTime - mh.ElapsedTime));
    };
    expectCountdown("just got in");
    EXPECT_EQ(text.text, "Keep driving: a mission call comes in 2:30") << "the scene's 150 s, to the second";
    game.play("seconds 10\n");
    expectCountdown("ten seconds on");
    EXPECT_EQ(text.text, "Keep driving: a mission call comes in 2:20");

    const float elapsed = mh.ElapsedTime;
    game.play("leave car\nseconds 3\n");
    EXPECT_EQ(hints->shown(), Hint::None) << "on foot the timer waits, and so does the hint";
    EXPECT_FLOAT_EQ(mh.ElapsedTime, elapsed);
    game.play("enter nearest\nframes 2\n");
    gm.PopupOn = true;
    game.play("frames 2\n");
    EXPECT_EQ(hints->shown(), Hint::None) << "under a pop-up";
    gm.PopupOn = false;
    game.play("frames 1\n");
    expectCountdown("back in the car");

    EXPECT_EQ(FirstVisitHints::missionText(0.2f), "Keep driving: a mission call comes in 0:01");
    game.play("mission offer 3\nframes 1\n");
    EXPECT_EQ(hints->shown(), Hint::None) << "the offer stands";
    EXPECT_TRUE(hints->done(Hint::Mission));
    EXPECT_EQ(prefkeys::HintMission.get(), 1);
    game.play("press Missions/MissionUI/Deny\nframes 2\n");
    EXPECT_EQ(hints->shown(), Hint::None) << "the next call's wait needs no hint";
    game.play("load GamePlay\nframes 2\nenter nearest\nframes 2\n");
    EXPECT_EQ(game.engine().find("HUD/Hints"), nullptr) << "nor a later visit";
}

// A hint that asks for no step of the game's own goes once it has been read: the phone hint,
// shown on every walk until the phone was opened, stayed on screen for good for a player with no
// use for the phone. Its time adds up over its showings.
TEST(FirstVisitHints, ThePhoneHintGoesOnceShownLongEnoughOverItsShowings) {
    using Hint = FirstVisitHints::Hint;
    PlayedSession game;
    ASSERT_TRUE(game.boot());
    game.play(std::string("pref int HintWalk 1\npref int HintGetIn 1\npref int HintControls 1\n"
                          "pref int HintMission 1\n") +
              PlayedSession::kIntoTheCity);
    FirstVisitHints* hints = nullptr;
    if (engine::GameObject* go = game.engine().find("FirstVisitHints"))
        hints = go->getComponent<FirstVisitHints>();
    ASSERT_TRUE(hints);
    GameManager& gm = *GameManager::instance;
    const float half = hints->PhoneSeconds / 2;
    EXPECT_EQ(hints->shown(), Hint::Phone);
    game.play("seconds " + std::to_string(half) + "\n");
    gm.PopupOn = true;  // a pop-up over the hint: its time stands still
    game.play("seconds 5\n");
    EXPECT_EQ(hints->shown(), Hint::None);
    EXPECT_FALSE(hints->done(Hint::Phone));
    gm.PopupOn = false;
    game.play("frames 1\n");
    EXPECT_EQ(hints->shown(), Hint::Phone) << "shown again";
    game.play("seconds " + std::to_string(half - 0.5f) + "\n");
    EXPECT_EQ(hints->shown(), Hint::Phone) << "not yet read";
    game.play("seconds 0.6\n");
    EXPECT_EQ(hints->shown(), Hint::None);
    EXPECT_EQ(prefkeys::HintPhone.get(), 1);
}
