// One fixed step of the physics layer against the same scene stepped with bare Bullet calls, in
// the same run:
//   physics_step/N: N cars (box bodies of 1200 kg, each with 4 downward ray casts a step standing
//     in for its wheels; one driven, the rest circling), 50 trigger volumes with a component that
//     counts their calls, and a ground of 1000 static boxes. Ours is one engine frame of one fixed
//     step (the cars' FixedUpdate casting rays and pushing, the physics step, the contact calls,
//     the objects shown where the bodies are); bare is the same rays and forces through Bullet's
//     API, then stepSimulation, with one Bullet object per static box as Bullet is commonly used
//     (ours gathers them per cell). Grouped is the fairer baseline: the same bare Bullet with the
//     static boxes gathered per 64 m cell into compound objects as ours does, and a pair filter
//     that keeps trigger volumes from static objects. Goal: ratio and ratio_grouped <= 1.2.
//   Every bare scene also does the two pieces of the game's work that stepping alone leaves out,
//     in their bare form: each car has a motion state through which Bullet writes the pose of
//     every active body to the car's own record after the step (a step behind, as ours shows its
//     objects between the last two steps; a sleeping car is not written), and after the step the
//     manifolds with points are walked for the trigger volumes the cars are in, compared with the
//     last step's and counted as enter, stay and exit calls on the volume (ours calls the
//     components of both objects). A fourth bare twin without either (stepSimulation alone, as
//     the baseline was first written) gives ratio_step_stepping_only, for comparison.
//   The step and the rays apart, in a twin of ours and of grouped whose cars read the ground's
//     height instead of casting rays (the ground is flat, so the cars ride the same):
//     ratio_step is the fixed-step part of our frame of one step (from the poses put back for
//     the step to the objects shown after it: see StepClock) against grouped's step, neither
//     casting a ray; ratio_step_frame is the whole frame against the same, the frame's other
//     phases (input, Update, LateUpdate, end of frame) and the marks' clock reads included;
//     after each step, every car's four wheel rays and one sensor ray (30 m ahead from the front
//     bumper) are cast in each twin, ours through Physics::raycastIgnoring, grouped through
//     btCollisionWorld::rayTest with a callback that skips the car itself and trigger volumes,
//     as ours does: ratio_rays. The first ray after a step pays for bringing our ray index up to
//     date, as in a game. Goal: ratio_step and ratio_rays <= 1.2.
// Counters: ours_us, bare_us, grouped_us, ratio (ours over bare), ratio_grouped (ours over
// grouped), step_us, step_frame_us, grouped_step_us, ratio_step, ratio_step_frame,
// stepping_only_us, ratio_step_stepping_only, rays_us, grouped_rays_us, ratio_rays,
// frame_share (our step as a share of a 16.7 ms frame), the trigger calls on both sides
// (trigger_calls, grouped_trigger_calls: the same scene, so about the same), and the cars' mean
// height on both sides (about 1.2: still riding on their springs, so the figures compare like
// with like). Bullet's headers come through PkgConfig::BULLET_PC; without them only ours runs.
#include <benchmark/benchmark.h>

#if __has_include(<btBulletDynamicsCommon.h>)
#include <btBulletDynamicsCommon.h>
#define CITYDRIVE_BENCH_HAS_BULLET 1
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/engine.h"
#include "platform/log.h"
#include "platform/physics/physics.h"

using namespace engine;

