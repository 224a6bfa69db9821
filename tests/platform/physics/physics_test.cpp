// The physics layer as game code sees it: bodies, drag and forces, triggers and collisions with
// their calls, ray casts and layers, transforms moved by game code, and run-to-run determinism.
// Every world here runs at 0.02 s frames, so each frame is exactly one physics step. Between
// steps an object shows its body's pose interpolated from the step before (one step behind), so
// what a step did is read from the body (rb.position()), not from its object.
#include "platform/physics/physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "support/test_world.h"

using namespace engine;

namespace {

// Records every contact call on its object, with the frame it came in.
class ContactLog : public Component {
  public:
    // calls and frames grow together in add, so calls[i] came in frame frames[i]. hits has an
    // entry for collision enters alone and does not line up with them.
    std::vector<std::string> calls;
    std::vector<std::uint64_t> frames;
    std::vector<Collision> hits;
    // Runs after the enter is recorded, so a test can change the world from inside a trigger call,
    // while the step's other calls are still to come.
    std::function<void(ContactLog&, Collider&)> onEnter;

    void OnTriggerEnter(Collider& other) override {
        add("enter " + other.gameObject().name);
        if (onEnter) onEnter(*this, other);
    }
    void OnTriggerStay(Collider& other) override { add("stay " + other.gameObject().name); }
    void OnTriggerExit(Collider& other) override { add("exit " + other.gameObject().name); }
    void OnCollisionEnter(const Collision& c) override {
        add("hit " + c.collider->gameObject().name);
        // Stored by value: the tests look at the contact long after the call that delivered it has
        // returned.
        hits.push_back(c);
    }
    int count(const std::string& call) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }

  private:
    // The one place that writes the two lists, which keeps them the same length. At 0.02 s frames
    // a difference of one in the frame number is a difference of one step.
    void add(std::string s) {
        calls.push_back(std::move(s));
        frames.push_back(Time::frameCount());
    }
};

class PhysicsTest : public ::testing::Test {
  protected:
    TestWorld world{0.02};

    // Objects are built as scenes build them: fields first, then the engine wakes the components.
    GameObject& box(const std::string& name, Vec3 pos, Vec3 size, int layer = 0, bool trigger = false) {
        // The scope lasts until the function returns, so layer, place, size and trigger flag are
        // all set before the collider wakes. With no Rigidbody on it the box is a static collider,
        // which tests move, hide or disable through the returned object.
        Engine::BuildScope scope(world.engine());
        GameObject& go = world.make(name);
        go.setLayer(layer);
        go.transform().setPosition(pos);
        auto& c = go.addComponent<BoxCollider>();
        c.size = size;
        c.isTrigger = trigger;
        return go;
    }
    // One unit thick and centred at -0.5, so its top is at y = 0: a unit box rests on it with its
    // centre at 0.5. It reaches 20 units from the origin along x and z.
    GameObject& ground(int layer = 0) { return box("Ground", {0, -0.5f, 0}, {40, 1, 40}, layer); }
    // A body with a unit box (or a sphere) collider.
    Rigidbody& body(const std::string& name, Vec3 pos, float mass = 1, bool gravity = true,
                    bool sphere = false) {
        // Collider and body are woken together when the scope ends, with the fields below already
        // set. A test that changes a field of the returned body afterwards is changing a live
        // body.
        Engine::BuildScope scope(world.engine());
        GameObject& go = world.make(name);
        go.transform().setPosition(pos);
        if (sphere) {
            // A ball of this radius rests with its centre 0.25 above what it lies on.
            go.addComponent<SphereCollider>().radius = 0.25f;
        } else {
            go.addComponent<BoxCollider>();
        }
        auto& rb = go.addComponent<Rigidbody>();
        rb.mass = mass;
        rb.useGravity = gravity;
        // Without it spin would fade by itself. A test about angular drag sets its own value on
        // the body it gets.
        rb.angularDrag = 0;
        return rb;
    }
    PhysicsWorld& physics() { return world.engine().service<PhysicsWorld>(); }
};

// ---- bodies ---------------------------------------------------------------------------------------

TEST_F(PhysicsTest, DragDividesVelocityEveryStep) {
    // A step divides the velocity by 1 + drag * 0.02. At drag 2 that is 10 / 1.04 = 9.615 after
    // one step and 10 / 1.04^50 = 1.407 after fifty. Multiplying by 1 - 0.04 would give 9.6 after
    // the first step, which the tolerance of 1e-4 tells apart.
    struct Case {
        float drag;
        int steps;
        float expected;
    };
    const Case cases[] = {
        {2.f, 1, 10.f / (1.f + 2.f * 0.02f)},
        {2.f, 50, 10.f / std::pow(1.f + 2.f * 0.02f, 50.f)},  // a car at drag 2 is nearly stopped in a second
        {0.01f, 50, 10.f / std::pow(1.f + 0.01f * 0.02f, 50.f)},  // 9.990: barely slowed
        {0.f, 50, 10.f},
    };
    for (const Case& c : cases) {
        // A world for each case, so that one car can't run into the car of the case before.
        TestWorld w(0.02);
        GameObject& go = w.make("Car");
        go.addComponent<SphereCollider>();
        auto& rb = go.addComponent<Rigidbody>();
        rb.useGravity = false;
        rb.drag = c.drag;
        rb.setVelocity({10, 0, 0});
        w.frames(c.steps);
        SCOPED_TRACE("drag " + std::to_string(c.drag) + ", steps " + std::to_string(c.steps));
        EXPECT_NEAR(rb.velocity().x, c.expected, 1e-4f);
        EXPECT_NEAR(rb.velocity().y, 0, 1e-6f);
    }
}

TEST_F(PhysicsTest, AngularDragDividesSpin) {
    Rigidbody& rb = body("Top", {0, 5, 0}, 1, false, true);
    rb.angularDrag = 1;
    rb.setAngularVelocity({0, 5, 0});
    world.frames(1);
    // The same division as for linear drag: 5 / (1 + 1 * 0.02) = 4.902 after one step.
    EXPECT_NEAR(rb.angularVelocity().y, 5.f / 1.02f, 1e-4f);
}

TEST_F(PhysicsTest, GravityCanBeSwitchedOffAndOnWhileRunning) {
    Rigidbody& falling = body("Falling", {0, 100, 0});
    // Five units to the side, so the two unit boxes don't touch while one falls past the other's
    // height.
    Rigidbody& floating = body("Floating", {5, 100, 0}, 1, false);
    world.frames(50);
    // Fifty steps of 0.02 s make one second, so the speed is 9.81.
    EXPECT_NEAR(falling.velocity().y, -9.81f, 1e-3f);
    // The velocity is updated before the position, so step k moves the body by k * 9.81 * 0.02 *
    // 0.02. The sum of 1 to 50 is 1275, a fall of 5.003. The continuous formula gives 4.905, well
    // outside the tolerance.
    EXPECT_NEAR(falling.position().y, 100.f - 9.81f * 0.02f * 0.02f * (50 * 51 / 2), 1e-2f);
    EXPECT_EQ(floating.transform().position().y, 100.f);
    EXPECT_EQ(floating.velocity().y, 0.f);

    falling.useGravity = false;
    floating.useGravity = true;
    // The speed reached so far. With gravity off the body keeps falling at it: switching gravity
    // off stops the acceleration, not the motion.
    const float v = falling.velocity().y;
    world.frames(1);
    EXPECT_NEAR(falling.velocity().y, v, 1e-5f) << "no gravity from the next step on";
    EXPECT_NEAR(floating.velocity().y, -9.81f * 0.02f, 1e-5f);
}

TEST_F(PhysicsTest, KinematicBodyIgnoresGravityAndForcesAndFollowsItsObject) {
    Rigidbody& rb = body("Lift", {0, 3, 0});
    rb.isKinematic = true;
    world.frames(10);
    EXPECT_EQ(rb.transform().position(), (Vec3{0, 3, 0}));
    // On a dynamic body of mass 1 this impulse would mean 1000 units a second, 20 in the next
    // step, so a force that slipped through could not be missed.
    rb.addForce({0, 1000, 0}, ForceMode::Impulse);
    world.frames(1);
    EXPECT_EQ(rb.transform().position(), (Vec3{0, 3, 0})) << "a kinematic body takes no forces";

    // Game code moves the object here, and the body takes over the new pose at the next step. Both
    // are then at the same place, with no step of delay between them.
    rb.transform().setPosition({2, 4, 0});
    world.frames(1);
    EXPECT_EQ(rb.position(), (Vec3{2, 4, 0}));
    EXPECT_EQ(rb.transform().position(), (Vec3{2, 4, 0}));

    // movePosition sweeps there: the body has the velocity of the move during the step.
    rb.movePosition({2, 4, 1});
    world.frames(1);
    EXPECT_NEAR(rb.position().z, 1, 1e-5f);
    // One unit covered in a step of 0.02 s is 50 units a second. Bodies it meets on the way are
    // then pushed by a moving surface and not by one that jumped.
    EXPECT_NEAR(rb.velocity().z, 1 / 0.02f, 1e-2f);

    // After this switch body and object part again. The object still shows z = 1 from the step
    // before, while the body has already begun to fall, so the height is read from rb.position().
    rb.isKinematic = false;
    world.frames(1);
    EXPECT_NEAR(rb.transform().position().z, 1, 1e-5f) << "the object arrives a step after its body";
    EXPECT_LT(rb.position().y, 4.f) << "a body made dynamic again falls from the next step";
}

