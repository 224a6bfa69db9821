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

constexpr float kLookAhead = 6.f;       // metres along the road, at the least
constexpr float kLookAheadTime = 1.2f;  // seconds of driving, when that is further
constexpr float kCruiseKmh = 45.f;
constexpr float kCornerKmh = 20.f;
constexpr float kOnRoad = 8.f;  // metres from the lane at which the lap starts counting
// Metres from the lane's centre within which the car stands on its own lane: the lanes of the
// other direction run 4 m away, and a car that straddles the line stops the oncoming traffic.
constexpr float kOnLane = 2.f;
// Metres from the lane's centre at which the car has settled on it after a corner.
constexpr float kSettled = 0.75f;
// Metres to the side of the lane at which something ahead is in the car's way: its own half
// width and a margin. Beyond it stand the oncoming lane's cars, which pass by.
constexpr float kInTheWay = 1.9f;

struct Lap {
    double maxSeconds = 120;
};

// Where a point stands against a ring: the lane index in the ring, the distance along that lane
// and the distance from its centre line.
struct OnRing {
    std::size_t idx = 0;
    float along = 0;
    float off = 1e30f;
};

float distanceToLane(const engine::RoadNetwork& roads, int lane, engine::Vec3 p, float& along) {
    const engine::Vec3 a = roads.laneStart(lane);
    along =
        engine::mathf::clamp(engine::Vec3::dot(p - a, roads.laneDirection(lane)), 0, roads.laneLength(lane));
    engine::Vec3 d = roads.pointOnLane(lane, along) - p;
    d.y = 0;
    return d.magnitude();
}

// Nearest point of this ring only: the lanes of the other direction run close beside it.
OnRing nearestOnRing(const engine::RoadNetwork& roads, const std::vector<int>& ring, engine::Vec3 p) {
    OnRing best;
    for (std::size_t k = 0; k < ring.size(); ++k) {
        float along = 0;
        const float d = distanceToLane(roads, ring[k], p, along);
        if (d < best.off) best = {k, along, d};
    }
    return best;
}

// The lane the lap starts from: the nearest one that runs the way the car faces, unless one
// running against it is much nearer. So a car that stopped on its lane goes on round the same
// ring, not the other direction's beside it.
int startLane(const engine::RoadNetwork& roads, engine::Vec3 pos, engine::Vec3 fwd) {
    constexpr float kPreferFacing = 15.f;  // metres further it may be
    int nearest = -1, facing = -1;
    float nearestD = 1e30f, facingD = 1e30f;
    for (int l = 0; l < static_cast<int>(roads.lanes.size()); ++l) {
        float along = 0;
        const float d = distanceToLane(roads, l, pos, along);
        if (d < nearestD) {
            nearestD = d;
            nearest = l;
        }
        if (engine::Vec3::dot(roads.laneDirection(l), fwd) >= 0 && d < facingD) {
            facingD = d;
            facing = l;
        }
    }
    return facing >= 0 && facingD <= nearestD + kPreferFacing ? facing : nearest;
}

// The ring of lanes from `first`, in driving order.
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

