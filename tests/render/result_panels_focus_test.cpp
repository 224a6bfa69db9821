// The pop-ups a driver meets, answered as menus: while a mission's result or the speed camera's
// panel stands, the driving controls round it are out of reach, so the keyboard's first Tab and the
// pad's A (the handbrake while the pedals are in reach) go to the panel's own button. A pad player
// pressed A on the win panel's Continue and pulled the handbrake instead.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/runner/session.h"
#include "render/ui_focus.h"
#include "render/ui_layout.h"
#include "support/played_session.h"

namespace {

using citydrive::render::UiFocus;
using citydrive::render::UiLayout;

constexpr engine::Vec2 kScreen{1280, 720};

struct Case {
    const char* name;
    std::vector<std::string> lines;  // from driving up the avenue to the panel standing
    const char* button;
};

class APanelOverTheDrivingControls : public testing::TestWithParam<Case> {};

TEST_P(APanelOverTheDrivingControls, IsAMenuOfItsOwnButton) {
    PlayedSession p;
    ASSERT_TRUE(p.boot());
    citydrive::Session& session = p.session();
    p.play(std::string(PlayedSession::kIntoTheCity) +
               "enter nearest\nteleport @car -166.5 0.6 -330 0\nframes 2\n",
           "drive");
    if (HasFatalFailure()) return;
    {
        UiLayout layout;
        layout.build(session.engine(), kScreen);
        ASSERT_TRUE(UiFocus::drivingControlsShown(layout)) << "driving, A is the handbrake";
    }
    const citydrive::script::Script panel = session.parseLines(GetParam().lines, GetParam().name);
    ASSERT_TRUE(panel.ok()) << panel.errors[0];
    ASSERT_EQ(session.run(panel).exitCode, 0) << p.err.str();
    UiLayout layout;
    layout.build(session.engine(), kScreen);
    EXPECT_FALSE(UiFocus::drivingControlsShown(layout)) << "the panel is a menu";
    UiFocus focus;
    ASSERT_TRUE(focus.move(layout, UiFocus::Move::Next));
    const int f = focus.focused(layout);
    ASSERT_GE(f, 0);
    EXPECT_EQ(layout.items()[static_cast<std::size_t>(f)].widget->gameObject().name, GetParam().button);
    std::set<std::string> reached;
    for (int i : UiFocus::reachable(layout))
        reached.insert(layout.items()[static_cast<std::size_t>(i)].widget->gameObject().name);
    EXPECT_EQ(reached, std::set<std::string>{GetParam().button}) << "nothing but the panel's button";
}

INSTANTIATE_TEST_SUITE_P(Panels, APanelOverTheDrivingControls,
                         testing::Values(Case{"MissionWon",
                                              {"mission offer 0", "mission accept", "seconds 2.1",
                                               "drive 1 0", "until Missions/WinPannel/Continue shown max 25"},
                                              "Continue"},
                                         Case{"MissionLost",
                                              {"mission offer 0", "mission accept",
                                               "until Missions/LostPanel/Continue shown max 40"},
                                              "Continue"},
                                         Case{"SpeedCamera",
                                              {"teleport @car -166.5 0.6 -300 0", "drive 1 0",
                                               "press HUD/CarData/Nitro",
                                               "until HUD/SpeedPanel/Close shown max 20"},
                                              "Close"}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
