// The traffic package: the spawner keeps its count within its radius around the camera, never
// puts a car on another, and the cars follow their lanes, keep their distance and stop for what
// stands in their way.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/graphics/camera.h"
#include "platform/physics/physics.h"
#include "platform/traffic/road_network.h"
#include "platform/traffic/traffic_car.h"
#include "platform/traffic/traffic_spawner.h"
#include "support/test_world.h"

using namespace engine;

namespace {

constexpr int kTrafficLayer = 26;

TemplatePtr trafficTemplate(bool withComponent) {
    auto t = std::make_shared<Template>();
    t->name = "Sedan";
    t->build = [withComponent](GameObject& root) {
        auto& rb = root.addComponent<Rigidbody>();
        rb.mass = 1400;
        auto& box = root.addComponent<BoxCollider>();
        box.size = {1.8f, 1.4f, 4.4f};
        box.center = {0, 0.75f, 0};
        root.engine().createObject("Body", &root.transform());
        if (withComponent) root.addComponent<TrafficCar>().maxSpeed = 50;
    };
    return t;
}

// Records the collisions its object takes, with the other object's layer.
class HitRecorder : public Component {
  public:
    std::vector<std::pair<GameObject*, int>> hits;
    void OnCollisionEnter(const Collision& c) override {
        hits.emplace_back(c.gameObject, c.gameObject->layer());
    }
};

class TrafficTest : public ::testing::Test {
  protected:
    TestWorld world;
    RoadNetwork* roads = nullptr;
    Camera* camera = nullptr;
    TrafficSpawner* spawner = nullptr;