TEST_F(PhysicsTest, ForceModesOnATwoKilogramBody) {
    // The push is 10 in all four modes and the mass is 2, which gives 0.1, 0.2, 5 and 10. The four
    // results differ, so a mode that forgets the mass or the step time lands on another mode's
    // number and fails.
    struct Case {
        ForceMode mode;
        float dv;
    };
    const Case cases[] = {
        {ForceMode::Force, 10.f / 2.f * 0.02f},
        {ForceMode::Acceleration, 10.f * 0.02f},
        {ForceMode::Impulse, 10.f / 2.f},
        {ForceMode::VelocityChange, 10.f},
    };
    for (const Case& c : cases) {
        TestWorld w(0.02);
        GameObject& go = w.make("Crate");
        go.addComponent<BoxCollider>();
        auto& rb = go.addComponent<Rigidbody>();
        rb.mass = 2;
        rb.useGravity = false;
        w.frames(1);
        rb.addForce({10, 0, 0}, c.mode);
        w.frames(1);
        SCOPED_TRACE(static_cast<int>(c.mode));
        EXPECT_NEAR(rb.velocity().x, c.dv, 1e-5f);
        // A second step without a new push: had the force stayed in the body, Force would now read
        // 0.2 and not 0.1.
        w.frames(1);
        EXPECT_NEAR(rb.velocity().x, c.dv, 1e-5f) << "a force lasts one step only";
    }
}

TEST_F(PhysicsTest, MassChangeAppliesToTheNextPush) {
    Rigidbody& rb = body("Crate", {0, 5, 0}, 2, false);
    world.frames(1);
    // The body was built with mass 2 and has run a step with it. The impulse has to use the new
    // mass: 10 / 4 = 2.5, where the old one would give 5.
    rb.mass = 4;
    rb.addForce({10, 0, 0}, ForceMode::Impulse);
    world.frames(1);
    EXPECT_NEAR(rb.velocity().x, 2.5f, 1e-5f);
}

TEST_F(PhysicsTest, ForceAtAnOffsetPointSpinsTheBodyAndPointVelocityAddsTheSpin) {
    Rigidbody& rb = body("Crate", {0, 5, 0}, 1, false);
    // The point is 1 to the right of the centre, so the turning moment is (1, 0, 0) x (0, 0, 1) =
    // (0, -1, 0). No frame runs in this test: an impulse shows in the velocities as soon as it is
    // given.
    rb.addForceAtPosition({0, 0, 1}, {1, 5, 0}, ForceMode::Impulse);
    EXPECT_NEAR(rb.velocity().z, 1, 1e-5f);
    EXPECT_LT(rb.angularVelocity().y, -0.1f) << "a push on the right side along +Z turns it about -Y";
    const Vec3 w = rb.angularVelocity();
    // The speed of a point on the body is v + w x r. The point asked for is (0, 5, 1) and the
    // centre is (0, 5, 0), so r is (0, 0, 1), and a spin about y shows up as speed along x.
    const Vec3 expected = rb.velocity() + Vec3::cross(w, Vec3{0, 0, 1});
    const Vec3 got = rb.getPointVelocity({0, 5, 1});
    EXPECT_NEAR(got.x, expected.x, 1e-5f);
    EXPECT_NEAR(got.z, expected.z, 1e-5f);
}

TEST_F(PhysicsTest, SleepingBodyStaysUntilWokenOrHit) {
    Rigidbody& rb = body("Prop", {0, 5, 0});
    world.frames(1);
    // Gravity is on for this body and nothing is under it, so standing still for the next ten
    // steps can come from sleep alone.
    rb.sleep();
    EXPECT_TRUE(rb.isSleeping());
    const float y = rb.position().y;
    world.frames(10);
    EXPECT_EQ(rb.position().y, y);
    // An awake body's object lags a step behind. Asleep, the two must agree, or the object would
    // be left short of the place where the body stopped.
    EXPECT_EQ(rb.transform().position().y, y) << "a sleeping body's object stands at its pose";
    rb.wakeUp();
    // Waking is enough for gravity to take hold again. No push is needed.
    world.frames(5);
    EXPECT_FALSE(rb.isSleeping());
    EXPECT_LT(rb.position().y, y);
}

// A body that came to rest on its own is woken by any push, as one put to sleep by game code is;
// and one pushed at every step, however gently, never falls asleep.
TEST_F(PhysicsTest, EveryPushWakesABodyAsleepOnTheGround) {
    ground();
    struct Case {
        const char* push;
        std::function<void(Rigidbody&)> apply;
    };
    const Case cases[] = {
        {"addForce",
         [](Rigidbody& rb) {
             rb.addForce({0, 0, 5}, ForceMode::Impulse);
         }},
        {"addForceAtPosition",
         [](Rigidbody& rb) {
             rb.addForceAtPosition({0, 0, 5}, rb.position() + Vec3{0, 0.5f, 0}, ForceMode::Impulse);
         }},
        {"addTorque",
         [](Rigidbody& rb) {
             rb.addTorque({0, 2, 0}, ForceMode::Impulse);
         }},
        {"addRelativeForce",
         [](Rigidbody& rb) {
             rb.addRelativeForce({0, 0, 5}, ForceMode::Impulse);
         }},
    };
    // x is raised by 6 before each use, so the crates stand at -6, 0, 6 and 12 and the nudged one
    // at 18. That is too far apart to touch, and still on the ground, which ends at 20.
    float x = -12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.push);
        Rigidbody& rb = body(c.push, {x += 6, 0.5f, 0});
        // Four seconds lying still. The assertion after it matters: with a crate that was still
        // awake, the pushes below would prove nothing about waking.
        world.frames(200);
        ASSERT_TRUE(rb.isSleeping()) << "left alone on the ground, it falls asleep";
        const Vec3 p = rb.position();
        const Quat q = rb.rotation();
        c.apply(rb);
        // Checked before a step runs, so the push itself has to wake the body.
        EXPECT_FALSE(rb.isSleeping());
        world.frames(3);
        // Position or rotation, because the torque about the vertical axis may turn the crate on
        // the spot without moving its centre.
        EXPECT_TRUE(rb.position() != p || rb.rotation() != q) << "the push moved it";
    }
    Rigidbody& nudged = body("Nudged", {x += 6, 0.5f, 0});
    // 300 steps is longer than the 200 after which the crates above were asleep. The push is tiny,
    // so the body hardly moves, and it is being pushed that has to keep it awake.
    for (int i = 0; i < 300; ++i) {
        nudged.addForce({0, 0, 1e-3f});
        world.frames(1);
    }
    EXPECT_FALSE(nudged.isSleeping());
}

TEST_F(PhysicsTest, TimeScaleZeroRunsNoStep) {
    Rigidbody& rb = body("Ball", {0, 5, 0}, 1, false, true);
    rb.setVelocity({1, 0, 0});
    // At scale 1 these twenty frames would carry the ball 0.4 units. With no time passing, no step
    // is owed and it stays at 0.
    Time::setTimeScale(0);
    world.frames(20);
    EXPECT_EQ(rb.transform().position().x, 0.f);
    Time::setTimeScale(1);
    // The first frame at normal speed runs one step, 1 * 0.02. The stopped frames have not been
    // saved up, or the ball would be further on.
    world.frames(1);
    EXPECT_NEAR(rb.position().x, 0.02f, 1e-6f);
}

// ---- transforms moved by game code ------------------------------------------------------------------

TEST_F(PhysicsTest, MovingADynamicObjectTeleportsItsBodyAndKeepsItsVelocity) {
    Rigidbody& rb = body("Car", {0, 5, 0}, 1, false);
    rb.setVelocity({0, 0, 3});
    world.frames(1);
    // The first step has already taken the body to z = 0.06. This write sets z back to 0, so after
    // the next step z is 0.06 again and not 0.12, which shows that the whole position was taken
    // over and that the speed carried on from there.
    rb.transform().setPosition({10, 5, 0});
    world.frames(1);
    // Interpolation has to start afresh at a teleport. Blending from the old pose would show the
    // object somewhere between x = 0 and x = 10.
    EXPECT_NEAR(rb.transform().position().x, 10, 1e-5f) << "shown where it was put, not sliding there";
    EXPECT_NEAR(rb.position().x, 10, 1e-5f);
    EXPECT_NEAR(rb.position().z, 0.02f * 3, 1e-4f) << "the move keeps the velocity";
    EXPECT_NEAR(rb.velocity().z, 3, 1e-5f);

    // A position tween writes the object every frame; the body goes along.
    for (int i = 1; i <= 10; ++i) {
        rb.transform().setPosition({10 + i * 0.5f, 5, 0});
        world.frames(1);
    }
    // The last write is 10 + 10 * 0.5 = 15. Ten small teleports leave the body where the last one
    // put it.
    EXPECT_NEAR(rb.position().x, 15, 1e-5f);
}

TEST_F(PhysicsTest, MovingAStaticColliderMovesItForRaysAndContacts) {
    GameObject& wall = box("Wall", {0, 0, 5}, {4, 4, 0.5f});
    EXPECT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 10));
    // Writing the transform does not move the collider by itself. It is carried over by the next
    // step or by Physics::syncTransforms, so a ray cast straight after the write still meets the
    // old place.
    wall.transform().setPosition({20, 0, 5});
    EXPECT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 10)) << "queries see the last step's poses";
    world.frames(1);
    EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 10));
    EXPECT_TRUE(Physics::raycast({20, 0, 0}, {0, 0, 1}, 10));

    // A parent moving carries its static child along.
    GameObject& sign = world.make("Sign");
    GameObject& board = box("Board", {0, 0, 5}, {1, 1, 1});
    // The sign stands at the origin, so the board's local and world positions are the same here,
    // and moving the sign to x = -30 puts the board at (-30, 0, 5).
    board.transform().setParent(&sign.transform());
    world.frames(1);
    sign.transform().setPosition({-30, 0, 0});
    // Carries moved transforms over to the colliders without running a step, for code that has to
    // cast a ray in the same frame.
    Physics::syncTransforms();
    EXPECT_TRUE(Physics::raycast({-30, 0, 0}, {0, 0, 1}, 10));
}

// ---- triggers ---------------------------------------------------------------------------------------

