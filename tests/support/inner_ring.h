// The test ground's inner ring of lanes (0..3) as a test's own driver follows it: where on the
// ring a car is, and the steering towards a point a little ahead of it along the ring.
#pragma once

#include <algorithm>
#include <cmath>

#include "platform/physics/physics.h"
#include "platform/traffic/road_network.h"
#include "platform/vehicle/car_controller.h"

namespace inner_ring {

struct Spot {
    int lane = 0;
    float along = 0;  // metres from the lane's start
};

inline Spot nearest(const engine::RoadNetwork& roads, engine::Vec3 pos) {
    Spot at;
    float best = 1e9f;
    for (int l = 0; l < 4; ++l) {
        const engine::Vec3 a = roads.laneStart(l), d = roads.laneDirection(l);
        const float t = std::clamp(engine::Vec3::dot(pos - a, d), 0.f, roads.laneLength(l));
        const float dist = engine::Vec3::distance(pos, a + d * t);
        if (dist < best) {
            best = dist;
            at = {l, t};
        }
    }
    return at;
}

// Steering (-1..1) towards the point 9 m, or 1.1 s at the car's speed, further round the ring.
inline float steer(const engine::RoadNetwork& roads, const engine::CarController& car, Spot at) {
    const engine::Vec3 pos = car.transform().position();
    int l = at.lane;
    float d = at.along + std::max(9.f, car.speed / 3.6f * 1.1f);
    while (d > roads.laneLength(l)) {
        d -= roads.laneLength(l);
        l = (l + 1) % 4;
    }
    engine::Vec3 to = roads.pointOnLane(l, d) - pos;
    to.y = 0;
    engine::Vec3 fwd = car.transform().forward();
    fwd.y = 0;
    const float heading =
        std::atan2(engine::Vec3::cross(fwd, to).y, engine::Vec3::dot(fwd, to)) * engine::kRad2Deg;
    return std::clamp(heading / 45.f, -1.f, 1.f);
}

// Whether the car is in the last 20 m before a corner of the ring.
inline bool nearCorner(const engine::RoadNetwork& roads, Spot at) {
    return roads.laneLength(at.lane) - at.along < 20.f;
}

// The speed `want` held down for whatever stands within `range` ahead (a wall, a car: not the
// road), to a stop 9 m short of it; then the pedals that hold it.
inline void pedalsFor(const engine::CarController& car, float want, float range, engine::DriveInputs& in) {
    engine::Vec3 fwd = car.transform().forward();
    fwd.y = 0;
    engine::RaycastHit hit;
    if (engine::Physics::raycastIgnoring(*car.gameObject().getComponent<engine::Rigidbody>(),
                                         car.transform().position() + engine::Vec3{0, 0.7f, 0},
                                         fwd.normalized(), range, hit) &&
        hit.normal.y < 0.7f)
        want = hit.distance < 9.f ? 0.f : std::min(want, hit.distance * 2.f);
    if (car.speed < want)
        in.throttle = 0.7f;
    else if (car.speed > want + 5)
        in.brake = 0.6f;
}

}  // namespace inner_ring