    void SetUp() override {
        Engine::BuildScope build(world.engine());
        GameObject& ground = world.make("Ground");
        auto& mesh = ground.addComponent<MeshCollider>();
        const float h = 1000;
        mesh.vertices = {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
        mesh.indices = {0, 2, 1, 0, 3, 2};

        GameObject& cam = world.make("Camera");
        cam.tag = "MainCamera";
        cam.transform().setPosition({0, 3, 0});
        camera = &cam.addComponent<Camera>();

        GameObject& net = world.make("Roads");
        roads = &net.addComponent<RoadNetwork>();
        GameObject& traffic = world.make("Traffic");
        spawner = &traffic.addComponent<TrafficSpawner>();
        spawner->roads = roads;
        spawner->mainCamera = camera;
        spawner->vehicles = {trafficTemplate(true), trafficTemplate(false)};
        spawner->vehicleLayer = kTrafficLayer;
        spawner->seed = 7;
    }

    // A square block, 2 * half across, driven both ways round (lanes 4 m apart).
    void squareBlock(float half) {
        const float o = half + 4;
        roads->addLoop({{-half, 0, -half}, {-half, 0, half}, {half, 0, half}, {half, 0, -half}}, 50);
        roads->addLoop({{-o, 0, -o}, {o, 0, -o}, {o, 0, o}, {-o, 0, o}}, 50);
    }

    std::vector<TrafficCar*> cars() const { return spawner->activeVehicles(); }
    static Vec3 pos(const TrafficCar* c) { return c->transform().position(); }
};

TEST_F(TrafficTest, KeepsItsCountAndNoCarAppearsOrGoesInViewOrNearTheCamera) {
    squareBlock(120);
    spawner->maxActiveVehicles = 6;
    spawner->spawnRadius = 150;
    world.frames(1);
    EXPECT_EQ(spawner->activeCount(), 6) << "the first frame fills the count";

    // Seen, by the camera's own numbers as the spawner takes them: its vertical field of view on
    // a 16:9 picture gives the horizontal one (60 degrees high is 91.5 across), and a car within
    // the spawner's margin outside the picture's edge counts as seen.
    const float halfAcross = std::atan(std::tan(0.5f * camera->fieldOfView * kDeg2Rad) * 16.f / 9.f);
    auto offAxis = [&](Vec3 p) {
        Vec3 to = p - camera->transform().position(), fwd = camera->transform().forward();
        to.y = fwd.y = 0;
        return std::acos(std::clamp(Vec3::dot(to.normalized(), fwd.normalized()), -1.f, 1.f));
    };
    auto seen = [&](Vec3 p, float inset = 0) {
        const float d = Vec3::distance(p, camera->transform().position());
        if (d > camera->farClipPlane) return false;
        return offAxis(p) <= halfAcross + std::asin(std::min(1.f, spawner->viewMargin / d)) - inset;
    };
    // The camera turns 0.15 degrees a frame and a car moves a few decimetres: one seen this far
    // inside the edge cannot have left the picture by the time the next frame's spawner looks.
    const float wellInside = 1.f * kDeg2Rad;
    struct Last {
        Vec3 position;
        bool seen;
    };
    std::map<std::uint64_t, Last> last;  // instance ids: a pooled car comes back under its own id
    std::set<std::uint64_t> everSeen;
    std::map<std::uint64_t, int> age;  // frames since it came
    int births = 0, goneInView = 0, bornInView = 0, bornNear = 0, keptWhileSeen = 0;
    for (int frame = 0; frame < 60 * 60; ++frame) {
        // The camera turns slowly on the spot, so cars leave the radius and new ones come.
        camera->transform().setRotation(Quat::euler(0, frame * 0.15f, 0));
        world.frames(1);
        std::map<std::uint64_t, Last> now;
        for (const TrafficCar* c : cars()) {
            const Vec3 p = pos(c);
            const float d = Vec3::distance(p, camera->transform().position());
            ASSERT_TRUE(d <= spawner->spawnRadius || seen(p)) << "beyond the radius only while seen";
            if (d > spawner->spawnRadius) ++keptWhileSeen;
            EXPECT_EQ(c->gameObject().layer(), kTrafficLayer);
            now[c->gameObject().instanceId()] = {p, seen(p, wellInside)};
            if (!last.count(c->gameObject().instanceId()) && frame > 0) {
                ++births;
                if (seen(p)) ++bornInView;
                if (d < 60) ++bornNear;
            }
        }
        for (const auto& [id, was] : last)
            if (!now.count(id) && was.seen) ++goneInView;
        for (const auto& [id, l] : now) age[id] = last.count(id) ? age[id] + 1 : 0;
        last = std::move(now);
        for (const auto& [id, l] : last) everSeen.insert(id);
    }
    EXPECT_EQ(spawner->activeCount(), 6);
    EXPECT_GT(births, 10) << "cars that left the radius were replaced";
    EXPECT_GT(keptWhileSeen, 0) << "a car beyond the radius stays while it is seen";
    EXPECT_EQ(bornInView, 0);
    EXPECT_EQ(bornNear, 0);
    EXPECT_EQ(goneInView, 0);
    EXPECT_LE(everSeen.size(), 6u + 6u) << "the cars that went came back from the pool";
    // (A car that came in the last second starts from standing.)
    for (const TrafficCar* c : cars()) {
        if (age[c->gameObject().instanceId()] > 60) {
            EXPECT_GT(c->speed, 1) << "cars drive round the block";
        }
    }
}

TEST_F(TrafficTest, TheViewTestCoversThePictureAndItsMarginUpToTheDrawDistance) {
    camera->farClipPlane = 300;
    camera->fieldOfView = 60;  // 91.5 degrees across on 16:9
    const Vec3 eye = camera->transform().position();
    auto at = [&](float yawDeg, float dist) {
        return eye + Quat::euler(0, yawDeg, 0) * Vec3::forward() * dist + Vec3{0, -3, 0};
    };
    struct Case {
        Vec3 p;
        float viewAngle;
        bool seen;
        const char* what;
    } cases[] = {
        {at(0, 100), 0, true, "straight ahead"},
        {at(44, 100), 0, true, "near the picture's edge"},
        {at(47.5f, 100), 0, true, "just outside it, within the margin"},
        {at(60, 100), 0, false, "well outside it"},
        {at(180, 20), 0, false, "behind"},
        {at(100, 2), 0, true, "beside the camera, a car's width away"},
        {at(0, 310), 0, false, "past the far plane"},
        {at(30, 100), 40, false, "outside the spawner's own narrower angle"},
        {at(15, 100), 40, true, "inside it"},
    };
    for (const Case& c : cases) {
        spawner->viewAngle = c.viewAngle;
        EXPECT_EQ(spawner->inView(c.p), c.seen) << c.what;
    }
    // The cars' layer may be drawn less far than the far plane.
    spawner->viewAngle = 0;
    camera->setLayerCullDistance(kTrafficLayer, 120);
    EXPECT_FALSE(spawner->inView(at(0, 150))) << "past the layer's draw distance";
    EXPECT_TRUE(spawner->inView(at(0, 100)));
}

TEST_F(TrafficTest, DriveTheirLanesAroundTheBlock) {
    squareBlock(60);
    spawner->maxActiveVehicles = 0;
    TrafficCar& car = spawner->spawnOnLane(0, 10, 0);
    spawner->maxActiveVehicles = 1;
    spawner->spawnRadius = 500;
    std::set<int> lanes;
    for (int i = 0; i < 60 * 40; ++i) {
        world.frames(1);
        lanes.insert(car.lane);
        // In its lane: a body turning within its tyres' grip rounds the square corners (at 18 km/h
        // and 0.9 g, on a radius of about 3 m), but never leaves its 4 m lane.
        Vec3 a = roads->laneStart(car.lane), d = roads->laneDirection(car.lane);
        const Vec3 off = pos(&car) - a - d * Vec3::dot(pos(&car) - a, d);
        ASSERT_LT(off.magnitude(), (4.f - 2 * car.halfWidth) / 2);
    }
    EXPECT_EQ(lanes, (std::set<int>{0, 1, 2, 3})) << "round the inner ring, turn after turn";
    EXPECT_NEAR(car.speed * 3.6f, std::min(car.maxSpeed, 50.f), 1) << "at the lane's limit on a straight";
}

TEST_F(TrafficTest, NeverSpawnsOnTopOfAnotherCarOrBody) {
    roads->addLoop({{-40, 0, -40}, {-40, 0, 40}, {40, 0, 40}, {40, 0, -40}}, 50);
    // The player's car stands on the road.
    GameObject* parked = nullptr;
    {
        Engine::BuildScope build(world.engine());
        parked = &world.make("PlayerCar");
        parked->transform().setPosition({-40, 0.8f, 0});
        parked->addComponent<Rigidbody>().mass = 1200;
        parked->addComponent<BoxCollider>().size = {1.8f, 1.4f, 4.2f};
    }
    spawner->maxActiveVehicles = 40;  // more than the ring has room for
    spawner->spawnRadius = 200;
    spawner->minSpawnDistance = 0;
    spawner->clearance = 12;
    std::set<std::uint64_t> checked;
    for (int i = 0; i < 60 * 10; ++i) {
        world.frames(1);
        for (const TrafficCar* c : cars()) {
            if (!checked.insert(c->gameObject().instanceId()).second) continue;
            for (const TrafficCar* other : cars())
                if (other != c) {
                    EXPECT_GE(Vec3::distance(pos(c), pos(other)), 12 * 0.6f) << "spawned too close";
                }
            EXPECT_GT(Vec3::distance(pos(c), parked->transform().position()), 6);
        }
    }
    EXPECT_GT(spawner->activeCount(), 4);
    EXPECT_LT(spawner->activeCount(), 40) << "320 m of road hold no more than 27 cars 12 m apart";
}

TEST_F(TrafficTest, CountZeroMeansNoTrafficAndALowerCountRemovesTheFarthestUnseen) {
    squareBlock(60);
    spawner->maxActiveVehicles = 0;
    spawner->spawnRadius = 300;
    world.seconds(5);
    EXPECT_EQ(spawner->activeCount(), 0);
    EXPECT_EQ(world.engine().findObjectOfType<TrafficCar>(), nullptr);

    spawner->maxActiveVehicles = 6;
    world.seconds(4);
    ASSERT_EQ(spawner->activeCount(), 6);
    // The camera turns to one of the cars, so it is in view.
    camera->transform().lookAt(pos(cars().front()));
    world.frames(1);
    std::vector<const TrafficCar*> seenBefore, unseen;
    for (const TrafficCar* c : cars()) (spawner->inView(pos(c)) ? seenBefore : unseen).push_back(c);
    ASSERT_FALSE(seenBefore.empty());
    ASSERT_GE(unseen.size(), 2u);
    std::sort(unseen.begin(), unseen.end(), [&](const TrafficCar* a, const TrafficCar* b) {
        return Vec3::distance(pos(a), camera->transform().position()) >
               Vec3::distance(pos(b), camera->transform().position());
    });
    // The pool keeps no more than the count can use, so a car that went may be destroyed.
    const Ref<const TrafficCar> farthest(unseen.front());
    spawner->maxActiveVehicles = 1;
    world.frames(1);
    for (const TrafficCar* c : seenBefore)
        EXPECT_TRUE(c->gameObject().activeInHierarchy() && c->lane >= 0) << "a car in view stays";
    EXPECT_TRUE(!farthest || farthest->lane < 0) << "the farthest unseen car went first";

    // Looking up at the sky, nothing is in view: the count comes down as the cars near the camera
    // drive off, and with 0 the pool goes.
    camera->transform().setRotation(Quat::euler(-90, 0, 0));
    world.seconds(15);
    EXPECT_EQ(spawner->activeCount(), 1);
    spawner->maxActiveVehicles = 0;
    world.seconds(15);
    EXPECT_EQ(spawner->activeCount(), 0);
    EXPECT_EQ(spawner->pooledCount(), 0);
    EXPECT_EQ(world.engine().findObjectOfType<TrafficCar>(), nullptr);
}

TEST_F(TrafficTest, StopsForAnObstacleAndGoesOnWhenItHasGone) {
    roads->addNode({0, 0, 0});
    roads->addNode({0, 0, 400});
    roads->addLane(0, 1, 60);
    spawner->spawnRadius = 1000;
    spawner->maxActiveVehicles = 1;
    TrafficCar& car = spawner->spawnOnLane(0, 10, 0);
    GameObject* wall = nullptr;
    {
        Engine::BuildScope build(world.engine());
        wall = &world.make("Crate");
        wall->transform().setPosition({0, 1, 90});
        wall->addComponent<BoxCollider>().size = {3, 2, 1};
    }
    world.seconds(20);
    const float front = pos(&car).z + car.halfLength;
    EXPECT_LT(car.speed, 0.05f);
    EXPECT_TRUE(car.blocked);
    EXPECT_GT(89.5f - front, 1.f) << "it stops short of the crate";
    EXPECT_LT(89.5f - front, car.stopDistance + 1.f);

    world.engine().destroy(*wall);
    world.seconds(5);
    EXPECT_FALSE(car.blocked);
    EXPECT_GT(car.speed, 5);
    EXPECT_GT(pos(&car).z, 100) << "and drives on past where it stood";
}

// The player's car and the walking character standing across and beside a straight lane, 130 m
// ahead of a traffic car cruising at the lane's 50 km/h. Whatever overlaps the car's own width it
// stops short of (it may then edge round it), braking no harder than a driver would for something
// in sight well ahead; beyond the lane's edge and a margin it drives on past without slowing; in
// between it may do either. It never touches it.
struct SideCase {
    const char* name;
    bool walker;   // the walking character, else the player's car
    float offset;  // metres right of the lane's centre (negative: left)
};

class TrafficSideTest : public TrafficTest, public ::testing::WithParamInterface<SideCase> {};

TEST_P(TrafficSideTest, BrakesSmoothlyForWhatIsInItsWayAndNotForWhatIsBeside) {
    const SideCase& c = GetParam();
    constexpr float kObstacleZ = 140;
    constexpr float kComfort = 5.f;  // m/s²: a firm but ordinary stop
    roads->addNode({0, 0, 0});
    roads->addNode({0, 0, 600});
    roads->addLane(0, 1, 50);
    spawner->spawnRadius = 2000;
    spawner->maxActiveVehicles = 1;
    TrafficCar& car = spawner->spawnOnLane(0, 10, 0);
    HitRecorder* rec = nullptr;
    float halfWidth = 0, nearFace = kObstacleZ;  // its half width, and where it begins along the lane
    {
        Engine::BuildScope build(world.engine());
        GameObject& o = world.make(c.walker ? "Character" : "PlayerCar");
        o.tag = "Player";
        auto& rb = o.addComponent<Rigidbody>();
        if (c.walker) {
            // Stands as the walking character does when no one moves it.
            o.transform().setPosition({c.offset, 0.02f, kObstacleZ});
            rb.isKinematic = true;
            auto& capsule = o.addComponent<CapsuleCollider>();
            capsule.radius = 0.35f;
            capsule.height = 1.8f;
            capsule.center = {0, 0.9f, 0};
            halfWidth = 0.35f;
            nearFace -= 0.35f;
        } else {
            o.setLayer(21);
            o.transform().setPosition({c.offset, 0.72f, kObstacleZ});
            rb.mass = 1300;
            o.addComponent<BoxCollider>().size = {1.8f, 1.4f, 4.3f};
            halfWidth = 0.9f;
            nearFace -= 2.15f;
        }
        rec = &o.addComponent<HitRecorder>();
    }
    const float cruise = 50.f / 3.6f;
    // Deceleration over a tenth of a second: whole physics steps, whatever the frames.
    constexpr int kWindow = 6;
    std::array<float, kWindow> recent{};
    float hardest = 0, slowest = 1e9f;
    float stoppedShort = -1;  // metres from its bumper to the obstacle when it first stood
    bool cruising = false;
    for (int f = 0; f < 60 * 25; ++f) {
        world.frames(1);
        const float now = car.body().velocity().z;
        const float front = car.position().z + car.halfLength;
        if (!cruising && now > cruise - 0.5f) cruising = true;
        const float before = recent[static_cast<std::size_t>(f % kWindow)];
        recent[static_cast<std::size_t>(f % kWindow)] = now;
        // Until it first stands (edging round afterwards is a walking-pace affair of its own).
        if (cruising && stoppedShort < 0 && front < kObstacleZ + 10) {
            hardest = std::max(hardest, (before - now) / static_cast<float>(kWindow * world.frameTime()));
            slowest = std::min(slowest, now);
        }
        if (cruising && stoppedShort < 0 && now < 0.1f) stoppedShort = nearFace - front;
    }
    ASSERT_TRUE(cruising) << "the car never got up to the lane's speed";
    const bool touched = std::any_of(rec->hits.begin(), rec->hits.end(),
                                     [&](const auto& h) { return h.first == &car.gameObject(); });
    EXPECT_FALSE(touched) << "it touched what stood " << c.offset << " m from the lane's centre";
    const float passed = car.position().z - car.halfLength - kObstacleZ;
    // Its nearest part against the traffic car's own half width and the lane's (3.5 m wide).
    const float nearest = std::fabs(c.offset) - halfWidth;
    if (nearest < car.halfWidth) {
        EXPECT_GT(stoppedShort, 1.f) << "it stood short of it, with room to spare";
        EXPECT_LT(stoppedShort, car.stopDistance + 3.f) << "not far short";
    }
    if (nearest > 1.75f + 0.25f) {
        EXPECT_GT(passed, 20.f) << "it drove on past";
        EXPECT_GT(slowest, cruise - 1.f) << "without slowing for what stood beside the lane";
    }
    EXPECT_LT(hardest, kComfort) << "it braked harder than a driver would for something seen well ahead";
}

INSTANTIATE_TEST_SUITE_P(
    AcrossAndBesideTheLane, TrafficSideTest,
    ::testing::Values(SideCase{"CarOnTheCentre", false, 0.f}, SideCase{"CarHalfAMetreRight", false, 0.5f},
                      SideCase{"CarAMetreLeft", false, -1.f}, SideCase{"CarOneAndAHalfRight", false, 1.5f},
                      SideCase{"CarTwoMetresLeft", false, -2.f}, SideCase{"CarBesideTheLane", false, 3.3f},
                      SideCase{"WalkerOnTheCentre", true, 0.f}, SideCase{"WalkerHalfAMetreLeft", true, -0.5f},
                      SideCase{"WalkerAMetreRight", true, 1.f},
                      SideCase{"WalkerOneAndAHalfLeft", true, -1.5f},
                      SideCase{"WalkerTwoMetresRight", true, 2.f},
                      SideCase{"WalkerBesideTheLane", true, 2.6f}),
    [](const ::testing::TestParamInfo<SideCase>& i) { return std::string(i.param.name); });

TEST_F(TrafficTest, KeepsItsDistanceToTheCarAhead) {
    roads->addNode({0, 0, 0});
    roads->addNode({0, 0, 2000});
    roads->addLane(0, 1, 80);
    spawner->spawnRadius = 5000;
    spawner->maxActiveVehicles = 2;
    TrafficCar& slow = spawner->spawnOnLane(0, 60, 0);
    slow.maxSpeed = 20;
    TrafficCar& fast = spawner->spawnOnLane(0, 5, 0);
    fast.maxSpeed = 70;
    float closest = 1e9f;
    for (int i = 0; i < 60 * 40; ++i) {
        world.frames(1);
        closest = std::min(closest, pos(&slow).z - pos(&fast).z - slow.halfLength - fast.halfLength);
    }
    EXPECT_GT(closest, 2.f) << "bumper to bumper it never closes in";
    EXPECT_NEAR(fast.speed, slow.speed, 0.3f) << "it follows at the speed of the car ahead";
    EXPECT_LT(pos(&slow).z - pos(&fast).z, 30) << "close behind, not hanging back";
}

TEST_F(TrafficTest, AHitOnATrafficCarReachesTheCarThatHitIt) {
    roads->addNode({0, 0, 0});
    roads->addNode({0, 0, 400});
    roads->addLane(0, 1, 40);
    spawner->spawnRadius = 1000;
    spawner->maxActiveVehicles = 1;
    TrafficCar& car = spawner->spawnOnLane(0, 50, 0);
    HitRecorder* rec = nullptr;
    Rigidbody* body = nullptr;
    {
        Engine::BuildScope build(world.engine());
        GameObject& player = world.make("PlayerCar");
        player.setLayer(21);
        player.transform().setPosition({0, 0.8f, 120});
        body = &player.addComponent<Rigidbody>();
        body->mass = 1200;
        player.addComponent<BoxCollider>().size = {1.8f, 1.4f, 4.2f};
        rec = &player.addComponent<HitRecorder>();
    }
    world.frames(1);
    body->setVelocity({0, 0, -25});  // head on, faster than its sensor can stop it
    world.seconds(3);
    // The ground it stands on comes first; then the traffic car, with its layer.
    auto hit = std::find_if(rec->hits.begin(), rec->hits.end(),
                            [&](const auto& h) { return h.first == &car.gameObject(); });
    ASSERT_NE(hit, rec->hits.end());
    EXPECT_EQ(hit->second, kTrafficLayer);
}

TEST_F(TrafficTest, TheCarsNearAPointOrInABoxAreThoseOfTheWholeListInItsOrder) {
    // Streets spread over three kilometres, so the grid of the cars widens its cells.
    for (int i = 0; i < 6; ++i) {
        const float x = -1500.f + 600.f * static_cast<float>(i);
        roads->addNode({x, 0, -1500});
        roads->addNode({x + 40 * static_cast<float>(i), 0, 1500});
        roads->addLane(2 * i, 2 * i + 1, 50);
    }
    spawner->spawnRadius = 5000;
    // More than a look keeps to itself, so a crowd takes the whole list.
    constexpr int kCars = 80;
    spawner->maxActiveVehicles = kCars;
    for (int i = 0; i < kCars; ++i) {
        // Clusters of cars a few metres apart along each street, and lone ones far out.
        const float along =
            i % 3 == 2 ? 2900.f * static_cast<float>(i) / kCars : 1000.f + 6.f * static_cast<float>(i);
        spawner->spawnOnLane(i % 6, along, 0);
    }
    const auto all = spawner->carPoses();
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kCars));
    // Boxes round the car the circle is drawn near, narrow and wide, one off to the side and one
    // empty.
    struct Box {
        float dx0, dz0, dx1, dz1;
    };
    const Box boxes[] = {{-5, -30, 5, 30}, {-400, -3, 400, 3}, {20, 20, 90, 600}, {10, 10, -10, -10}};
    int checked = 0, boxed = 0;
    for (const TrafficSpawner::CarPose& from : all) {
        for (float radius : {3.f, 42.f, 150.f, 1200.f, 10000.f}) {
            const Vec3 p = from.position + Vec3{radius * 0.3f, 0, -radius * 0.2f};
            std::vector<const TrafficCar*> near, expected;
            spawner->forEachCarNear(p, radius,
                                    [&](const TrafficSpawner::CarPose& c) { near.push_back(c.car); });
            for (const TrafficSpawner::CarPose& c : all)
                if ((c.position - p).sqrMagnitude() <= radius * radius) expected.push_back(c.car);
            EXPECT_EQ(near, expected) << "within " << radius << " m of " << p.x << ", " << p.z;
            checked += static_cast<int>(expected.size());
            for (const Box& b : boxes) {
                const Vec3 o = from.position;
                const TrafficPath::GroundBox box{o.x + b.dx0, o.z + b.dz0, o.x + b.dx1, o.z + b.dz1};
                std::vector<const TrafficCar*> inBox, expectedInBox;
                spawner->forEachCarNear(p, radius, box,
                                        [&](const TrafficSpawner::CarPose& c) { inBox.push_back(c.car); });
                for (const TrafficSpawner::CarPose& c : all) {
                    const Vec3 q = c.position;
                    if ((q - p).sqrMagnitude() <= radius * radius && q.x >= box.x0 - c.reach &&
                        q.x <= box.x1 + c.reach && q.z >= box.z0 - c.reach && q.z <= box.z1 + c.reach)
                        expectedInBox.push_back(c.car);
                }
                EXPECT_EQ(inBox, expectedInBox)
                    << "within " << radius << " m of " << p.x << ", " << p.z << " and the box " << box.x0
                    << ", " << box.z0 << " to " << box.x1 << ", " << box.z1;
                boxed += static_cast<int>(expectedInBox.size());
            }
        }
    }
    EXPECT_GT(checked, kCars * 5) << "the circles held cars to compare";
    EXPECT_GT(boxed, kCars * 5) << "the boxes held cars to compare";
}

