// The coin reward's place on the gameplay HUD, in a 16:9 window: the "+50" panel, its particles
// and the coin icon at its popped size cover no control of the walking or the driving interface
// (shown or waiting to show, as the get-out and switch controls wait for the car to stop), nor the
// pause control. A reward pays as the car lands or stops, just when the player reaches for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/runner/session.h"
#include "missions/money_anim_off.h"
#include "platform/character/touch_stick.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/vehicle/drive_button.h"
#include "platform/vehicle/steering_wheel_control.h"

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

TEST(CoinReward, CoversNoControlOfEitherInterfaceInA16By9Window) {
    std::ostringstream out, err;
    citydrive::SessionConfig cfg;
    cfg.out = &out;
    cfg.err = &err;
    citydrive::Session session(cfg);
    ASSERT_TRUE(session.boot());
    const auto script =
        session.parse("allow error \"[error] Ads: 2\"\nframes 1\nload GamePlay\nframes 2\n", "hud.txt");
    ASSERT_TRUE(script.ok());
    ASSERT_EQ(session.run(script).exitCode, 0) << err.str();

    engine::Engine& e = session.engine();
    GameObject* hud = e.find("HUD");
    ASSERT_TRUE(hud);
    const engine::Canvas& canvas = *hud->getComponent<engine::Canvas>();
    std::vector<GameObject*> controls;
    for (const char* group : {"HUD/CarData", "HUD/CharacterUI"}) {
        GameObject* g = e.findAny(group);
        ASSERT_TRUE(g) << group;
        controlsUnder(*g, controls);
    }
    GameObject* pause = e.findAny("HUD/Pause");
    ASSERT_TRUE(pause);
    controls.push_back(pause);
    for (const char* expected : {"ExitBtn", "CarSwitch", "Nitro", "Phone", "ThrowBall", "CarEnter", "Pause"})
        EXPECT_TRUE(
            std::any_of(controls.begin(), controls.end(), [&](GameObject* c) { return c->name == expected; }))
            << expected << " is among the controls looked at";

    GameObject* icon = e.findAny("HUD/MoneyPng");
    ASSERT_TRUE(icon);
    for (const Vec2 screen : {Vec2{1280, 720}, Vec2{1920, 1080}}) {
        icon->transform().setLocalScale(engine::Vec3::one() * MoneyAnimOff::kPopScale);
        for (const char* path : {"HUD/MoneyAnim", "HUD/MoneyParticle", "HUD/MoneyPng"}) {
            GameObject* reward = e.findAny(path);
            ASSERT_TRUE(reward) << path;
            const auto r = reward->getComponent<engine::RectTransform>()->screenRect(canvas, screen);
            ASSERT_TRUE(r) << path;
            for (GameObject* control : controls) {
                const auto c = control->getComponent<engine::RectTransform>()->screenRect(canvas, screen);
                ASSERT_TRUE(c) << control->name;
                EXPECT_FALSE(overlap(*r, *c))
                    << path << " covers " << control->name << " at " << screen.x << "x" << screen.y;
            }
        }
        icon->transform().setLocalScale(engine::Vec3::one());
    }
}

}  // namespace
