// One headless frame of the gameplay scene (the whole city, its interface and GameManager) with the
// player driving among N traffic cars, against a baseline of the same work done bare, in the same
// run:
//   ours: Engine::frame(1/60) of the real "GamePlay" scene, the player's car driven on an avenue;
//   bare: for as many frames, the fixed steps stepped straight on the same Bullet world
//     (btDiscreteDynamicsWorld::stepSimulation on the same bodies and static colliders), the same
//     ray casts a step as the cars' wheels and the traffic's look-ahead make (from the front
//     bumper, as far as each car's sensor looked at its last look, skipping triggers as the game's
//     rays do; a car far from the player is stepped on one step in TrafficCar::kFarLookEvery, and
//     its bare ray is cast as often), each far car moved along its lane bare as often (its
//     distance on the lane advanced at its speed over those steps, on to the next lane at the
//     end, its pose made from the lane's ends), and one plain loop of virtual calls over as many
//     components as the scene keeps live.
// The traffic far from the player drives its lanes without a physics body, so the world both sides
// step holds the near cars only: the bare side steps what a good engineer's Bullet program with
// the same idea would (the far cars out of the world, moved along their lanes by hand).
// Both are measured only once the traffic has filled to the count.
// Goal: ratio <= 1.3; fifty traffic cars at 300 times real time or more. Counters: ours_us and
// bare_us (medians over interleaved batches of frames), ratio, traffic (cars about), far (of those,
// the ones driving their lanes without a body as the batches began), components, rays_per_step
// (the bare side's, on average), realtime_x (seconds of play per second of machine time).
// GAMEPLAY_BENCH_ITERS sets the batches a repetition measures (15), for a longer run to profile.
#include <benchmark/benchmark.h>

#if __has_include(<btBulletDynamicsCommon.h>)
#include <btBulletDynamicsCommon.h>
#define CITYDRIVE_BENCH_HAS_BULLET 1
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "gameplay/game_manager.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "platform/prefs.h"
#include "platform/traffic/road_network.h"
#include "platform/traffic/traffic_car.h"
#include "platform/traffic/traffic_spawner.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/car_wheel.h"
#include "platform/vehicle/vehicle_system.h"
#include "scenes/scene_list.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr int kBatch = 60;  // frames a measured batch
float g_sink = 0;

struct Tick : engine::Component {
    float v = 1;
    void Update() override { v = v * 0.999f + 1.f; }
};

std::unique_ptr<engine::Engine> gameplayWorld(int traffic) {
    auto e = std::make_unique<engine::Engine>();
    scenes::registerGameScenes(*e);
    e->loadSceneNow("GamePlay");
    e->frame(kFrame);
    GameManager& gm = *GameManager::instance;
    gm.TrafficSpawner->maxActiveVehicles = traffic;
    // Into the chosen car, out on the avenue west of the car park, throttle held.
    engine::GameObject& first = *gm.DummyCarPos[0];
    gm.Character->transform().setPosition(first.transform().position() + engine::Vec3{-2.5f, -0.5f, 0});
    for (int i = 0; i < 3; ++i) e->frame(kFrame);
    gm.ControlSwitch(true);
    e->frame(kFrame);
    if (gm.PlayerCar) gm.PlayerCar->transform().setPosition({-166.5f, 0.6f, -300});
    auto& drive = engine::Vehicles::system().scriptDrive;
    drive.active = true;
    drive.inputs.throttle = 0.6f;
    // Let the car get going and the traffic fill to the count; a frame measured with fewer cars
    // than the name says would flatter us. The spawner places a car every tenth of a second for
    // this (half a second in play), so that fifty are there before the drive up the avenue
    // reaches its end or a speed camera's slow motion.
    engine::TrafficSpawner& spawner = *gm.TrafficSpawner;
    const float interval = spawner.spawnInterval;
    spawner.spawnInterval = 0.1f;
    for (int i = 0; i < 240 || (spawner.activeCount() < traffic && i < 60 * 30); ++i) e->frame(kFrame);
    spawner.spawnInterval = interval;
    return e;
}