// Compares, each physics step after the cars it was made after have stepped, what every gathered
// pose keeps of its car's lane and junction state with the car's own; and each far car's gathered
// place with where it stood at the end of the step before (a far car's pose is not read again on
// the steps it is not stepped on, so a pose left behind there would show).
class PoseStateCheck : public Component {
  public:
    Ref<TrafficSpawner> spawner;
    Ref<RoadNetwork> roads;
    int compared = 0, atJunctions = 0, mismatches = 0, farCompared = 0, farMismatches = 0;
    std::map<const TrafficCar*, std::pair<Vec3, Vec3>> farBefore;
    void FixedUpdate() override {
        auto junctionOf = [&](int movement) {
            return movement < 0 ? TrafficSpawner::kNoJunction
                                : roads->movements[static_cast<std::size_t>(movement)].junction;
        };
        for (const TrafficSpawner::CarPose& p : spawner->carPoses()) {
            const TrafficCar& c = *p.car;
            ++compared;
            if (c.junctionMovement >= 0 || c.waitingForMovement >= 0) ++atJunctions;
            if (p.lane != c.lane || p.junctionMovement != c.junctionMovement ||
                p.waitingForMovement != c.waitingForMovement || p.holdsAt != junctionOf(c.junctionMovement) ||
                p.waitsAt != junctionOf(c.waitingForMovement) || p.halfLength != c.halfLength)
                ++mismatches;
            if (auto it = farBefore.find(&c); it != farBefore.end()) {
                ++farCompared;
                if (p.position != it->second.first || p.forward != it->second.second) ++farMismatches;
            }
        }
        farBefore.clear();
        for (const TrafficSpawner::CarPose& p : spawner->carPoses())
            if (p.car->isFar()) farBefore[p.car] = {p.car->position(), p.car->forward()};
    }
};