TEST_F(PhysicsTest, TriggerEnterOnceStayEveryStepExitOnLeavingToBothObjects) {
    GameObject& zone = box("Zone", {0, 0, 0}, {2, 2, 2}, 0, true);
    auto& zoneLog = zone.addComponent<ContactLog>();
    Rigidbody& ball = body("Ball", {-3, 0, 0}, 1, false, true);
    auto& ballLog = ball.gameObject().addComponent<ContactLog>();
    // The ball's radius is 0.25 and the zone reaches 1 from its centre, so they overlap while the
    // ball's centre is between -1.25 and 1.25. That is 2.5 units, or 25 steps. After 70 steps the
    // ball is at x = 4, well out again.
    ball.setVelocity({5, 0, 0});  // 0.1 a step: about 25 steps inside
    world.frames(70);

    ASSERT_GE(zoneLog.calls.size(), 4u);
    EXPECT_EQ(zoneLog.calls.front(), "enter Ball");
    EXPECT_EQ(zoneLog.calls.back(), "exit Ball");
    EXPECT_EQ(zoneLog.count("enter Ball"), 1);
    EXPECT_EQ(zoneLog.count("exit Ball"), 1);
    const int stays = zoneLog.count("stay Ball");
    // Two steps of slack, since the first and last overlap depend on where a step happens to put
    // the ball at the zone's faces.
    EXPECT_NEAR(stays, 25, 2);
    // The stays run on consecutive steps from the enter step to the one before the exit.
    EXPECT_EQ(zoneLog.frames[1], zoneLog.frames[0]);
    // Starts at 2 because the enter and the first stay share a frame. The last entry is the exit
    // and is left to the check after the loop.
    for (std::size_t i = 2; i + 1 < zoneLog.frames.size(); ++i)
        EXPECT_EQ(zoneLog.frames[i], zoneLog.frames[i - 1] + 1);
    EXPECT_EQ(zoneLog.frames.back(), zoneLog.frames[zoneLog.frames.size() - 2] + 1);

    std::vector<std::string> mirrored;
    // Keeps the word before the space and swaps the name: "enter Ball" becomes "enter Zone".
    for (auto& c : zoneLog.calls) mirrored.push_back(c.substr(0, c.find(' ')) + " Zone");
    EXPECT_EQ(ballLog.calls, mirrored) << "the ball's object hears the same calls, naming the zone";
    EXPECT_EQ(ballLog.frames, zoneLog.frames);
}

TEST_F(PhysicsTest, ExitWhenTheOtherIsHiddenDisabledOrDestroyedAndNothingFromADisabledTrigger) {
    enum class Action { HideOther, DisableOtherCollider, DestroyOther, DisableTrigger, HideTrigger };
    struct Case {
        // A side that can still be called hears the other one leave. A hidden object hears
        // nothing, so hiding the ball silences its own log. Switching the trigger off ends the
        // overlap with no exit for either side.
        const char* name;
        Action action;
        bool zoneHearsExit;
        bool ballHearsExit;
    };
    const Case cases[] = {
        {"hide the other object", Action::HideOther, true, false},
        {"disable the other collider", Action::DisableOtherCollider, true, true},
        {"destroy the other object", Action::DestroyOther, true, false},
        {"disable the trigger", Action::DisableTrigger, false, false},
        {"hide the trigger", Action::HideTrigger, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWorld w(0.02);
        GameObject& zone = w.make("Zone");
        auto& trigger = zone.addComponent<BoxCollider>();
        trigger.size = {4, 4, 4};
        trigger.isTrigger = true;
        auto& zoneLog = zone.addComponent<ContactLog>();
        GameObject& ball = w.make("Ball");
        auto& ballCollider = ball.addComponent<SphereCollider>();
        ball.addComponent<Rigidbody>().useGravity = false;
        auto& ballLog = ball.addComponent<ContactLog>();
        // The ball is made inside the zone, so no movement is needed for the enter, and the log
        // ends with a stay by the time the action runs.
        w.frames(3);
        ASSERT_EQ(zoneLog.count("enter Ball"), 1);
        ASSERT_EQ(ballLog.count("enter Zone"), 1);

        switch (c.action) {
            case Action::HideOther:
                ball.setActive(false);
                break;
            case Action::DisableOtherCollider:
                ballCollider.setEnabled(false);
                break;
            case Action::DestroyOther:
                w.engine().destroy(ball);
                break;
            case Action::DisableTrigger:
                trigger.setEnabled(false);
                break;
            case Action::HideTrigger:
                zone.setActive(false);
                break;
        }
        w.frames(3);
        EXPECT_EQ(zoneLog.count("exit Ball"), c.zoneHearsExit ? 1 : 0);
        // Once destroyed, the ball has taken its log with it. ballLog would refer to a component
        // that is gone, so it is not read in that case.
        if (c.action != Action::DestroyOther) {
            EXPECT_EQ(ballLog.count("exit Zone"), c.ballHearsExit ? 1 : 0);
        }
        // The last entry shows that no call came after the exit or, where no exit is due, after
        // the last stay.
        EXPECT_EQ(zoneLog.calls.back(), c.zoneHearsExit ? "exit Ball" : "stay Ball") << "and nothing after";
        EXPECT_EQ(w.errorLines(), 0);

        // Back in the world, the ball is new to the trigger: it enters again.
        switch (c.action) {
            case Action::HideOther:
                ball.setActive(true);
                break;
            case Action::DisableOtherCollider:
                ballCollider.setEnabled(true);
                break;
            case Action::DestroyOther:
                // Continues the loop over the cases, not the switch: a destroyed ball can't come
                // back, so the check for a second enter is skipped.
                continue;
            case Action::DisableTrigger:
                trigger.setEnabled(true);
                break;
            case Action::HideTrigger:
                zone.setActive(true);
                break;
        }
        // One step is enough. The earlier overlap has been forgotten, so the ball gets an enter
        // and not just another stay.
        w.frames(1);
        EXPECT_EQ(zoneLog.count("enter Ball"), 2);
    }
}

TEST_F(PhysicsTest, TriggerCallsMayHideAndDestroyObjects) {
    GameObject& zone = box("Zone", {0, 0, 0}, {4, 4, 4}, 0, true);
    auto& zoneLog = zone.addComponent<ContactLog>();
    Rigidbody& a = body("A", {-1, 0, 0}, 1, false, true);
    Rigidbody& b = body("B", {1, 0, 0}, 1, false, true);
    // Turns false once the object is gone. The plain reference b must not be used after the frame
    // that destroys it.
    Ref<GameObject> bRef(b.gameObject());
    // The first enter hides A and destroys B, both still in this step's list of calls.
    zoneLog.onEnter = [&](ContactLog&, Collider& other) {
        // The hook runs for B's enter too, and has nothing to do then. It acts on A alone, so the
        // hide and the destroy are asked for once.
        if (other.gameObject().name != "A") return;
        a.gameObject().setActive(false);
        world.engine().destroy(b.gameObject());
    };
    world.frames(3);
    EXPECT_FALSE(bRef);
    EXPECT_EQ(zoneLog.count("enter A"), 1);
    EXPECT_EQ(zoneLog.count("exit A"), 1);
    // A destroy waits for the end of the frame, so B is still in the world for the rest of that
    // step: it enters like A, and leaves when it goes.
    EXPECT_EQ(zoneLog.count("enter B"), 1);
    EXPECT_EQ(zoneLog.count("exit B"), 1);
    ASSERT_GE(zoneLog.calls.size(), 2u);
    // The order in which A and B leave is left open, so the last two calls are compared as a set.
    // Being the last two, they also show that nothing follows.
    const std::size_t n = zoneLog.calls.size();
    EXPECT_EQ(std::set<std::string>(zoneLog.calls.end() - 2, zoneLog.calls.end()),
              (std::set<std::string>{"exit A", "exit B"}))
        << "both leave, and nothing is heard of them after";
    EXPECT_EQ(zoneLog.frames[n - 1], zoneLog.frames[0]) << "within the frame they entered in";
    EXPECT_EQ(world.errorLines(), 0);
}

TEST_F(PhysicsTest, TriggerOnABodyFollowsItAndReportsToTheBodysObjectToo) {
    GameObject& car = world.make("Car");
    car.addComponent<BoxCollider>();
    auto& rb = car.addComponent<Rigidbody>();
    rb.useGravity = false;
    auto& carLog = car.addComponent<ContactLog>();
    GameObject& checker = world.make("LeftChecker", &car.transform());
    // The checker covers x from -2 to -1 and the wall from -2.25 to -1.75, so they overlap in
    // passing. The car's own box ends at -0.5 and clears the wall, which is why carLog may have
    // trigger calls but no hits.
    checker.transform().setLocalPosition({-1.5f, 0, 0});
    auto& trigger = checker.addComponent<BoxCollider>();
    trigger.isTrigger = true;
    auto& checkerLog = checker.addComponent<ContactLog>();
    box("Wall", {-2, 0, 10}, {0.5f, 2, 2});
    // 0.2 units a step. The wall covers z from 9 to 11, and 100 steps take the car to 20, so the
    // checker goes in and comes out again.
    rb.setVelocity({0, 0, 10});
    world.frames(100);
    EXPECT_EQ(checkerLog.count("enter Wall"), 1) << "the checker passes the static wall beside the car";
    EXPECT_EQ(checkerLog.count("exit Wall"), 1);
    EXPECT_EQ(carLog.count("enter Wall"), 1) << "the body's object hears its trigger too";
    EXPECT_TRUE(carLog.hits.empty()) << "the car itself never touched the wall";
    EXPECT_EQ(checkerLog.count("enter Car"), 0) << "a body's own trigger does not see the body";
    EXPECT_EQ(trigger.attachedRigidbody(), &rb);
}

// ---- collisions -------------------------------------------------------------------------------------

TEST_F(PhysicsTest, CollisionEnterCarriesTheRelativeVelocityAtFirstContact) {
    // Height is the gap under the crate. The speed at landing is sqrt(2 * 9.81 * h): 3.13 from 0.5
    // and 7.67 from 3, one on either side of the 5 that aboveFive asks about.
    struct Case {
        float height;
        bool aboveFive;
    };
    const Case cases[] = {{0.5f, false}, {3.f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        TestWorld w(0.02);
        GameObject& ground = w.make("Ground");
        ground.transform().setPosition({0, -0.5f, 0});
        ground.addComponent<BoxCollider>().size = {40, 1, 40};
        auto& groundLog = ground.addComponent<ContactLog>();
        GameObject& crate = w.make("Crate");
        // Half the crate is added to the drop height, so its underside starts at c.height above
        // the ground's top at y = 0.
        crate.transform().setPosition({0, 0.5f + c.height, 0});
        crate.addComponent<BoxCollider>();
        auto& rb = crate.addComponent<Rigidbody>();
        auto& crateLog = crate.addComponent<ContactLog>();
        w.frames(150);

        // Resting contact goes on for the remaining steps. A contact that was lost and found again
        // would add a second hit.
        ASSERT_EQ(crateLog.hits.size(), 1u) << "one enter, however long it rests";
        const Collision& hit = crateLog.hits.front();
        const float expected = std::sqrt(2 * 9.81f * c.height);
        // The crate moves in whole steps and gains about 0.2 in speed in each, so the speed at
        // contact is near the formula's value but not equal to it. Reading the velocity after the
        // impact was resolved would give about 0.
        EXPECT_NEAR(hit.relativeVelocity.magnitude(), expected, expected * 0.15f);
        EXPECT_EQ(hit.relativeVelocity.magnitude() > 5, c.aboveFive);
        EXPECT_GT(hit.relativeVelocity.y, 0) << "the ground comes up at the crate";
        EXPECT_EQ(hit.gameObject, &ground);
        // The ground is a static collider, so there is an object to name but no body.
        EXPECT_EQ(hit.rigidbody, nullptr);
        ASSERT_FALSE(hit.contacts.empty());
        EXPECT_NEAR(hit.contacts[0].normal.y, 1, 1e-3f) << "pointing from the ground to the crate";
        EXPECT_NEAR(hit.contacts[0].point.y, 0, 0.2f);

        ASSERT_EQ(groundLog.hits.size(), 1u);
        EXPECT_EQ(groundLog.hits[0].gameObject, &crate);
        EXPECT_EQ(groundLog.hits[0].rigidbody, &rb);
        // The same contact told from the other side: relative velocity and normal change sign, and
        // the crate is now the other object, with its body.
        EXPECT_NEAR(groundLog.hits[0].relativeVelocity.y, -hit.relativeVelocity.y, 1e-5f);
        EXPECT_NEAR(groundLog.hits[0].contacts[0].normal.y, -1, 1e-3f);
        EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.02f) << "the crate rests on the ground";
    }
}

TEST_F(PhysicsTest, ChildColliderIsPartOfItsParentsBody) {
    ground();
    GameObject& car = world.make("Car");
    car.transform().setPosition({0, 3, 0});
    // The car has no collider of its own. The chassis is made after the body and below it in the
    // tree, and has to join the body that is already there.
    auto& rb = car.addComponent<Rigidbody>();
    auto& carLog = car.addComponent<ContactLog>();
    GameObject& chassis = world.make("Chassis", &car.transform());
    chassis.transform().setLocalPosition({0, -1, 0});
    auto& shape = chassis.addComponent<BoxCollider>();
    shape.size = {2, 1, 4};
    world.frames(150);
    EXPECT_EQ(shape.attachedRigidbody(), &rb);
    // The chassis is one unit high, so its centre comes to rest at 0.5, and the car's origin is
    // one unit above that.
    EXPECT_NEAR(car.transform().position().y, 1.5f, 0.02f)
        << "the chassis rests on the ground, one unit below";
    EXPECT_NEAR(chassis.transform().position().y, 0.5f, 0.02f);
    ASSERT_EQ(carLog.hits.size(), 1u) << "the body's object hears its child's collision";
    EXPECT_EQ(carLog.hits[0].gameObject->name, "Ground");

    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({0, 10, 0}, {0, -1, 0}, 20, hit));
    // The hit names the child's collider and object, but the parent's body. Code looking for the
    // vehicle has to go through hit.rigidbody and not hit.gameObject.
    EXPECT_EQ(hit.collider, &shape);
    EXPECT_EQ(hit.rigidbody, &rb);
    EXPECT_EQ(hit.gameObject, &chassis);
    EXPECT_NEAR(hit.point.y, 1, 0.02f);
}

