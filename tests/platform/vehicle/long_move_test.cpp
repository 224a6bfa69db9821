// A car that game code moves by its transform, however far, is teleported: it lands where it was
// put, on its wheels, neither lifted nor thrown sideways, with its velocity kept or cleared as the
// caller chose, and nothing between the two places (a wall) touches it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/physics/physics.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/vehicle_system.h"
#include "scenes/proving_ground.h"
#include "support/test_world.h"

using namespace engine;

namespace {

struct LongMove {
    const char* name;
    float distance;  // metres along +x
    float yaw;       // degrees the car is turned to at the new place
    float kmh;       // speed before the move
    bool stop;       // the caller clears the velocity after the move
};

class ALongMove : public testing::TestWithParam<LongMove> {
  protected:
    TestWorld world;

    void SetUp() override {
        Engine::BuildScope build(world.engine());
        GameObject& ground = world.make("Ground");
        auto& mesh = ground.addComponent<MeshCollider>();
        const float h = 2000;
        mesh.vertices = {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
        mesh.indices = {0, 2, 1, 0, 3, 2};
        // A wall across the way between the two places.
        GameObject& wall = world.make("Wall");
        wall.transform().setPosition({5, 2, -60});
        wall.addComponent<BoxCollider>().size = {0.5f, 4, 40};
    }
};

TEST_P(ALongMove, IsATeleportThatKeepsOrClearsTheVelocityAsAsked) {
    const LongMove& m = GetParam();
    CarController& car = world.engine().service<VehicleSystem>().spawn(
        scenes::testCarTemplate(), {0, 0.9f, -60}, Quat::euler(0, 0, 0), true, true, true);
    world.seconds(1.0);  // settled on its springs
    auto& rb = *car.gameObject().getComponent<Rigidbody>();
    rb.setVelocity(car.transform().forward() * (m.kmh / 3.6f));
    world.frames(1);
    const float rideHeight = car.transform().position().y;

    const Vec3 target{m.distance, rideHeight, -60};
    car.transform().setPositionAndRotation(target, Quat::euler(0, m.yaw, 0));
    const Vec3 speedBefore = rb.velocity();
    if (m.stop) rb.setVelocity({});

    float highest = -1e9f, sideways = 0;
    for (int i = 0; i < 60; ++i) {
        world.frames(1);
        const Vec3 p = car.transform().position();
        highest = std::max(highest, p.y);
        // Off the line the velocity carried it along (none when stopped).
        const Vec3 along = m.stop ? Vec3{} : speedBefore.normalized();
        const Vec3 off = (p - target) - along * Vec3::dot(p - target, along);
        sideways = std::max(sideways, std::sqrt(off.x * off.x + off.z * off.z));
    }
    EXPECT_LT(highest, rideHeight + 0.05f) << "lifted off the road";
    EXPECT_LT(sideways, 0.1f) << "thrown sideways";
    const float travelled = Vec3::distance(car.transform().position(), target);
    if (m.stop) {
        EXPECT_LT(car.speed, 1.f);
        EXPECT_LT(travelled, 0.2f);
    } else {
        EXPECT_NEAR(car.speed, m.kmh, 6.f) << "the velocity is kept";
        EXPECT_NEAR(travelled, m.kmh / 3.6f, 1.5f);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ALongMove,
                         testing::Values(LongMove{"Near", 10, 0, 0, false},
                                         LongMove{"Thirty", 30, 0, 0, false},
                                         LongMove{"Eighty", 80, 0, 0, false},
                                         LongMove{"FarAndTurned", 380, 90, 0, false},
                                         LongMove{"EightyKeepingItsSpeed", 80, 0, 50, false},
                                         LongMove{"EightyStopped", 80, 0, 50, true}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