TEST_F(TrafficTest, TheGatheredPosesKeepEachCarsJunctionStateAsItSteps) {
    RoadGrid g;
    g.origin = {-90, 0, -90};
    g.columns = g.rows = 3;
    g.spacingX = g.spacingZ = 90;
    roads->addGrid(g);
    spawner->spawnRadius = 400;
    spawner->maxActiveVehicles = 30;
    // Most of the cars far from the camera, driving their lanes without a body.
    spawner->farDistance = 60;
    spawner->nearDistance = 45;
    camera->farClipPlane = 40;
    world.frames(1);
    ASSERT_GT(spawner->activeCount(), 20);
    PoseStateCheck* check = nullptr;
    {
        Engine::BuildScope build(world.engine());
        check = &world.make("Check").addComponent<PoseStateCheck>();
        check->spawner = spawner;
        check->roads = roads;
    }
    world.seconds(60);
    EXPECT_EQ(check->mismatches, 0);
    EXPECT_EQ(check->farMismatches, 0);
    EXPECT_GT(check->farCompared, 10000) << "cars drove their lanes far from the camera";
    EXPECT_GT(check->compared, 30000);
    EXPECT_GT(check->atJunctions, 3000) << "cars held and waited on ways through the junctions";
}

TEST_F(TrafficTest, BadSpawnRequestsRaise) {
    squareBlock(60);
    EXPECT_THROW(spawner->spawnOnLane(99, 0), EngineError);
    EXPECT_THROW(spawner->spawnOnLane(0, 0, 5), EngineError);
    spawner->vehicles.clear();
    EXPECT_THROW(spawner->spawnOnLane(0, 0), EngineError);
    EXPECT_THROW(roads->addLane(0, 42), EngineError);
}

