// Ten minutes among the test ground's traffic with the player's car parked at the road side,
// parked in a lane, and driving the loop: traffic never runs into it (no contact that traffic
// caused above 2 m/s), never stops for good behind it, and keeps moving.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

#include "platform/physics/physics.h"
#include "platform/traffic/road_network.h"
#include "platform/traffic/traffic_car.h"
#include "platform/traffic/traffic_spawner.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/vehicle_system.h"
#include "scenes/proving_ground.h"
#include "support/inner_ring.h"
#include "support/test_world.h"

using namespace engine;

namespace {

// On the player's car: every contact with a traffic car, with the speed at which the traffic
// car itself came at the player (its own velocity along the contact's normal, from just before
// the step), so a player driving into traffic does not count as traffic's doing.
class ContactLog : public Component {
  public:
    struct Hit {
        double time;
        float trafficClosing;
        float relative;
    };
    std::vector<Hit> hits;
    void FixedUpdate() override {
        if (Rigidbody* rb = getComponent<Rigidbody>()) m_velocity = rb->velocity();
    }
    void OnCollisionEnter(const Collision& c) override {
        if (!c.gameObject || !c.gameObject->getComponent<TrafficCar>()) return;
        // relativeVelocity is the traffic car's velocity less ours, as of before the step; the
        // normal points from the traffic car towards us.
        const Vec3 trafficV = c.relativeVelocity + m_velocity;
        const Vec3 n = c.contacts.empty() ? Vec3{} : c.contacts.front().normal;
        hits.push_back({Time::time(), Vec3::dot(trafficV, n), Vec3::dot(c.relativeVelocity, n)});
    }

  private:
    Vec3 m_velocity{};
};

// Drives the player's car round the inner ring of the loop at a steady speed, through the same
// inputs a script's `drive` sets, slowing for whatever is close ahead (and never overtaking a
// traffic car on the inside of a corner) as a careful player would.
class LoopDriver : public Component {
  public:
    Ref<RoadNetwork> roads;
    Ref<CarController> car;
    float cruiseKmh = 40.f;
    void Update() override {
        VehicleSystem& vs = engine().service<VehicleSystem>();
        const inner_ring::Spot spot = inner_ring::nearest(*roads, car->transform().position());
        const int lane = spot.lane;
        const float along = spot.along;
        DriveInputs in;
        in.steer = inner_ring::steer(*roads, *car, spot);
        float want = inner_ring::nearCorner(*roads, spot) ? 22.f : cruiseKmh;
        // Behind a traffic car on the ring it follows it, and never overtakes.
        auto ringAt = [&](int ln, float at) {
            float r = at;
            for (int k = 0; k < ln; ++k) r += roads->laneLength(k);
            return r;
        };
        float ringLength = 0;
        for (int k = 0; k < 4; ++k) ringLength += roads->laneLength(k);
        const float mine = ringAt(lane, along);
        for (const TrafficCar* t : engine().findObjectOfType<TrafficSpawner>()->activeVehicles()) {
            if (t->lane < 0 || t->lane > 3) continue;
            float gap = std::fmod(ringAt(t->lane, t->laneDistance) - mine + ringLength, ringLength);
            if (gap < 30.f) want = gap < 10.f ? 0.f : std::min(want, t->speed * 3.6f + (gap - 10.f));
        }
        inner_ring::pedalsFor(*car, want, 20.f, in);
        vs.scriptDrive.inputs = in;
        vs.scriptDrive.active = true;
    }
};

enum class Stance { RoadSide, InLane, Driving };

class TestGroundTraffic : public ::testing::TestWithParam<Stance> {
  protected:
    TestWorld world;
    CarController* car = nullptr;
    TrafficSpawner* spawner = nullptr;
    RoadNetwork* roads = nullptr;
    ContactLog* log = nullptr;

