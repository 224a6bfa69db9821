// The pad's triggers and stick as keys with a value: nothing inside the dead zone, part-way past
// it, a press from a quarter of the travel; and the action map reading the largest of its keys,
// saying when that came from a stick part-way, and a press taken once per frame.
#include "platform/core/input.h"

#include <gtest/gtest.h>

namespace {

using engine::Input;
using engine::Key;
using engine::PadAxis;

TEST(PadAxes, DeadZonesThenAValuePartWayAndAPressFromAQuarterOfTheTravel) {
    Input in;
    struct Case {
        PadAxis axis;
        float raw;
        Key key;
        float value;
        bool held;
    } cases[] = {
        {PadAxis::LeftTrigger, 0.08f, Key::PadLT, 0, false},    // a resting trigger
        {PadAxis::LeftTrigger, 0.55f, Key::PadLT, 0.5f, true},  // (0.55 - 0.1) / 0.9
        {PadAxis::RightTrigger, 1.f, Key::PadRT, 1, true},
        {PadAxis::LeftX, 0.15f, Key::PadStickRight, 0, false},      // a worn stick's drift
        {PadAxis::LeftX, -0.6f, Key::PadStickLeft, 0.5f, true},     // (0.6 - 0.2) / 0.8
        {PadAxis::LeftX, 0.3f, Key::PadStickRight, 0.125f, false},  // past the dead zone, no press
        {PadAxis::LeftY, -1.f, Key::PadStickUp, 1, true},           // y is down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(engine::keyName(c.key)) + " at " + std::to_string(c.raw));
        in.setPadAxis(PadAxis::LeftX, 0);
        in.setPadAxis(PadAxis::LeftY, 0);
        in.setPadAxis(PadAxis::LeftTrigger, 0);
        in.setPadAxis(PadAxis::RightTrigger, 0);
        in.beginFrame();
        in.setPadAxis(c.axis, c.raw);
        in.beginFrame();
        EXPECT_NEAR(in.value(c.key), c.value, 1e-4f);
        EXPECT_EQ(in.getKey(c.key), c.held);
        EXPECT_EQ(in.getKeyDown(c.key), c.held);
    }
}

TEST(ActionMap, AnActionReadsTheLargestOfItsKeysAndSaysWhenAStickGaveIt) {
    Input in;
    engine::ActionMap& a = in.actions();
    in.setPadAxis(PadAxis::RightTrigger, 0.55f);
    in.beginFrame();
    EXPECT_NEAR(a.value(engine::actions::Throttle), 0.5f, 1e-4f);
    EXPECT_TRUE(a.analog(engine::actions::Throttle));
    EXPECT_TRUE(a.pressed(engine::actions::Throttle));
    in.queueKeyDown(Key::W);
    in.beginFrame();
    EXPECT_EQ(a.value(engine::actions::Throttle), 1.f) << "the key held fully wins";
    EXPECT_FALSE(a.analog(engine::actions::Throttle));
    EXPECT_FALSE(a.pressed(engine::actions::Throttle)) << "a second key is no second press";
    in.setPadAxis(PadAxis::RightTrigger, 0);
    in.queueKeyUp(Key::W);
    in.beginFrame();
    EXPECT_TRUE(a.released(engine::actions::Throttle));
    EXPECT_EQ(a.value("NoSuchAction"), 0.f);

    // A table put in place keeps what is held held: no press, no release from the change.
    in.queueKeyDown(Key::Space);
    in.beginFrame();
    a.install("test", {{std::string(engine::actions::Handbrake), {Key::Space, Key::K}}});
    in.beginFrame();
    EXPECT_TRUE(a.held(engine::actions::Handbrake));
    EXPECT_FALSE(a.pressed(engine::actions::Handbrake));
    EXPECT_FALSE(a.defined(engine::actions::Throttle)) << "the new table replaces the old one";
}

// A press is taken once: the first reader gets it, later readers of the same frame find it spent,
// and the next press is takeable again; an action not pressed, or unknown, is never taken.
TEST(ActionMap, APressIsTakenOncePerFrame) {
    Input in;
    engine::ActionMap& a = in.actions();
    a.install("test", {{"Back", {Key::Escape, Key::PadB}}});
    in.beginFrame();
    EXPECT_FALSE(a.take("Back")) << "nothing pressed";
    in.queueKeyDown(Key::Escape);
    in.beginFrame();
    EXPECT_TRUE(a.pressed("Back"));
    EXPECT_TRUE(a.take("Back"));
    EXPECT_FALSE(a.take("Back")) << "the same press twice";
    EXPECT_TRUE(a.pressed("Back")) << "taking it does not unpress it";
    in.beginFrame();
    EXPECT_FALSE(a.take("Back")) << "a held key is no new press";
    in.queueKeyUp(Key::Escape);
    in.beginFrame();
    in.queueKeyDown(Key::PadB);
    in.beginFrame();
    EXPECT_TRUE(a.take("Back")) << "the next press";
    EXPECT_FALSE(a.take("NoSuchAction"));
}

}  // namespace