TEST_F(PhysicsTest, LayerMatrixStopsContactsAndTriggers) {
    struct Case {
        bool ignore;
        bool landed;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.ignore);
        TestWorld w(0.02);
        Physics::ignoreLayerCollision(8, 9, c.ignore);
        // Set as (8, 9) and read as (9, 8): the order of the two layers makes no difference.
        EXPECT_EQ(Physics::getIgnoreLayerCollision(9, 8), c.ignore);
        GameObject& ground = w.make("Ground");
        ground.setLayer(9);
        ground.transform().setPosition({0, -0.5f, 0});
        ground.addComponent<BoxCollider>().size = {40, 1, 40};
        GameObject& zone = w.make("Zone");
        zone.setLayer(9);
        zone.transform().setPosition({0, 2, 0});
        zone.addComponent<BoxCollider>().isTrigger = true;
        auto& zoneLog = zone.addComponent<ContactLog>();
        GameObject& crate = w.make("Crate");
        crate.setLayer(8);
        crate.transform().setPosition({0, 3, 0});
        crate.addComponent<BoxCollider>();
        crate.addComponent<Rigidbody>();
        auto& crateLog = crate.addComponent<ContactLog>();
        // Two seconds. The crate falls through the zone to the ground, or, when the layers ignore
        // each other, through both, far below 0.
        w.frames(100);
        EXPECT_EQ(crate.transform().position().y > 0, c.landed);
        EXPECT_EQ(crateLog.hits.size(), c.landed ? 1u : 0u);
        EXPECT_EQ(zoneLog.count("enter Crate"), c.landed ? 1 : 0);
    }
}

TEST_F(PhysicsTest, IgnoringLayersWhileRunningLetsARestingBodyFall) {
    GameObject& g = ground(9);
    (void)g;
    Rigidbody& rb = body("Crate", {0, 0.5f, 0});
    rb.gameObject().setLayer(8);
    // Twenty steps is long enough to be in contact with the ground, so the change below has to
    // undo a contact that exists, not just prevent a new one.
    world.frames(20);
    EXPECT_NEAR(rb.transform().position().y, 0.5f, 0.02f);
    Physics::ignoreLayerCollision(8, 9);
    world.frames(30);
    // Free fall for 0.6 s is about 1.8 units, from 0.5 to below -1. The crate starts to fall at
    // once, with no push or wake from the test.
    EXPECT_LT(rb.transform().position().y, -1.f);
    // Layers are used as bits of an int, as in 1 << 8, so 32 is the first number with no bit. It
    // is refused and not wrapped round.
    EXPECT_THROW(Physics::ignoreLayerCollision(32, 1), EngineError);
}

TEST_F(PhysicsTest, LayersHoldPerColliderAmongNeighbouringStatics) {
    // Two floor tiles side by side (close statics share Bullet objects), one on a layer that the
    // crates' layer ignores.
    box("Solid", {10, -0.5f, 0}, {4, 1, 4});
    // The tiles cover x from 8 to 12 and from 12 to 16, so they meet at 12, and each crate stands
    // over the middle of its own tile.
    box("Ghost", {14, -0.5f, 0}, {4, 1, 4}, 9);
    Physics::ignoreLayerCollision(8, 9);
    Rigidbody& onSolid = body("OnSolid", {10, 2, 0});
    Rigidbody& onGhost = body("OnGhost", {14, 2, 0});
    onSolid.gameObject().setLayer(8);
    onGhost.gameObject().setLayer(8);
    world.frames(60);
    EXPECT_NEAR(onSolid.transform().position().y, 0.5f, 0.02f);
    EXPECT_LT(onGhost.transform().position().y, -2.f);

    RaycastHit hit;
    // The mask has layer 9 alone, so the ray can meet the ghost tile although bodies on layer 8
    // pass through it. Ray masks and the collision matrix are separate.
    ASSERT_TRUE(Physics::raycast({14, 5, 0}, {0, -1, 0}, 10, hit, 1 << 9));
    EXPECT_EQ(hit.gameObject->name, "Ghost");
    // Six units from y = 5 end at y = -1, the tile's underside. The crate that fell through is
    // lower than that, so the ray can't hit it in place of the tile.
    EXPECT_FALSE(Physics::raycast({14, 5, 0}, {0, -1, 0}, 6, ~(1 << 9)))
        << "the masked ray passes the ghost tile";
}

TEST_F(PhysicsTest, RemovingANeighbouringStaticKeepsASleepingBodysContact) {
    GameObject& first = box("First", {3, -0.5f, 0}, {2, 1, 2});
    box("Floor", {6, -0.5f, 0}, {2, 1, 2});
    Rigidbody& crate = body("Crate", {6, 0.5f, 0});
    auto& log = crate.gameObject().addComponent<ContactLog>();
    world.frames(150);
    ASSERT_TRUE(crate.isSleeping());
    ASSERT_EQ(log.hits.size(), 1u);
    // First and Floor are one unit apart, close enough to share a group. Taking First out must not
    // disturb the floor's contact with the crate, which is asleep meanwhile.
    first.getComponent<BoxCollider>()->setEnabled(false);
    world.frames(5);
    // Awake, the crate has its contacts looked at again. Had the contact with the floor been
    // dropped along with First, it would now count as new and add a second hit.
    crate.wakeUp();
    world.frames(5);
    EXPECT_EQ(log.hits.size(), 1u) << "still the same contact with the floor";
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.02f);
    EXPECT_FALSE(Physics::raycast({3, 5, 0}, {0, -1, 0}, 10));
    world.frames(150);
    // Asleep again before the floor goes, so that the fall below shows that losing its support
    // wakes a body.
    ASSERT_TRUE(crate.isSleeping());
    // Its floor gone, a sleeping crate falls.
    world.engine().findAny("Floor")->setActive(false);
    world.frames(30);
    EXPECT_LT(crate.transform().position().y, -1.f);
}