    void SetUp() override {
        {
            Engine::BuildScope build(world.engine());
            scenes::buildTestGround(world.engine());
        }
        spawner = world.engine().findObjectOfType<TrafficSpawner>();
        ASSERT_NE(spawner, nullptr);
        // The traffic waits until the car has taken its stance: a car put down where a traffic car
        // already stands would be the test's doing, not traffic's.
        m_count = spawner->maxActiveVehicles;
        spawner->maxActiveVehicles = 0;
        world.frames(2);
        car = world.engine().service<VehicleSystem>().playerVehicle().get();
        ASSERT_NE(car, nullptr);
        roads = world.engine().findObjectOfType<RoadNetwork>();
        log = &car->gameObject().addComponent<ContactLog>();
    }

    // Once the car stands where the test wants it: the traffic comes, around it.
    void letTrafficIn() {
        spawner->maxActiveVehicles = m_count;
        world.frames(1);
    }

    void park(Vec3 at, float yaw) {
        car->transform().setPositionAndRotation(at, Quat::euler(0, yaw, 0));
        auto* rb = car->gameObject().getComponent<Rigidbody>();
        rb->setVelocity({});
        rb->setAngularVelocity({});
        VehicleSystem& vs = world.engine().service<VehicleSystem>();
        vs.scriptDrive.inputs = {};
        vs.scriptDrive.inputs.handbrake = 1;
        vs.scriptDrive.active = true;
    }

  private:
    int m_count = 0;
};

TEST_P(TestGroundTraffic, TenMinutesWithNoContactTrafficCausedAndNoCarStoppedForGood) {
    switch (GetParam()) {
        case Stance::RoadSide:
            // On the inner kerb of the west road, 2.5 m from the lane's centre, facing north.
            park({-77.5f, 0.3f, 10}, 0);
            break;
        case Stance::InLane:
            park({-80, 0.3f, 10}, 0);
            break;
        case Stance::Driving: {
            park({-80, 0.3f, -20}, 0);
            auto& d = car->gameObject().addComponent<LoopDriver>();
            d.roads = roads;
            d.car = car;
            break;
        }
    }
    letTrafficIn();
    ASSERT_GE(spawner->activeCount(), 4);
    const int frames = static_cast<int>(600 / world.frameTime());
    std::map<std::uint64_t, float> standing;  // seconds each traffic car has stood
    float longestStand = 0;
    double travelled = 0;
    Vec3 last = car->transform().position();
    for (int f = 0; f < frames; ++f) {
        world.frames(1);
        for (TrafficCar* t : spawner->activeVehicles()) {
            float& s = standing[t->gameObject().instanceId()];
            s = t->speed < 0.3f ? s + static_cast<float>(world.frameTime()) : 0.f;
            longestStand = std::max(longestStand, s);
        }
        const Vec3 p = car->transform().position();
        travelled += Vec3::distance(p, last);
        last = p;
    }
    float worst = 0, hardest = 0;
    for (const ContactLog::Hit& h : log->hits) {
        worst = std::max(worst, h.trafficClosing);
        hardest = std::max(hardest, h.relative);
    }
    std::printf(
        "contacts %zu (hardest %.2f m/s), worst closing by traffic %.2f m/s, longest stand %.1f s, "
        "player travelled %.2f m\n",
        log->hits.size(), hardest, worst, longestStand, travelled);
    EXPECT_LE(worst, 2.f) << "traffic ran into the player's car";
    EXPECT_LT(longestStand, 30.f) << "a traffic car queued for good";
    EXPECT_GE(spawner->activeCount(), 4);
    if (GetParam() == Stance::Driving) {
        EXPECT_GT(travelled, 2500.) << "the player got round the loop, lap after lap";
    } else {
        EXPECT_LT(travelled, 1.) << "parked, the player's car was never shoved";
    }
}

INSTANTIATE_TEST_SUITE_P(Stances, TestGroundTraffic,
                         ::testing::Values(Stance::RoadSide, Stance::InLane, Stance::Driving),
                         [](const ::testing::TestParamInfo<Stance>& i) {
                             switch (i.param) {
                                 case Stance::RoadSide:
                                     return "ParkedAtTheRoadSide";
                                 case Stance::InLane:
                                     return "ParkedInALane";
                                 case Stance::Driving:
                                     return "DrivingTheLoop";
                             }
                             return "";
                         });

}  // namespace
