// A frame that starts nothing new makes no heap allocation: components update, routines wait on
// every clock, objects are shown and hidden, static colliders move and queries find them, bodies leave
// the physics world and come back; and a frame of driving among traffic on the test ground (the car's
// wheels and tyres, the traffic driving, coming and going, the physics step with its contacts, the
// cameras and the dashboard) makes none either. Every way to
// the heap is counted: new and aligned new, and malloc, calloc and realloc themselves (Bullet and SQLite
// allocate that way), replaced here for the whole process. Run with `city`, it drives the city
// instead: the gameplay scene among ten traffic cars, past speed cameras and cash bundles.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>
#include <vector>

#include "gameplay/game_manager.h"
#include "missions/mission_handling.h"
#include "missions/speed_camera.h"
#include "missions/street_pickups.h"
#include "platform/core/engine.h"
#include "platform/core/routine.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "platform/prefs.h"
#include "platform/traffic/road_network.h"
#include "platform/traffic/traffic_car.h"
#include "platform/traffic/traffic_spawner.h"
#include "platform/tween.h"
#include "platform/ui/image.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/vehicle_system.h"
#include "scenes/proving_ground.h"
#include "scenes/scene_list.h"
#include "support/inner_ring.h"

namespace {
std::atomic<long> g_allocations{0};
bool g_counting = false;
}  // namespace

