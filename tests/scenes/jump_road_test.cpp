// The jump road in the real city: every kicker the jump missions name, met at 80, 100 and 120 km/h
// in the middle of its half of the road, throws the car more than 5 m above the road, which the
// jump measurement counts as a jump; the car lands upright on the road, short of the wall and
// of the next kicker. And no traffic drives on the jump road.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "gameplay/game_manager.h"
#include "missions/jump_missions.h"
#include "missions/mission_handling.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/traffic/road_network.h"
#include "platform/ui/image.h"
#include "scenes/city/city_layout.h"
#include "support/played_session.h"

namespace {

using engine::Vec3;

class JumpRoad : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(game.boot());
        game.play(std::string(PlayedSession::kIntoTheCity) + "enter nearest\nseconds 3\n", "jump_road.txt");
        if (HasFatalFailure()) return;
        gm = GameManager::instance.get();
        jumps = JumpMissions::Instance.get();
        ASSERT_TRUE(gm && gm->rb && jumps);
    }

    // Height of the body's origin above whatever solid lies under it (the car's own colliders
    // aside), or a large number over nothing.
    float heightAboveGround() const {
        const engine::Rigidbody& body = *gm->rb;
        engine::RaycastHit hit;
        const Vec3 p = body.transform().position();
        if (!engine::Physics::raycastIgnoring(body, p, {0, -1, 0}, 50, hit)) return 50;
        return p.y - hit.point.y;
    }

    PlayedSession game;
    GameManager* gm = nullptr;
    JumpMissions* jumps = nullptr;
};

TEST_F(JumpRoad, EveryKickerThrowsACarAtEightyToOneHundredAndTwentyMoreThanFiveMetresUp) {
    const auto& city = citydrive::city::cityLayout();
    ASSERT_EQ(jumps->Ramps.size(), city.jumpRamps.size());
    ASSERT_GE(jumps->Ramps.size(), 6u);
    const float step = 1.f / 60.f;
    for (std::size_t i = 0; i < jumps->Ramps.size(); ++i) {
        engine::GameObject* ramp = jumps->Ramps[i].get();
        ASSERT_TRUE(ramp);
        const Vec3 foot = ramp->transform().position();
        const Vec3 ahead = ramp->transform().rotation() * Vec3{0, 0, 1};
        for (float kmh : {80.f, 100.f, 120.f}) {
            SCOPED_TRACE(ramp->name + " at " + std::to_string(static_cast<int>(kmh)) + " km/h");
            engine::Transform& car = gm->PlayerCar->transform();
            car.setPositionAndRotation(foot - ahead * 40.f + Vec3{0, 0.6f, 0}, ramp->transform().rotation());
            engine::Physics::syncTransforms();
            gm->rb->setAngularVelocity({});
            // Thirty runs would drain the tank and bring a mission offer.
            gm->FuelbarPng->setFillAmount(1);
            MissionHandling::Instance->ElapsedTime = 0;
            const float v = kmh / 3.6f;
            // Held at the speed up to the foot, then left to roll up the kicker and fly.
            float peak = 0, airTime = 0, touchdown = 0;
            bool measured = false;
            for (int f = 0; f < 60 * 7; ++f) {
                const float along = Vec3::dot(car.position() - foot, ahead);
                if (along < -1) gm->rb->setVelocity(ahead * v + Vec3{0, gm->rb->velocity().y, 0});
                game.session().runFrames(1);
                const float h = heightAboveGround();
                peak = std::max(peak, h);
                if (h > 5) airTime += step;
                if (peak > 5 && h < 1.5f && touchdown == 0)
                    touchdown = Vec3::dot(car.position() - foot, ahead);
                measured = measured || jumps->jumping();
            }
            EXPECT_GT(peak, 5.5f);
            EXPECT_GT(airTime, 0.4f);
            EXPECT_TRUE(measured) << "the jump measurement saw no jump; peak " << peak;
            // Down on its wheels on the road, in the city, beyond the kicker.
            const Vec3 at = car.position();
            EXPECT_LT(heightAboveGround(), 1.f);
            EXPECT_GT((car.rotation() * Vec3{0, 1, 0}).y, 0.9f);
            EXPECT_TRUE(city.onCarriageway(at)) << at.x << " " << at.z;
            EXPECT_GT(Vec3::dot(at - foot, ahead), 30.f);
            // Down well short of the next kicker the same way, a street's length on.
            EXPECT_GT(touchdown, 20.f);
            EXPECT_LT(touchdown, city.spacing - 30);
            EXPECT_FALSE(jumps->jumping());
            EXPECT_GT(gm->DamagebarPng->fillAmount(), 0.99f) << "the stunt layer does no damage";
            std::printf("%s at %.0f km/h: %.1f m up, %.2f s above 5 m, down %.0f m on\n", ramp->name.c_str(),
                        kmh, peak, airTime, touchdown);
        }
    }
}

