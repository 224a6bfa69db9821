/*
 * Walls the box off with colliders once, at wake, then checks each listed car's body against the
 * box on every physics step. A car found outside goes through nearestReset for its destination and
 * is placed there with its motion cleared. The car list comes from VehicleSystem.
 */
#include "platform/vehicle/world_bounds.h"

#include <algorithm>
#include <limits>

#include "platform/log.h"
#include "platform/physics/physics.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/car_wheel.h"
#include "platform/vehicle/vehicle_system.h"

namespace engine {

void WorldBounds::Awake() {
    if (!edgeWalls) return;
    const float t = 2.f;  // thick enough that no car passes through in one step
    const Vec3 c = (min + max) * 0.5f;
    const Vec3 extent = max - min;
    // With the defaults (min.y -50, wallTop 12) the walls are 62 m high and centred at y = -19.
    const float h = wallTop - min.y, mid = (wallTop + min.y) / 2;
    // Each wall is shifted out by half its thickness, so its inner face lies on the box's side.
    // The extra 2 * t of length closes the corners.
    const struct {
        const char* name;
        Vec3 at, size;
    } walls[] = {
        {"EdgeWest", {min.x - t / 2, mid, c.z}, {t, h, extent.z + 2 * t}},
        {"EdgeEast", {max.x + t / 2, mid, c.z}, {t, h, extent.z + 2 * t}},
        {"EdgeSouth", {c.x, mid, min.z - t / 2}, {extent.x + 2 * t, h, t}},
        {"EdgeNorth", {c.x, mid, max.z + t / 2}, {extent.x + 2 * t, h, t}},
    };
    for (const auto& w : walls) {
        GameObject& go = engine().createObject(w.name, &transform());
        go.transform().setPosition(w.at);
        go.addComponent<BoxCollider>().size = w.size;
    }
}

ResetPoint WorldBounds::nearestReset(Vec3 from) const {
    // With the default box, a car leaving at x = 510 returns at x = 495. The sides must be at
    // least 10 m apart, as std::clamp needs ordered bounds.
    if (resetPoints.empty()) {
        return {{std::clamp(from.x, min.x + 5, max.x - 5), std::clamp(2.f, min.y, max.y),
                 std::clamp(from.z, min.z + 5, max.z - 5)},
                0};
    }
    const ResetPoint* best = &resetPoints.front();
    float bestD = std::numeric_limits<float>::max();
    for (const ResetPoint& p : resetPoints) {
        // Height is left out, so a deep fall does not affect the choice. Squared distances order
        // the points the same way without a root.
        const float dx = p.position.x - from.x, dz = p.position.z - from.z;
        const float d = dx * dx + dz * dz;
        if (d < bestD) {
            bestD = d;
            best = &p;
        }
    }
    return *best;
}

void WorldBounds::FixedUpdate() {
    for (CarController* car : engine().service<VehicleSystem>().cars()) {
        Rigidbody* rb = car->getComponent<Rigidbody>();
        if (!rb || !car->isActiveAndEnabled()) continue;
        const Vec3 p = rb->position();
        if (contains(p)) continue;
        const ResetPoint to = nearestReset(p);
        log::infof("World",
                   "{} left the world at ({:.0f}, {:.0f}, {:.0f}): put back at ({:.0f}, {:.0f}, {:.0f})",
                   car->gameObject().path(), p.x, p.y, p.z, to.position.x, to.position.y, to.position.z);
        car->transform().setPositionAndRotation(to.position, Quat::euler(0, to.heading, 0));
        // Otherwise the car would carry its falling speed and spin into the reset point, and
        // turning wheels would drive it off again.
        rb->setVelocity({});
        rb->setAngularVelocity({});
        for (CarWheel* w : car->wheels()) w->angularVelocity = 0;
        ++putBackCount;
    }
}

}  // namespace engine