namespace {

constexpr float kDt = 0.02f;
constexpr float kMass = 1200;
constexpr Vec3 kChassis{2, 1, 4};
constexpr Vec3 kWheels[4] = {
    {-0.9f, -0.55f, 1.6f}, {0.9f, -0.55f, 1.6f}, {-0.9f, -0.55f, -1.6f}, {0.9f, -0.55f, -1.6f}};
constexpr float kRayLength = 1.0f;
constexpr float kSpringRest = 0.8f;  // spring pushes when the ground is nearer than this
constexpr float kSpring = 20000, kDamper = 1960;
constexpr float kRideHeight = 1.2f;
constexpr int kGroundX = 40, kGroundZ = 25;  // 1000 tiles of 10 x 10 m
constexpr int kTriggers = 50;
constexpr float kSlot = 38;         // spacing of the cars' circles
constexpr float kSensorReach = 30;  // the look-ahead ray of the rays-only measurement

// Without rays: where the flat ground's top (y = 0) lies down a wheel's ray.
void groundDistance(Vec3 from, Vec3 down, bool& hit, float& dist) {
    dist = down.y < -1e-3f ? from.y / -down.y : kRayLength;
    hit = dist >= 0 && dist <= kRayLength;
    if (!hit) dist = kRayLength;
}

float g_sink = 0;

// Where car i circles, and how.
struct Lap {
    Vec3 center;
    float speed, yawRate;
};
Lap lapOf(int i) {
    const int cols = 10;
    const Vec3 c{-171.f + kSlot * static_cast<float>(i % cols), kRideHeight,
                 -95.f + kSlot * static_cast<float>(i / cols)};
    return i == 0 ? Lap{c, 12.f, 0.7f} : Lap{c, 10.f, 0.6f};
}
Vec3 startOf(int i) {
    const Lap l = lapOf(i);
    return l.center - Vec3{l.speed / l.yawRate, 0, 0};  // heading +Z, turning right round the centre
}

// The wheel and drive model both sides run: from the body's state and the four ray results to
// forces. What differs between the sides is only the API the forces go through.
struct CarForces {
    Vec3 spring[4];
    Vec3 point[4];
    bool grounded[4];
    Vec3 push;
    Vec3 torque;
};

CarForces carForces(const Lap& lap, Vec3 pos, Quat rot, Vec3 vel, Vec3 ang, const bool hit[4],
                    const float dist[4]) {
    CarForces f{};
    const Vec3 up = rot * Vec3::up(), fwd = rot * Vec3::forward(), right = rot * Vec3::right();
    bool any = false;
    for (int w = 0; w < 4; ++w) {
        f.point[w] = pos + rot * kWheels[w];
        f.grounded[w] = hit[w] && dist[w] < kSpringRest;
        if (!f.grounded[w]) continue;
        any = true;
        const Vec3 pointVel = vel + Vec3::cross(ang, f.point[w] - pos);
        const float load = kSpring * (kSpringRest - dist[w]) - kDamper * Vec3::dot(pointVel, up);
        f.spring[w] = up * std::max(0.f, load);
    }
    if (any) {
        const float drive = std::clamp(kMass * 2.f * (lap.speed - Vec3::dot(vel, fwd)), -6000.f, 6000.f);
        const float grip = std::clamp(-kMass * 5.f * Vec3::dot(vel, right), -15000.f, 15000.f);
        f.push = fwd * drive + right * grip;
        // Steer along the circle, back onto it when off: a car that drifts away leaves the ground.
        const Vec3 out = Vec3{pos.x - lap.center.x, 0, pos.z - lap.center.z};
        const float across = std::max(out.magnitude(), 1e-3f);
        const Vec3 radial = out / across;
        const Vec3 tangent{radial.z, 0, -radial.x};
        const float off = std::clamp(0.2f * (across - lap.speed / lap.yawRate), -1.f, 1.f);
        const Vec3 want = (tangent - radial * off).normalized();
        const float err = std::atan2(Vec3::cross(fwd, want).y, Vec3::dot(fwd, want));
        const float yawRate = lap.yawRate + std::clamp(2.f * err, -1.5f, 1.5f);
        f.torque = up * (6000.f * (yawRate - Vec3::dot(ang, up)));
    }
    return f;
}

// ---- ours -------------------------------------------------------------------------------------------

class BenchCar : public Component {
  public:
    Lap lap{};
    Rigidbody* rb = nullptr;
    bool rays = true;
    void FixedUpdate() override {
        const Vec3 pos = rb->position();
        const Quat rot = rb->rotation();
        const Vec3 down = rot * Vec3{0, -1, 0};
        bool hit[4];
        float dist[4];
        for (int w = 0; w < 4; ++w) {
            if (!rays) {
                groundDistance(pos + rot * kWheels[w], down, hit[w], dist[w]);
                continue;
            }
            RaycastHit h;
            hit[w] = Physics::raycastIgnoring(*rb, pos + rot * kWheels[w], down, kRayLength, h);
            dist[w] = hit[w] ? h.distance : kRayLength;
        }
        const CarForces f = carForces(lap, pos, rot, rb->velocity(), rb->angularVelocity(), hit, dist);
        for (int w = 0; w < 4; ++w)
            if (f.grounded[w]) rb->addForceAtPosition(f.spring[w], f.point[w]);
        rb->addForce(f.push);
        rb->addTorque(f.torque);
    }
};

class TriggerCounter : public Component {
  public:
    int calls = 0;
    void OnTriggerEnter(Collider&) override { ++calls; }
    void OnTriggerStay(Collider&) override { ++calls; }
    void OnTriggerExit(Collider&) override { ++calls; }
};

Vec3 tileCenter(int x, int z) {
    return {-200.f + 5.f + 10.f * static_cast<float>(x), -0.5f, -125.f + 5.f + 10.f * static_cast<float>(z)};
}
// On car i's circle, where it passes once a lap.
Vec3 triggerCenter(int i) {
    const Lap l = lapOf(i);
    return l.center + Vec3{l.speed / l.yawRate, 0.3f, 0};
}

// The rays-only measurement on our side: each car's wheel rays and its sensor ray.
float castOurRays(const std::vector<BenchCar*>& cars) {
    float sum = 0;
    for (BenchCar* c : cars) {
        const Vec3 pos = c->rb->position();
        const Quat rot = c->rb->rotation();
        const Vec3 down = rot * Vec3{0, -1, 0};
        RaycastHit h;
        for (const Vec3& wheel : kWheels)
            if (Physics::raycastIgnoring(*c->rb, pos + rot * wheel, down, kRayLength, h)) sum += h.distance;
        const Vec3 fwd = rot * Vec3::forward();
        if (Physics::raycastIgnoring(*c->rb, pos + fwd * (kChassis.z / 2 + 0.05f), fwd, kSensorReach, h))
            sum += h.distance;
    }
    return sum;
}

void buildOurs(Engine& e, int cars, bool rays = true) {
    Engine::BuildScope scope(e);
    for (int x = 0; x < kGroundX; ++x) {
        for (int z = 0; z < kGroundZ; ++z) {
            GameObject& tile = e.createObject("Tile");
            tile.transform().setPosition(tileCenter(x, z));
            tile.addComponent<BoxCollider>().size = {10, 1, 10};
        }
    }
    for (int i = 0; i < kTriggers; ++i) {
        GameObject& t = e.createObject("Zone");
        t.transform().setPosition(triggerCenter(i));
        auto& c = t.addComponent<BoxCollider>();
        c.size = {6, 3, 6};
        c.isTrigger = true;
        t.addComponent<TriggerCounter>();
    }
    for (int i = 0; i < cars; ++i) {
        GameObject& car = e.createObject("Car");
        car.transform().setPosition(startOf(i));
        car.addComponent<BoxCollider>().size = kChassis;
        auto& rb = car.addComponent<Rigidbody>();
        rb.mass = kMass;
        rb.angularDrag = 0;
        auto& drive = car.addComponent<BenchCar>();
        drive.lap = lapOf(i);
        drive.rb = &rb;
        drive.rays = rays;
    }
}

// The fixed-step part of our frame, timed from inside it: the opening mark is added to the engine
// before the physics world is, the closing one after, so that between them run the physics
// world's restoring of the stepped poses, every FixedUpdate, the step, the contact calls and the
// objects shown between steps, and none of the frame's other phases (input, Update, LateUpdate,
// routines, end of frame), which no physics step does.
struct StepClock {
    struct Mark : Subsystem {
        StepClock* clock = nullptr;
        bool opens = false;
        void beforeFixedSteps() override {
            if (!opens) return;
            clock->running = true;
            clock->start = std::chrono::steady_clock::now();
        }
        void afterFixedSteps(float) override {
            // A frame that ran no step has nothing to time.
            if (opens || !clock->running) return;
            clock->ns +=
                std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - clock->start)
                    .count();
            clock->running = false;
            ++clock->frames;
        }
    };
    Mark open, close;
    std::chrono::steady_clock::time_point start;
    bool running = false;
    double ns = 0;
    long frames = 0;  // timed: one for each frame, every frame running one step
    StepClock() {
        open.clock = close.clock = this;
        open.opens = true;
    }
};

