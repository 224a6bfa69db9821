// The gameplay HUD's rewards and mission read-outs, placed in a 16:9 window, against what the
// player must reach or read while they show:
// - the coin reward (the "+50" panel, its particles, the coin icon at its popped size) covers no
//   control of the walking or the driving interface (shown or waiting to show, as the get-out and
//   switch controls wait for the car to stop), nor the pause control: a reward pays as the car
//   lands or stops, just when the player reaches for them;
// - a running mission's banner and countdowns, and a speed camera's capture pop-up, cover no
//   control and neither the gauges nor the speedometer (a speed mission is driven against the
//   speedometer), nor the coin reward or the drift's final score that may show with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "missions/money_anim_off.h"
#include "platform/character/touch_stick.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/vehicle/drive_button.h"
#include "platform/vehicle/steering_wheel_control.h"
#include "support/played_session.h"

namespace {

using engine::GameObject;
using engine::ScreenRect;
using engine::Vec2;

bool overlap(const ScreenRect& a, const ScreenRect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

bool isControl(const GameObject& go) {
    return go.getComponent<engine::Button>() || go.getComponent<engine::DriveButton>() ||
           go.getComponent<engine::TouchStick>() || go.getComponent<engine::SteeringWheelControl>();
}

void controlsUnder(GameObject& go, std::vector<GameObject*>& out) {
    if (isControl(go)) out.push_back(&go);
    for (engine::Transform* child : go.transform().children()) controlsUnder(child->gameObject(), out);
}

const Vec2 kScreens[] = {{1280, 720}, {1920, 1080}};

class HudLayout : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(game.boot());
        game.play(PlayedSession::kIntoTheCity, "hud.txt");
        if (HasFatalFailure()) return;
        GameObject* hud = game.engine().find("HUD");
        ASSERT_TRUE(hud);
        canvas = hud->getComponent<engine::Canvas>();
        for (const char* group : {"HUD/CarData", "HUD/CharacterUI"}) {
            GameObject* g = object(group);
            ASSERT_TRUE(g) << group;
            controlsUnder(*g, controls);
        }
        GameObject* pause = object("HUD/Pause");
        ASSERT_TRUE(pause);
        controls.push_back(pause);
    }

    GameObject* object(const char* path) { return game.engine().findAny(path); }

    ScreenRect rect(const char* path, Vec2 screen) {
        GameObject* go = object(path);
        EXPECT_TRUE(go) << path;
        return rect(*go, screen);
    }
    ScreenRect rect(GameObject& go, Vec2 screen) {
        const auto r = go.getComponent<engine::RectTransform>()->screenRect(*canvas, screen);
        EXPECT_TRUE(r) << go.name;
        return r.value_or(ScreenRect{});
    }

    // Every pair of `a` and `b` apart, in each 16:9 window.
    void expectApart(const std::vector<const char*>& a, const std::vector<const char*>& b) {
        for (const Vec2 screen : kScreens)
            for (const char* x : a)
                for (const char* y : b)
                    EXPECT_FALSE(overlap(rect(x, screen), rect(y, screen)))
                        << x << " covers " << y << " at " << screen.x << "x" << screen.y;
    }
    void expectClearOfControls(const std::vector<const char*>& paths) {
        for (const Vec2 screen : kScreens)
            for (const char* path : paths)
                for (GameObject* control : controls)
                    EXPECT_FALSE(overlap(rect(path, screen), rect(*control, screen)))
                        << path << " covers " << control->name << " at " << screen.x << "x" << screen.y;
    }

    PlayedSession game;
    const engine::Canvas* canvas = nullptr;
    std::vector<GameObject*> controls;
};

const std::vector<const char*> kCoinReward = {"HUD/MoneyAnim", "HUD/MoneyParticle", "HUD/MoneyPng"};
const std::vector<const char*> kMission = {"HUD/ObjectivePannel", "HUD/CountDownBG", "HUD/JumpMissionTimeBG",
                                           "HUD/JumpCountBG"};

TEST_F(HudLayout, TheControlsLookedAtAreTheInterfacesOwn) {
    for (const char* expected :
         {"ExitBtn", "CarSwitch", "Nitro", "ModeGrip", "Stunts", "Phone", "ThrowBall", "CarEnter", "Pause"})
        EXPECT_TRUE(std::any_of(controls.begin(), controls.end(), [&](GameObject* c) {
            return c->name == expected;
        })) << expected;
}

