// The default car's handbrake turn against its everyday steering, on the keys a player holds: full
// lock with the handbrake swings the car well round (a hairpin, not a nudge, and not a spin on the
// spot), while the same car given a short key turn at motorway speed keeps its tail behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/input.h"
#include "platform/physics/physics.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/vehicle_system.h"
#include "scenes/cars/car_models.h"
#include "support/test_world.h"

namespace {

using namespace engine;
namespace cars = citydrive::cars;

// Degrees between where the car points and where its rear axle goes: 0 while the tyres grip.
float rearSlip(const CarController& car) {
    const Transform& t = car.transform();
    const Vec3 v = car.rigidbody().getPointVelocity(t.transformPoint({0, -0.5f, -1.3f}));
    if (v.magnitude() < 1) return 0;
    return std::atan2(Vec3::dot(v, t.right()), Vec3::dot(v, t.forward())) * kRad2Deg;
}

float yawDegrees(const CarController& car) {
    const Vec3 f = car.transform().forward();
    return std::atan2(f.x, f.z) * kRad2Deg;
}

TEST(HandbrakeTurn, FullLockWithTheHandbrakeSwingsTheCarRoundAndAShortTurnAtSpeedDoesNot) {
    struct Case {
        const char* name;
        float kmh;
        bool handbrake;
        double steerSeconds;  // Right held this long, then let go
        double watchSeconds;  // from the first key press
        float minTurn, maxTurn, maxRearSlip;
    } cases[] = {
        {"full lock and handbrake for 1.5 s from 50 km/h", 50, true, 1.5, 1.5, 120, 270, 180},
        {"a half-second key turn at 90 km/h", 90, false, 0.5, 2.0, 0, 15, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWorld world;
        {
            Engine::BuildScope build(world.engine());
            auto& ground = world.make("Ground").addComponent<MeshCollider>();
            const float h = 3000;
            ground.vertices = {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
            ground.indices = {0, 2, 1, 0, 3, 2};
        }
        auto& vehicles = world.engine().service<VehicleSystem>();
        ASSERT_EQ(vehicles.settings.behaviorIndex, 0) << "the default handling";
        CarController& car = vehicles.spawn(cars::carTemplate(0, cars::CarBuild::Drivable), {0, 1.2f, 0},
                                            Quat::identity(), true, true, true);
        world.seconds(0.5);
        Input& in = world.engine().input();
        in.queueKeyDown(Key::Up);
        for (int i = 0; i < 60 * 40 && car.speed < c.kmh; ++i) world.frames(1);
        in.queueKeyUp(Key::Up);
        ASSERT_GE(car.speed, c.kmh);

        in.queueKeyDown(Key::Right);
        if (c.handbrake) in.queueKeyDown(Key::Space);
        float turned = 0, worstSlip = 0;
        float last = yawDegrees(car);
        const int frames = static_cast<int>(c.watchSeconds * 60 + 0.5);
        const int steerFrames = static_cast<int>(c.steerSeconds * 60 + 0.5);
        for (int i = 0; i < frames; ++i) {
            if (i == steerFrames) {
                in.queueKeyUp(Key::Right);
                if (c.handbrake) in.queueKeyUp(Key::Space);
            }
            world.frames(1);
            const float now = yawDegrees(car);
            float step = now - last;
            step -= 360.f * std::round(step / 360.f);  // the turn across ±180° is one small step
            turned += step;
            last = now;
            worstSlip = std::max(worstSlip, std::fabs(rearSlip(car)));
        }
        EXPECT_GE(turned, c.minTurn) << "degrees turned to the right";
        EXPECT_LE(turned, c.maxTurn) << "degrees turned to the right";
        EXPECT_LT(worstSlip, c.maxRearSlip) << "degrees at the rear axle";
        std::printf("[ measured ] %s: turned %.1f degrees, rear slip at most %.1f degrees\n", c.name, turned,
                    worstSlip);
    }
}

}  // namespace