template <class F>
double timeIt(F&& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

#if CITYDRIVE_BENCH_HAS_BULLET

// ---- bare Bullet ------------------------------------------------------------------------------------

btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

// A wheel ray that passes through its own chassis and through trigger volumes, as ours does.
struct WheelRay : btCollisionWorld::ClosestRayResultCallback {
    const btCollisionObject* self;
    WheelRay(const btVector3& from, const btVector3& to, const btCollisionObject* s)
        : ClosestRayResultCallback(from, to), self(s) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o != self && !(o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
    }
};

// Trigger volumes and static objects never make a pair, as in ours.
struct NoStaticPairs : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
        auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
        return !(a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject());
    }
};

// A car's own record of where it stands, which Bullet writes after each step: the bare form of
// our bodies' poses going back to their objects.
struct PoseState : btMotionState {
    btTransform start;
    Vec3 position{};
    Quat rotation{};
    explicit PoseState(const btTransform& s) : start(s) { setWorldTransform(s); }
    void getWorldTransform(btTransform& out) const override { out = start; }
    void setWorldTransform(const btTransform& t) override {
        const btQuaternion q = t.getRotation();
        position = vec(t.getOrigin());
        rotation = {q.x(), q.y(), q.z(), q.w()};
    }
};

struct BareScene {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape tileShape{btVector3(5, 0.5f, 5)};
    btBoxShape zoneShape{btVector3(3, 1.5f, 3)};
    btBoxShape carShape{btVector3(kChassis.x / 2, kChassis.y / 2, kChassis.z / 2)};
    std::vector<std::unique_ptr<btRigidBody>> statics;
    std::vector<std::unique_ptr<btCompoundShape>> cells;
    std::vector<std::unique_ptr<btCollisionObject>> cellObjects;
    NoStaticPairs filter;
    std::vector<std::unique_ptr<btCollisionObject>> zones;
    std::vector<std::unique_ptr<btRigidBody>> cars;
    std::vector<std::unique_ptr<PoseState>> poses;
    std::vector<Lap> laps;
    bool rays = true;
    bool gameWork = true;  // the poses written back and the trigger calls
    // The (car, zone) pairs overlapping after the last step and after this one, as keys sorted,
    // and the calls counted on each zone.
    std::vector<std::uint64_t> inside, scan;
    std::vector<int> zoneCalls;

