// Getting out of a car, or into one, far from where the other camera was last used, in the real
// city: the camera switched on stands at the player in that very frame (it does not sweep across
// the city from where it was left), and the traffic, which is placed around the camera in use,
// keeps every car it had around the player. The walker steps out facing where the car faced.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "gameplay/game_manager.h"
#include "platform/graphics/camera.h"
#include "platform/traffic/traffic_car.h"
#include "platform/traffic/traffic_spawner.h"
#include "platform/vehicle/car_controller.h"
#include "support/played_session.h"

namespace {

using engine::Vec3;

class CameraHandover : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(game.boot());
        play(PlayedSession::kIntoTheCity);
        if (HasFatalFailure()) return;
        gm = GameManager::instance.get();
        ASSERT_TRUE(gm);
        ASSERT_TRUE(gm->TrafficSpawner);
        // In at the car park, then driven off to the avenue 160 m north, where traffic gathers.
        play("enter nearest\nteleport @car -166 0.6 -150 0\nseconds 6\n");
    }

    void play(const std::string& lines) { game.play(lines, "camera_handover.txt"); }

    std::set<const engine::TrafficCar*> trafficWithin(Vec3 at, float radius) const {
        std::set<const engine::TrafficCar*> near;
        for (const engine::TrafficCar* car : gm->TrafficSpawner->activeVehicles())
            if (Vec3::distance(car->position(), at) < radius) near.insert(car);
        return near;
    }

    // Every car of `before` still drives within `reach` of `at`.
    void expectKept(const std::set<const engine::TrafficCar*>& before, Vec3 at, float reach) const {
        const auto now = trafficWithin(at, reach);
        for (const engine::TrafficCar* c : before)
            EXPECT_TRUE(now.count(c)) << "a traffic car near the player was taken away";
    }

    PlayedSession game;
    GameManager* gm = nullptr;
};

TEST_F(CameraHandover, GettingOutPutsTheWalkingCameraAtThePlayerAndKeepsTheTrafficAround) {
    ASSERT_TRUE(gm->CarScript);
    const Vec3 car = gm->CarScript->transform().position();
    const float keep = 0.8f * gm->TrafficSpawner->spawnRadius;
    const auto before = trafficWithin(car, keep);
    ASSERT_GE(before.size(), 2u) << "traffic has gathered round the car";

    play("leave car\n");
    ASSERT_TRUE(gm->Character && gm->Character->activeInHierarchy());
    const Vec3 feet = gm->Character->transform().position();
    const Vec3 cam = gm->CharacterCamComponent->transform().position();
    EXPECT_LT(Vec3::distance(cam, feet), 6.f) << "the camera stands behind the player, not at the car park";
    expectKept(before, car, keep + 10.f);
}

TEST_F(CameraHandover, GettingInPutsTheChaseCameraAtTheCarAndKeepsTheTrafficAround) {
    // Out on the avenue, then over at the car park beside the last bay, far from where the chase
    // camera was left; once traffic has gathered there, into the car parked in that bay.
    play("leave car\nteleport @player -71 0.1 -321 0\nseconds 6\n");
    const float keep = 0.8f * gm->TrafficSpawner->spawnRadius;
    const Vec3 feet = gm->Character->transform().position();
    const auto before = trafficWithin(feet, keep);
    ASSERT_GE(before.size(), 2u) << "traffic has gathered round the player";

    play("enter nearest\n");
    ASSERT_TRUE(gm->CarScript);
    const Vec3 car = gm->CarScript->transform().position();
    const Vec3 cam = gm->CarCamComponent->transform().position();
    EXPECT_LT(Vec3::distance(cam, car), 10.f) << "the chase camera stands behind the car it follows";
    // The short walk to the bay moves nothing out of reach: what goes now went for the camera.
    expectKept(before, feet, keep + 20.f);
}

TEST_F(CameraHandover, TheWalkerStepsOutFacingTheWayTheCarFacedAndTheCameraLooksThatWay) {
    // On the drive ground, heading east: the walk started out at the car park heading north.
    play("teleport @car -425 0.6 85 90\nseconds 1\nleave car\n");
    const auto flat = [](Vec3 v) { return Vec3{v.x, 0, v.z}.normalized(); };
    EXPECT_GT(Vec3::dot(flat(gm->Character->transform().forward()), {1, 0, 0}), 0.99f);
    EXPECT_GT(Vec3::dot(flat(gm->CharacterCamComponent->transform().forward()), {1, 0, 0}), 0.95f);
}

}  // namespace