template <class F>
double timeUs(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// What the frame keeps live: every component of every object.
int liveComponents(engine::Engine& e) {
    int n = 0;
    for (engine::GameObject* root : e.roots())
        n += static_cast<int>(root->getComponentsInChildren<engine::Component>().size());
    return n;
}

// The rays a fixed step casts: each wheel's down its spring, each traffic car's sensor ahead (a far
// car's on one step in kFarLookEvery: `every`).
struct Ray {
    engine::Vec3 from, to;
    int every = 1;
};
// A far car as a bare program keeps it: its lane's ends, where it is along it, its speed, and the
// lane it goes on to (its own route's next one, looked up once).
struct LaneMover {
    engine::Vec3 start, dir;
    float length, along, speed;
    engine::Vec3 nextStart, nextDir;
    float nextLength;
    engine::Vec3 position;
    engine::Quat rotation;
};
std::vector<Ray> stepRays(engine::Engine& e, std::vector<LaneMover>& far) {
    std::vector<Ray> out;
    far.clear();
    for (engine::GameObject* root : e.roots()) {
        for (engine::CarWheel* w : root->getComponentsInChildren<engine::CarWheel>()) {
            const engine::Vec3 p = w->transform().position();
            out.push_back({p, p - engine::Vec3{0, w->radius + w->suspensionDistance, 0}});
        }
        for (engine::TrafficCar* t : root->getComponentsInChildren<engine::TrafficCar>()) {
            if (t->lane < 0) continue;  // parked in the pool
            const engine::Vec3 f = t->transform().forward();
            const engine::Vec3 p =
                t->transform().position() + f * (t->halfLength + 0.05f) + engine::Vec3{0, t->sensorHeight, 0};
            out.push_back({p, p + f * (t->sensorReach() > 0 ? t->sensorReach() : t->sensorRange),
                           t->isFar() ? engine::TrafficCar::kFarLookEvery : 1});
            if (!t->isFar()) continue;
            const engine::RoadNetwork& net = *t->roads;
            const int next = t->nextLane >= 0 ? t->nextLane : t->lane;
            far.push_back({net.laneStart(t->lane),
                           net.laneDirection(t->lane),
                           net.laneLength(t->lane),
                           t->laneDistance,
                           t->speed,
                           net.laneStart(next),
                           net.laneDirection(next),
                           net.laneLength(next),
                           {},
                           engine::Quat::identity()});
        }
    }
    return out;
}

#if CITYDRIVE_BENCH_HAS_BULLET
// The game's rays look for solids only, as most game rays do: the bare ones skip triggers too,
// the way a Bullet program does it.
struct SolidsOnly : btCollisionWorld::ClosestRayResultCallback {
    using ClosestRayResultCallback::ClosestRayResultCallback;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return !o->hasContactResponse() ? false : ClosestRayResultCallback::needsCollision(proxy);
    }
};
#endif

