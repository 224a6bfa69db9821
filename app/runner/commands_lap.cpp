// `lap`: the runner's own driver takes the player's car once round the scene's road loop. It is
// how the demo and the driving scripts go for a drive without a hundred hand-written drive lines:
// it looks a little way ahead along the lanes, steers towards that point, and holds a steady
// speed, through the same inputs a `drive` line sets.
#include <fmt/format.h>

#include <cmath>

#include "app/runner/command_table.h"
#include "app/runner/session.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "platform/traffic/road_network.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/car_wheel.h"
#include "platform/vehicle/vehicle_system.h"

namespace citydrive::script {
namespace {

constexpr float kLookAhead = 10.f;  // metres along the road, at the least
constexpr float kCruiseKmh = 45.f;
constexpr float kOnRoad = 8.f;        // metres from the lane at which the lap starts counting
constexpr float kFullLockDeg = 60.f;  // heading error that asks for full steering

struct Lap {
    double maxSeconds = 120;
};

// The ring of lanes that passes nearest to `p`, in driving order from that lane.
std::vector<int> ringFrom(const engine::RoadNetwork& roads, int first) {
    std::vector<int> ring{first};
    for (int guard = 0; guard < 1000; ++guard) {
        std::vector<int> next = roads.nextLanes(ring.back());
        if (next.empty()) throw CommandError("lap: the road through the car is not a closed loop");
        if (next.front() == first) return ring;
        ring.push_back(next.front());
    }
    throw CommandError("lap: the road loop never closes");
}

// The point `ahead` metres further along the ring from (lane index i, distance d).
engine::Vec3 pointAhead(const engine::RoadNetwork& roads, const std::vector<int>& ring, std::size_t i,
                        float d, float ahead) {
    d += ahead;
    for (std::size_t n = 0; n < ring.size() * 2; ++n) {
        const float len = roads.laneLength(ring[i]);
        if (d <= len) return roads.pointOnLane(ring[i], d);
        d -= len;
        i = (i + 1) % ring.size();
    }
    return roads.laneEnd(ring[i]);
}

// The road's height under the car: where its wheels touch, or its origin when none does.
float roadHeight(const engine::CarController& car, engine::Vec3 pos) {
    float sum = 0;
    int n = 0;
    for (const engine::CarWheel* w : car.gameObject().getComponentsInChildren<engine::CarWheel>(false))
        if (w->grounded) {
            sum += w->contactPoint.y;
            ++n;
        }
    return n ? sum / static_cast<float>(n) : pos.y;
}

void runLap(Session& s, const Lap& lap) {
    engine::Engine& e = s.engine();
    auto* roads = e.findObjectOfType<engine::RoadNetwork>();
    if (!roads) throw CommandError("lap: the scene has no road network");
    engine::VehicleSystem& vehicles = e.service<engine::VehicleSystem>();
    auto car = vehicles.playerVehicle();
    if (!car) throw CommandError("lap: no car is driven");

    int lane = 0;
    float along = 0;
    roads->nearest(car->transform().position(), lane, along);
    const std::vector<int> ring = ringFrom(*roads, lane);
    float ringLength = 0;
    std::vector<float> laneStartAt;
    for (int l : ring) {
        laneStartAt.push_back(ringLength);
        ringLength += roads->laneLength(l);
    }

    const int maxFrames = s.framesFor(lap.maxSeconds);
    bool counting = false;
    float lastRing = 0, travelled = 0;
    for (int f = 0; f < maxFrames; ++f) {
        if (!car) throw CommandError("lap: the car was destroyed");
        const engine::Vec3 pos = car->transform().position();
        // Nearest point of this ring only: the lanes of the other direction run close beside it.
        std::size_t idx = 0;
        float nearAlong = 0, best = 1e30f;
        for (std::size_t k = 0; k < ring.size(); ++k) {
            const engine::Vec3 a = roads->laneStart(ring[k]);
            const float t = engine::mathf::clamp(engine::Vec3::dot(pos - a, roads->laneDirection(ring[k])), 0,
                                                 roads->laneLength(ring[k]));
            const float d = (roads->pointOnLane(ring[k], t) - pos).sqrMagnitude();
            if (d < best) {
                best = d;
                idx = k;
                nearAlong = t;
            }
        }
        const int nearLane = ring[idx];
        const float ringPos = laneStartAt[idx] + nearAlong;
        const float offRoad = engine::Vec3::distance(pos, roads->pointOnLane(nearLane, nearAlong));

        if (!counting && offRoad < kOnRoad) {
            counting = true;
            lastRing = ringPos;
        } else if (counting) {
            float step = ringPos - lastRing;
            // Crossing the ring's seam: the position wrapped round.
            if (step < -ringLength / 2) step += ringLength;
            if (step > ringLength / 2) step -= ringLength;
            travelled += step;
            lastRing = ringPos;
            if (travelled >= ringLength) {
                // Brake to a standstill, then hold the handbrake: the foot brake held at a standstill
                // selects reverse.
                vehicles.scriptDrive.inputs = {};
                vehicles.scriptDrive.inputs.brake = 1;
                for (int g = 0; g < s.framesFor(10.0) && car && car->speed > 1.f; ++g) s.runFrames(1);
                vehicles.scriptDrive.inputs = {};
                vehicles.scriptDrive.inputs.handbrake = 1;
                return;
            }
        }

        if (f % s.framesFor(5.0) == 0) {
            engine::log::infof(
                "Lap", "{:.0f} s: {:.0f} of {:.0f} m, at ({:.1f}, {:.1f}, {:.1f}), {:.0f} km/h",
                f * 1.0 / s.framesFor(1.0), travelled, ringLength, pos.x, pos.y, pos.z, car->speed);
        }
        // Further ahead the faster it goes, so the steering settles instead of weaving.
        const float ahead = std::max(kLookAhead, car->speed / 3.6f * 1.2f);
        const engine::Vec3 target = pointAhead(*roads, ring, idx, nearAlong, ahead);
        engine::Vec3 to = target - pos;
        to.y = 0;
        engine::Vec3 fwd = car->transform().forward();
        fwd.y = 0;
        const float heading =
            std::atan2(engine::Vec3::cross(fwd, to).y, engine::Vec3::dot(fwd, to)) * engine::kRad2Deg;
        engine::DriveInputs in;
        // In this frame +Y up and a left-handed frame: a target to the right gives a positive cross.
        in.steer = engine::mathf::clamp(heading / kFullLockDeg, -1, 1);
        // Slow for the corner coming up, and for whatever stands in the road ahead.
        const engine::Vec3 far = pointAhead(*roads, ring, idx, nearAlong, 30.f);
        const engine::Vec3 nearDir = roads->laneDirection(nearLane);
        engine::Vec3 farDir = far - pos;
        farDir.y = 0;
        const bool corner = engine::Vec3::dot(nearDir, farDir.normalized()) < 0.8f;
        float want = corner ? kCruiseKmh * 0.55f : kCruiseKmh;
        // Three rays a car's width apart at bonnet height over the road (not over the body's
        // origin, which sits at its own height in each car), so a car off-centre ahead is seen.
        const int ownLayer = 1 << car->gameObject().layer();
        const engine::Vec3 ahead2 = fwd.normalized();
        const engine::Vec3 side{ahead2.z, 0, -ahead2.x};
        const engine::Vec3 eye{pos.x, roadHeight(*car, pos) + 0.7f, pos.z};
        for (const float across : {-0.8f, 0.f, 0.8f}) {
            engine::RaycastHit hit;
            if (engine::Physics::raycast(eye + ahead2 * 2.5f + side * across, ahead2, 18.f, hit,
                                         engine::kDefaultRaycastLayers & ~ownLayer))
                want = hit.distance < 8.f ? 0.f : std::min(want, hit.distance * 2.f);
        }
        if (car->speed < want)
            in.throttle = 0.8f;
        else if (car->speed > want + 10)
            in.brake = 0.5f;
        vehicles.scriptDrive.inputs = in;
        vehicles.scriptDrive.active = true;
        s.runFrames(1);
    }
    vehicles.scriptDrive.inputs = {};
    throw ExpectFailure(
        fmt::format("lap: the car did not get round the road loop in {} s ({:.0f} of {:.0f} m)",
                    lap.maxSeconds, travelled, ringLength));
}

void addLapCommand(CommandTable& t) {
    t.add(command(
        "load", "SCENE",
        "loads the scene SCENE directly, as game code would (the switch happens at the end of the next "
        "frame, "
        "which this line runs)",
        [](const Args& a) { return a.scene("SCENE"); },
        [](Session& s, const std::string& name) {
            s.engine().loadScene(name);
            s.runFrames(1);
        }));
    t.add(command(
        "lap", "[max S]",
        "drives the player's car once round the road loop nearest to it, at a steady speed, brakes to a "
        "standstill at the end and holds the handbrake; "
        "fails after S seconds (120 by default)",
        [](const Args& a) { return Lap{a.has("max") ? a.seconds("S") : 120.0}; }, &runLap));
}

const Extension lapCommand("lap", &addLapCommand);

}  // namespace
}  // namespace citydrive::script