TEST_F(PhysicsTest, DisabledBodyLeavesItsCollidersStatic) {
    Rigidbody& rb = body("Crate", {0, 5, 0});
    world.frames(1);
    // The body stops existing for the physics but its collider stays in the world: it holds its
    // place, rays find it, and it belongs to no body. The crate was falling when this was done,
    // and it stops where its object is.
    rb.setEnabled(false);
    const float y = rb.transform().position().y;
    world.frames(10);
    EXPECT_EQ(rb.transform().position().y, y);
    EXPECT_EQ(rb.getComponent<BoxCollider>()->attachedRigidbody(), nullptr);
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({0, 10, 0}, {0, -1, 0}, 10, hit));
    // The ray still meets the box at y = 5, now as a static collider, hence with no body in the
    // hit.
    EXPECT_EQ(hit.rigidbody, nullptr);
    rb.setEnabled(true);
    world.frames(5);
    EXPECT_LT(rb.transform().position().y, y) << "a body again, it falls";
}

TEST_F(PhysicsTest, ShapeFieldsChangedWhileRunningApplyAtTheNextStep) {
    GameObject& wall = box("Wall", {0, 1, 5}, {1, 1, 1});
    // The wall is one unit wide, from x = -0.5 to 0.5, so a ray at x = 2 passes it. Widened to 6
    // it reaches from -3 to 3 and the same ray hits.
    EXPECT_FALSE(Physics::raycast({2, 1, 0}, {0, 0, 1}, 10));
    wall.getComponent<BoxCollider>()->size = {6, 1, 1};
    Physics::syncTransforms();
    EXPECT_TRUE(Physics::raycast({2, 1, 0}, {0, 0, 1}, 10));

    // On a body the change lands at the next step; a solid that becomes a trigger stops holding.
    GameObject& g = ground();
    Rigidbody& crate = body("Crate", {10, 0.5f, 10});
    world.frames(10);
    // Half the height goes from 0.5 to 1.5 while the centre stays at 0.5, so the box suddenly
    // reaches a unit into the ground. The solver lifts it out until the centre stands at 1.5.
    crate.getComponent<BoxCollider>()->size = {1, 3, 1};
    world.frames(30);
    EXPECT_NEAR(crate.transform().position().y, 1.5f, 0.03f) << "the taller crate stands taller";
    // The crate may have come to rest by now. It has to notice that the ground no longer holds it,
    // though nothing about the crate itself was changed.
    g.getComponent<BoxCollider>()->isTrigger = true;
    world.frames(60);
    EXPECT_LT(crate.transform().position().y, -1.f);
}

// A body's collider told of its settings as game code sets them, whether it was part of the body
// from the start or was static until a body came to its object.
TEST_F(PhysicsTest, SettingsOfABodysCollidersSetWhileRunningApplyAtTheNextStep) {
    ground();
    struct Case {
        const char* change;
        bool sphere;
        bool bodyComesLater;  // the collider stands static, is changed, then its object gets a body
        std::function<void(Collider&)> set;
        float restingY;  // of the object; below -1: it fell through the ground
    };
    // A centre raised by 1 puts the box one unit above its object, so the box rests at 0.5 and the
    // object at -0.5. A box 3 high rests at 1.5, a sphere of radius 1 at 1. The -2 marks the crate
    // that should fall, not a height it stops at.
    const Case cases[] = {
        {"box centre raised", false, false,
         [](Collider& c) {
             c.center = {0, 1, 0};
         },
         -0.5f},
        {"box taller", false, false,
         [](Collider& c) {
             static_cast<BoxCollider&>(c).size = {1, 3, 1};
         },
         1.5f},
        {"sphere larger", true, false, [](Collider& c) { static_cast<SphereCollider&>(c).radius = 1; }, 1.f},
        {"solid made a trigger", false, false, [](Collider& c) { c.isTrigger = true; }, -2.f},
        {"taller while static", false, true,
         [](Collider& c) {
             static_cast<BoxCollider&>(c).size = {1, 3, 1};
         },
         1.5f},
        {"centre raised while static", false, true,
         [](Collider& c) {
             c.center = {0, 1, 0};
         },
         -0.5f},
    };
    // x is raised by 5 before use, so the six objects stand from -10 to 15, clear of each other
    // even after they grow.
    float x = -15;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        x += 5;
        GameObject* go = nullptr;
        if (c.bodyComesLater) {
            go = &box(c.change, {x, 0.5f, 0}, {1, 1, 1});
            // Two steps as a static collider, so its shape is already built when the field
            // changes. The body that comes next has to use the changed shape and not the one from
            // before.
            world.frames(2);
            c.set(*go->getComponent<Collider>());
            go->addComponent<Rigidbody>().angularDrag = 0;
        } else {
            Rigidbody& rb = body(c.change, {x, c.sphere ? 0.25f : 0.5f, 0}, 1, true, c.sphere);
            go = &rb.gameObject();
            world.frames(30);
            // Without this a crate still dropping could reach the expected height for the wrong
            // reason.
            ASSERT_NEAR(rb.position().y, c.sphere ? 0.25f : 0.5f, 0.03f) << "resting before the change";
            c.set(*go->getComponent<Collider>());
        }
        world.frames(60);
        // Taken from the body, found again through the object, because in the later cases the body
        // was added here and no reference was kept.
        const float y = go->getComponent<Rigidbody>()->position().y;
        if (c.restingY < -1)
            EXPECT_LT(y, -1.f);
        else
            EXPECT_NEAR(y, c.restingY, 0.05f);
    }
}

// ---- ray casts --------------------------------------------------------------------------------------

TEST_F(PhysicsTest, RaycastDistanceLayersAndTriggers) {
    // The ray is 10 long and starts at z = 0, so wallZ is also the distance expected: 9 is in
    // reach, 11 is not. The other cases keep the wall at 9 and change its layer, the mask or the
    // trigger flag, so a miss there comes from the filter.
    struct Case {
        const char* name;
        float wallZ;
        int wallLayer;
        bool trigger;
        int mask;
        bool hitTriggers;
        bool hit;
    };
    const Case cases[] = {
        {"wall 9 ahead", 9, 0, false, kDefaultRaycastLayers, false, true},
        {"wall 11 ahead", 11, 0, false, kDefaultRaycastLayers, false, false},
        {"wall on a masked-out layer", 9, 8, false, ~(1 << 8), false, false},
        {"wall on the masked layer", 9, 8, false, 1 << 8, false, true},
        {"ignore-ray-cast layer, default mask", 9, kIgnoreRaycastLayer, false, kDefaultRaycastLayers, false,
         false},
        {"ignore-ray-cast layer, every layer", 9, kIgnoreRaycastLayer, false, kAllLayers, false, true},
        {"trigger wall", 9, 0, true, kDefaultRaycastLayers, false, false},
        {"trigger wall, triggers asked", 9, 0, true, kDefaultRaycastLayers, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWorld w(0.02);
        GameObject& wall = w.make("Wall");
        BoxCollider* colp;
        {
            Engine::BuildScope scope(w.engine());
            wall.setLayer(c.wallLayer);
            // The wall is 0.5 thick. Moving its centre back by half of that puts its front face at
            // exactly wallZ.
            wall.transform().setPosition({0, 1, c.wallZ + 0.25f});
            colp = &wall.addComponent<BoxCollider>();
            colp->size = {6, 4, 0.5f};
            colp->isTrigger = c.trigger;
        }
        BoxCollider& col = *colp;
        RaycastHit hit;
        // No frame has run in this world yet: a collider can be found by rays from the moment it
        // wakes, at the end of the scope above.
        const bool got = Physics::raycast({0, 1, 0}, {0, 0, 1}, 10, hit, c.mask, c.hitTriggers);
        EXPECT_EQ(got, c.hit);
        if (got) {
            EXPECT_NEAR(hit.distance, c.wallZ, 1e-3f);
            EXPECT_NEAR(hit.point.z, c.wallZ, 1e-3f);
            EXPECT_NEAR(hit.normal.z, -1, 1e-4f);
            EXPECT_EQ(hit.collider, &col);
            EXPECT_EQ(hit.gameObject, &wall);
            EXPECT_EQ(hit.rigidbody, nullptr);
        }
    }
}

TEST_F(PhysicsTest, RaycastTakesTheNearestHitAndSkipsWhatItStartsInOrIsToldToIgnore) {
    box("Far", {0, 0, 8}, {4, 4, 1});
    box("Near", {0, 0, 4}, {4, 4, 1});
    RaycastHit hit;
    // The near box is centred at 4 and half a unit deep on each side, so its face is at 3.5. The
    // distance is in world units: counted in lengths of the given direction it would be 1.75.
    ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 2}, 20, hit)) << "the direction need not be unit length";
    EXPECT_EQ(hit.gameObject->name, "Near");
    EXPECT_NEAR(hit.distance, 3.5f, 1e-3f);
    // Starts in the middle of Near, so the next surface is that of Far.
    ASSERT_TRUE(Physics::raycast({0, 0, 4}, {0, 0, 1}, 20, hit));
    EXPECT_EQ(hit.gameObject->name, "Far") << "a ray that starts inside a collider does not hit it";

    Rigidbody& car = body("Car", {0, 0, 0}, 1200, false);
    car.isKinematic = true;
    ASSERT_TRUE(Physics::raycast({0, 0, -5}, {0, 0, 1}, 20, hit));
    EXPECT_EQ(hit.gameObject->name, "Car");
    // The same ray as before, with the car's body left out. It goes on through the car to Near, as
    // a ray cast from inside a vehicle needs.
    ASSERT_TRUE(Physics::raycastIgnoring(car, {0, 0, -5}, {0, 0, 1}, 20, hit));
    EXPECT_EQ(hit.gameObject->name, "Near");
    // A zero vector can't be brought to unit length. The call answers with a miss and does not
    // divide by zero.
    EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 0}, 20)) << "no direction, no hit";
}