void runGameplay(benchmark::State& state) {
    engine::log::setup({}, false);
    // No window: what only a picture needs is left undone, as in any headless run.
    engine::Application::setHeadless(true);
    auto store = engine::PrefsStore::openInMemory();
    engine::Prefs::setCurrent(store.get());
    engine::Device::setMemoryMB(8000);
    const int traffic = static_cast<int>(state.range(0));
    // One world: its frames are ours; between them the bare batches step its Bullet world alone.
    auto ours = gameplayWorld(traffic);
    const int components = liveComponents(*ours);
    std::vector<std::unique_ptr<Tick>> plain;
    for (int i = 0; i < components; ++i) plain.push_back(std::make_unique<Tick>());

    std::vector<double> oursUs, bareUs;
    double fixedCarry = 0;
    double rays = 0;
    int slowed = 0, far = 0;
    long steps = 0;
    std::vector<LaneMover> movers;
    for (auto _ : state) {
        const std::vector<Ray> cast = stepRays(*ours, movers);
        rays = 0;
        for (const Ray& r : cast) rays += 1.0 / r.every;
        far = static_cast<int>(movers.size());
        // Our batch and the baseline's take turns going first, so that neither always runs on
        // caches the other warmed (or on a machine the other found quieter).
        auto oursBatch = [&] {
            oursUs.push_back(timeUs([&] {
                                 for (int i = 0; i < kBatch; ++i) ours->frame(kFrame);
                             }) /
                             kBatch);
            // Frames in slow motion or paused step less physics: they would flatter us.
            if (ours->time().timeScale != 1.f) ++slowed;
        };
        auto bareBatch = [&] {
#if CITYDRIVE_BENCH_HAS_BULLET
            auto* world =
                static_cast<btDiscreteDynamicsWorld*>(ours->service<engine::PhysicsWorld>().backendWorld());
            bareUs.push_back(timeUs([&] {
                                 for (int i = 0; i < kBatch; ++i) {
                                     // The fixed steps a 1/60 s frame takes on average.
                                     fixedCarry += kFrame;
                                     while (fixedCarry >= 0.02) {
                                         fixedCarry -= 0.02;
                                         ++steps;
                                         for (std::size_t k = 0; k < cast.size(); ++k) {
                                             const Ray& r = cast[k];
                                             if ((steps + static_cast<long>(k)) % r.every != 0) continue;
                                             const btVector3 from(r.from.x, r.from.y, r.from.z),
                                                 to(r.to.x, r.to.y, r.to.z);
                                             SolidsOnly cb(from, to);
                                             world->rayTest(from, to, cb);
                                             g_sink += cb.hasHit() ? cb.m_closestHitFraction : 0.f;
                                         }
                                         world->stepSimulation(0.02f, 0);
                                         for (std::size_t k = 0; k < movers.size(); ++k) {
                                             LaneMover& m = movers[k];
                                             if ((steps + static_cast<long>(k)) %
                                                 engine::TrafficCar::kFarLookEvery)
                                                 continue;
                                             m.along += m.speed * 0.02f * engine::TrafficCar::kFarLookEvery;
                                             if (m.along > m.length) {
                                                 m.along -= m.length;
                                                 m.start = m.nextStart;
                                                 m.dir = m.nextDir;
                                                 m.length = m.nextLength;
                                             }
                                             m.position = m.start + m.dir * m.along;
                                             m.rotation = engine::Quat::lookRotation(m.dir);
                                         }
                                     }
                                     for (auto& c : plain) c->Update();
                                 }
                             }) /
                             kBatch);
#endif
        };
        if (oursUs.size() % 2 == 0) {
            oursBatch();
            bareBatch();
        } else {
            bareBatch();
            oursBatch();
        }
    }
    state.counters["ours_us"] = median(oursUs);
    state.counters["bare_us"] = bareUs.empty() ? 0 : median(bareUs);
    state.counters["ratio"] = bareUs.empty() ? 0 : median(oursUs) / median(bareUs);
    state.counters["traffic"] =
        GameManager::instance ? GameManager::instance->TrafficSpawner->activeCount() : 0;
    state.counters["components"] = components;
    state.counters["rays_per_step"] = rays;
    state.counters["far"] = far;
    state.counters["realtime_x"] = kFrame * 1e6 / median(oursUs);
    state.counters["slowed_batches"] = slowed;
    for (const LaneMover& m : movers) g_sink += m.position.x + m.rotation.w;
    engine::Vehicles::system().scriptDrive.active = false;
    engine::Prefs::setCurrent(nullptr);
    engine::Device::setMemoryMB(0);
}
BENCHMARK(runGameplay)
    ->Name("gameplay_frame")
    ->Arg(10)
    ->Arg(50)
    ->Iterations(std::getenv("GAMEPLAY_BENCH_ITERS") ? std::atoi(std::getenv("GAMEPLAY_BENCH_ITERS")) : 15)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