TEST_F(TrafficTest, TheSameSeedGivesTheSameTraffic) {
    auto run = [](std::uint32_t seed) {
        TestWorld w;
        RoadNetwork* net = nullptr;
        TrafficSpawner* sp = nullptr;
        {
            Engine::BuildScope build(w.engine());
            net = &w.make("Roads").addComponent<RoadNetwork>();
            net->addLoop({{-80, 0, -80}, {-80, 0, 80}, {80, 0, 80}, {80, 0, -80}});
            sp = &w.make("Traffic").addComponent<TrafficSpawner>();
            sp->roads = net;
            sp->vehicles = {trafficTemplate(true), trafficTemplate(false)};
            sp->maxActiveVehicles = 5;
            sp->seed = seed;
        }
        w.seconds(10);
        std::vector<float> out;
        for (const TrafficCar* c : sp->activeVehicles()) out.push_back(c->transform().position().x);
        return out;
    };
    EXPECT_EQ(run(3), run(3));
    EXPECT_NE(run(3), run(4));
}

// ---- far from the player: its lanes without a body -------------------------------------------------

// Drives a body at a steady velocity every step, as a player holding the throttle would.
class SteadyDriver : public Component {
  public:
    Vec3 velocity{};
    void FixedUpdate() override {
        if (Rigidbody* rb = getComponent<Rigidbody>()) rb->setVelocity(velocity);
    }
};

