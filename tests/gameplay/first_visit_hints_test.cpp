// The first-visit hints stand back where something else says the same or more: the car hint while
// the get-in control (which names its key) is shown, and every hint under a blocking pop-up or the
// open phone.
#include "gameplay/first_visit_hints.h"

#include <gtest/gtest.h>

#include <string>

#include "gameplay/game_manager.h"
#include "platform/ui/text.h"
#include "state/action_table.h"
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

// The hints name the keys the player has: with get-in / out moved to K, the car hint says K.
TEST(FirstVisitHints, TheHintsNameThePlayersKeys) {
    PlayedSession game;
    ASSERT_TRUE(game.boot());
    gameactions::ActionTable keys;
    ASSERT_TRUE(keys.bindKey(gameactions::Action::GetInOut, engine::Key::K));
    EXPECT_EQ(FirstVisitHints::text(FirstVisitHints::Hint::GetIn, keys),
              "Walk up to a parked car and press K to get in");
    keys.save();
    game.play(std::string("pref int HintWalk 1\n") + PlayedSession::kIntoTheCity);
    engine::GameObject* text = game.engine().findAny("HUD/Hints/Text");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->getComponent<engine::Text>()->text, "Walk up to a parked car and press K to get in");
}
