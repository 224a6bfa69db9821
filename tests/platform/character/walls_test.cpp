// The walking character against walls: walking or running into one, head on or at an angle, or
// into a corner, it never goes more than 2 cm into it at any physics step; at an angle it slides
// along the wall; a kerb up to its step height it steps onto, a higher one stops it like a wall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/character/walking_character.h"
#include "platform/physics/physics.h"
#include "support/test_world.h"
#include "support/wall_probe.h"

using namespace engine;

namespace {

constexpr float kMostIn = 0.02f;

using wall_probe::WallProbe;

class WallsTest : public ::testing::Test {
  protected:
    TestWorld world;
    WalkingCharacter* walker = nullptr;
    WallProbe* probe = nullptr;

    void SetUp() override {
        Engine::BuildScope build(world.engine());
        wall_probe::groundMesh(world, 200);

        GameObject& go = world.make("Character");
        go.transform().setPosition({0, 0.02f, 0});
        go.addComponent<Rigidbody>().mass = 70;
        auto& cap = go.addComponent<CapsuleCollider>();
        cap.radius = 0.35f;
        cap.height = 1.8f;
        cap.center = {0, 0.9f, 0};
        walker = &go.addComponent<WalkingCharacter>();
        probe = &go.addComponent<WallProbe>();
    }

    // A static box whose near face (towards -z in its own frame) passes through `face`.
    void wall(Vec3 face, float yaw, Vec3 size = {20, 3, 1}) {
        Engine::BuildScope build(world.engine());
        GameObject& go = world.make("Wall");
        const Quat q = Quat::euler(0, yaw, 0);
        go.transform().setPositionAndRotation(face + q * Vec3{0, size.y * 0.5f, size.z * 0.5f}, q);
        go.addComponent<BoxCollider>().size = size;
    }

    Vec3 position() const { return walker->body().position(); }
};

// Into a wall across the z axis 4 m ahead, at an angle from head on (the input turned by it).
TEST_F(WallsTest, WalkingOrRunningIntoAWallNeverSinksInAndSlidesAlongItAtAnAngle) {
    struct Case {
        float push;   // the input's length: 0.5 walks, 1 runs
        float angle;  // degrees from head on
    } cases[] = {{0.5f, 0}, {1, 0}, {0.5f, 30}, {1, 30}, {0.5f, 60}, {1, 60}};
    wall({0, 0, 4}, 0, {80, 3, 1});
    world.seconds(0.3);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.push < 0.7f ? "walking" : "running") << " at " << c.angle);
        walker->transform().setPositionAndRotation({0, 0.02f, 0}, Quat::identity());
        walker->body().setVelocity({});
        world.seconds(0.3);
        probe->deepest = 0;
        const float a = c.angle * kDeg2Rad;
        walker->setMoveInput({std::sin(a) * c.push, std::cos(a) * c.push});
        world.seconds(4.5);  // long enough to reach the wall at a walk
        const float speed = c.push < 0.7f ? walker->walkSpeed : walker->runSpeed;
        const Vec3 at = position();
        EXPECT_NEAR(at.z, 4 - 0.35f, kMostIn) << "against the wall";
        world.seconds(1);
        const Vec3 moved = position() - at;
        std::printf("%s at %.0f degrees: deepest %.1f mm into the wall\n",
                    c.push < 0.7f ? "walking" : "running", c.angle, probe->deepest * 1000);
        EXPECT_LE(probe->deepest, kMostIn);
        EXPECT_LE(position().z + 0.35f - 4, kMostIn) << "the capsule's front past the wall's face";
        EXPECT_NEAR(moved.x, speed * std::sin(a), 0.1f * speed) << "slides along at the speed across it";
        EXPECT_NEAR(moved.z, 0, 0.01f);
        EXPECT_NEAR(position().y, 0, 0.03f) << "on its feet, not climbing the wall";
    }
    walker->setMoveInput({});
}

TEST_F(WallsTest, RunningIntoACornerStopsInIt) {
    // Two walls meeting at right angles 4 m ahead and 3 m to the right.
    wall({0, 0, 4}, 0);
    wall({3, 0, 0}, 90);
    world.seconds(0.3);
    walker->setMoveInput({0.7071f, 0.7071f});
    world.seconds(3);
    EXPECT_LE(probe->deepest, kMostIn);
    EXPECT_NEAR(position().x, 3 - 0.35f, kMostIn);
    EXPECT_NEAR(position().z, 4 - 0.35f, kMostIn);
    world.seconds(1);
    EXPECT_LE(probe->deepest, kMostIn);
    EXPECT_LT(walker->body().velocity().magnitude(), 0.05f) << "pressed into the corner, not jittering";
}

TEST_F(WallsTest, StepsUpOntoAKerbNoHigherThanItsStepHeight) {
    struct Case {
        float height;
        bool climbs;
    } cases[] = {{0.12f, true}, {0.25f, true}, {0.45f, false}};
    ASSERT_GE(walker->stepHeight, 0.25f);
    ASSERT_LT(walker->stepHeight, 0.45f);
    float x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        // A kerb across the way 3 m ahead, in a lane of its own.
        x += 10;
        {
            Engine::BuildScope build(world.engine());
            GameObject& kerb = world.make("Kerb");
            kerb.transform().setPosition({x, c.height * 0.5f, 3 + 10});
            kerb.addComponent<BoxCollider>().size = {4, c.height, 20};
        }
        walker->transform().setPositionAndRotation({x, 0.02f, 0}, Quat::identity());
        walker->body().setVelocity({});
        world.seconds(0.5);
        probe->deepest = 0;
        for (float push : {0.5f, 1.f}) {
            walker->transform().setPositionAndRotation({x, 0.02f, 0}, Quat::identity());
            walker->body().setVelocity({});
            world.seconds(0.3);
            walker->setMoveInput({0, push});
            world.seconds(2.5);
            walker->setMoveInput({});
            world.seconds(0.5);
            if (c.climbs) {
                EXPECT_GT(position().z, 3.5f) << "on the kerb, pushed " << push << " at " << position().y;
                EXPECT_NEAR(position().y, c.height, 0.03f);
                EXPECT_TRUE(walker->grounded);
            } else {
                EXPECT_NEAR(position().z, 3 - 0.35f, kMostIn) << "stopped at its face";
                EXPECT_NEAR(position().y, 0, 0.03f);
            }
            EXPECT_LE(probe->deepest, kMostIn);
        }
    }
}

}  // namespace