// A straight road 900 m long from beside the camera, the camera's view cut short, one car on it.
class FarTrafficTest : public TrafficTest {
  protected:
    TrafficCar* car = nullptr;
    void SetUp() override {
        TrafficTest::SetUp();
        roads->addLoop({{0, 0, -20}, {0, 0, 900}, {8, 0, 900}, {8, 0, -20}}, 50);
        camera->farClipPlane = 60;
        spawner->spawnRadius = 5000;
        spawner->maxActiveVehicles = 1;
        car = &spawner->spawnOnLane(0, 30, 0);
    }
    bool hasBody() const {
        const Rigidbody& rb = car->body();
        const auto* box = car->gameObject().getComponent<BoxCollider>();
        return !rb.isKinematic && box && box->enabled();
    }
};

TEST_F(FarTrafficTest, AFarCarDrivesItsLaneWithoutABodyAndComesBackOnItAtItsSpeedWithoutAJump) {
    const float laneSpeed = 50 / 3.6f;
    const float step = world.engine().time().fixedDeltaTime;
    Vec3 last = pos(car);
    // The largest move in a frame beyond what its speed takes it in a step (a body's, and the
    // frames it leaves and takes back its body), or, far, in the steps between its looks.
    float fastest = 0, worstLeap = 0, worstFarLeap = 0;
    auto frame = [&] {
        const float before = std::max(car->speed, 0.f);
        const bool wasFar = car->isFar();
        world.frames(1);
        const float moved = Vec3::distance(pos(car), last) - std::max(before, car->speed) * step;
        fastest = std::max(fastest, car->speed);
        if (wasFar && car->isFar())
            worstFarLeap = std::max(
                worstFarLeap, moved - std::max(before, car->speed) * step * (TrafficCar::kFarLookEvery - 1));
        else
            worstLeap = std::max(worstLeap, moved);
        last = pos(car);
    };
    // Driving away from the camera, it leaves its body beyond farDistance and keeps to its lane.
    bool wentFar = false, wasSeenFarWithin = false;
    for (int i = 0; i < 60 * 40; ++i) {
        frame();
        const float d = Vec3::distance(pos(car), camera->transform().position());
        if (car->isFar()) {
            wentFar = true;
            wasSeenFarWithin |= d < spawner->nearDistance;
            ASSERT_FALSE(hasBody());
            EXPECT_NEAR(pos(car).x, 0, 0.05f) << "on its lane's centre";
        } else {
            ASSERT_TRUE(hasBody());
            EXPECT_LT(d, spawner->farDistance + 1.f) << "beyond the distance it would be far";
        }
    }
    ASSERT_TRUE(wentFar);
    EXPECT_FALSE(wasSeenFarWithin);
    EXPECT_NEAR(car->speed, laneSpeed, 0.3f) << "far, it keeps to the lane's speed";
    // Nothing meets it there: a ray through it finds nothing.
    RaycastHit hit;
    EXPECT_FALSE(Physics::raycast(pos(car) + Vec3{0, 0.7f, -10}, {0, 0, 1}, 20, hit, kAllLayers));

    // The camera goes on ahead and looks back: the car comes towards it and is a full body again
    // at its first look within nearDistance (it looks on one step in kFarLookEvery), on its lane,
    // at the lane's speed.
    camera->transform().setPositionAndRotation({0, 3, 850}, Quat::euler(0, 180, 0));
    const float start = Vec3::distance(pos(car), camera->transform().position());
    ASSERT_GT(start, spawner->farDistance);
    int frames = 0;
    while (car->isFar() && frames++ < 60 * 60) {
        frame();
        ASSERT_GT(Vec3::distance(pos(car), camera->transform().position()),
                  spawner->nearDistance - laneSpeed * step * TrafficCar::kFarLookEvery - 0.05f);
    }
    ASSERT_FALSE(car->isFar());
    EXPECT_TRUE(hasBody());
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_NEAR(pos(car).x, 0, 0.1f);
    EXPECT_NEAR(car->speed, laneSpeed, 0.3f);
    EXPECT_NEAR(car->body().velocity().z, laneSpeed, 0.3f) << "the body moves as the lane motion did";
    EXPECT_TRUE(Physics::raycast(pos(car) + Vec3{0, 0.7f, 20}, {0, 0, -1}, 20, hit, kAllLayers) &&
                hit.rigidbody == &car->body())
        << "and can be met again";
    EXPECT_LT(worstLeap, 0.03f) << "no frame with a body, or turning, moved it further than a step";
    EXPECT_LT(worstFarLeap, 0.03f) << "far, it moves on by its speed at each look";
    EXPECT_LT(fastest, laneSpeed + 0.2f);
}