// A car that strays into the other half meets that half's kickers from behind: it drives up the
// slope behind the lip and down the face, staying on the road, upright, and is not thrown up.
TEST_F(JumpRoad, AKickerMetFromBehindIsDrivenOver) {
    const auto& city = citydrive::city::cityLayout();
    for (std::size_t i = 0; i < jumps->Ramps.size(); ++i) {
        engine::GameObject* ramp = jumps->Ramps[i].get();
        ASSERT_TRUE(ramp);
        SCOPED_TRACE(ramp->name);
        const Vec3 foot = ramp->transform().position();
        const Vec3 ahead = ramp->transform().rotation() * Vec3{0, 0, 1};
        // From 60 m past the foot, the wrong way, at 100 km/h.
        engine::Transform& car = gm->PlayerCar->transform();
        car.setPositionAndRotation(foot + ahead * 60.f + Vec3{0, 0.6f, 0},
                                   ramp->transform().rotation() * engine::Quat::euler(0, 180, 0));
        engine::Physics::syncTransforms();
        gm->rb->setAngularVelocity({});
        gm->FuelbarPng->setFillAmount(1);
        MissionHandling::Instance->ElapsedTime = 0;
        float peak = 0;
        for (int f = 0; f < 60 * 4; ++f) {
            const float along = Vec3::dot(car.position() - foot, ahead);
            if (along > 34) gm->rb->setVelocity(ahead * (-100 / 3.6f) + Vec3{0, gm->rb->velocity().y, 0});
            game.session().runFrames(1);
            peak = std::max(peak, heightAboveGround());
        }
        EXPECT_LT(peak, 5.f);
        EXPECT_TRUE(city.onCarriageway(car.position()));
        EXPECT_LT(Vec3::dot(car.position() - foot, ahead), -20.f) << "it stopped at the kicker";
        EXPECT_GT((car.rotation() * Vec3{0, 1, 0}).y, 0.9f);
    }
}

TEST_F(JumpRoad, NoTrafficLaneRunsAlongTheJumpRoad) {
    const auto& city = citydrive::city::cityLayout();
    engine::GameObject* roadsGo = game.engine().findAny("City/Roads");
    ASSERT_TRUE(roadsGo);
    const engine::RoadNetwork* roads = roadsGo->getComponent<engine::RoadNetwork>();
    ASSERT_TRUE(roads);
    const float x = city.junction(city.jumpRoadColumn, 0).x;
    int near = 0;
    for (std::size_t lane = 0; lane < roads->lanes.size(); ++lane)
        for (float t : {0.f, 0.5f, 1.f}) {
            const Vec3 p =
                roads->pointOnLane(static_cast<int>(lane), roads->laneLength(static_cast<int>(lane)) * t);
            near += std::fabs(p.x - x) < city.roadHalfWidth() + city.junctionRadius;
        }
    EXPECT_EQ(near, 0);
}

}  // namespace
