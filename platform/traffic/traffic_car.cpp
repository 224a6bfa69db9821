#include "platform/traffic/traffic_car.h"

#include <algorithm>
#include <cmath>

#include "platform/core/error.h"
#include "platform/traffic/road_network.h"
#include "platform/traffic/traffic_spawner.h"

namespace engine {
namespace {
constexpr float kKmhToMs = 1.f / 3.6f;
// Metres before a lane's end where a car starts slowing for the turn onto the next.
constexpr float kCornerApproach = 18.f;
}  // namespace

void TrafficCar::Awake() {
    m_body = getComponent<Rigidbody>();
    ENGINE_CHECK(m_body,
                 "a TrafficCar needs a Rigidbody on its own object: add one in the traffic car template");
    m_body->isKinematic = true;
    m_body->useGravity = false;
}

Rigidbody& TrafficCar::body() const {
    ENGINE_CHECK(m_body, "the traffic car's Rigidbody is missing: it has not woken, or its body was removed");
    return *m_body;
}

int TrafficCar::pickNext(int fromLane) const {
    const std::vector<int> options = roads->nextLanes(fromLane);
    if (options.empty()) return -1;
    if (TrafficSpawner* s = spawner.get()) return s->pick(options);
    return options.front();
}

void TrafficCar::placeOnLane(int newLane, float distance) {
    ENGINE_CHECK(roads, "a traffic car placed on a lane needs its road network: set `roads` first");
    const float len = roads->laneLength(newLane);
    lane = newLane;
    laneDistance = std::clamp(distance, 0.f, len);
    nextLane = pickNext(lane);
    const Vec3 p = roads->pointOnLane(lane, laneDistance);
    transform().setPositionAndRotation(p, Quat::lookRotation(roads->laneDirection(lane)));
}

Vec3 TrafficCar::pointAhead(float metres) const {
    const float left = roads->laneLength(lane) - laneDistance;
    if (metres <= left || nextLane < 0) return roads->pointOnLane(lane, laneDistance + metres);
    return roads->pointOnLane(nextLane, metres - left);
}

float TrafficCar::freeRoad() const {
    const Transform& tf = transform();
    const Vec3 pos = tf.position();
    const Vec3 fwd = tf.forward();
    const Vec3 right = tf.right();
    float gap = sensorRange;
    // The other traffic cars are known exactly; the sensor covers everything else (the player's
    // car, a wall put in the way, someone walking).
    if (const TrafficSpawner* s = spawner.get()) {
        for (const Ref<TrafficCar>& r : s->vehicleRefs()) {
            const TrafficCar* other = r.get();
            if (!other || other == this || other->gameObject().destroyPending()) continue;
            const Vec3 rel = other->transform().position() - pos;
            const float ahead = Vec3::dot(rel, fwd);
            if (ahead <= 0 || std::fabs(Vec3::dot(rel, right)) > halfWidth + other->halfWidth + 0.4f)
                continue;
            gap = std::min(gap, std::max(0.f, ahead - halfLength - other->halfLength));
        }
    }
    RaycastHit hit;
    const Vec3 origin = pos + fwd * (halfLength + 0.05f) + tf.up() * sensorHeight;
    if (m_body && Physics::raycastIgnoring(*m_body, origin, fwd, sensorRange, hit, sensorMask))
        gap = std::min(gap, hit.distance);
    return gap;
}

void TrafficCar::FixedUpdate() {
    if (!roads || lane < 0) return;
    Rigidbody& rb = body();
    const float dt = Time::deltaTime();

    gapAhead = freeRoad();
    blocked = gapAhead < sensorRange;
    const float len = roads->laneLength(lane);
    float target = std::min(maxSpeed, roads->lanes[static_cast<std::size_t>(lane)].speedLimit) * kKmhToMs;
    if (nextLane >= 0 && len - laneDistance < kCornerApproach) {
        const float turn = std::acos(
            std::clamp(Vec3::dot(roads->laneDirection(lane), roads->laneDirection(nextLane)), -1.f, 1.f));
        const float share = std::clamp(turn / (0.5f * kPi), 0.f, 1.f);
        target = std::min(target, target + (cornerSpeed * kKmhToMs - target) * share);
    }
    if (nextLane < 0)
        target =
            std::min(target, std::sqrt(2.f * braking * std::max(0.f, len - laneDistance - stopDistance)));
    const float free = gapAhead - stopDistance;
    const float safe =
        free <= 0 ? 0.f : std::min(std::sqrt(2.f * braking * free), free / std::max(timeGap, 0.1f));
    target = std::min(target, safe);
    // Something suddenly inside the stopping distance: brake twice as hard.
    const float decel = free <= 0 ? 2.f * braking : braking;
    speed =
        speed < target ? std::min(target, speed + acceleration * dt) : std::max(target, speed - decel * dt);

    laneDistance += speed * dt;
    while (laneDistance > roads->laneLength(lane)) {
        if (nextLane < 0) {
            laneDistance = roads->laneLength(lane);
            speed = 0;
            break;
        }
        laneDistance -= roads->laneLength(lane);
        lane = nextLane;
        nextLane = pickNext(lane);
    }
    const Vec3 p = roads->pointOnLane(lane, laneDistance);
    const Vec3 aim = pointAhead(aimAhead) - p;
    const Quat facing = aim.sqrMagnitude() > 1e-4f ? Quat::lookRotation(aim) : transform().rotation();
    rb.movePosition(p);
    rb.moveRotation(facing);
}

}  // namespace engine
