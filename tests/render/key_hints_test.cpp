// The key hints that stand in for hidden touch buttons show only where the button could be
// pressed: a pause menu or a settings screen over the city hides them with the buttons under it
// (they were drawn on top of the pause menu and through the settings screen's rows).
#include "render/key_hints.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/runner/session.h"
#include "render/ui_layout.h"
#include "state/action_table.h"

namespace {

using citydrive::render::keyHints;
using citydrive::render::UiLayout;

constexpr engine::Vec2 kScreen{1280, 720};

TEST(KeyHints, StandBackUnderThePauseMenuAndItsSettings) {
    citydrive::SessionConfig config;
    std::ostringstream out, err;
    config.out = &out;
    config.err = &err;
    citydrive::Session session(config);
    ASSERT_TRUE(session.boot());
    auto play = [&](std::vector<std::string> lines) {
        const citydrive::script::Script s = session.parseLines(lines, "hints");
        ASSERT_TRUE(s.ok());
        ASSERT_EQ(session.run(s).exitCode, 0) << err.str();
    };
    play({"allow error \"[error] Ads: 2\"", "frames 1", "load GamePlay", "frames 2", "enter nearest",
          "frames 2"});
    citydrive::render::setTouchControlsHidden(true);
    const gameactions::ActionTable table;
    auto hintsNow = [&] {
        UiLayout layout;
        layout.build(session.engine(), kScreen);
        return keyHints(layout, table, false);
    };
    EXPECT_GE(hintsNow().size(), 4u) << "driving: get out, reset, nitro, the drive modes...";
    play({"press HUD/Pause", "frames 2", "expect shown PauseMenu/PausePanel/PausePopup/Resume"});
    EXPECT_TRUE(hintsNow().empty()) << "under the pause menu";
    play({"press PauseMenu/PausePanel/PausePopup/Resume", "frames 2"});
    EXPECT_GE(hintsNow().size(), 4u) << "back in the car";
    citydrive::render::setTouchControlsHidden(false);
}

}  // namespace