// glibc's own entry points, under the names it exports for code that replaces the public ones.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) {
    if (g_counting) ++g_allocations;
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
    if (g_counting) ++g_allocations;
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
    if (g_counting) ++g_allocations;
    return __libc_realloc(p, n);
}
void* memalign(std::size_t align, std::size_t n) {
    if (g_counting) ++g_allocations;
    return __libc_memalign(align, n);
}
void* aligned_alloc(std::size_t align, std::size_t n) { return memalign(align, n); }
int posix_memalign(void** out, std::size_t align, std::size_t n) {
    void* p = memalign(align, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void free(void* p) { __libc_free(p); }
}

// new goes through the counted malloc above.
void* operator new(std::size_t n) {
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, std::align_val_t a) {
    if (void* p = memalign(static_cast<std::size_t>(a), n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

using namespace engine;

namespace {

class Spinner : public Component {
  public:
    float angle = 0;
    void Update() override {
        angle += 90.f * Time::deltaTime();
        transform().setLocalEulerAngles({0, angle, 0});
    }
    void FixedUpdate() override { transform().translate({0, 0, 0.01f}); }
};

class Blinker : public Component {
  public:
    Ref<GameObject> target;
    int n = 0;
    void LateUpdate() override {
        if (++n % 10 == 0) target->setActive(!target->activeSelf());
    }
};

class Waiter : public Component {
  public:
    int ticks = 0;
    Routine loop() {
        for (;;) {
            co_await wait::frame();
            co_await wait::seconds(0.05f);
            co_await wait::realtime(0.0f);
            ++ticks;
        }
    }
    void Start() override { startCoroutine(loop()); }
};

// Takes its body out of the world and puts it back now and then, as a pooled car does that goes
// far from the player and comes back.
class BodyToggler : public Component {
  public:
    int n = 0, toggles = 0;
    void LateUpdate() override {
        if (++n % 15 != 0) return;
        auto* rb = getComponent<Rigidbody>();
        rb->setEnabled(!rb->enabled());
        ++toggles;
    }
};

// Asks the physics world every frame, as game code does: a ray down and the colliders around.
class Prober : public Component {
  public:
    std::vector<Collider*> found;
    long hits = 0, overlaps = 0;
    void Update() override {
        RaycastHit hit;
        if (Physics::raycast(transform().position(), {0, -1, 0}, 10, hit)) ++hits;
        overlaps += Physics::overlapSphereNonAlloc(transform().position(), 3, found);
    }
};

// Drives the player's car round the inner ring of the test ground's loop, through the inputs a
// script's `drive` sets: steering for a point ahead on the lane, slowing for the corners and for
// whatever stands close ahead, so it drives among the traffic rather than into it.
class RingDriver : public Component {
  public:
    Ref<RoadNetwork> roads;
    Ref<CarController> car;
    void Update() override {
        const inner_ring::Spot at = inner_ring::nearest(*roads, car->transform().position());
        DriveInputs in;
        in.steer = inner_ring::steer(*roads, *car, at);
        const float want = inner_ring::nearCorner(*roads, at) ? 22.f : 40.f;
        inner_ring::pedalsFor(*car, want, 25.f, in);
        VehicleSystem& vs = engine().service<VehicleSystem>();
        vs.scriptDrive.inputs = in;
        vs.scriptDrive.active = true;
    }
};

// Counts the heap allocations of `frames` frames of `e`; false when the counter is not in use.
bool countFrames(Engine& e, int frames, long& allocations) {
    // The counter itself must see an allocation, or the count proves nothing.
    g_allocations = 0;
    g_counting = true;
    int* volatile probe = new int(1);
    delete probe;
    if (g_allocations.exchange(0) != 1) {
        g_counting = false;
        return false;
    }
    for (int i = 0; i < frames; ++i) e.frame(1.0 / 60);
    g_counting = false;
    allocations = g_allocations.exchange(0);
    return true;
}

int steadyFrames() {
    Engine e;
    for (int i = 0; i < 200; ++i) {
        GameObject& go = e.createObject("Obj");
        go.addComponent<Spinner>();
        go.addComponent<Waiter>();
        GameObject& child = e.createObject("Child", &go.transform());
        child.addComponent<Spinner>();
        go.addComponent<Blinker>().target = child;
    }
    // Static colliders, some of them turning and creeping (so the physics world hears of them
    // every frame), and queries among them.
    for (int i = 0; i < 40; ++i) {
        GameObject& go = e.createObject("Post");
        go.transform().setPosition({static_cast<float>(i % 8) * 4, 0, static_cast<float>(i / 8) * 4});
        go.addComponent<BoxCollider>().size = {1, 2, 1};
        if (i % 4 == 0) go.addComponent<Spinner>();
    }
    // Bodies, one with a child collider, that leave the world and come back.
    std::vector<BodyToggler*> togglers;
    for (int i = 0; i < 4; ++i) {
        GameObject& go = e.createObject("Crate");
        go.transform().setPosition({static_cast<float>(i) * 4 + 1, 0.5f, 40});
        go.addComponent<BoxCollider>();
        if (i % 2 == 0) {
            GameObject& part = e.createObject("Part", &go.transform());
            part.transform().setLocalPosition({0, 1, 0});
            part.addComponent<SphereCollider>();
        }
        go.addComponent<Rigidbody>().useGravity = false;
        togglers.push_back(&go.addComponent<BodyToggler>());
    }
    GameObject& probeGo = e.createObject("Probe");
    probeGo.transform().setPosition({8, 3, 8});
    auto& probe = probeGo.addComponent<Prober>();
    // Tweens that run through the whole measured stretch, on both clocks.
    for (int i = 0; i < 50; ++i) {
        GameObject& t = e.createObject("Tweened");
        tween::move(t.transform(), {100, 0, 0}, 60.f).setEase(Ease::InOutSine);
        tween::scale(t.transform(), 3.f, 60.f).setUpdate(true);
    }
    // Warm up: starts, first waits, list pruning, scratch capacity.
    for (int i = 0; i < 600; ++i) e.frame(1.0 / 60);
    long n = 0;
    if (!countFrames(e, 600, n)) {
        std::printf("FAIL: the counting allocator is not in use\n");
        return 1;
    }
    if (togglers.front()->toggles < 40) {
        std::printf("FAIL: the bodies did not leave and come back, so the count proves nothing\n");
        return 1;
    }
    if (probe.hits < 600 || probe.overlaps < 600) {
        std::printf("FAIL: the queries found nothing, so the count proves nothing\n");
        return 1;
    }
    if (n != 0) {
        std::printf("FAIL: 600 steady frames made %ld heap allocations\n", n);
        return 1;
    }
    std::printf(
        "ok: 600 steady frames made no heap allocation (new, aligned new, malloc, calloc, realloc), "
        "with a ray and a sphere overlap each frame\n");
    return 0;
}

int drivingAmongTraffic() {
    Engine e;
    {
        Engine::BuildScope build(e);
        scenes::buildTestGround(e);
    }
    e.frame(1.0 / 60);
    CarController* car = e.service<VehicleSystem>().playerVehicle().get();
    auto* spawner = e.findObjectOfType<TrafficSpawner>();
    if (!car || !spawner) {
        std::printf("FAIL: the test ground has no player's car or no traffic\n");
        return 1;
    }
    car->transform().setPositionAndRotation({-80, 0.3f, -20}, Quat::identity());
    auto& driver = car->gameObject().addComponent<RingDriver>();
    driver.roads = e.findObjectOfType<RoadNetwork>();
    driver.car = car;
    // Warm up: 90 s, more than a lap of the loop. By then every traffic car has been made, the
    // spawner has sent cars to its pool and brought them back, the car has met the ground, the
    // road and the traffic, and every list and pool has grown to what this driving needs: what a
    // player's first minute and a half does once. What is counted after it is driving on.
    for (int i = 0; i < 90 * 60; ++i) e.frame(1.0 / 60);

    // Then at least a minute, counted in windows of 600 frames, each of which must make no
    // allocation. Between the frames (outside the count) the test notes that traffic came and went
    // and that the car passed close to it, or the count proves nothing; where the traffic happens
    // to fall (it is all random draws) the car may need a few more minutes for that, and drives on.
    constexpr int kWindows = 6, kMostWindows = 36;
    long worst = 0;
    int churn = 0, closePasses = 0;
    int pooled = spawner->pooledCount();
    bool wasClose = false;
    double travelled = 0;
    Vec3 last = car->transform().position();
    int windows = 0;
    auto shown = [&] { return travelled >= 400 && churn >= 2 && closePasses >= 2; };
    for (; windows < kMostWindows && (windows < kWindows || !shown()); ++windows) {
        long n = 0;
        g_allocations = 0;
        for (int f = 0; f < 600; ++f) {
            long one = 0;
            if (!countFrames(e, 1, one)) {
                std::printf("FAIL: the counting allocator is not in use\n");
                return 1;
            }
            n += one;
            if (const int p = spawner->pooledCount(); p != pooled) {
                ++churn;
                pooled = p;
            }
            const Vec3 at = car->transform().position();
            travelled += Vec3::distance(at, last);
            last = at;
            float nearest = 1e9f;
            for (const Ref<TrafficCar>& t : spawner->vehicleRefs())
                if (const TrafficCar* c = t.get())
                    nearest = std::min(nearest, Vec3::distance(c->position(), at));
            if (nearest < 8.f && !wasClose) ++closePasses;
            wasClose = nearest < 8.f;
        }
        if (n) std::printf("window %d: %ld heap allocations in 600 frames\n", windows + 1, n);
        worst = std::max(worst, n);
    }
    std::printf(
        "driving: %.0f m in %d windows of 600 frames; the pool changed %d times; %d close passes of "
        "traffic\n",
        travelled, windows, churn, closePasses);
    if (!shown()) {
        std::printf(
            "FAIL: the car did not drive among traffic that came and went, so the count proves nothing\n");
        return 1;
    }
    if (worst != 0) {
        std::printf("FAIL: a window of 600 frames of driving among traffic made %ld heap allocations\n",
                    worst);
        return 1;
    }
    std::printf("ok: each 600 frames of driving among traffic made no heap allocation\n");
    return 0;
}

// The player's car in the city, held on a straight line through a speed camera's volume or a cash
// bundle: steering for a point ahead on the line, at a town speed (below the cameras' limits, so
// a capture slows no time), slowing for what stands ahead.
class LineDriver : public Component {
  public:
    Ref<CarController> car;
    Vec3 from, dir;
    float kmh = 35;
    void Update() override {
        const Vec3 pos = car->transform().position();
        const float along = Vec3::dot(pos - from, dir);
        Vec3 to = from + dir * (along + std::max(9.f, car->speed / 3.6f * 1.1f)) - pos;
        to.y = 0;
        Vec3 fwd = car->transform().forward();
        fwd.y = 0;
        const float heading = std::atan2(Vec3::cross(fwd, to).y, Vec3::dot(fwd, to)) * kRad2Deg;
        DriveInputs in;
        in.steer = std::clamp(heading / 45.f, -1.f, 1.f);
        inner_ring::pedalsFor(*car, kmh, 25.f, in);
        VehicleSystem& vs = engine().service<VehicleSystem>();
        vs.scriptDrive.inputs = in;
        vs.scriptDrive.active = true;
    }
};

int cityDriving() {
    auto store = PrefsStore::openInMemory();
    Prefs::setCurrent(store.get());
    Device::setMemoryMB(8000);
    Engine e;
    scenes::registerGameScenes(e);
    e.loadSceneNow("GamePlay");
    e.frame(1.0 / 60);
    GameManager* gm = GameManager::instance.get();
    if (!gm || !gm->TrafficSpawner || gm->DummyCarPos.empty() || !gm->speedCheckObject) {
        std::printf("FAIL: the gameplay scene has no game manager, traffic or parked car\n");
        return 1;
    }
    gm->TrafficSpawner->maxActiveVehicles = 10;
    // No mission offer in the drive: its slow motion would hold the counted windows at a twentieth
    // of the driving.
    if (auto* missions = e.findObjectOfType<MissionHandling>()) missions->MissionShowTime = 1e9f;
    // Into the chosen car, as a player walks up to it and gets in.
    gm->Character->transform().setPosition(gm->DummyCarPos[0]->transform().position() +
                                           Vec3{-2.5f, -0.5f, 0});
    for (int i = 0; i < 3; ++i) e.frame(1.0 / 60);
    gm->ControlSwitch(true);
    e.frame(1.0 / 60);
    CarController* car = e.service<VehicleSystem>().playerVehicle().get();
    Rigidbody* body = car ? car->gameObject().getComponent<Rigidbody>() : nullptr;
    if (!car || !body) {
        std::printf("FAIL: the player did not get into the car\n");
        return 1;
    }
    auto& driver = car->gameObject().addComponent<LineDriver>();
    driver.car = car;

    // The stretches to drive: 60 m up to each of the first three cameras (along the way the
    // drivers it faces come) and each of the first three cash bundles, in turn.
    struct Stretch {
        Vec3 from, dir;
        const GameObject* target;
        bool camera;
    };
    std::vector<Stretch> cameras, cash;
    for (GameObject* root : e.roots()) {
        const Transform& t = root->transform();
        if (auto* cam = root->getComponent<Tessel::RacingGame::SpeedCamera>(); cam && cameras.size() < 3) {
            driver.kmh = std::min(driver.kmh, static_cast<float>(cam->speed) - 10.f);
            const Vec3 volume = t.transformPoint({-8, 0, 0});
            Vec3 facing = t.forward();
            facing.y = 0;
            facing = facing.normalized();
            cameras.push_back({volume + facing * 60.f, facing * -1.f, root, true});
        } else if (root->getComponent<MoneyCollection>() && cash.size() < 3) {
            Vec3 along = t.forward();
            along.y = 0;
            along = along.normalized();
            cash.push_back({t.position() - along * 60.f, along, root, false});
        }
    }
    if (cameras.empty() || cash.empty()) {
        std::printf("FAIL: the city has no speed camera or no cash bundle\n");
        return 1;
    }
    driver.kmh = std::max(driver.kmh, 15.f);
    std::vector<Stretch> stretches;
    for (std::size_t i = 0; i < 3; ++i) {
        stretches.push_back(cameras[i % cameras.size()]);
        stretches.push_back(cash[i % cash.size()]);
    }
    // Each window of 600 frames starts the car at the head of its stretch, at town speed (outside
    // the count: a placed car, as the phone's car call places one).
    auto place = [&](const Stretch& s) {
        const Vec3 at{s.from.x, 0.6f, s.from.z};
        car->transform().setPositionAndRotation(at, Quat::lookRotation(s.dir));
        body->setVelocity(s.dir * (driver.kmh / 3.6f));
        body->setAngularVelocity({});
        driver.from = at;
        driver.dir = s.dir;
        // A full tank: the counted driving comes after some three minutes of it.
        if (gm->FuelbarPng) gm->FuelbarPng->setFillAmount(1);
    };
    // Warm up: the same six stretches twice over, with the traffic filling to ten. What is
    // counted after it is the same driving once more: a bundle taken in the warm-up is back (30 s
    // of game time) when the counted window comes to it.
    for (int round = 0; round < 2; ++round) {
        for (const Stretch& s : stretches) {
            place(s);
            for (int i = 0; i < 600; ++i) e.frame(1.0 / 60);
        }
    }
    const int traffic = gm->TrafficSpawner->activeCount();
    long worst = 0;
    int cameraPasses = 0, cashPasses = 0;
    for (std::size_t w = 0; w < stretches.size(); ++w) {
        const Stretch& s = stretches[w];
        place(s);
        e.frame(1.0 / 60);
        bool captured = gm->speedCheckObject->activeSelf();
        const auto* bundle = s.camera ? nullptr : s.target->getComponent<MoneyCollection>();
        bool taken = bundle && bundle->taken();
        long n = 0;
        for (int f = 0; f < 600; ++f) {
            long one = 0;
            if (!countFrames(e, 1, one)) {
                std::printf("FAIL: the counting allocator is not in use\n");
                return 1;
            }
            n += one;
            const bool nowCaptured = gm->speedCheckObject->activeSelf();
            if (s.camera && nowCaptured && !captured) ++cameraPasses;
            captured = nowCaptured;
            if (bundle && bundle->taken() && !taken) ++cashPasses;
            taken = bundle && bundle->taken();
        }
        if (n) std::printf("window %zu: %ld heap allocations in 600 frames\n", w + 1, n);
        worst = std::max(worst, n);
    }
    std::printf("city: %d traffic cars; %d speed camera captures and %d cash bundles taken in %zu windows\n",
                traffic, cameraPasses, cashPasses, stretches.size());
    e.service<VehicleSystem>().scriptDrive.active = false;
    Prefs::setCurrent(nullptr);
    Device::setMemoryMB(0);
    if (traffic < 10 || cameraPasses == 0 || cashPasses == 0) {
        std::printf(
            "FAIL: the car did not drive among ten traffic cars past a camera and cash, so the "
            "count proves nothing\n");
        return 1;
    }
    if (worst != 0) {
        std::printf("FAIL: a window of 600 frames of driving in the city made %ld heap allocations\n", worst);
        return 1;
    }
    std::printf("ok: each 600 frames of driving in the city made no heap allocation\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    log::setup({}, false);
    if (argc > 1 && std::string_view(argv[1]) == "city") return cityDriving();
    const int steady = steadyFrames();
    const int driving = drivingAmongTraffic();
    return steady || driving;
}