TEST_F(FarTrafficTest, AFarCarStopsForWhatStandsAcrossItsLaneAndTakesItsBodyBackWithoutTouchingIt) {
    // A barrier across the road 500 m out (both ways, so it cannot go round on the other lane),
    // where the car is long past farDistance when it gets there.
    HitRecorder* rec = nullptr;
    {
        Engine::BuildScope build(world.engine());
        GameObject& crate = world.make("Crate");
        crate.transform().setPosition({4, 1, 500});
        crate.addComponent<BoxCollider>().size = {20, 2, 1};
        rec = &car->gameObject().addComponent<HitRecorder>();
    }
    world.seconds(50);
    ASSERT_TRUE(car->isFar());
    const float front = pos(car).z + car->halfLength;
    EXPECT_LT(car->speed, 0.05f);
    EXPECT_TRUE(car->blocked);
    EXPECT_GT(499.5f - front, 1.f) << "it stops short of the crate, as a full car does";
    EXPECT_LT(499.5f - front, car->stopDistance + 1.f);
    // The camera comes to look: a body again where it stood, it touches nothing.
    const Vec3 stood = pos(car);
    camera->transform().setPositionAndRotation({4, 3, 440}, Quat::identity());
    world.seconds(3);
    EXPECT_FALSE(car->isFar());
    EXPECT_LT(Vec3::distance(pos(car), stood), 0.1f);
    for (const auto& h : rec->hits) EXPECT_NE(h.first->name, "Crate");
}

