// Static colliders are solid to fast bodies: a car driven into a wall, a crate dropped onto a
// thin slab, never more than 2 cm in at any physics step, the impact still reported at its
// speed; a body frozen to contacts' turning takes a wall's whole push; a body's contacts can be
// asked for, with how far its shapes overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/physics/physics.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/vehicle_system.h"
#include "scenes/proving_ground.h"
#include "support/test_world.h"
#include "support/wall_probe.h"

using namespace engine;

namespace {

// Metres of overlap allowed between a moving body and a static one. The tests hold two independent
// measures to it: the depth a WallProbe records, and a depth worked out here from transforms, so a
// wrong contact report alone can't make a deep overlap pass.
constexpr float kMostIn = 0.02f;

using wall_probe::groundMesh;
using wall_probe::WallProbe;

// Each case builds its own world, lets the car settle, then sets its velocity straight along its
// heading. Yawed 60 degrees from z = 18, it meets the face at z = 30 about 12 * tan 60 = 20.8 m to
// the side, well within the wall's 100 m half-width.
TEST(SolidWalls, ACarDrivenIntoAWallNeverGoesIntoIt) {
    struct Case {
        float kmh;
        float angle;  // degrees from head on
    } cases[] = {{30, 0},   {60, 0},  {100, 0}, {30, 30},  {60, 30},
                 {100, 30}, {30, 60}, {60, 60}, {100, 60}, {100, 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kmh << " km/h at " << c.angle);
        TestWorld world;
        GameObject* wall = nullptr;
        {
            Engine::BuildScope build(world.engine());
            groundMesh(world, 500);
            // A wall 1 m thick whose face is at z = 30.
            wall = &world.make("Wall");
            wall->transform().setPosition({0, 1.5f, 30.5f});
            wall->addComponent<BoxCollider>().size = {200, 3, 1};
        }
        CarController& car = world.engine().service<VehicleSystem>().spawn(
            scenes::testCarTemplate(), {0, 0.3f, 18}, Quat::euler(0, c.angle, 0), true, true, true);
        world.seconds(0.5);
        // Added only after the half second of settling, so nothing from the car's landing can be
        // the first entry in impacts.
        auto& probe = car.gameObject().addComponent<WallProbe>();
        Rigidbody& rb = *car.gameObject().getComponent<Rigidbody>();
        const float speed = c.kmh / 3.6f;
        rb.setVelocity(car.transform().forward() * speed);
        // Signed distance, the minimum over all frames: negative once a corner has passed the
        // face.
        float nearest = 1e9f;  // of the corners of the car's boxes to the wall's plane
        for (int i = 0; i < 60 * 4; ++i) {
            world.frames(1);
            for (BoxCollider* col : car.gameObject().getComponentsInChildren<BoxCollider>(false)) {
                // Triggers are not solid, so they may overlap the wall without failing the test.
                if (col->isTrigger) continue;
                for (int k = 0; k < 8; ++k) {
                    const Vec3 size = col->size, centre = col->center;
                    const Vec3 h = size * 0.5f;
                    // The three low bits of k pick the signs: k = 5 (binary 101) gives +x, -y, +z.
                    // Going through the transform makes the car's yaw and pitch count.
                    const Vec3 corner = col->transform().transformPoint(
                        centre + Vec3{k & 1 ? h.x : -h.x, k & 2 ? h.y : -h.y, k & 4 ? h.z : -h.z});
                    nearest = std::min(nearest, 30 - corner.z);
                }
            }
        }
        std::printf("%.0f km/h at %.0f degrees: deepest %.1f mm into the wall, corner %.1f mm\n", c.kmh,
                    c.angle, probe.deepest * 1000, -nearest * 1000);
        EXPECT_LE(probe.deepest, kMostIn);
        EXPECT_GE(nearest, -kMostIn) << "a corner of the car past the wall's face";
        // Has to be an ASSERT: front() on an empty vector is undefined.
        ASSERT_FALSE(probe.impacts.empty()) << "the car hit the wall";
        // Compared with the full speed at every angle, not the part along the wall's normal: at 60
        // degrees that part is only half, far outside the 25% band.
        EXPECT_NEAR(probe.impacts.front(), speed, 0.25f * speed)
            << "the impact is heard at the speed it hit at";
        EXPECT_LT(car.transform().position().z, 30) << "still on this side of the wall";
    }
}

// Falling 40 m gives about 28 m/s, or 0.56 m in 0.02 s, which is 28 times the thinnest slab.
// Checking positions only at the ends of steps could miss such a slab entirely.
TEST(SolidWalls, ADroppedCrateStopsOnAThinSlab) {
    struct Case {
        float height;
        float slab;  // thickness
    } cases[] = {{5, 0.1f}, {40, 0.1f}, {40, 0.02f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " m onto " << c.slab);
        TestWorld world(0.02);
        GameObject* crate = nullptr;
        WallProbe* probe = nullptr;
        {
            Engine::BuildScope build(world.engine());
            GameObject& slab = world.make("Slab");
            // Lowered by half its thickness, so the top is at y = 0 in every case.
            slab.transform().setPosition({0, -c.slab * 0.5f, 0});
            slab.addComponent<BoxCollider>().size = {10, c.slab, 10};
            crate = &world.make("Crate");
            crate->transform().setPosition({0, 0.5f + c.height, 0});
            crate->addComponent<BoxCollider>();
            crate->addComponent<Rigidbody>().mass = 20;
            probe = &crate->addComponent<WallProbe>();
        }
        float lowest = 1e9f;
        for (int i = 0; i < 250; ++i) {
            world.frames(1);
            // Height of the crate's bottom, taking its default box as 1 m high and the crate as
            // upright.
            lowest = std::min(lowest, crate->transform().position().y - 0.5f);
        }
        EXPECT_LE(probe->deepest, kMostIn);
        EXPECT_GE(lowest, -kMostIn) << "the crate's bottom below the slab's top";
        EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.01f) << "resting on the slab";
        // Exactly one: a bounce reported as a second impact fails here too.
        ASSERT_EQ(probe->impacts.size(), 1u);
        // Free fall from rest, v = sqrt(2gh): about 9.9 m/s from 5 m and 28 m/s from 40 m.
        EXPECT_NEAR(probe->impacts.front(), std::sqrt(2 * 9.81f * c.height),
                    0.1f * std::sqrt(2 * 9.81f * c.height));
    }
}