// The steering that takes the car to a point ahead on its lane, on the arc through that point
// (pure pursuit). The car's own steering is speed-sensitive: full lock at speed turns the
// wheels only as far as its tyres hold, so the input is the wanted angle over that limit, taken
// the way the controller takes it.
float steerTowards(const engine::CarController& car, engine::Vec3 pos, engine::Vec3 target) {
    engine::Vec3 to = target - pos;
    to.y = 0;
    engine::Vec3 fwd = car.transform().forward();
    fwd.y = 0;
    // +Y up in a left-handed frame: a target to the right gives a positive cross.
    const float alpha = std::atan2(engine::Vec3::cross(fwd, to).y, engine::Vec3::dot(fwd, to));
    const float reach = std::max(1.f, to.magnitude());
    const float wantDeg = std::atan(2.f * car.wheelBase * std::sin(alpha) / reach) * engine::kRad2Deg;
    const float v = car.speed / 3.6f;
    float limit = car.maxSteerAngle;
    if (v * v >= 1e-3f)
        limit = engine::mathf::clamp(
            std::atan(car.wheelBase * car.behavior.steerGripTarget / (v * v)) * engine::kRad2Deg,
            car.minSteerAngle, car.maxSteerAngle);
    return engine::mathf::clamp(wantDeg / limit, -1, 1);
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
    if (roads->lanes.empty()) throw CommandError("lap: the scene's road network has no lanes");
    engine::VehicleSystem& vehicles = e.service<engine::VehicleSystem>();
    auto car = vehicles.playerVehicle();
    if (!car) throw CommandError("lap: no car is driven");

    const std::vector<int> ring =
        ringFrom(*roads, startLane(*roads, car->transform().position(), car->transform().forward()));
    float ringLength = 0;
    std::vector<float> laneStartAt;
    for (int l : ring) {
        laneStartAt.push_back(ringLength);
        ringLength += roads->laneLength(l);
    }
    // Aims at a point ahead on the lane, further the faster the car goes so the steering settles
    // instead of weaving.
    const auto steerAlong = [&](engine::Vec3 pos, const OnRing& at) {
        const float ahead = std::max(kLookAhead, car->speed / 3.6f * kLookAheadTime);
        return steerTowards(*car, pos, pointAhead(*roads, ring, at.idx, at.along, ahead));
    };

    const int maxFrames = s.framesFor(lap.maxSeconds);
    bool counting = false;
    float lastRing = 0, travelled = 0;
    // The furthest the car strayed from its lane once it had reached it.
    bool onLane = false;
    float strayed = 0;
    for (int f = 0; f < maxFrames; ++f) {
        if (!car) throw CommandError("lap: the car was destroyed");
        const engine::Vec3 pos = car->transform().position();
        const OnRing at = nearestOnRing(*roads, ring, pos);
        const int nearLane = ring[at.idx];
        const float ringPos = laneStartAt[at.idx] + at.along;

        if (onLane) strayed = std::max(strayed, at.off);
        onLane = onLane || at.off < kOnLane;

        // Slow for the corner coming up, and for whatever stands in the road ahead.
        const engine::Vec3 far = pointAhead(*roads, ring, at.idx, at.along, 30.f);
        const engine::Vec3 nearDir = roads->laneDirection(nearLane);
        engine::Vec3 farDir = far - pos;
        farDir.y = 0;
        const bool corner = engine::Vec3::dot(nearDir, farDir.normalized()) < 0.8f;

        if (!counting && at.off < kOnRoad) {
            counting = true;
            lastRing = ringPos;
        } else if (counting) {
            float step = ringPos - lastRing;
            // Crossing the ring's seam: the position wrapped round.
            if (step < -ringLength / 2) step += ringLength;
            if (step > ringLength / 2) step -= ringLength;
            travelled += step;
            lastRing = ringPos;
            // Round: it stops on the straight after, back on its lane, not in a corner it cuts.
            if (travelled >= ringLength && !corner && at.off < kSettled) {
                // Brake to a standstill along the lane, then hold the handbrake: the foot brake
                // held at a standstill selects reverse.
                for (int g = 0; g < s.framesFor(10.0) && car && car->speed > 1.f; ++g) {
                    const engine::Vec3 p = car->transform().position();
                    vehicles.scriptDrive.inputs = {};
                    vehicles.scriptDrive.inputs.brake = 1;
                    vehicles.scriptDrive.inputs.steer = steerAlong(p, nearestOnRing(*roads, ring, p));
                    s.runFrames(1);
                }
                vehicles.scriptDrive.inputs = {};
                vehicles.scriptDrive.inputs.handbrake = 1;
                if (!car) throw CommandError("lap: the car was destroyed");
                const engine::Vec3 p = car->transform().position();
                const OnRing end = nearestOnRing(*roads, ring, p);
                const double took = (f + 1) * 1.0 / s.framesFor(1.0);
                if (end.off > kOnLane || car->speed > 1.f)
                    throw ExpectFailure(
                        fmt::format("lap: round the {:.0f} m loop in {:.0f} s, but the car came to rest "
                                    "{:.1f} m from its "
                                    "lane at ({:.1f}, {:.1f}, {:.1f}), at {:.0f} km/h",
                                    ringLength, took, end.off, p.x, p.y, p.z, car->speed));
                engine::log::infof("Lap",
                                   "finished: round the {:.0f} m loop in {:.0f} s, stopped on its lane at "
                                   "({:.1f}, {:.1f}, {:.1f}), never more than {:.1f} m from it",
                                   ringLength, took, p.x, p.y, p.z, strayed);
                return;
            }
        }

        if (f % s.framesFor(5.0) == 0) {
            engine::log::infof(
                "Lap", "{:.0f} s: {:.0f} of {:.0f} m, at ({:.1f}, {:.1f}, {:.1f}), {:.0f} km/h",
                f * 1.0 / s.framesFor(1.0), travelled, ringLength, pos.x, pos.y, pos.z, car->speed);
        }
        engine::DriveInputs in;
        in.steer = steerAlong(pos, at);
        float want = corner ? kCornerKmh : kCruiseKmh;
        engine::Vec3 fwd = car->transform().forward();
        fwd.y = 0;
        // Three rays a car's width apart at bonnet height over the road (not over the body's
        // origin, which sits at its own height in each car), so a car off-centre ahead is seen.
        // On the road, only what stands in the car's own lane is in its way: the oncoming cars
        // the rays meet in a corner keep to theirs.
        const int ownLayer = 1 << car->gameObject().layer();
        const engine::Vec3 ahead = fwd.normalized();
        const engine::Vec3 side{ahead.z, 0, -ahead.x};
        const engine::Vec3 eye{pos.x, roadHeight(*car, pos) + 0.7f, pos.z};
        for (const float across : {-0.8f, 0.f, 0.8f}) {
            engine::RaycastHit hit;
            if (engine::Physics::raycast(eye + ahead * 2.5f + side * across, ahead, 18.f, hit,
                                         engine::kDefaultRaycastLayers & ~ownLayer) &&
                (!counting || nearestOnRing(*roads, ring, hit.point).off < kInTheWay))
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
