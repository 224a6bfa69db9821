// The driven car's rumble: a hard landing and a crash ask the pad to shake, harder the faster the
// car came down or hit; a small drop asks nothing, and neither does a car the player does not drive.
#include "gameplay/car_rumble.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/device.h"
#include "platform/physics/physics.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/vehicle_system.h"
#include "scenes/cars/car_models.h"
#include "support/test_world.h"

namespace {

using namespace engine;
namespace cars = citydrive::cars;

struct Shake {
    bool asked = false;
    float strength = 0;
};

// Drops the default car from `height` metres and, `wallAt` metres ahead (0: none), sends it into
// a wall at `kmh`.
Shake shake(float height, float kmh, bool driven) {
    TestWorld world;
    {
        Engine::BuildScope build(world.engine());
        auto& ground = world.make("Ground").addComponent<MeshCollider>();
        const float h = 500;
        ground.vertices = {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
        ground.indices = {0, 2, 1, 0, 3, 2};
        GameObject& wall = world.make("Wall");
        wall.transform().setPosition({0, 2, 12});
        wall.addComponent<BoxCollider>().size = {20, 4, 1};
    }
    CarController& car = world.engine().service<VehicleSystem>().spawn(
        cars::carTemplate(0, cars::CarBuild::Drivable), {0, 0.6f + height, 0}, Quat::identity(), driven, true,
        true);
    car.gameObject().addComponent<CarRumble>();
    const unsigned before = Haptics::last().serial;
    if (kmh > 0) car.rigidbody().setVelocity({0, 0, kmh / 3.6f});
    Shake s;
    for (int i = 0; i < 120; ++i) {
        world.frames(1);
        if (Haptics::last().serial != before) {
            s.asked = true;
            s.strength = std::max(s.strength, Haptics::last().strength);
        }
    }
    return s;
}

TEST(CarRumble, HardLandingsAndCrashesShakeThePadByHowHardTheyWere) {
    const Shake step = shake(0.3f, 0, true), drop = shake(3, 0, true), highDrop = shake(8, 0, true);
    EXPECT_FALSE(step.asked) << "a step down shakes nothing";
    EXPECT_TRUE(drop.asked);
    EXPECT_GT(highDrop.strength, drop.strength) << highDrop.strength << " against " << drop.strength;
    const Shake slow = shake(0, 20, true), fast = shake(0, 60, true);
    EXPECT_TRUE(slow.asked);
    EXPECT_GT(fast.strength, slow.strength) << fast.strength << " against " << slow.strength;
    EXPECT_FALSE(shake(3, 60, false).asked) << "only the car the player drives";
}

}  // namespace