// The free case is the control: the same push must tilt it, which shows that the frozen case's
// zero tilt comes from freezeRotation and not from a push too weak to matter.
TEST(SolidWalls, ABodyFrozenToTurningTakesTheWholePushAndStillTurnsWhenTold) {
    // A tall capsule pushed into a wall at every step, as a walker's feet would push it.
    struct Case {
        bool frozen;
        float mostIn;
    } cases[] = {{true, kMostIn}, {false, 1e9f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frozen ? "frozen" : "free");
        TestWorld world(0.02);
        Rigidbody* rb = nullptr;
        WallProbe* probe = nullptr;
        {
            Engine::BuildScope build(world.engine());
            groundMesh(world, 100);
            GameObject& wall = world.make("Wall");
            wall.transform().setPosition({0, 1.5f, 3.5f});
            // The near face is at z = 3, so the capsule of radius 0.35 touches at z = 2.65, about
            // 1.3 s away at 2 m/s. The remaining frames press it against the wall.
            wall.addComponent<BoxCollider>().size = {20, 3, 1};
            GameObject& go = world.make("Post");
            go.transform().setPosition({0, 0.01f, 0});
            rb = &go.addComponent<Rigidbody>();
            rb->mass = 70;
            rb->freezeRotation = c.frozen;
            auto& cap = go.addComponent<CapsuleCollider>();
            cap.radius = 0.35f;
            cap.height = 1.8f;
            // Half the height, which puts the capsule's bottom at the object's origin.
            cap.center = {0, 0.9f, 0};
            probe = &go.addComponent<WallProbe>();
        }
        float tilt = 0;
        for (int i = 0; i < 200; ++i) {
            // Set again before every frame, since the wall takes the forward speed away. The
            // vertical part is kept so that gravity still acts.
            rb->setVelocity({0, rb->velocity().y, 2});
            world.frames(1);
            // Rounding can take the dot product of two unit vectors just past 1, where acos
            // returns NaN.
            const float up = std::clamp(Vec3::dot(rb->transform().up(), Vec3::up()), -1.f, 1.f);
            tilt = std::max(tilt, std::acos(up) * kRad2Deg);
        }
        if (c.frozen) {
            EXPECT_LE(probe->deepest, c.mostIn);
            EXPECT_LT(tilt, 0.01f) << "never leans";
            rb->moveRotation(Quat::euler(0, 90, 0));
            world.frames(2);
            EXPECT_NEAR(rb->transform().eulerAngles().y, 90, 0.1f) << "game code still turns it";
        } else {
            EXPECT_GT(tilt, 1.f) << "free, it leans into the wall";
        }
    }
}

TEST(SolidWalls, ABodysContactsNameTheOtherColliderAndHowFarTheyOverlap) {
    TestWorld world(0.02);
    Rigidbody* rb = nullptr;
    Collider* ground = nullptr;
    Collider* box = nullptr;
    {
        Engine::BuildScope build(world.engine());
        GameObject& g = world.make("Ground");
        g.transform().setPosition({0, -0.5f, 0});
        ground = &g.addComponent<BoxCollider>();
        // Top at y = 0, exactly where the crate's bottom starts, so they touch without a fall.
        static_cast<BoxCollider*>(ground)->size = {20, 1, 20};
        GameObject& crate = world.make("Crate");
        crate.transform().setPosition({0, 0.5f, 0});
        box = &crate.addComponent<BoxCollider>();
        rb = &crate.addComponent<Rigidbody>();
    }
    std::vector<BodyContact> contacts;
    EXPECT_EQ(Physics::contactsOf(*rb, contacts), 0) << "before the first step";
    world.frames(30);
    // Without this, an empty list would skip the loop and pass.
    ASSERT_GT(Physics::contactsOf(*rb, contacts), 0);
    for (const BodyContact& c : contacts) {
        EXPECT_EQ(c.collider, box);
        EXPECT_EQ(c.otherCollider, ground);
        // The ground has a collider but no Rigidbody.
        EXPECT_EQ(c.otherRigidbody, nullptr);
        EXPECT_NEAR(c.contact.normal.y, 1, 1e-3f) << "towards the body";
        EXPECT_NEAR(c.contact.separation, 0, 0.01f);
        EXPECT_NEAR(c.contact.point.y, 0, 0.05f);
    }
    // Put 5 cm into the ground, the next step reports the overlap it starts from.
    rb->transform().setPosition({0, 0.45f, 0});
    // One frame only: further steps could push the crate out and shrink the overlap being
    // measured.
    world.frames(1);
    ASSERT_GT(Physics::contactsOf(*rb, contacts), 0);
    float deepest = 0;
    // Separation is negative while shapes overlap, hence the sign change: the bottom at 0.45 - 0.5
    // = -0.05 should give a depth of 0.05.
    for (const BodyContact& c : contacts) deepest = std::max(deepest, -c.contact.separation);
    EXPECT_NEAR(deepest, 0.05f, 0.01f);
}

}  // namespace
