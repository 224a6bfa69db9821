#include "platform/traffic/traffic_car.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/error.h"
#include "platform/traffic/road_network.h"
#include "platform/traffic/traffic_spawner.h"

namespace engine {
namespace {

constexpr float kKmhToMs = 1.f / 3.6f;
// Deceleration it plans with for what lies ahead (lower limits, corners), as a share of braking.
constexpr float kPlanShare = 0.5f;
// Something moving slower than this (m/s) stands still.
constexpr float kStill = 0.5f;
// Lanes of the path whose direction differs less than this (cosine) count as one straight.
constexpr float kStraight = 0.978f;  // 12 degrees
// A traffic car kept waiting at a junction longer than this (seconds) no longer holds others back.
constexpr double kJunctionPatience = 20.0;
// The watched objects are looked at where they will be this far ahead (seconds) as well.
constexpr float kLookAheadTime = 0.8f;
constexpr float kSharpCornerRadius = 2.5f;  // metres
// How far (metres) and how fast (m/s) it backs away from something at its bumper before going round.
constexpr float kBackOff = 3.f;
constexpr float kBackOffSpeed = 1.2f;
constexpr float kEdgeSpeed = 0.6f;  // m/s sideways, pinned behind what it goes round
// How fast (m/s) a car driving its lanes without a body moves across to the side it drives on: a
// lane change in some two seconds, as the forces of a full body make it.
constexpr float kFarSideSpeed = 1.8f;

Vec3 flat(Vec3 v) { return {v.x, 0, v.z}; }
Vec3 rightOf(Vec3 dir) { return Vec3::cross(Vec3::up(), flat(dir)).normalized(); }

}  // namespace

void TrafficCar::Awake() {
    m_clock = &engine().time();
    m_body = getComponent<Rigidbody>();
    ENGINE_CHECK(m_body,
                 "a TrafficCar needs a Rigidbody on its own object: add one in the traffic car template");
    // Driven by forces within its grip, so what it meets feels its mass and no more.
    m_body->isKinematic = false;
    m_body->useGravity = false;
    for (Collider* c : gameObject().getComponentsInChildren<Collider>(true)) m_colliders.emplace_back(c);
    m_turnedOff.assign(m_colliders.size(), false);
}

Vec3 TrafficCar::velocity() const {
    if (m_far) return forward() * speed;
    return m_body ? m_body->velocity() : Vec3{};
}

Rigidbody& TrafficCar::body() const {
    ENGINE_CHECK(m_body, "the traffic car's Rigidbody is missing: it has not woken, or its body was removed");
    return *m_body;
}

const TrafficCar::PoseCache& TrafficCar::pose() const {
    // A body moves only in a physics step, so its pose holds until the physics clock moves on.
    // Just placed, the car is where its object is until the next step takes the body there.
    const double stepped = (m_clock ? *m_clock : engine().time()).physicsTime;
    if (!m_placed && !m_far && m_body && m_pose.steppedTo == stepped) return m_pose;
    // Driving without a body, it is where its lanes have brought it (kept as it moves on).
    if (m_far && !m_placed) return m_pose;
    if (m_placed || !m_body) {
        m_pose.position = transform().position();
        m_pose.rotation = transform().rotation();
        m_pose.steppedTo = -1;
    } else {
        engine().service<PhysicsWorld>().bodyPose(*m_body, m_pose.position, m_pose.rotation);
        m_pose.steppedTo = stepped;
    }
    m_pose.forward = m_pose.rotation * Vec3::forward();
    return m_pose;
}

Vec3 TrafficCar::position() const { return pose().position; }

Vec3 TrafficCar::forward() const { return pose().forward; }

int TrafficCar::pickAfter(int fromLane) const {
    const std::span<const int> options = roads->lanesAfter(fromLane);
    if (options.empty()) return -1;
    if (TrafficSpawner* s = spawner.get()) return s->pick(options);
    return options.front();
}

TrafficCar::LaneShape TrafficCar::shapeOf(int l) const {
    LaneShape g;
    g.lane = l;
    g.start = roads->laneStart(l);
    g.end = roads->laneEnd(l);
    g.dir = roads->laneDirection(l);
    g.length = roads->laneLength(l);
    g.facing = Quat::lookRotation(flat(g.dir).normalized());
    return g;
}

void TrafficCar::fillRoute() {
    if (m_here.lane != lane) m_here = shapeOf(lane);
    float length = m_here.length - laneDistance;
    int last = lane;
    Vec3 lastDir = m_here.dir;
    for (int i = 0; i < m_routeCount; ++i) {
        last = m_route[static_cast<std::size_t>(i)];
        lastDir = m_routeShape[static_cast<std::size_t>(i)].dir;
        length += m_routeShape[static_cast<std::size_t>(i)].length;
    }
    const float wanted = sensorRange + halfLength + aimAhead + 40.f;
    while (m_routeCount < kRouteLanes && length < wanted) {
        const int n = pickAfter(last);
        if (n < 0) break;
        LaneShape g = shapeOf(n);
        g.turn = std::acos(std::clamp(Vec3::dot(lastDir, g.dir), -1.f, 1.f));
        m_routeShape[static_cast<std::size_t>(m_routeCount)] = g;
        m_route[static_cast<std::size_t>(m_routeCount++)] = n;
        length += g.length;
        last = n;
        lastDir = g.dir;
    }
    nextLane = m_routeCount > 0 ? m_route[0] : -1;
}

void TrafficCar::placeOnLane(int newLane, float distance) {
    ENGINE_CHECK(roads, "a traffic car placed on a lane needs its road network: set `roads` first");
    const float len = roads->laneLength(newLane);
    lane = newLane;
    laneDistance = std::clamp(distance, 0.f, len);
    speed = 0;
    laneOffset = 0;
    passing = false;
    m_passOffset = 0;
    m_passUntil = 0;
    standingTime = 0;
    waitingForMovement = -1;
    junctionMovement = roads->lanes[static_cast<std::size_t>(lane)].movement;
    m_routeCount = 0;
    m_here = shapeOf(lane);
    fillRoute();
    const Vec3 p = roads->pointOnLane(lane, laneDistance);
    transform().setPositionAndRotation(p, Quat::lookRotation(roads->laneDirection(lane)));
    if (m_body) {
        m_body->setVelocity({});
        m_body->setAngularVelocity({});
    }
    // The body takes the new place at the next step; until then the object's pose is the truth.
    m_placed = true;
    m_farWait = 0;
    m_farElapsed = 0;
    m_pose.steppedTo = -1;
    if (const TrafficSpawner* sp = spawner.get()) sp->keepState(*this);
}

void TrafficCar::advance() {
    if (m_here.lane != lane) m_here = shapeOf(lane);
    const Vec3 pos = position();
    auto along = [&](const LaneShape& g) { return std::max(0.f, Vec3::dot(pos - g.start, g.dir)); };
    laneDistance = along(m_here);
    while (laneDistance > m_here.length) {
        if (m_routeCount == 0) {
            laneDistance = m_here.length;
            break;
        }
        takeNextLane();
        laneDistance = along(m_here);
    }
    fillRoute();
}

void TrafficCar::takeNextLane() {
    lane = m_route[0];
    m_here = m_routeShape[0];
    std::copy(m_route.begin() + 1, m_route.begin() + m_routeCount, m_route.begin());
    std::copy(m_routeShape.begin() + 1, m_routeShape.begin() + m_routeCount, m_routeShape.begin());
    --m_routeCount;
}

void TrafficCar::goFar() {
    // Its place on the lane and across it, and its speed along the car, carry on as they are.
    const Vec3 v = m_body->velocity();
    const Vec3 fwd = forward();
    m_farSide = Vec3::dot(position() - (m_here.start + m_here.dir * laneDistance), rightOf(m_here.dir));
    speed = Vec3::dot(v, fwd);
    // Out of the physics: its colliders off (nothing meets it, no ray sees it), then its body out
    // of the world, so that no step integrates it, sweeps it or keeps its box up to date. (In
    // that order: colliders left on would stay in the world as static ones.)
    for (std::size_t i = 0; i < m_colliders.size(); ++i) {
        Collider* c = m_colliders[i].get();
        m_turnedOff[i] = c && c->enabled();
        if (m_turnedOff[i]) c->setEnabled(false);
    }
    m_body->isKinematic = true;
    m_body->setEnabled(false);
    // Its pose stays the body's last until it moves on, at its next step.
    m_far = true;
    // It is stepped on one physics step in kFarLookEvery (the cars take turns, as they go far on
    // different steps); this step it is.
    m_farWait = 0;
    m_farElapsed = 0;
    m_farHold = true;
}

void TrafficCar::comeNear() {
    // A dynamic body again, where the lane motion has brought the object and moving as it moved:
    // the body back in the world first, then its colliders on it (they would otherwise join the
    // world as static ones for the moment between).
    m_far = false;
    m_body->isKinematic = false;
    m_body->setEnabled(true);
    for (std::size_t i = 0; i < m_colliders.size(); ++i)
        if (Collider* c = m_colliders[i].get(); c && m_turnedOff[i]) c->setEnabled(true);
    std::fill(m_turnedOff.begin(), m_turnedOff.end(), false);
    m_body->setVelocity(transform().forward() * speed);
    m_body->setAngularVelocity({});
    m_pose.steppedTo = -1;
}

void TrafficCar::moveAlongLanes(float way, float dt) {
    float d = laneDistance + way;
    const int was = lane;
    while (d > m_here.length && m_routeCount > 0) {
        d -= m_here.length;
        takeNextLane();
    }
    if (d > m_here.length) {
        // The road ends: it stands at its end, as its driving stops it there.
        d = m_here.length;
        speed = std::min(speed, 0.f);
    }
    if (d < 0) {
        // Backing off never takes it back onto the lane before.
        d = 0;
        speed = std::max(speed, 0.f);
    }
    laneDistance = d;
    if (lane != was) fillRoute();
    m_farSide += std::clamp(m_passOffset - m_farSide, -kFarSideSpeed * dt, kFarSideSpeed * dt);
    const float t = m_here.length > 0 ? d / m_here.length : 0.f;
    m_pose.position = Vec3::lerp(m_here.start, m_here.end, t) + rightOf(m_here.dir) * m_farSide;
    m_pose.rotation = m_here.facing;
    m_pose.forward = m_here.facing * Vec3::forward();
    m_pose.steppedTo = -1;
    transform().setPositionAndRotation(m_pose.position, m_pose.rotation);
}

void TrafficCar::buildPath() {
    const float t = m_here.length > 0 ? std::clamp(laneDistance / m_here.length, 0.f, 1.f) : 0.f;
    m_path[0] = Vec3::lerp(m_here.start, m_here.end, t);
    m_pathAlong[0] = 0;
    m_path[1] = m_here.end;
    m_pathAlong[1] = m_here.length - laneDistance;
    m_pathCount = 2;
    for (int i = 0; i < m_routeCount && m_pathCount < kPathPoints; ++i) {
        const LaneShape& g = m_routeShape[static_cast<std::size_t>(i)];
        m_path[static_cast<std::size_t>(m_pathCount)] = g.end;
        m_pathAlong[static_cast<std::size_t>(m_pathCount)] =
            m_pathAlong[static_cast<std::size_t>(m_pathCount - 1)] + g.length;
        ++m_pathCount;
    }
    // At a dead end the path still points the way the lane went.
    if (m_pathAlong[static_cast<std::size_t>(m_pathCount - 1)] < 0.5f) {
        m_path[1] = m_path[0] + m_here.dir;
        m_pathAlong[1] = 1;
        m_pathCount = 2;
    }
    m_track.set(m_path.data(), m_pathAlong.data(), m_pathCount);
}

// Where a point lies against the path shifted `offset` to the right: metres along it from the car
// (negative behind) and to its right. False when it is nowhere near the path.
bool TrafficCar::project(Vec3 q, float offset, float& along, float& lateral) const {
    bool nearPath = false;
    m_track.projectAll(&q, 1, offset, &along, &lateral, &nearPath);
    return nearPath;
}

void TrafficCar::senseTraffic(Sensed& s, float offset, float fromAlong, float toAlong, bool countAll) const {
    const TrafficSpawner* sp = spawner.get();
    if (!sp) return;
    // Most of the cars near it are beside the stretch it looks at (across the street, on the
    // street behind the corner): those are passed over before their ends are projected.
    const TrafficPath::GroundBox box = m_track.stretchBox(offset, fromAlong, toAlong, halfWidth + 0.3f);
    sp->forEachCarNear(m_path[0], toAlong + 10.f, box, [&](const TrafficSpawner::CarPose& pose) {
        const Vec3 c = pose.position, f = pose.forward;
        const TrafficCar* other = pose.car;
        if (other == this) return;
        const Vec3 ends[] = {c + f * pose.halfLength, c, c - f * pose.halfLength};
        float alongs[3] = {0, 0, 0}, lats[3] = {0, 0, 0};
        bool nearPath[3];
        m_track.projectAll(ends, 3, offset, alongs, lats, nearPath);
        bool asked = false;
        for (int k = 0; k < 3; ++k) {
            const float along = alongs[k], lat = lats[k];
            if (!nearPath[k] || along < fromAlong || along > toAlong) continue;
            if (std::fabs(lat) > halfWidth + pose.halfWidth + 0.3f) continue;
            // Whether it is still on the road is asked only of a car in the way (its object lies
            // elsewhere in memory).
            if (!asked && (other->lane < 0 || other->gameObject().destroyPending())) return;
            asked = true;
            const float gap = along - halfLength;
            if (countAll || gap < s.gap) {
                if (gap < s.gap) s.lateral = lat;
                s.gap = std::min(s.gap, gap);
                s.by = Blocker::Traffic;
                s.car = other;
                s.still = other->speed < kStill && other->standingTime > 20.f;
                s.farEnd = std::max(s.farEnd, along + 2 * pose.halfLength);
            }
        }
    });
}

void TrafficCar::senseWatched(Sensed& s, float offset, float fromAlong, float toAlong) const {
    const TrafficSpawner* sp = spawner.get();
    if (!sp) return;
    const float roadY = m_path[0].y;
    const float reach = toAlong + 15.f;
    for (const TrafficSpawner::WatchedShape& w : sp->watchedShapes()) {
        // Above or below the road (on a bridge, a roof, under a ramp) it is not in the way.
        if (w.lo.y > roadY + 2.5f || w.hi.y < roadY - 1.f) continue;
        const Vec3 mid = w.mid;
        if ((mid - m_path[0]).sqrMagnitude() > reach * reach) continue;
        const Vec3 v = w.velocity;
        const bool still = v.magnitude() < kStill;
        // Its middle, its outline on the ground, and where it will be shortly.
        std::array<Vec3, TrafficPath::kMostProjected> points;
        int count = 0;
        points[static_cast<std::size_t>(count++)] = mid;
        for (int i = 0; i < w.outlineCount; ++i)
            points[static_cast<std::size_t>(count++)] = w.outline[static_cast<std::size_t>(i)];
        if (!still) points[static_cast<std::size_t>(count++)] = mid + v * kLookAheadTime;
        float far = -1e9f;
        bool inWay = false;
        float nearest = std::numeric_limits<float>::max(), nearestLat = 0;
        std::array<float, TrafficPath::kMostProjected> alongs{}, lats{};
        std::array<bool, TrafficPath::kMostProjected> nearPath{};
        m_track.projectAll(points.data(), count, offset, alongs.data(), lats.data(), nearPath.data());
        for (int i = 0; i < count; ++i) {
            const float along = alongs[static_cast<std::size_t>(i)], lat = lats[static_cast<std::size_t>(i)];
            if (!nearPath[static_cast<std::size_t>(i)]) continue;
            far = std::max(far, along);
            if (along < fromAlong || along > toAlong || std::fabs(lat) > halfWidth + sideMargin) continue;
            inWay = true;
            if (along - halfLength < nearest || std::fabs(lat) < std::fabs(nearestLat)) nearestLat = lat;
            nearest = std::min(nearest, along - halfLength);
        }
        if (inWay && nearest < s.gap) {
            s.gap = nearest;
            s.lateral = nearestLat;
            s.by = Blocker::Watched;
            s.still = still;
            s.car = nullptr;
            s.farEnd = far;
        } else if (inWay && s.by == Blocker::None) {
            s.by = Blocker::Watched;
        }
    }
}

void TrafficCar::senseRay(Sensed& s, float offset) const {
    if (!m_body || m_placed) return;
    // As far as the path runs straight on: beyond a bend the ray would look off the road.
    const Vec3 d0 = flat(m_path[1] - m_path[0]).normalized();
    float straight = m_pathAlong[1];
    for (int i = 1; i + 1 < m_pathCount; ++i) {
        const Vec3 d = flat(m_path[static_cast<std::size_t>(i) + 1] - m_path[static_cast<std::size_t>(i)]);
        if (Vec3::dot(d.normalized(), d0) < kStraight) break;
        straight = m_pathAlong[static_cast<std::size_t>(i) + 1];
    }
    const float range = std::clamp(straight - halfLength + 2.f, 4.f, sensorRange);
    m_sensorReach = range;
    const Vec3 fwd = forward();
    const Vec3 origin =
        position() + fwd * (halfLength + 0.05f) + Vec3::up() * sensorHeight + rightOf(fwd) * offset;
    RaycastHit hit;
    if (!Physics::raycastIgnoring(*m_body, origin, fwd, range, hit, sensorMask)) return;
    // Traffic is known exactly, the watched objects by their shapes; the ground is no obstacle.
    if (hit.normal.y > 0.7f) return;
    if (hit.rigidbody && isTrafficBody(*hit.rigidbody)) return;
    if (hit.distance < s.gap) {
        s.gap = hit.distance;
        s.by = Blocker::Sensor;
        s.still = !hit.rigidbody || flat(hit.rigidbody->velocity()).magnitude() < kStill;
        s.car = nullptr;
        s.farEnd = hit.distance + halfLength + 4.f;
    }
}

bool TrafficCar::isTrafficBody(const Rigidbody& rb) const {
    // Most bodies its ray meets are the cars gathered this step, known by their bodies without a
    // search through the object's components.
    if (const TrafficSpawner* sp = spawner.get())
        for (const TrafficSpawner::CarPose& pose : sp->carPoses())
            if (pose.body == &rb && !pose.car->destroyPending()) return true;
    return rb.getComponent<TrafficCar>() != nullptr;
}

TrafficCar::Sensed TrafficCar::sense(float offset, float fromAlong) const {
    Sensed s;
    s.gap = sensorRange;
    senseTraffic(s, offset, fromAlong, sensorRange + halfLength, false);
    senseWatched(s, offset, fromAlong, sensorRange + halfLength);
    return s;
}

bool TrafficCar::passingLaneFree(float offset, bool oncoming, float farEnd) const {
    // Oncoming cars close in while it passes: it wants a long free stretch on their lane.
    const float from = oncoming ? -5.f : -(halfLength + 18.f);
    const float to = farEnd + halfLength + (oncoming ? 90.f : 15.f);
    Sensed s;
    s.gap = std::numeric_limits<float>::max();
    senseTraffic(s, offset, from, to, true);
    senseWatched(s, offset, from, to);
    if (s.by != Blocker::None) return false;
    Sensed ray;
    ray.gap = farEnd + 8.f;
    senseRay(ray, offset - laneOffset);
    return ray.by == Blocker::None;
}

bool TrafficCar::dodgeFree(float offset, float farEnd) const {
    Sensed s;
    s.gap = std::numeric_limits<float>::max();
    senseTraffic(s, offset, -halfLength, farEnd + halfLength + 10.f, true);
    senseWatched(s, offset, 0.f, farEnd + halfLength + 4.f);
    if (s.by != Blocker::None) return false;
    Sensed ray;
    ray.gap = farEnd + 4.f;
    senseRay(ray, offset - laneOffset);
    return ray.by == Blocker::None;
}

float TrafficCar::roomBehind() const {
    // Sensing from behind: the nearest thing there is at the largest (least negative) along.
    const float reach = -(2 * halfLength + kBackOff + 2.f);
    float room = kBackOff + 1.f;
    if (const TrafficSpawner* sp = spawner.get()) {
        for (const TrafficSpawner::CarPose& pose : sp->carPoses()) {
            const TrafficCar* o = pose.car;
            if (o == this || o->lane < 0) continue;
            const Vec3 f = pose.forward, c = pose.position;
            for (Vec3 p : {c + f * pose.halfLength, c, c - f * pose.halfLength}) {
                float along = 0, lat = 0;
                if (!project(p, 0.f, along, lat) || along > 0 || along < reach) continue;
                if (std::fabs(lat) > halfWidth + pose.halfWidth + 0.3f) continue;
                room = std::min(room, -along - halfLength);
            }
        }
        for (const TrafficSpawner::Watched& w : sp->watchedObjects()) {
            const GameObject* go = w.object.get();
            if (!go || !go->activeInHierarchy()) continue;
            float along = 0, lat = 0;
            if (!project(go->transform().position(), 0.f, along, lat) || along > 0 || along < reach) continue;
            if (std::fabs(lat) > halfWidth + sideMargin + 1.f) continue;
            room = std::min(room, -along - halfLength - 2.5f);
        }
    }
    return std::max(0.f, room);
}

bool TrafficCar::mayEnter(int movement) const {
    const TrafficSpawner* sp = spawner.get();
    if (!sp) return true;
    const RoadNetwork& net = *roads;
    const std::vector<RoadMovement>& movements = net.movements;
    const RoadMovement& m = movements[static_cast<std::size_t>(movement)];
    const double now = Time::time();
    // Only ways through the same junction can clash: most cars are at another one.
    auto atThisJunction = [&](int mv) {
        return mv >= 0 && static_cast<std::size_t>(mv) < movements.size() &&
               movements[static_cast<std::size_t>(mv)].junction == m.junction;
    };
    for (const TrafficSpawner::CarPose& pose : sp->carPoses()) {
        // A car that holds and waits on nothing here stops no one unless it stands on the way out.
        if (pose.holdsAt != m.junction && pose.waitsAt != m.junction && pose.lane != m.exitLane) continue;
        const TrafficCar* o = pose.car;
        if (o == this || o->lane < 0) continue;
        const bool holds = o->junctionMovement >= 0 && atThisJunction(o->junctionMovement) &&
                           net.conflicting(o->junctionMovement, movement);
        // First come, first through: an earlier request for a clashing way goes before this one.
        const bool before =
            o->junctionMovement < 0 && atThisJunction(o->waitingForMovement) &&
            net.conflicting(o->waitingForMovement, movement) && now - o->waitingSince < kJunctionPatience &&
            (o->waitingSince < waitingSince ||
             (o->waitingSince == waitingSince && o->gameObject().instanceId() < gameObject().instanceId()));
        // No entering a junction it could not leave: the lane beyond must have room.
        const bool noRoom =
            o->lane == m.exitLane && o->laneDistance < 2 * halfLength + stopDistance + 2.f && o->speed < 2.f;
        // (A car about to go holds nobody back; looked at last, as it is on another object.)
        if ((holds || before || noRoom) && !o->gameObject().destroyPending()) return false;
    }
    return true;
}

void TrafficCar::updateJunction(Sensed& s) {
    const std::vector<RoadLane>& lanes = roads->lanes;
    const RoadLane& here = lanes[static_cast<std::size_t>(lane)];
    if (here.junction >= 0) {
        // Inside: whatever let it in, it holds the way it is on.
        junctionMovement = here.movement;
        waitingForMovement = -1;
        return;
    }
    if (junctionMovement >= 0 && laneDistance > halfLength) junctionMovement = -1;
    float dist = m_here.length - laneDistance;
    int movement = -1;
    for (int i = 0; i < m_routeCount; ++i) {
        const RoadLane& l = lanes[static_cast<std::size_t>(m_route[static_cast<std::size_t>(i)])];
        if (l.junction >= 0) {
            movement = l.movement;
            break;
        }
        dist += m_routeShape[static_cast<std::size_t>(i)].length;
    }
    const float look = stopDistance + halfLength + speed * speed / (2 * braking) + 8.f;
    if (movement < 0 || dist > look) {
        waitingForMovement = -1;
        return;
    }
    if (junctionMovement == movement) return;
    if (junctionMovement < 0) {
        if (waitingForMovement != movement) {
            waitingForMovement = movement;
            waitingSince = Time::time();
        }
        if (mayEnter(movement)) {
            junctionMovement = movement;
            waitingForMovement = -1;
            return;
        }
    }
    // Wait at the junction's edge.
    const float line = dist - halfLength - 1.f + stopDistance;
    if (line < s.gap) {
        s.gap = line;
        s.by = Blocker::Junction;
        s.still = false;
        s.car = nullptr;
    }
}

float TrafficCar::nextSpeed(float target, float dt) const {
    const float decel = target < speed && gapAhead - stopDistance <= 0 ? 2.f * braking : braking;
    return speed < target ? std::min(target, speed + acceleration * dt)
                          : std::max(target, speed - decel * dt);
}

void TrafficCar::drive(float target, float dt) {
    Rigidbody& rb = body();
    const Vec3 pos = position();
    const Vec3 fwd = forward();
    const Vec3 v = rb.velocity();
    speed = nextSpeed(target, dt);
    // Held back (pushed, or against something), it does not wind up a speed it is not doing.
    const float along = Vec3::dot(v, fwd);
    speed = std::clamp(speed, std::min(0.f, along) - 2.f, std::max(0.f, along) + 2.f);

    // Aim at a point ahead on the path, on the side it is passing on.
    float reach = std::max(2.f, 0.3f * aimAhead + 0.3f * speed);
    // Up to a sharp corner of the lanes it aims at the corner itself, turning only when there, so
    // it rounds the corner instead of cutting across it.
    for (int i = 1; i + 1 < m_pathCount; ++i) {
        const Vec3 d0 = flat(m_path[static_cast<std::size_t>(i)] - m_path[static_cast<std::size_t>(i) - 1]);
        const Vec3 d1 = flat(m_path[static_cast<std::size_t>(i) + 1] - m_path[static_cast<std::size_t>(i)]);
        const float corner = m_pathAlong[static_cast<std::size_t>(i)];
        if (corner > reach) break;
        if (d0.sqrMagnitude() < 1e-6f || d1.sqrMagnitude() < 1e-6f) continue;
        if (Vec3::dot(d0.normalized(), d1.normalized()) < 0.5f && corner > kSharpCornerRadius * 0.6f) {
            reach = corner;
            break;
        }
    }
    int seg = 0;
    while (seg + 2 < m_pathCount && m_pathAlong[static_cast<std::size_t>(seg) + 1] < reach) ++seg;
    const Vec3 a = m_path[static_cast<std::size_t>(seg)], b = m_path[static_cast<std::size_t>(seg) + 1];
    const float segLen = std::max(
        1e-3f, m_pathAlong[static_cast<std::size_t>(seg) + 1] - m_pathAlong[static_cast<std::size_t>(seg)]);
    const Vec3 segDir = flat(b - a).normalized();
    const Vec3 aim = a + (b - a) * ((reach - m_pathAlong[static_cast<std::size_t>(seg)]) / segLen) +
                     rightOf(segDir) * m_passOffset;
    Vec3 dir = flat(aim - pos);
    dir = dir.sqrMagnitude() > 1e-4f ? dir.normalized() : segDir;

    Vec3 wanted = dir * speed;
    if (passing && std::fabs(speed) < 1.f) {
        // Pinned close behind what it goes round, it edges across at a walking pace.
        float off = 0, lat = 0;
        project(pos, 0.f, off, lat);
        wanted += rightOf(segDir) * std::clamp(m_passOffset - lat, -kEdgeSpeed, kEdgeSpeed);
    }
    // Within what the tyres give, in one step towards the wanted velocity.
    Vec3 acc = flat(wanted - v) / dt;
    if (acc.magnitude() > grip) acc = acc.normalized() * grip;
    // Held at the road's height, gravity being off.
    const float height = m_path[0].y;
    acc.y = std::clamp((height - pos.y) * 25.f - v.y * 10.f, -20.f, 20.f);
    rb.addForce(acc, ForceMode::Acceleration);

    // Turned towards where it goes, kept upright.
    const Vec3 heading = speed > 0.3f ? dir : segDir;
    const Vec3 f = flat(fwd).normalized();
    const float err = std::atan2(Vec3::cross(f, heading).y, Vec3::dot(f, heading));
    const Vec3 w = rb.angularVelocity();
    const float yawRate = std::clamp(err * 5.f, -2.f, 2.f);
    const Vec3 up = (m_placed ? m_body->rotation() : pose().rotation) * Vec3::up();
    const Vec3 tilt = Vec3::cross(up, Vec3::up());
    Vec3 alpha{std::clamp(tilt.x * 40.f - w.x * 10.f, -30.f, 30.f),
               std::clamp((yawRate - w.y) / dt, -12.f, 12.f),
               std::clamp(tilt.z * 40.f - w.z * 10.f, -30.f, 30.f)};
    rb.addTorque(alpha, ForceMode::Acceleration);
}

void TrafficCar::FixedUpdate() {
    if (!roads || lane < 0) return;
    body();
    const float dt = Time::deltaTime();
    if (dt <= 0) return;
    // Far from everyone, it is stepped on one physics step in kFarLookEvery, over the time since.
    if (m_far && m_farWait > 0) {
        --m_farWait;
        m_farElapsed += dt;
        return;
    }
    // However the step ends, the others see its lane and junction state as they now are.
    struct KeepState {
        const TrafficCar& car;
        ~KeepState() {
            if (const TrafficSpawner* sp = car.spawner.get()) sp->keepState(car);
        }
    } keep{*this};
    // Driving without a body, its place on the lane is its own; a body's is read from the body.
    if (!m_far) advance();
    const TrafficSpawner* sp = spawner.get();
    if (const bool full = !sp || sp->wantsBody(position(), !m_far); full == m_far)
        full ? comeNear() : goFar();
    if (!m_far) {
        drive(decide(dt), dt);
    } else {
        const float span = m_farElapsed + dt;
        m_farElapsed = 0;
        m_farWait = kFarLookEvery - 1;
        // Its route reaches on ahead as it drives (a body's does at every step).
        fillRoute();
        const float target = decide(span);
        const float from = speed;
        speed = nextSpeed(target, span);
        // What the physics steps did for a body: it moves on, after every car has sensed the
        // others where they stood, never past a line it meant to stop at. On the step it leaves
        // its body it stays where the body stood: its object, drawn a step behind the physics
        // until then, takes no leap forward.
        float way = 0.5f * (from + speed) * span;
        if (way > 0) way = std::min(way, std::max(0.f, m_farStopLeft));
        if (m_farHold)
            m_farHold = false;
        else
            moveAlongLanes(way, span);
    }
    // From the next step on, the body stands where it was put.
    m_placed = false;
}

float TrafficCar::safeSpeed(float free, bool standing) const {
    // Something standing in the way is stopped for at an even, planned deceleration from where it
    // is first seen (late, the speed still comes down as fast as the brakes allow); what moves
    // ahead is followed at the time gap.
    return free <= 0  ? 0.f
           : standing ? std::sqrt(2.f * kPlanShare * braking * free)
                      : std::min(std::sqrt(2.f * braking * free), free / std::max(timeGap, 0.1f));
}

float TrafficCar::decide(float dt) {
    buildPath();

    float actual = 0, along = 0;
    project(position(), 0.f, along, actual);
    laneOffset = actual;
    const std::vector<RoadLane>& lanes = roads->lanes;
    const RoadLane& here = lanes[static_cast<std::size_t>(lane)];

    // Going round: back to its own lane once past, or at a junction.
    if (passing) {
        m_passUntil -= std::max(0.f, speed) * dt;
        bool back = here.junction >= 0;
        if (!back && m_passUntil <= 0) {
            Sensed own;
            own.gap = std::numeric_limits<float>::max();
            senseWatched(own, 0.f, -halfLength, halfLength + 6.f);
            senseTraffic(own, 0.f, -halfLength - 6.f, halfLength + 6.f, true);
            back = own.by == Blocker::None;
        }
        if (back) {
            passing = false;
            m_passOffset = 0;
        }
    }

    Sensed s = sense(m_passOffset);
    if (std::fabs(m_passOffset - actual) > 0.3f) {
        // On its way across, what stands in the lane it leaves still counts at its bumper (what
        // is beside it, it is moving away from).
        Sensed nearNow = sense(actual, halfLength - 0.2f);
        if (nearNow.gap < 1.f && nearNow.gap < s.gap) s = nearNow;
    }
    // The sensor looks down the lane it is heading for.
    senseRay(s, m_passOffset - actual);
    updateJunction(s);

    const float len = m_here.length;
    if (m_routeCount == 0) {
        const float end = len - laneDistance - halfLength + stopDistance - 1.f;
        if (end < s.gap) {
            s.gap = end;
            s.by = Blocker::RoadEnd;
            s.still = false;
        }
    }
    gapAhead = std::max(0.f, s.gap);
    blocked = s.by != Blocker::None && s.gap < sensorRange;

    // Standing behind something still: after a moment, round it on the lane beside.
    const bool behindStill =
        blocked && s.still && s.gap < stopDistance + 3.f && speed < 0.5f &&
        (s.by == Blocker::Watched || s.by == Blocker::Sensor || s.by == Blocker::Traffic);
    standingTime = behindStill ? standingTime + dt : (speed < kStill ? standingTime : 0.f);
    if (behindStill && !passing && standingTime > passWait && here.junction < 0) {
        float offset = 0;
        bool oncoming = false;
        bool go =
            roads->passingLane(lane, offset, oncoming) >= 0 && passingLaneFree(offset, oncoming, s.farEnd);
        if (!go && s.by == Blocker::Watched) {
            // Something only half in the lane (a car across the lane line, someone at its edge):
            // edge aside, away from it, if that is enough and the way there is free.
            const float need = halfWidth + sideMargin + 0.2f - std::fabs(s.lateral);
            offset = s.lateral > 0 ? -need : need;
            go = need > 0 && need <= maxDodge && dodgeFree(offset, s.farEnd);
        }
        if (go) {
            passing = true;
            m_passOffset = offset;
            m_passUntil = s.farEnd + halfLength + 3.f;
            s = sense(m_passOffset);
            gapAhead = std::max(0.f, s.gap);
        }
    }

    if (behindStill && standingTime > passWait && s.gap < 1.f && m_reverseLeft <= 0 && roomBehind() > 1.5f) {
        // Too close to get round it: back off a little first, as a driver would, then try again.
        m_reverseLeft = std::min(kBackOff, roomBehind() - 1.f);
        standingTime = 0;
        passing = false;
        m_passOffset = 0;
    }

    // The speed it wants: the lane's limit, less for corners and lower limits ahead, and what
    // lets it stop short of whatever stands in its way.
    float target = std::min(maxSpeed, here.speedLimit) * kKmhToMs;
    float ahead = len - laneDistance;
    for (int i = 0; i < m_routeCount; ++i) {
        const int l = m_route[static_cast<std::size_t>(i)];
        const LaneShape& g = m_routeShape[static_cast<std::size_t>(i)];
        const float turn = g.turn;
        const float limit = std::min(maxSpeed, lanes[static_cast<std::size_t>(l)].speedLimit) * kKmhToMs;
        const float corner =
            limit + (cornerSpeed * kKmhToMs - limit) * std::clamp(turn / (0.5f * kPi), 0.f, 1.f);
        float there = std::min(limit, std::max(corner, cornerSpeed * kKmhToMs * 0.5f));
        // A sharp corner of the lanes themselves (not a junction's curve) is rounded tightly, at a
        // speed the grip turns on a radius of a few metres.
        if (turn > kPi / 3) there = std::min(there, std::sqrt(0.6f * grip * kSharpCornerRadius));
        target =
            std::min(target, std::sqrt(there * there + 2.f * kPlanShare * braking * std::max(0.f, ahead)));
        ahead += g.length;
        if (ahead > 80.f) break;
    }
    const float free = gapAhead - stopDistance;
    const bool standing =
        s.still && (s.by == Blocker::Watched || s.by == Blocker::Sensor || s.by == Blocker::Traffic);
    target = std::min(target, safeSpeed(free, standing));
    // What does not move (something standing, the line it waits at): a car stepped only now and
    // then moves on no further than it.
    const bool fixed = standing || s.by == Blocker::Junction || s.by == Blocker::RoadEnd;
    m_farStopLeft = fixed ? free : std::numeric_limits<float>::max();
    if (passing && std::fabs(m_passOffset - actual) > 1.f && standingTime == 0.f)
        target = std::min(target, 4.f);  // across slowly, close by what it goes round
    if (m_reverseLeft > 0) {
        m_reverseLeft -= std::fabs(Vec3::dot(velocity(), forward())) * dt;
        if (m_reverseLeft > 0 && roomBehind() > 0.8f) {
            target = -kBackOffSpeed;
        } else {
            m_reverseLeft = 0;
        }
    }
    return target;
}

}  // namespace engine