TEST_F(HudLayout, TheCoinRewardCoversNoControl) {
    GameObject* icon = object("HUD/MoneyPng");
    ASSERT_TRUE(icon);
    icon->transform().setLocalScale(engine::Vec3::one() * MoneyAnimOff::kPopScale);
    expectClearOfControls(kCoinReward);
}

TEST_F(HudLayout, AMissionsReadOutsAndTheCapturePopUpCoverNoControlNorTheGauges) {
    expectClearOfControls(kMission);
    expectApart(kMission,
                {"HUD/CarData/Fuel", "HUD/CarData/Damage", "HUD/CarData/Nos", "HUD/CarData/Speedometer",
                 "HUD/DriftPointBGAnimated", "HUD/MoneyAnim", "HUD/MoneyPng"});
    // A speed camera's capture pop-up may come up during a mission.
    expectClearOfControls({"HUD/SpeedCheck"});
    expectApart({"HUD/SpeedCheck"},
                {"HUD/CarData/Fuel", "HUD/CarData/Damage", "HUD/CarData/Nos", "HUD/CarData/Speedometer",
                 "HUD/ObjectivePannel", "HUD/CountDownBG", "HUD/MoneyAnim"});
    // A jump mission shows its time and its count side by side.
    expectApart({"HUD/JumpMissionTimeBG"}, {"HUD/JumpCountBG"});
    // Nitro's and drifting's cheers ("BOOST!", "WHOOSH!") come up mid-mission, mid-jump and
    // mid-drift: they stood over the countdown and the jump count.
    expectClearOfControls({"HUD/CarData/WingsParent"});
    expectApart({"HUD/CarData/WingsParent"}, kMission);
    expectApart({"HUD/CarData/WingsParent"},
                {"HUD/JumpReadout", "HUD/SpeedCheck", "HUD/DriftPointBGAnimated", "HUD/CarData/Speedometer"});
}

// A new player's hint shows on foot and while driving, during a mission too: it covers no control,
// nor what the player reads while it shows.
TEST_F(HudLayout, TheFirstVisitHintCoversNoControlNorAnyReadOut) {
    expectClearOfControls({"HUD/Hints"});
    expectApart({"HUD/Hints"},
                {"HUD/CarData/Fuel", "HUD/CarData/Damage", "HUD/CarData/Nos", "HUD/CarData/Speedometer",
                 "HUD/ObjectivePannel", "HUD/CountDownBG", "HUD/JumpMissionTimeBG", "HUD/JumpCountBG",
                 "HUD/MoneyAnim", "HUD/SpeedCheck", "HUD/TextJumpHeight", "HUD/TextJumpDistance"});
}

// The message of a get-out that both doors refuse stands over the car, clear of the controls and
// of what may show with it.
TEST_F(HudLayout, TheBlockedDoorsMessageCoversNoControlNorAnyReadOut) {
    expectClearOfControls({"HUD/CarData/ExitBlocked"});
    expectApart({"HUD/CarData/ExitBlocked"}, {"HUD/Hints", "HUD/CarData/Speedometer", "HUD/ObjectivePannel",
                                              "HUD/CountDownBG", "HUD/JumpMissionTimeBG", "HUD/JumpCountBG",
                                              "HUD/SpeedCheck", "HUD/MoneyAnim", "HUD/DriftPointBGAnimated"});
}

// The gauges' icons and values, and the warning signs, stand clear of the controls and of the
// read-outs that may show with them.
TEST_F(HudLayout, TheGaugeReadoutsAndWarningsCoverNoControlNorAnyReadOut) {
    const std::vector<const char*> readouts = {"HUD/CarData/Fuel/Readout", "HUD/CarData/Damage/Readout",
                                               "HUD/CarData/Nos/Readout", "HUD/CarData/LowFuel/Sign",
                                               "HUD/CarData/LowDamage/Sign"};
    expectClearOfControls(readouts);
    expectApart(readouts, {"HUD/CarData/Speedometer", "HUD/MoneyAnim", "HUD/MoneyPng", "HUD/ObjectivePannel",
                           "HUD/CountDownBG", "HUD/SpeedCheck", "HUD/Hints"});
}

}  // namespace
