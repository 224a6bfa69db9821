// The key hints that stand in for hidden touch buttons show only where the button could be
// pressed: a pause menu or a settings screen over the city hides them with the buttons under it
// (they were drawn on top of the pause menu and through the settings screen's rows).
#include "render/key_hints.h"

#include <gtest/gtest.h>

#include <string>

#include "app/runner/session.h"
#include "render/ui_layout.h"
#include "state/action_table.h"
#include "support/played_session.h"

namespace {

using citydrive::render::keyHints;
using citydrive::render::UiLayout;

constexpr engine::Vec2 kScreen{1280, 720};

TEST(KeyHints, StandBackUnderThePauseMenuAndItsSettings) {
    PlayedSession game;
    ASSERT_TRUE(game.boot());
    citydrive::Session& session = game.session();
    game.play(std::string(PlayedSession::kIntoTheCity) + "enter nearest\nframes 2\n", "hints");
    citydrive::render::setTouchControlsHidden(true);
    const gameactions::ActionTable table;
    auto hintsNow = [&] {
        UiLayout layout;
        layout.build(session.engine(), kScreen);
        return keyHints(layout, table, false);
    };
    EXPECT_GE(hintsNow().size(), 4u) << "driving: get out, reset, nitro, the drive modes...";
    game.play("press HUD/Pause\nframes 2\nexpect shown PauseMenu/PausePanel/PausePopup/Resume\n", "hints");
    EXPECT_TRUE(hintsNow().empty()) << "under the pause menu";
    game.play("press PauseMenu/PausePanel/PausePopup/Resume\nframes 2\n", "hints");
    EXPECT_GE(hintsNow().size(), 4u) << "back in the car";
    citydrive::render::setTouchControlsHidden(false);
}

}  // namespace