TEST_F(FarTrafficTest, ADriveTowardsAFarCarMeetsItAsAFullBody) {
    // The player's car 400 m up the car's lane, coming at it head on at 15 m/s, the camera with it.
    HitRecorder* rec = nullptr;
    GameObject* player = nullptr;
    {
        Engine::BuildScope build(world.engine());
        player = &world.make("PlayerCar");
        player->tag = "Player";
        player->setLayer(21);
        player->transform().setPositionAndRotation({0, 0.8f, 450}, Quat::euler(0, 180, 0));
        auto& rb = player->addComponent<Rigidbody>();
        rb.mass = 1200;
        player->addComponent<BoxCollider>().size = {1.8f, 1.4f, 4.2f};
        rec = &player->addComponent<HitRecorder>();
        player->addComponent<SteadyDriver>().velocity = {0, 0, -15};
    }
    auto metCar = [&] {
        return std::find_if(rec->hits.begin(), rec->hits.end(),
                            [&](const auto& h) { return h.first == &car->gameObject(); });
    };
    bool wasFar = false;
    for (int i = 0; i < 60 * 40 && metCar() == rec->hits.end(); ++i) {
        camera->transform().setPositionAndRotation(player->transform().position() + Vec3{0, 2, 6},
                                                   Quat::euler(0, 180, 0));
        world.frames(1);
        wasFar |= car->isFar();
    }
    EXPECT_TRUE(wasFar) << "it drove far from the player first";
    ASSERT_NE(metCar(), rec->hits.end()) << "the player's car met the traffic car";
    EXPECT_EQ(metCar()->second, kTrafficLayer);
    EXPECT_FALSE(car->isFar());
    EXPECT_LT(Vec3::distance(pos(car), player->transform().position()), 6.f);
}

TEST_F(TrafficTest, TrafficThatGoesFarAndComesBackPlaysTheSameTwice) {
    // The camera circles the middle of a grid of streets, so cars keep leaving their bodies
    // behind it and taking them back ahead of it.
    auto run = [](std::uint32_t seed, int& switches) {
        TestWorld w;
        RoadNetwork* net = nullptr;
        TrafficSpawner* sp = nullptr;
        Camera* cam = nullptr;
        {
            Engine::BuildScope build(w.engine());
            GameObject& ground = w.make("Ground");
            auto& mesh = ground.addComponent<MeshCollider>();
            mesh.vertices = {{-1000, 0, -1000}, {1000, 0, -1000}, {1000, 0, 1000}, {-1000, 0, 1000}};
            mesh.indices = {0, 2, 1, 0, 3, 2};
            GameObject& camGo = w.make("Camera");
            cam = &camGo.addComponent<Camera>();
            cam->farClipPlane = 80;
            net = &w.make("Roads").addComponent<RoadNetwork>();
            RoadGrid g;
            g.origin = {-300, 0, -300};
            g.columns = g.rows = 4;
            g.spacingX = g.spacingZ = 200;
            net->addGrid(g);
            sp = &w.make("Traffic").addComponent<TrafficSpawner>();
            sp->roads = net;
            sp->mainCamera = cam;
            sp->vehicles = {trafficTemplate(true), trafficTemplate(false)};
            sp->maxActiveVehicles = 16;
            sp->spawnRadius = 450;
            sp->seed = seed;
        }
        std::vector<float> out;
        std::map<const TrafficCar*, bool> far;
        switches = 0;
        for (int i = 0; i < 60 * 60; ++i) {
            const float a = static_cast<float>(i) * 0.003f;
            cam->transform().setPositionAndRotation({220 * std::cos(a), 3, 220 * std::sin(a)},
                                                    Quat::euler(0, -a * kRad2Deg, 0));
            w.frames(1);
            for (const TrafficCar* c : sp->activeVehicles()) {
                if (far.count(c) && far[c] != c->isFar()) ++switches;
                far[c] = c->isFar();
                if (i % 30 == 0) {
                    out.push_back(c->transform().position().x);
                    out.push_back(c->transform().position().z);
                    out.push_back(c->speed);
                }
            }
        }
        return out;
    };
    int first = 0, second = 0, other = 0;
    const std::vector<float> a = run(5, first);
    EXPECT_GT(first, 20) << "cars went far and came back";
    EXPECT_EQ(run(5, second), a);
    EXPECT_EQ(second, first);
    EXPECT_NE(run(6, other), a);
}

}  // namespace