// Boxes, spheres and capsules are met at their exact surfaces, turned or not, alone, grouped
// with other static colliders or as a part of a body; a ray that passes just beside one misses it.
TEST_F(PhysicsTest, RaysMeetBoxesSpheresAndCapsulesAtTheirSurfaces) {
    // The cosine of 30 degrees, 0.866. A ray straight at the middle of the turned box meets a face
    // whose plane is 1 from the centre, so along the ray it is 1 / 0.866 = 1.155 before the
    // centre, at a distance of 8.845.
    const float c30 = std::cos(30.f * 3.14159265f / 180.f);
    // Each is set inside the scope below and serves as the expected collider in the cases. The
    // objects live as long as the fixture's world, so the pointers stay good.
    Collider *turned, *sphere, *upright, *lying, *part;
    {
        Engine::BuildScope scope(world.engine());
        GameObject& b = world.make("Turned");
        b.transform().setPosition({0, 1, 10});
        b.transform().setRotation(Quat::angleAxis(30, Vec3::up()));
        auto& bc = b.addComponent<BoxCollider>();
        bc.size = {2, 2, 2};
        turned = &bc;
        GameObject& s = world.make("Sphere");
        s.transform().setPosition({5, 1, 10});
        auto& sc = s.addComponent<SphereCollider>();
        sc.radius = 0.75f;
        sphere = &sc;
        // Capsules 3 m end to end, of radius 0.5.
        auto capsule = [&](const char* name, Vec3 at, Quat turn) {
            GameObject& g = world.make(name);
            g.transform().setPosition(at);
            g.transform().setRotation(turn);
            auto& c = g.addComponent<CapsuleCollider>();
            c.radius = 0.5f;
            c.height = 3;
            return &c;
        };
        // Centred at y = 2, it reaches from 0.5 to 3.5. Its straight part runs from 1 to 3, with a
        // half sphere of radius 0.5 at either end.
        upright = capsule("Upright", {10, 2, 10}, Quat::identity());
        // A quarter turn about z lays the long axis along x, so this one reaches from x = 13.5 to
        // 16.5 at a height of 1.
        lying = capsule("Lying", {15, 1, 10}, Quat::angleAxis(90, Vec3{0, 0, 1}));
        // A body whose part sits off its origin: the body's shape is then a compound.
        GameObject& car = world.make("Car");
        car.transform().setPosition({20, 1, 10});
        // The quarter turn takes the nose, 2 ahead of the car in its own frame, to x = 22 in the
        // world. A shape placed without the body's rotation would be found at z = 12.
        car.transform().setRotation(Quat::angleAxis(90, Vec3::up()));
        auto& rb = car.addComponent<Rigidbody>();
        rb.useGravity = false;
        rb.isKinematic = true;
        GameObject& nose = world.make("Nose");
        nose.transform().setParent(&car.transform(), false);
        nose.transform().setLocalPosition({0, 0, 2});
        auto& nc = nose.addComponent<BoxCollider>();
        nc.size = {1, 1, 1};
        part = &nc;
    }
    world.frames(1);
    struct Case {
        const char* name;
        Vec3 from, dir;
        const Collider* expected;  // null: no hit
        float distance;
        Vec3 normal;
    };
    // The near misses are tight: the turned box's corner is sqrt(2) = 1.414 from its axis and the
    // ray passes at 1.42. Off centre, the sphere is met sqrt(0.5625 - 0.25) = 0.559 before its
    // middle. At y = 3.2 the capsule's cap is cut 0.2 above the cap's centre, so the surface is
    // sqrt(0.25 - 0.04) = 0.458 out.
    const Case cases[] = {
        {"turned box, through its middle", {0, 1, 0}, {0, 0, 1}, turned, 10 - 1 / c30, {-0.5f, 0, -c30}},
        {"turned box, just past its corner", {1.42f, 1, 10}, {0, -1, 0}, nullptr, 0, {}},
        {"turned box, from above", {0, 5, 10}, {0, -1, 0}, turned, 3, {0, 1, 0}},
        {"sphere, head on", {5, 1, 0}, {0, 0, 1}, sphere, 9.25f, {0, 0, -1}},
        {"sphere, off centre", {5.5f, 1, 0}, {0, 0, 1}, sphere, 10 - std::sqrt(0.5625f - 0.25f), {}},
        {"sphere, 5 mm beside it", {5.755f, 1, 0}, {0, 0, 1}, nullptr, 0, {}},
        {"upright capsule, its side", {10, 2.5f, 0}, {0, 0, 1}, upright, 9.5f, {0, 0, -1}},
        {"upright capsule, its top cap", {10, 10, 10}, {0, -1, 0}, upright, 6.5f, {0, 1, 0}},
        {"upright capsule, the cap's edge",
         {10, 3.2f, 0},
         {0, 0, 1},
         upright,
         10 - std::sqrt(0.25f - 0.04f),
         {}},
        {"upright capsule, over its top", {10, 3.51f, 0}, {0, 0, 1}, nullptr, 0, {}},
        {"lying capsule, its end", {12, 1, 10}, {1, 0, 0}, lying, 1.5f, {-1, 0, 0}},
        {"lying capsule, from above", {15.9f, 5, 10}, {0, -1, 0}, lying, 3.5f, {0, 1, 0}},
        {"a body's part off its origin", {30, 1, 10}, {-1, 0, 0}, part, 7.5f, {1, 0, 0}},
        {"a body's origin, where it has no part", {20, 5, 10}, {0, -1, 0}, nullptr, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaycastHit hit;
        const bool got = Physics::raycast(c.from, c.dir, 20, hit);
        // Compared with ASSERT so that a wrong hit or miss stops here and the message names what
        // was hit. hit is not read further on a miss.
        ASSERT_EQ(got, c.expected != nullptr) << (got ? hit.gameObject->name : std::string("no hit"));
        if (!got) continue;
        EXPECT_EQ(hit.collider, c.expected);
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        // The point is worked out from the ray and the expected distance, which checks that the
        // point reported and the distance reported belong together.
        const Vec3 at = c.from + c.dir.normalized() * c.distance;
        EXPECT_NEAR((hit.point - at).magnitude(), 0, 1e-4f);
        // A case with an empty normal does not state one: on the curved spots the test asks just
        // for unit length, checked below.
        if (c.normal.sqrMagnitude() > 0) {
            EXPECT_NEAR((hit.normal - c.normal).magnitude(), 0, 1e-4f);
        }
        EXPECT_NEAR(hit.normal.magnitude(), 1, 1e-4f);
    }
}

// Static colliders of one cell are grouped together; the layer mask and the trigger rule still
// hold collider by collider, and the nearest of several in a row is the one hit.
TEST_F(PhysicsTest, RaysFilterGroupedCollidersOneByOne) {
    // Made from the back to the front, so that taking the first one made, and not the nearest,
    // would give the wrong answer. Each is 1 deep, so the faces towards the ray are at 11.5, 7.5,
    // 4.5 and 2.5.
    box("Back", {0, 1, 12}, {4, 4, 1});
    box("Middle", {0, 1, 8}, {4, 4, 1});
    box("Masked", {0, 1, 5}, {4, 4, 1}, 8);
    box("Sensor", {0, 1, 3}, {4, 4, 1}, 0, true);
    world.frames(1);
    struct Case {
        const char* name;
        int mask;
        bool triggers;
        const char* expected;
        float distance;
    };
    const Case cases[] = {
        {"everything", kAllLayers, true, "Sensor", 2.5f},
        {"no triggers", kAllLayers, false, "Masked", 4.5f},
        {"no triggers, not layer 8", ~(1 << 8), false, "Middle", 7.5f},
        {"layer 8 only", 1 << 8, false, "Masked", 4.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaycastHit hit;
        // Filtering goes on behind a box that is left out: without triggers the ray passes Sensor
        // to Masked, and without layer 8 it goes on to Middle. Dropping the whole group because
        // its nearest box is refused would give a miss.
        ASSERT_TRUE(Physics::raycast({0, 1, 0}, {0, 0, 1}, 20, hit, c.mask, c.triggers));
        EXPECT_EQ(hit.gameObject->name, c.expected);
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
    }
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({0, 1, 20}, {0, 0, -1}, 20, hit, kAllLayers, true)) << "from the other side";
    EXPECT_EQ(hit.gameObject->name, "Back");
    // The sensor's face is at 2.5, so a ray of 2.4 ends just before it.
    EXPECT_FALSE(Physics::raycast({0, 1, 0}, {0, 0, 1}, 2.4f, hit, kAllLayers, true)) << "short of the first";
}

// Rays find moving bodies through a grid of ground cells refreshed after each step, and static
// colliders through a tree rebuilt when they change: what moved, came or went is where a ray
// finds it, whether the ray is short or crosses the whole world, and a body longer than many
// cells is found from anywhere along it.
TEST_F(PhysicsTest, RaysFindWhatMovedCameOrWentAndLongThings) {
    Rigidbody& runner = body("Runner", {0, 1, 30}, 1, false);
    runner.setVelocity({25, 0, 0});  // half a metre a step, across many cells of the grid
    Rigidbody* train = nullptr;
    {
        Engine::BuildScope scope(world.engine());
        GameObject& t = world.make("Train");
        t.transform().setPosition({0, 1, -30});
        auto& box = t.addComponent<BoxCollider>();
        // 400 long, from x = -200 to 200, and 2 deep at z = -30. Its near side is at z = -29,
        // hence the distance of 9 from rays that start at z = -20.
        box.size = {400, 2, 2};
        train = &t.addComponent<Rigidbody>();
        train->useGravity = false;
        train->isKinematic = true;
    }
    world.frames(1);
    RaycastHit hit;
    for (int step = 0; step < 200; step += 25) {
        // Twenty-five steps of half a unit move the runner by 12.5 between checks, so a place
        // remembered from the last round is far off.
        world.frames(25);
        const float x = runner.position().x;
        SCOPED_TRACE("runner at x = " + std::to_string(x));
        ASSERT_TRUE(Physics::raycast({x, 1, 20}, {0, 0, 1}, 20, hit));
        EXPECT_EQ(hit.gameObject->name, "Runner");
        // Three units behind the runner, which reaches half a unit to each side. A hit here would
        // mean the ray found the body by an old place.
        EXPECT_FALSE(Physics::raycast({x - 3, 1, 20}, {0, 0, 1}, 20, hit)) << "it was left behind";
        ASSERT_TRUE(Physics::raycast({-600, 1, 30}, {1, 0, 0}, 2000, hit)) << "a ray across the world";
        EXPECT_EQ(hit.gameObject->name, "Runner");
        // From x = -600 to the runner's near face, half a unit before its centre.
        EXPECT_NEAR(hit.distance, 600 + x - 0.5f, 1e-3f);
    }
    // The train's centre alone would put it in the cells near x = 0. Rays close to both ends show
    // that it is found along its whole length.
    for (float x : {-190.f, -64.f, 0.f, 96.f, 190.f}) {
        SCOPED_TRACE("along the train at x = " + std::to_string(x));
        ASSERT_TRUE(Physics::raycast({x, 1, -20}, {0, 0, -1}, 20, hit));
        EXPECT_EQ(hit.gameObject->name, "Train");
        EXPECT_NEAR(hit.distance, 9, 1e-3f);
    }
    // On a cell's edge, looking along it.
    ASSERT_TRUE(Physics::raycast({64, 1, -20}, {0, 0, -1}, 20, hit));
    EXPECT_EQ(hit.gameObject->name, "Train");

    EXPECT_FALSE(Physics::raycast({0, 1, 60}, {0, 0, 1}, 20, hit));
    GameObject& wall = box("Wall", {0, 1, 70}, {4, 4, 1});
    // No frame runs between making the wall and this ray: a new static collider is seen at once.
    // Moving it or destroying it, as below, is followed by a frame first.
    ASSERT_TRUE(Physics::raycast({0, 1, 60}, {0, 0, 1}, 20, hit)) << "a wall that came since the last step";
    EXPECT_EQ(&hit.gameObject->transform(), &wall.transform());
    wall.transform().setPosition({0, 1, 75});
    world.frames(1);
    ASSERT_TRUE(Physics::raycast({0, 1, 60}, {0, 0, 1}, 20, hit));
    // Centred at 75 and half a unit deep on each side, the wall has its face at 74.5, which is
    // 14.5 from the ray's start at 60. At the old place it would read 9.5.
    EXPECT_NEAR(hit.distance, 14.5f, 1e-3f) << "a wall that moved";
    world.engine().destroy(wall);
    world.frames(1);
    EXPECT_FALSE(Physics::raycast({0, 1, 60}, {0, 0, 1}, 20, hit)) << "a wall that went";
}

TEST_F(PhysicsTest, GroundShapesAreHitWhereTheyStand) {
    // Pointers, since the colliders are made inside the scope and compared with the hits after it
    // ends. By then they have woken with their vertices and heights in place.
    MeshCollider* mesh;
    TerrainCollider* terrain;
    {
        Engine::BuildScope scope(world.engine());
        // A mesh: two triangles making a 10 x 10 floor at y = 1.
        GameObject& floor = world.make("Floor");
        floor.transform().setPosition({0, 1, 0});
        mesh = &floor.addComponent<MeshCollider>();
        mesh->vertices = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
        // Both triangles are wound to face up: for the first, (v2 - v0) x (v1 - v0) is (0, 100,
        // 0). They share the diagonal from corner 0 to corner 2.
        mesh->indices = {0, 2, 1, 0, 3, 2};
        // A height field rising along x from 0 to 3, spacing 2, centred at x = 40.
        GameObject& hill = world.make("Hill");
        hill.transform().setPosition({40, 0, 0});
        terrain = &hill.addComponent<TerrainCollider>();
        terrain->width = 4;
        terrain->depth = 2;
        terrain->spacing = 2;
        // Width times depth values, one row along x after another. Both rows are the same, so the
        // ground rises along x and is level along z.
        terrain->heights = {0, 1, 2, 3, 0, 1, 2, 3};
    }

    RaycastHit hit;
    // x = z is the diagonal shared by the two triangles, so this ray also shows that there is no
    // gap at the seam.
    ASSERT_TRUE(Physics::raycast({2, 10, 2}, {0, -1, 0}, 20, hit));
    EXPECT_EQ(hit.collider, mesh);
    EXPECT_NEAR(hit.point.y, 1, 1e-4f);
    // Samples at x = 37, 39, 41, 43: halfway between the second and third, the height is 1.5.
    ASSERT_TRUE(Physics::raycast({40, 10, 0}, {0, -1, 0}, 20, hit));
    EXPECT_EQ(hit.collider, terrain);
    EXPECT_NEAR(hit.point.y, 1.5f, 1e-3f);
    // The outermost sample, half the field's width of 6 to the left of 40. The edge itself still
    // belongs to the ground, at its height of 0.
    ASSERT_TRUE(Physics::raycast({37, 10, 0}, {0, -1, 0}, 20, hit));
    EXPECT_NEAR(hit.point.y, 0, 1e-3f);

    // Ground shapes are found by overlaps too: Bullet reports one of their triangles.
    EXPECT_EQ(Physics::overlapSphere({0, 1.2f, 0}, 0.5f), (std::vector<Collider*>{mesh}));
    EXPECT_EQ(Physics::overlapSphere({40, 1.5f, 0}, 0.5f), (std::vector<Collider*>{terrain}));
    // The floor is at y = 1 and the sphere's lowest point at 2.5, so nothing is within reach.
    EXPECT_TRUE(Physics::overlapSphere({0, 3, 0}, 0.5f).empty());

    Rigidbody& ball = body("Ball", {0, 3, 0}, 1, true, true);
    world.frames(100);
    // The floor's height of 1 plus the ball's radius of 0.25.
    EXPECT_NEAR(ball.transform().position().y, 1.25f, 0.03f) << "the ball rests on the mesh floor";
}

TEST_F(PhysicsTest, BadMeshIsReportedAndLeftOut) {
    GameObject& floor = world.make("Floor");
    // Added outside a build scope, so it wakes at once with empty lists and is reported there and
    // then.
    auto& mesh = floor.addComponent<MeshCollider>();
    (void)mesh;
    EXPECT_TRUE(world.logged("MeshCollider on Floor")) << "no triangles";
    {
        // Here the scope holds the waking back until the bad indices are in place, so the report
        // comes when the block ends. Index 7 would read past the three vertices.
        Engine::BuildScope scope(world.engine());
        auto& bad = world.make("Bad").addComponent<MeshCollider>();
        bad.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
        bad.indices = {0, 1, 7};
    }
    EXPECT_TRUE(world.logged("index 7 is outside the 3 vertices"));
    // Neither mesh made it into the physics world, so later steps and rays have no broken shape to
    // deal with.
    EXPECT_EQ(physics().colliderCount(), 0);
}

TEST_F(PhysicsTest, OverlapSphereFindsCollidersByLayerAndTriggerFlag) {
    // A, B and T each have a face 0.5 from the origin, so the sphere of radius 1 reaches all
    // three. Which are returned then depends on layer and trigger flag alone, while Far is out of
    // reach.
    GameObject& a = box("A", {1, 0, 0}, {1, 1, 1});
    GameObject& b = box("B", {-1, 0, 0}, {1, 1, 1}, 8);
    GameObject& t = box("T", {0, 1, 0}, {1, 1, 1}, 0, true);
    box("Far", {10, 0, 0}, {1, 1, 1});
    auto names = [](const std::vector<Collider*>& v) {
        std::vector<std::string> out;
        for (Collider* c : v) out.push_back(c->gameObject().name);
        // Sorted, because the order in which an overlap finds its colliders is not what this test
        // is about.
        std::sort(out.begin(), out.end());
        return out;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(names(Physics::overlapSphere({0, 0, 0}, 1)), (Names{"A", "B"}));
    EXPECT_EQ(names(Physics::overlapSphere({0, 0, 0}, 1, ~(1 << 8))), (Names{"A"}));
    EXPECT_EQ(names(Physics::overlapSphere({0, 0, 0}, 1, kAllLayers, true)), (Names{"A", "B", "T"}));
    // Into the caller's list: what it held before is gone, a miss leaves it empty.
    std::vector<Collider*> into{t.getComponent<Collider>(), nullptr};
    // The list starts with two entries that must not survive, one of them null. The count returned
    // is the number of colliders now in the list.
    EXPECT_EQ(Physics::overlapSphereNonAlloc({0, 0, 0}, 1, into, ~(1 << 8)), 1);
    EXPECT_EQ(names(into), (Names{"A"}));
    EXPECT_EQ(Physics::overlapSphereNonAlloc({0, 30, 0}, 1, into), 0);
    EXPECT_TRUE(into.empty());
    (void)a;
    (void)b;
    (void)t;
}

// ---- determinism ------------------------------------------------------------------------------------

TEST_F(PhysicsTest, SameInputsGiveTheSameRun) {
    // Builds, runs and drops a whole world, so the second call starts from nothing. State left
    // over from the first run would show as a difference.
    auto run = []() {
        TestWorld w(0.02);
        GameObject& ground = w.make("Ground");
        ground.transform().setPosition({0, -0.5f, 0});
        ground.addComponent<BoxCollider>().size = {40, 1, 40};
        std::vector<Rigidbody*> crates;
        for (int i = 0; i < 8; ++i) {
            GameObject& c = w.make("Crate");
            // Uneven offsets and tilts make the crates tumble against each other. Many contacts at
            // once are where an order that changes from run to run would alter the result.
            c.transform().setPosition({0.3f * (i % 3), 1.f + 1.1f * i, 0.2f * (i % 2)});
            c.transform().setEulerAngles({10.f * i, 5.f * i, 0});
            c.addComponent<BoxCollider>();
            crates.push_back(&c.addComponent<Rigidbody>());
        }
        crates[0]->addForce({3, 0, 1}, ForceMode::Impulse);
        w.frames(200);
        std::vector<float> out;
        for (Rigidbody* r : crates) {
            Vec3 p = r->transform().position();
            Quat q = r->transform().rotation();
            // Seven numbers for each of the eight crates, 56 in all, from position and rotation.
            out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
        }
        return out;
    };
    const std::vector<float> first = run();
    // Compared with ==, without a tolerance: two runs of the same program must agree to the last
    // bit.
    EXPECT_EQ(run(), first);
}

}  // namespace

// ---- the physics clock and what the window sees between steps -----------------------------------

// Counts the fixed steps it is given.
class StepCounter : public Component {
  public:
    int steps = 0;
    void FixedUpdate() override { ++steps; }
};

TEST(PhysicsClockTest, PhysicsTimeKeepsUpWithTheGameClockAtAnyFrameTime) {
    // 0.25 s frames owe 12.5 steps a frame, more than a frame runs: the game clock slows with the
    // physics, so a car's distance and the game clock still agree.
    for (const double frame : {1.0 / 60.0, 0.05, 0.25, 0.5}) {
        SCOPED_TRACE("frame time " + std::to_string(frame));
        TestWorld w(frame);
        GameObject& go = w.make("Car");
        go.addComponent<BoxCollider>();
        auto& rb = go.addComponent<Rigidbody>();
        rb.useGravity = false;
        auto& counter = go.addComponent<StepCounter>();
        rb.setVelocity({0, 0, 10});
        // Counts frames for 8 s of frame time, 32 frames at 0.25 s, not 8 s on the game clock,
        // which runs slower when a frame owes more steps than it may run.
        for (int i = 0; i * frame < 8.0; ++i) {
            w.frames(1);
            // Fixed time is nothing but the steps run so far times 0.02, at any frame rate.
            ASSERT_NEAR(Time::fixedTime(), counter.steps * 0.02, 1e-6);
            // With the next check this holds the game clock from 0 up to one step ahead of the
            // physics. Time that can't be worked off is dropped from both and does not pile up as
            // a debt.
            ASSERT_GE(Time::time() - Time::fixedTime(), -1e-6);
            ASSERT_LT(Time::time() - Time::fixedTime(), 0.02 + 1e-6) << "within one step, frame " << i;
        }
        EXPECT_NEAR(rb.position().z, 10 * Time::fixedTime(), 1e-3);
        // The game clock may be up to a step ahead, and at 10 units a second a step is 0.2, which
        // is the slack given here.
        EXPECT_NEAR(rb.position().z, 10 * Time::time(), 10 * 0.02 + 1e-3);
    }
}

TEST(PhysicsClockTest, MovingBodiesMoveOnEveryFrameWhileBodiesAndQueriesKeepTheStep) {
    struct Case {
        double frame;
        float timeScale;
    };
    // 60 Hz frames over 50 Hz steps (a frame in six runs no step), and the 0.05 slow motion
    // (a step every twenty frames).
    for (const Case c : {Case{1.0 / 60.0, 1.f}, Case{1.0 / 60.0, 0.05f}, Case{1.0 / 144.0, 1.f}}) {
        SCOPED_TRACE("frame " + std::to_string(c.frame) + " scale " + std::to_string(c.timeScale));
        TestWorld w(c.frame);
        GameObject& go = w.make("Car");
        go.addComponent<BoxCollider>();
        auto& rb = go.addComponent<Rigidbody>();
        rb.useGravity = false;
        rb.setVelocity({0, 0, 20});
        Time::setTimeScale(c.timeScale);
        // Frames to get under way: the object is shown between two steps, so even movement can be
        // expected once there are two steps to show between.
        w.frames(30);
        // What an even motion covers in a frame: 20 / 60 = 0.333 at full speed and a twentieth of
        // that in slow motion. An object that moved just when a step ran would stand still in some
        // frames and jump 0.4 in others.
        const float perFrame = 20.f * c.timeScale * static_cast<float>(c.frame);
        float last = go.transform().position().z;
        int bodyStill = 0;
        for (int i = 0; i < 120; ++i) {
            // Taken before the frame, to tell below whether a step ran in it.
            const float stepped = rb.position().z;
            w.frames(1);
            const float z = go.transform().position().z;
            EXPECT_NEAR(z - last, perFrame, perFrame * 0.02f + 1e-5f) << "frame " << i;
            last = z;
            // The body itself moves only when a step runs, and never shows a pose between steps.
            if (rb.position().z == stepped) ++bodyStill;
            // The body started at z = 0 and covers 20 * 0.02 = 0.4 in a step, so its position
            // divided by 0.4 is a whole number. A fraction would mean that a pose made for display
            // had got into the body.
            const float steps = rb.position().z / (20.f * 0.02f);
            EXPECT_NEAR(steps, std::round(steps), 1e-3f);
            EXPECT_LE(z, rb.position().z + 1e-5f) << "the object is shown between the last two steps";
            // The lower end is the step before, 0.4 back: the object is shown late by up to a
            // step, not guessed ahead.
            EXPECT_GE(z, rb.position().z - 20.f * 0.02f - 1e-5f);
        }
        // The frames here are all shorter than a step, so some pass without one. At 60 Hz 120
        // frames are 2 s or about 100 steps, leaving about 20 in which the body stands still.
        EXPECT_GT(bodyStill, 0);
    }
}

// Records its object's pose in every FixedUpdate, and in every trigger call (right after a step).
class PoseLog : public Component {
  public:
    // Entry k of each list belongs to step k: fixed is taken before the step moves the body,
    // afterStep once it has.
    std::vector<std::pair<Vec3, Quat>> fixed, afterStep;
    void FixedUpdate() override { fixed.emplace_back(transform().position(), transform().rotation()); }
    void OnTriggerStay(Collider&) override {
        afterStep.emplace_back(transform().position(), transform().rotation());
    }
};

// Between frames a moving object shows a pose a step behind; the fixed steps and the calls after
// a step see it exactly where the step left it, bit for bit, however often it is shown between.
TEST(PhysicsPoseTest, FixedStepsSeeThePoseTheLastStepLeftExactly) {
    for (const double frame : {0.02, 1.0 / 60.0, 1.0 / 144.0}) {
        SCOPED_TRACE("frame time " + std::to_string(frame));
        TestWorld w(frame);
        Rigidbody* rb = nullptr;
        PoseLog* log = nullptr;
        {
            Engine::BuildScope scope(w.engine());
            auto& zone = w.make("Zone").addComponent<BoxCollider>();
            // Large enough to hold the spinner for the whole run, so a trigger call comes after
            // each step and the two lists stay in line.
            zone.size = {200, 200, 200};
            zone.isTrigger = true;
            GameObject& go = w.make("Spinner");
            go.transform().setPosition({0, 10, 0});
            // Three different sides, and below a spin about all three axes, so the rotation is not
            // a simple turn about one axis and a small error in it would show.
            go.addComponent<BoxCollider>().size = {1, 2, 3};
            rb = &go.addComponent<Rigidbody>();
            rb->useGravity = false;
            rb->angularDrag = 0;
            log = &go.addComponent<PoseLog>();
        }
        rb->setVelocity({1.3f, 0.7f, -0.9f});
        rb->setAngularVelocity({0.9f, 2.3f, -1.7f});
        w.seconds(3);
        // Three seconds hold about 150 steps. This guards against the loop below passing because
        // it had next to nothing to compare.
        ASSERT_GT(log->afterStep.size(), 100u);
        // Step k's trigger call comes after step k's FixedUpdate and before step k + 1's.
        ASSERT_EQ(log->fixed.size(), log->afterStep.size());
        // The pose left by the last step has no later FixedUpdate to be compared with, hence k +
        // 1.
        for (std::size_t k = 0; k + 1 < log->afterStep.size(); ++k) {
            const auto& [p, q] = log->afterStep[k];
            const auto& [fp, fq] = log->fixed[k + 1];
            // Exact comparison on purpose. Between the two readings the object may have been drawn
            // at interpolated poses, and working the step's pose back out of those would be off by
            // rounding.
            ASSERT_TRUE(p == fp && q == fq) << "step " << k;
        }
    }
}

// A body left standing still (asleep) and then moved by game code into a trigger, out of it and
// back, as a script or a respawn does: each move is seen at the next step.
TEST_F(PhysicsTest, ABodyMovedWhileAsleepEntersAndLeavesTriggers) {
    GameObject& zone = box("Zone", {0, 0, 20}, {4, 4, 4}, 0, true);
    auto& log = zone.addComponent<ContactLog>();
    for (const bool gravity : {false, true}) {
        SCOPED_TRACE(gravity ? "resting on the ground" : "floating");
        // The ground comes in for the second round alone, after the floating body has been through
        // its passes.
        if (gravity) ground();
        Rigidbody& rb = body(gravity ? "Resting" : "Floating", {0, 0.5f, 0}, 1, gravity);
        const std::string name = rb.gameObject().name;
        world.frames(150);  // long enough to fall asleep
        // Each pass ends with another 150 steps at rest, so the second and third moves also find a
        // body that has been left alone. A wake-up that worked just once would fail there.
        for (int pass = 0; pass < 3; ++pass) {
            rb.transform().setPosition({0, 0.5f, 20});
            world.frames(2);
            // The log is not cleared between passes, so the count has to go up by exactly one each
            // time: a missed enter or a doubled one breaks it.
            EXPECT_EQ(log.count("enter " + name), pass + 1);
            rb.transform().setPosition({0, 0.5f, 0});
            world.frames(2);
            EXPECT_EQ(log.count("exit " + name), pass + 1);
            world.frames(150);
        }
    }
}
