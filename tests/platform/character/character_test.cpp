// The walking character: walks and runs where its input points, turns to face the way it goes,
// falls under gravity unless frozen, shows its gait, and the third-person camera follows it.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/character/third_person_camera.h"
#include "platform/character/touch_stick.h"
#include "platform/character/walking_character.h"
#include "platform/core/input.h"
#include "platform/graphics/animator.h"
#include "platform/physics/physics.h"
#include "support/test_world.h"

using namespace engine;

namespace {

// Puts a character on a flat ground with its feet at the transform's origin, so a y of 0 means
// standing. Tests steer through setMoveInput, keys or the stick, let simulated time pass, and read
// the result from the body, the transform and the animator.
class CharacterTest : public ::testing::Test {
  protected:
    TestWorld world;
    WalkingCharacter* walker = nullptr;
    Rigidbody* body = nullptr;
    Animator* anim = nullptr;
    TouchStick* stick = nullptr;

    void SetUp() override {
        Engine::BuildScope build(world.engine());
        GameObject& ground = world.make("Ground");
        auto& mesh = ground.addComponent<MeshCollider>();
        const float h = 500;
        // A square of two triangles, 1000 m across at y = 0, large enough that no run here comes
        // near its edge.
        mesh.vertices = {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
        mesh.indices = {0, 2, 1, 0, 3, 2};

        GameObject& go = world.make("Character");
        go.tag = "Player";
        go.transform().setPosition({0, 0.02f, 0});
        body = &go.addComponent<Rigidbody>();
        body->mass = 70;
        auto& cap = go.addComponent<CapsuleCollider>();
        cap.radius = 0.35f;
        cap.height = 1.8f;
        // Half the capsule's height, which puts its lowest point at the transform's origin.
        cap.center = {0, 0.9f, 0};
        walker = &go.addComponent<WalkingCharacter>();
        // The animator sits on a child object, as with a separate model, and the walker is not
        // handed it: it has to find it in order to set the gait values.
        anim = &world.make("Model", &go.transform()).addComponent<Animator>();
        stick = &world.make("Stick").addComponent<TouchStick>();
        walker->stick = stick;
    }

    Vec3 position() const { return walker->transform().position(); }
    // Degrees from +z towards +x: facing +z is 0, +x is 90 and -x is -90. Straight back may come
    // out as 180 or -180, so callers compare through deltaAngle or an absolute value.
    float heading() const {
        const Vec3 f = walker->transform().forward();
        return std::atan2(f.x, f.z) * kRad2Deg;
    }
    float groundSpeed() const {
        const Vec3 v = body->velocity();
        return std::hypot(v.x, v.z);
    }
};

TEST_F(CharacterTest, WalksAndRunsWhereTheInputPointsAndFacesThatWay) {
    // The length of the input picks the gait: 0.5 and 0.4 walk, while 1 and the diagonal (-0.8,
    // 0.8), about 1.13 long, run. The input's x and y map to world x and z, so that diagonal heads
    // for -45 degrees.
    struct Case {
        Vec2 input;
        bool runs;
        float heading;
    } cases[] = {
        {{0, 0.5f}, false, 0}, {{1, 0}, true, 90}, {{0, -0.4f}, false, 180}, {{-0.8f, 0.8f}, true, -45}};
    world.seconds(0.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.input.x << "," << c.input.y);
        walker->setMoveInput(c.input);
        // Time to turn and reach full speed. The distance is measured over the following second,
        // so in metres it equals the speed.
        world.seconds(1.5);
        const Vec3 from = position();
        world.seconds(1);
        const Vec3 moved = position() - from;
        const float speed = c.runs ? walker->runSpeed : walker->walkSpeed;
        EXPECT_NEAR(std::hypot(moved.x, moved.z), speed, 0.15f * speed);
        const Vec2 dir{c.input.x, c.input.y};
        const float len = std::hypot(dir.x, dir.y);
        // The part of the movement along the input equals its whole length only when there is no
        // sideways drift.
        EXPECT_NEAR((moved.x * dir.x + moved.z * dir.y) / len, std::hypot(moved.x, moved.z), 0.05f)
            << "straight along the input";
        EXPECT_NEAR(std::fabs(mathf::deltaAngle(heading(), c.heading)), 0, 1);
        EXPECT_EQ(walker->running, c.runs);
        EXPECT_EQ(walker->walking, !c.runs);
        EXPECT_EQ(anim->getBool("IsRunning"), c.runs);
        EXPECT_EQ(anim->getBool("IsWalking"), !c.runs);
        EXPECT_NEAR(anim->getFloat("Speed"), speed, 0.15f * speed);
        EXPECT_TRUE(walker->grounded);
        EXPECT_NEAR(position().y, 0, 0.05f) << "on its feet";
        const Vec3 e = walker->transform().eulerAngles();
        // Brings an angle near 360 back to a small one: 359.9 + 180 leaves 179.9 after the
        // remainder, and minus 180 that is -0.1. Without this a tiny backward tilt would read as
        // almost a full turn.
        EXPECT_NEAR(std::fmod(e.x + 180, 360) - 180, 0, 0.01f);
        EXPECT_NEAR(std::fmod(e.z + 180, 360) - 180, 0, 0.01f) << "never tips over";
    }
    walker->setMoveInput({});
    world.seconds(1);
    EXPECT_LT(groundSpeed(), 0.05f);
    EXPECT_FALSE(anim->getBool("IsWalking") || anim->getBool("IsRunning"));
}

TEST_F(CharacterTest, TurnsAtItsTurnSpeedNotAtOnce) {
    walker->setMoveInput({0, 1});
    world.seconds(1);
    walker->setMoveInput({0, -1});
    world.seconds(0.1);
    // The character was facing 0 and has been asked for a half turn. After 0.1 s it must be
    // clearly under way yet not done; half a second later it has arrived.
    const float turned = std::fabs(mathf::deltaAngle(0, heading()));
    EXPECT_GT(turned, 20);
    EXPECT_LT(turned, 120);
    world.seconds(0.5);
    EXPECT_NEAR(std::fabs(heading()), 180, 1);
}

TEST_F(CharacterTest, InputIsReadRelativeToTheViewsHeading) {
    GameObject& view = world.make("View");
    // Only the yaw of 90 may steer. If the pitch leaked in, forward input would point partly into
    // the ground.
    view.transform().setRotation(Quat::euler(20, 90, 0));  // looking down a little, along +x
    walker->viewFrom = &view;
    walker->setMoveInput({0, 1});
    world.seconds(2);
    EXPECT_GT(position().x, 5);
    EXPECT_NEAR(position().z, 0, 0.2f);
    EXPECT_NEAR(heading(), 90, 1);
}

TEST_F(CharacterTest, KeyboardWalksShiftRunsAndTheStickSteers) {
    Input& in = world.engine().input();
    // A queued key stays down over the following frames until its queueKeyUp, so W is still held
    // when Shift joins it.
    in.queueKeyDown(Key::W);
    world.seconds(1.5);
    in.queueKeyDown(Key::LeftShift);
    world.seconds(1.5);
    EXPECT_NEAR(groundSpeed(), walker->runSpeed, 0.3f);
    in.queueKeyUp(Key::LeftShift);
    in.queueKeyUp(Key::W);
    world.seconds(1);
    EXPECT_LT(groundSpeed(), 0.05f);

    // A finger drags the stick right by its full radius (window y runs down).
    ASSERT_TRUE(stick->pointerDown({100, 100}));
    // A drag by the full radius is an input of length 1, which runs without Shift.
    stick->pointerMove({100 + stick->radius, 100});
    world.seconds(1.5);
    EXPECT_NEAR(groundSpeed(), walker->runSpeed, 0.3f);
    EXPECT_NEAR(heading(), 90, 1);
    stick->pointerUp();
    world.seconds(1);
    EXPECT_LT(groundSpeed(), 0.05f);

    // The stick was let go above, so the only input left is the held W, which must now count for
    // nothing.
    walker->useKeyboard = false;
    in.queueKeyDown(Key::W);
    world.seconds(1);
    EXPECT_LT(groundSpeed(), 0.05f) << "the keyboard can be switched off";
}

TEST_F(CharacterTest, FallsUnderGravityButNotWhenKinematicOrWithoutGravity) {
    struct Case {
        const char* name;
        bool kinematic, gravity;
        bool falls;
    } cases[] = {{"gravity", false, true, true},
                 {"kinematic", true, true, false},
                 {"no gravity", false, false, false},
                 {"wrecked", true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one body, so its flags, place and velocity are all set anew. Without
        // clearing the velocity, the speed gained in the falling case would carry over into the
        // next one.
        body->isKinematic = c.kinematic;
        body->useGravity = c.gravity;
        walker->transform().setPosition({0, 20, 0});
        body->setVelocity({});
        // Pushing forward in each case is what lets the kinematic ones show that they also ignore
        // input.
        walker->setMoveInput({0, 1});
        const Vec3 from = position();
        world.seconds(1);
        EXPECT_FALSE(walker->grounded);
        if (c.falls) {
            // Half of 9.81 m/s² over one second is 4.9 m. From 20 m up the ground is still far
            // away, so grounded stays false.
            EXPECT_NEAR(from.y - position().y, 4.9f, 0.5f);
        } else {
            EXPECT_NEAR(position().y, from.y, 0.01f);
        }
        // A body that merely lacks gravity may drift sideways under the input, so only the
        // kinematic cases are held to the full position.
        if (c.kinematic) {
            EXPECT_NEAR(Vec3::distance(position(), from), 0, 0.01f) << "frozen where it stands";
        }
        walker->setMoveInput({});
    }
}

TEST_F(CharacterTest, ThirdPersonCameraFollowsFromBehindItsHeading) {
    ThirdPersonCamera* cam = nullptr;
    {
        Engine::BuildScope build(world.engine());
        cam = &world.make("CharacterCamera").addComponent<ThirdPersonCamera>();
        cam->target = &walker->gameObject();
        cam->yaw = 0;
    }
    // The walker steers by the camera that follows it: with yaw 0, forward input means +z for
    // both.
    walker->viewFrom = &cam->gameObject();
    world.frames(1);
    // With yaw 0, behind the character means a smaller z. The dot product only shows that the look
    // point lies in front of the camera, not that it is centred.
    auto expectPlaced = [&](float tolerance) {
        const Vec3 c = cam->transform().position(), p = position();
        EXPECT_NEAR(c.y - p.y, cam->height, tolerance);
        EXPECT_NEAR(p.z - c.z, cam->distance, tolerance) << "behind, along its heading";
        EXPECT_NEAR(c.x, p.x, tolerance);
        EXPECT_GT(Vec3::dot(cam->transform().forward(), p + Vec3::up() * cam->lookHeight - c), 0)
            << "looking at it";
    };
    expectPlaced(0.01f);
    walker->setMoveInput({0, 1});
    world.seconds(4);
    walker->setMoveInput({});
    // Standing still for two seconds lets the camera catch up; the tolerance is wider than at the
    // start to leave room for what lag remains.
    world.seconds(2);
    expectPlaced(0.1f);

    // A drag swings the camera round when orbiting is on.
    cam->orbitSpeed = 1;
    // At an orbit speed of 1, a drag of 90 turns the yaw by 90 degrees from 0.
    world.engine().input().queueDrag(90);
    world.frames(1);
    EXPECT_NEAR(cam->yaw, 90, 1e-3f);
}

}  // namespace