    BareScene(int n, bool grouped, bool withRays = true, bool withGameWork = true)
        : rays(withRays), gameWork(withGameWork) {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.setForceUpdateAllAabbs(false);
        if (grouped) {
            world.getPairCache()->setOverlapFilterCallback(&filter);
            constexpr float kCell = 64;
            std::vector<std::pair<long, btCompoundShape*>> byCell;
            for (int x = 0; x < kGroundX; ++x) {
                for (int z = 0; z < kGroundZ; ++z) {
                    const Vec3 c = tileCenter(x, z);
                    const long key = static_cast<long>(std::floor(c.x / kCell)) * 100000 +
                                     static_cast<long>(std::floor(c.z / kCell));
                    auto it =
                        std::find_if(byCell.begin(), byCell.end(), [&](auto& p) { return p.first == key; });
                    if (it == byCell.end()) {
                        cells.push_back(std::make_unique<btCompoundShape>(true));
                        byCell.emplace_back(key, cells.back().get());
                        it = byCell.end() - 1;
                    }
                    it->second->addChildShape(btTransform(btQuaternion::getIdentity(), bt(c)), &tileShape);
                }
            }
            for (auto& cell : cells) {
                auto o = std::make_unique<btCollisionObject>();
                o->setCollisionShape(cell.get());
                o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
                o->forceActivationState(ISLAND_SLEEPING);
                world.addCollisionObject(o.get());
                cellObjects.push_back(std::move(o));
            }
        }
        for (int x = 0; x < kGroundX && !grouped; ++x) {
            for (int z = 0; z < kGroundZ; ++z) {
                btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, &tileShape);
                auto b = std::make_unique<btRigidBody>(info);
                b->setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(tileCenter(x, z))));
                world.addRigidBody(b.get());
                statics.push_back(std::move(b));
            }
        }
        for (int i = 0; i < kTriggers; ++i) {
            auto o = std::make_unique<btCollisionObject>();
            o->setCollisionShape(&zoneShape);
            o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                 btCollisionObject::CF_NO_CONTACT_RESPONSE);
            o->setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(triggerCenter(i))));
            o->forceActivationState(ISLAND_SLEEPING);
            o->setUserIndex(i);
            world.addCollisionObject(o.get());
            zones.push_back(std::move(o));
        }
        zoneCalls.assign(kTriggers, 0);
        inside.reserve(64);
        scan.reserve(64);
        for (int i = 0; i < n; ++i) {
            btVector3 inertia;
            carShape.calculateLocalInertia(kMass, inertia);
            const btTransform start(btQuaternion::getIdentity(), bt(startOf(i)));
            poses.push_back(std::make_unique<PoseState>(start));
            btRigidBody::btRigidBodyConstructionInfo info(kMass, gameWork ? poses.back().get() : nullptr,
                                                          &carShape, inertia);
            auto b = std::make_unique<btRigidBody>(info);
            b->setUserIndex(kTriggers + i);
            b->setWorldTransform(start);
            b->setSleepingThresholds(0.1f, 0.1f);
            world.addRigidBody(b.get());
            cars.push_back(std::move(b));
            laps.push_back(lapOf(i));
        }
    }

    void step() {
        for (std::size_t i = 0; i < cars.size(); ++i) {
            btRigidBody& b = *cars[i];
            const btTransform& tr = b.getWorldTransform();
            const Vec3 pos = vec(tr.getOrigin());
            const btQuaternion q = tr.getRotation();
            const Quat rot{q.x(), q.y(), q.z(), q.w()};
            const Vec3 down = rot * Vec3{0, -1, 0};
            bool hit[4];
            float dist[4];
            for (int w = 0; w < 4; ++w) {
                if (!rays) {
                    groundDistance(pos + rot * kWheels[w], down, hit[w], dist[w]);
                    continue;
                }
                const btVector3 from = bt(pos + rot * kWheels[w]), to = from + bt(down * kRayLength);
                WheelRay ray(from, to, &b);
                world.rayTest(from, to, ray);
                hit[w] = ray.hasHit();
                dist[w] = hit[w] ? ray.m_closestHitFraction * kRayLength : kRayLength;
            }
            const CarForces f = carForces(laps[i], pos, rot, vec(b.getLinearVelocity()),
                                          vec(b.getAngularVelocity()), hit, dist);
            for (int w = 0; w < 4; ++w)
                if (f.grounded[w])
                    b.applyForce(bt(f.spring[w]), bt(f.point[w]) - b.getCenterOfMassPosition());
            b.applyCentralForce(bt(f.push));
            b.applyTorque(bt(f.torque));
            b.activate(true);
        }
        // One fixed step a call, the poses written a step behind, as the game shows them.
        world.stepSimulation(kDt, gameWork ? 1 : 0, kDt);
        if (gameWork) triggerCalls();
    }

    // The trigger volumes the cars are in after the step, told apart from the last step's.
    void triggerCalls() {
        scan.clear();
        const int n = dispatcher.getNumManifolds();
        for (int i = 0; i < n; ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            const int points = m->getNumContacts();
            if (points == 0) continue;
            const btCollisionObject* a = m->getBody0();
            const btCollisionObject* b = m->getBody1();
            const bool aZone = a->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE;
            const bool bZone = b->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE;
            if (aZone == bZone) continue;
            for (int k = 0; k < points; ++k) {
                if (m->getContactPoint(k).getDistance() < 0) {
                    const auto zone = static_cast<std::uint64_t>((aZone ? a : b)->getUserIndex());
                    const auto car = static_cast<std::uint64_t>((aZone ? b : a)->getUserIndex());
                    scan.push_back(car << 32 | zone);
                    break;
                }
            }
        }
        std::sort(scan.begin(), scan.end());
        scan.erase(std::unique(scan.begin(), scan.end()), scan.end());
        auto call = [&](std::uint64_t key, int calls) { zoneCalls[key & 0xFFFFFFFFu] += calls; };
        std::size_t i = 0, j = 0;
        while (i < inside.size() || j < scan.size()) {
            if (j == scan.size() || (i < inside.size() && inside[i] < scan[j])) {
                call(inside[i++], 1);  // exit
            } else if (i == inside.size() || scan[j] < inside[i]) {
                call(scan[j++], 2);  // enter, stay
            } else {
                call(scan[j++], 1);  // stay
                ++i;
            }
        }
        inside.swap(scan);
    }

    // The rays-only measurement on the bare side: the same rays as castOurRays, the same filter.
    float castRays() {
        float sum = 0;
        for (auto& car : cars) {
            const btTransform& tr = car->getWorldTransform();
            const Vec3 pos = vec(tr.getOrigin());
            const btQuaternion q = tr.getRotation();
            const Quat rot{q.x(), q.y(), q.z(), q.w()};
            const Vec3 down = rot * Vec3{0, -1, 0};
            for (const Vec3& wheel : kWheels) {
                const btVector3 from = bt(pos + rot * wheel), to = from + bt(down * kRayLength);
                WheelRay ray(from, to, car.get());
                world.rayTest(from, to, ray);
                if (ray.hasHit()) sum += ray.m_closestHitFraction * kRayLength;
            }
            const Vec3 fwd = rot * Vec3::forward();
            const btVector3 from = bt(pos + fwd * (kChassis.z / 2 + 0.05f)),
                            to = from + bt(fwd * kSensorReach);
            WheelRay ray(from, to, car.get());
            world.rayTest(from, to, ray);
            if (ray.hasHit()) sum += ray.m_closestHitFraction * kSensorReach;
        }
        return sum;
    }
};

#endif

void physics_step(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    log::setup({}, false);
    // Each engine is the current one while it runs: Physics:: calls reach the last one made or
    // framed, so each twin is framed before its rays.
    Engine e;
    buildOurs(e, n);
    StepClock stepClock;  // outlives the engine it is part of
    Engine noRays;
    noRays.addSubsystem(&stepClock.open);
    buildOurs(noRays, n, false);
    noRays.addSubsystem(&stepClock.close);
    std::vector<BenchCar*> noRayCars;
    for (GameObject* r : noRays.roots())
        if (auto* c = r->getComponent<BenchCar>()) noRayCars.push_back(c);
#if CITYDRIVE_BENCH_HAS_BULLET
    BareScene bare(n, false);
    BareScene grouped(n, true);
    BareScene groupedNoRays(n, true, false);
    BareScene steppingOnly(n, true, false, false);
#endif
    // Settle onto the springs; starts and first contacts happen here.
    for (int i = 0; i < 100; ++i) {
        e.frame(kDt);
        noRays.frame(kDt);
#if CITYDRIVE_BENCH_HAS_BULLET
        bare.step();
        grouped.step();
        groupedNoRays.step();
        steppingOnly.step();
#endif
    }
    stepClock.ns = 0;
    stepClock.frames = 0;
    double oursNs = 0, stepNs = 0, raysNs = 0;
    [[maybe_unused]] double bareNs = 0, groupedNs = 0, groupedStepNs = 0, groupedRaysNs = 0, steppingNs = 0;
    for (auto _ : state) {
#if CITYDRIVE_BENCH_HAS_BULLET
        bareNs += timeIt([&] { bare.step(); });
        groupedNs += timeIt([&] { grouped.step(); });
        groupedStepNs += timeIt([&] { groupedNoRays.step(); });
        steppingNs += timeIt([&] { steppingOnly.step(); });
        groupedRaysNs += timeIt([&] { g_sink += groupedNoRays.castRays(); });
#endif
        oursNs += timeIt([&] { e.frame(kDt); });
        stepNs += timeIt([&] { noRays.frame(kDt); });
        raysNs += timeIt([&] { g_sink += castOurRays(noRayCars); });
    }
    const double it = static_cast<double>(state.iterations());
    state.counters["ours_us"] = oursNs / it / 1000.0;
    state.counters["step_us"] = stepClock.ns / it / 1000.0;
    if (stepClock.frames != state.iterations())
        state.SkipWithError("a timed frame of ours ran no fixed step");
    state.counters["step_frame_us"] = stepNs / it / 1000.0;
    state.counters["rays_us"] = raysNs / it / 1000.0;
    state.counters["frame_share"] = oursNs / it / 16.7e6;
    // The cars must still be riding on their springs (about 1.2 m up), or the figures compare nothing.
    int triggerCalls = 0;
    float oursY = 0;
    for (GameObject* r : e.roots()) {
        if (auto* t = r->getComponent<TriggerCounter>()) triggerCalls += t->calls;
        if (r->getComponent<BenchCar>()) oursY += r->transform().position().y;
    }
    state.counters["car_height_ours"] = oursY / static_cast<float>(n);
    state.counters["trigger_calls"] = triggerCalls;
#if CITYDRIVE_BENCH_HAS_BULLET
    float bareY = 0;
    for (auto& c : bare.cars) bareY += c->getWorldTransform().getOrigin().y();
    state.counters["bare_us"] = bareNs / it / 1000.0;
    state.counters["ratio"] = oursNs / bareNs;
    state.counters["grouped_us"] = groupedNs / it / 1000.0;
    state.counters["ratio_grouped"] = oursNs / groupedNs;
    state.counters["grouped_step_us"] = groupedStepNs / it / 1000.0;
    state.counters["ratio_step"] = stepClock.ns / groupedStepNs;
    state.counters["ratio_step_frame"] = stepNs / groupedStepNs;
    state.counters["stepping_only_us"] = steppingNs / it / 1000.0;
    state.counters["ratio_step_stepping_only"] = stepClock.ns / steppingNs;
    state.counters["grouped_rays_us"] = groupedRaysNs / it / 1000.0;
    state.counters["ratio_rays"] = raysNs / groupedRaysNs;
    float groupedY = 0;
    for (auto& c : grouped.cars) groupedY += c->getWorldTransform().getOrigin().y();
    state.counters["car_height_grouped"] = groupedY / static_cast<float>(n);
    int groupedCalls = 0;
    for (int c : grouped.zoneCalls) groupedCalls += c;
    state.counters["grouped_trigger_calls"] = groupedCalls;
    state.counters["car_height_bare"] = bareY / static_cast<float>(n);
    g_sink += bareY;
#else
    state.SetLabel(
        "no bare-Bullet baseline: link physics_bench with PkgConfig::BULLET_PC for Bullet's headers");
#endif
    g_sink += oursY;
}

}  // namespace

BENCHMARK(physics_step)->Arg(1)->Arg(11)->Arg(51)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_MAIN();
