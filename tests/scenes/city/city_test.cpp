// The city: the layout holds together (blocks, buildings and props where they belong, the places
// on the pavements or the streets as they should be, nothing standing in a building), the road
// network joins every lane at every junction with its turns, the objects are on the layers the
// game gives meaning to, and the physics stands on it (the platform is high, the lake is water).
#include "scenes/city/city.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "platform/graphics/graphics_model.h"
#include "platform/physics/physics.h"
#include "platform/traffic/road_network.h"
#include "platform/traffic/traffic_car.h"
#include "platform/traffic/traffic_spawner.h"
#include "scenes/cars/car_models.h"
#include "scenes/city/city_layout.h"
#include "state/tags_and_layers.h"
#include "support/test_world.h"

namespace city = citydrive::city;
using engine::GameObject;
using engine::Vec3;

namespace {

// Counts the object itself and then its children recursively, so the result covers the whole
// subtree. getComponent only tells whether a renderer is there, so an object adds at most one.
int countRenderers(GameObject& go) {
    int n = go.getComponent<engine::MeshRenderer>() ? 1 : 0;
    for (engine::Transform* ch : go.transform().children()) n += countRenderers(ch->gameObject());
    return n;
}

TEST(CityLayout, AGridOfAKilometreWithEveryKindOfBlock) {
    const city::CityLayout& c = city::cityLayout();
    EXPECT_GE(c.columns, 6);
    EXPECT_GE(c.rows, 6);
    EXPECT_GE(c.extent().width(), 950.f);
    EXPECT_LE(c.extent().width(), 1200.f);
    std::set<city::BlockKind> kinds;
    // Heights are cut to whole metres, so 10.2 and 10.9 count as one height, and the variety asked
    // for below is of heights that differ visibly.
    std::set<int> heights;
    std::set<std::uint32_t> colours;
    for (const city::Block& b : c.blocks) {
        kinds.insert(b.kind);
        for (const city::Building& bl : b.buildings) {
            heights.insert(static_cast<int>(bl.height));
            // Packs the wall colour into one integer so that the set can count distinct colours,
            // eight bits to a channel. For example r = 1, g = 0.5, b = 0 gives 255, 127 and 0,
            // which is 0xFF7F00.
            colours.insert(static_cast<std::uint32_t>(bl.wall.r * 255) << 16 |
                           static_cast<std::uint32_t>(bl.wall.g * 255) << 8 |
                           static_cast<std::uint32_t>(bl.wall.b * 255));
        }
    }
    // The count is exact: a kind dropped from the built-in map fails here, and so does a new one
    // until this number is raised.
    EXPECT_EQ(kinds.size(), 7u) << "towers, mid-rise, houses, park, stunt area, drift ground, car park";
    EXPECT_GT(heights.size(), 20u);
    EXPECT_GT(colours.size(), 10u);
    EXPECT_GT(c.platformHeight, 5.f);
    // A bad map must throw rather than give a partial layout. The second has rows of unequal
    // length, and the last is a proper rectangle that fails for what it lacks.
    EXPECT_THROW(city::makeLayout({"HHX"}), engine::EngineError);
    EXPECT_THROW(city::makeLayout({"HHH", "HH"}), engine::EngineError);
    EXPECT_THROW(city::makeLayout({"HHH", "HHH"}), engine::EngineError) << "no car park";
}

TEST(CityLayout, BuildingsAndPropsStandWhereTheyBelong) {
    const city::CityLayout& c = city::cityLayout();
    for (const city::Block& b : c.blocks) {
        for (std::size_t i = 0; i < b.buildings.size(); ++i) {
            const city::Rect& f = b.buildings[i].footprint;
            // The rectangles lie along the axes, so two opposite corners inside the block mean
            // that the whole footprint is inside.
            EXPECT_TRUE(b.inner.contains({f.x0, 0, f.z0}) && b.inner.contains({f.x1, 0, f.z1}))
                << "a building leaves block " << b.column << "," << b.row;
            // Starting at i + 1 takes each pair once and never sets a building against itself.
            for (std::size_t j = i + 1; j < b.buildings.size(); ++j)
                EXPECT_FALSE(f.overlaps(b.buildings[j].footprint))
                    << "two buildings overlap in block " << b.column << "," << b.row;
        }
        for (const city::Prop& p : b.props) {
            EXPECT_FALSE(c.buildingAt(p.position, 0.5f)) << "a prop stands in a building";
            EXPECT_FALSE(c.onCarriageway(p.position));
            if (p.kind == city::PropKind::Tree) {
                EXPECT_FALSE(c.lake.contains(p.position, 2)) << "a tree in the lake";
            }
        }
    }
    // Street props belong to the layout and not to a block, so the loop above does not reach them.
    // Their rule is also stricter: off the carriageway is not enough, they must be on a pavement.
    for (const city::Prop& p : c.streetProps) {
        EXPECT_TRUE(c.onPavement(p.position));
        EXPECT_FALSE(c.onCarriageway(p.position));
    }
}

TEST(CityLayout, ThePlacesAreOnThePavementsOrOffTheRoadAndClearOfBuildings) {
    const city::CityLayout& c = city::cityLayout();
    const city::CityPlaces& p = c.places;
    EXPECT_TRUE(c.onPavement(p.playerSpawn.position));
    EXPECT_FALSE(c.buildingAt(p.dogPlace.position, 1));
    // An ASSERT, since parkedCars[0] is read further down and must exist.
    ASSERT_EQ(p.parkedCars.size(), 5u);
    for (std::size_t i = 0; i < p.parkedCars.size(); ++i) {
        const Vec3 at = p.parkedCars[i].position;
        // A parked car's place is where the car's origin goes, so its height is the origin's and
        // not that of the ground.
        EXPECT_FLOAT_EQ(at.y, citydrive::cars::kOriginHeight);
        EXPECT_FALSE(c.onCarriageway(at));
        EXPECT_FALSE(c.onPavement(at));
        EXPECT_FALSE(c.buildingAt(at, 4));
        // Far enough apart that a player stands in one car's entry zone at a time.
        for (std::size_t j = i + 1; j < p.parkedCars.size(); ++j)
            EXPECT_GT(Vec3::distance(at, p.parkedCars[j].position), 5.f);
    }
    // The chosen car is the one nearest the player.
    for (std::size_t i = 1; i < p.parkedCars.size(); ++i)
        EXPECT_LT(Vec3::distance(p.playerSpawn.position, p.parkedCars[0].position),
                  Vec3::distance(p.playerSpawn.position, p.parkedCars[i].position));
    // The loop below would pass on an empty list, so the number of cameras is checked first.
    EXPECT_GE(p.speedCameras.size(), 4u);
    for (const city::SpeedCameraSpot& s : p.speedCameras) {
        EXPECT_TRUE(c.onPavement(s.place.position));
        EXPECT_GT(s.limitKmh, 0);
        for (const city::Prop& prop : c.streetProps)
            EXPECT_GT(Vec3::distance(prop.position, s.place.position), 2.f)
                << "a speed camera beside a lamp post";
    }
    EXPECT_FALSE(c.onCarriageway(p.lakeCentre));
    EXPECT_FALSE(c.onCarriageway(p.driftCentre));
    EXPECT_GT(p.driftHalfSize.x, 40.f);
}

// Each test gets a fresh world with its own city, because gtest makes a new fixture for each one.
// The frames run after the build, so a test body sees the city in a running world. Members are
// destroyed in reverse order, so places, which holds the road network, goes before the world.
struct CityWorld : ::testing::Test {
    TestWorld world;
    city::CityPlaces places;
    void SetUp() override {
        places = city::buildCity(world.engine());
        world.frames(2);
    }
    // Valid only once SetUp has filled places, as the pointer is not checked here.
    engine::RoadNetwork& roads() { return *places.roads; }
};

TEST_F(CityWorld, EveryLaneLeadsOnAndEveryJunctionTurnsBothWays) {
    const city::CityLayout& c = city::cityLayout();
    engine::RoadNetwork& r = roads();
    // Streets run along both outer edges as well as between the blocks, so each way there is one
    // more street than blocks: 6 by 6 blocks would have 7 by 7 = 49 junctions. The column and row
    // worked out below rely on this count.
    ASSERT_EQ(static_cast<int>(r.junctions.size()), (c.columns + 1) * (c.rows + 1));
    for (std::size_t lane = 0; lane < r.lanes.size(); ++lane)
        EXPECT_FALSE(r.lanesAfter(static_cast<int>(lane)).empty()) << "lane " << lane << " is a dead end";
    for (std::size_t j = 0; j < r.junctions.size(); ++j) {
        // Junctions are numbered along a row first. With 6 columns a row holds 7 of them, so
        // junction 16 is at column 2, row 2.
        const int col = static_cast<int>(j) % (c.columns + 1), row = static_cast<int>(j) / (c.columns + 1);
        // The jump road's junctions carry no traffic; the others turn both ways.
        if (col == c.jumpRoadColumn) {
            EXPECT_TRUE(r.junctions[j].movements.empty()) << "junction " << j;
            continue;
        }
        int left = 0, right = 0, straight = 0;
        for (int m : r.junctions[j].movements) {
            const engine::RoadMovement& mv = r.movements[static_cast<std::size_t>(m)];
            const Vec3 in = r.laneDirection(mv.entryLane), out = r.laneDirection(mv.exitLane);
            // For unit directions the dot product is the cosine of the turn and the cross
            // product's y its sine. Going in along +z and out along +x gives ahead 0 and turn 1, a
            // right turn. The 0.9 limits allow about 26 degrees off straight or off square. A
            // U-turn gives ahead -1 and turn 0 and so is counted nowhere.
            const float turn = Vec3::cross(in, out).y, ahead = Vec3::dot(in, out);
            if (ahead > 0.9f) {
                ++straight;
            } else if (turn > 0.9f) {
                ++right;  // +y cross: a turn towards the driver's right
            } else if (turn < -0.9f) {
                ++left;
            }
        }
        // This holds even at the corners of the grid, where two streets meet: the bend is a left
        // turn from one side and a right turn from the other.
        EXPECT_GT(left, 0) << "junction " << j;
        EXPECT_GT(right, 0) << "junction " << j;
        // Inner junctions are crossroads: straight on from all four sides.
        if (col > 0 && col < c.columns && row > 0 && row < c.rows) {
            EXPECT_GE(straight, 4) << "junction " << j;
        }
    }
    // The streets' lanes run on the asphalt and through no building.
    for (std::size_t lane = 0; lane < r.lanes.size(); ++lane) {
        const int li = static_cast<int>(lane);
        // Lanes differ in length, so the start, middle and end are taken as fractions of each
        // lane's own length.
        for (float t : {0.f, 0.5f, 1.f}) {
            const Vec3 p = r.pointOnLane(li, r.laneLength(li) * t);
            EXPECT_TRUE(c.onCarriageway(p)) << "lane " << lane;
            EXPECT_FALSE(c.buildingAt(p));
        }
    }
}

TEST_F(CityWorld, StreetPlacesLieOnLanesAndCamerasFaceTheirTraffic) {
    const city::CityLayout& c = city::cityLayout();
    // These minimum counts also keep the loop below from passing on empty lists.
    ASSERT_GT(places.carResetPlaces.size(), 100u);
    ASSERT_GT(places.cashBundles.size(), 10u);
    // The list holds pointers so that both vectors are walked in place; a braced list of the
    // vectors themselves would copy them.
    for (const auto* list : {&places.carResetPlaces, &places.cashBundles})
        for (const city::Place& p : *list) {
            int lane = -1;
            float d = 0;
            // nearest fills in the lane and the distance along it, which pointOnLane turns back
            // into a point to compare with the place.
            ASSERT_TRUE(roads().nearest(p.position, lane, d));
            const Vec3 on = roads().pointOnLane(lane, d);
            // Height is left out of the comparison: the place must lie on the lane's line as seen
            // from above, to within 5 cm.
            EXPECT_LT(Vec3::distance({on.x, 0, on.z}, {p.position.x, 0, p.position.z}), 0.05f);
            EXPECT_TRUE(c.onCarriageway(p.position));
            // The place's forward axis must be within about 8 degrees of the lane's direction, so
            // a car put there points along with the traffic.
            EXPECT_GT(Vec3::dot(p.rotation * Vec3{0, 0, 1}, roads().laneDirection(lane)), 0.99f);
        }
    // Traffic drives on the right, so the lane beside a camera's kerb runs the way it faces.
    for (const city::SpeedCameraSpot& s : places.speedCameras) {
        int lane = -1;
        float d = 0;
        ASSERT_TRUE(roads().nearest(s.place.position, lane, d));
        EXPECT_GT(Vec3::dot(s.place.rotation * Vec3{0, 0, 1}, roads().laneDirection(lane)), 0.99f);
        EXPECT_LT(Vec3::distance(roads().pointOnLane(lane, d), s.place.position), 10.f);
    }
}

TEST_F(CityWorld, ObjectsAreOnTheirLayersWithFewDrawsABlock) {
    engine::Engine& e = world.engine();
    GameObject* cityRoot = e.findAny("City");
    ASSERT_TRUE(cityRoot);
    int blocks = 0;
    for (engine::Transform* ch : cityRoot->transform().children()) {
        GameObject& go = ch->gameObject();
        // Searching from position 0 only makes this a test of the prefix, which passes over the
        // city's other children.
        if (go.name.rfind("Block ", 0) != 0) continue;
        ++blocks;
        // The n-th block object is paired with the n-th block of the layout. The name check that
        // follows proves the pairing before the block's kind is used.
        const city::Block& block = city::cityLayout().blocks[static_cast<std::size_t>(blocks - 1)];
        ASSERT_EQ(go.name, "Block " + std::to_string(block.column) + "_" + std::to_string(block.row));
        const bool tall = block.kind == city::BlockKind::Towers || block.kind == city::BlockKind::MidRise;
        EXPECT_EQ(go.layer(), tall ? city::kSkylineLayer : layers::kLowBlocks) << go.name;
        GameObject* props =
            go.transform().find("Props") ? &go.transform().find("Props")->gameObject() : nullptr;
        ASSERT_TRUE(props) << go.name;
        EXPECT_EQ(props->layer(), layers::kSolidProps);
        EXPECT_FALSE(props->getComponents<engine::BoxCollider>().empty()) << "lamp posts are solid";
        if (engine::Transform* t = go.transform().find("Trees")) {
            EXPECT_EQ(t->gameObject().layer(), layers::kTrees);
        }
        if (engine::Transform* t = go.transform().find("SmallProps")) {
            EXPECT_EQ(t->gameObject().layer(), layers::kSmallProps);
            EXPECT_TRUE(t->gameObject().getComponents<engine::Collider>().empty());
        }
        // Renderers of the lake and the stunt pieces are taken off the block's total, so a block
        // with 6 renderers, 3 of them on ramps, counts as 3 against the limit of 4.
        int extra = 0;
        for (const char* special : {"Lake", "Platform", "PlatformRamp", "Ramp1", "Ramp2", "Ramp3"})
            if (engine::Transform* t = go.transform().find(special)) {
                extra += countRenderers(t->gameObject());
                if (std::string(special) != "Lake") {
                    EXPECT_EQ(t->gameObject().layer(), layers::kStunts);
                }
            }
        EXPECT_LE(countRenderers(go) - extra, 4) << go.name;
    }
    // The loop checks only the blocks it finds, so a missing one shows up here.
    EXPECT_EQ(blocks, city::cityLayout().columns * city::cityLayout().rows);
    // The path names column 5, row 4, so moving the lake's block in the map means changing it here
    // too.
    GameObject* lake = e.findAny("City/Block 5_4/Lake");
    ASSERT_TRUE(lake);
    EXPECT_EQ(lake->tag, "Water");
    ASSERT_TRUE(lake->getComponent<engine::BoxCollider>());
    // As a trigger the water lets things fall in and reports them through OnTriggerEnter instead
    // of holding them up.
    EXPECT_TRUE(lake->getComponent<engine::BoxCollider>()->isTrigger);
}

// Something falling into the lake meets the water; the platform's top is solid and over 5 m up;
// a ray down on a street finds the ground at 0.
TEST_F(CityWorld, ThePhysicsStandsOnTheCity) {
    engine::RaycastHit hit;
    const Vec3 top = places.platformTop.position;
    // The ray starts 20 m above the top and can reach 20 m below it, so it may strike something
    // lower if the top is not solid. The height check after it tells the two apart.
    ASSERT_TRUE(engine::Physics::raycast(top + Vec3{0, 20, 0}, {0, -1, 0}, 40, hit));
    EXPECT_NEAR(hit.point.y, places.platformHeight, 0.01f);
    EXPECT_GT(hit.point.y, 5.f);
    const Vec3 street = places.carResetPlaces.front().position;
    ASSERT_TRUE(engine::Physics::raycast(street + Vec3{0, 5, 0}, {0, -1, 0}, 20, hit));
    EXPECT_NEAR(hit.point.y, 0.f, 0.01f);

    struct Splash : engine::Component {
        int water = 0;
        void OnTriggerEnter(engine::Collider& other) override {
            // compareTag's result adds 0 or 1, so entering a trigger with another tag leaves the
            // count alone.
            water += other.gameObject().compareTag("Water");
        }
    };
    GameObject* splash = nullptr;
    {
        // The ball gets all its components inside the build scope, which closes before any time is
        // run.
        engine::Engine::BuildScope scope(world.engine());
        GameObject& ball = world.make("Ball");
        ball.transform().setPosition(places.lakeCentre + Vec3{0, 4, 0});
        ball.addComponent<engine::Rigidbody>().mass = 10;
        ball.addComponent<engine::SphereCollider>().radius = 0.5f;
        ball.addComponent<Splash>();
        splash = &ball;
    }
    // A free fall of 4 m takes about 0.9 s at earth gravity, so the ball has reached the water by
    // now. The count must be exactly 1: one entry, not one for every step spent inside.
    world.seconds(1.5);
    EXPECT_EQ(splash->getComponent<Splash>()->water, 1);

    // The edge wall stands round the outside: a ray out along the middle streets (through the
    // junction at the centre) finds it past the kerb.
    const city::Rect ext = city::cityLayout().extent();
    for (const Vec3 dir : {Vec3{1, 0, 0}, Vec3{-1, 0, 0}, Vec3{0, 0, 1}, Vec3{0, 0, -1}}) {
        ASSERT_TRUE(engine::Physics::raycast(Vec3{0, 0.6f, 0}, dir, 2000, hit));
        // The city may be wider than it is deep, so the half size is chosen by the ray's axis.
        const float reach = std::fabs(dir.x) > 0.5f ? ext.width() / 2 : ext.depth() / 2;
        // The dot product turns the hit into a distance outwards whichever way the ray goes: a hit
        // at x = -503 along -x gives 503. With a width of 1000 the wall has to be between 500 and
        // 506 from the centre.
        EXPECT_GT(std::fabs(Vec3::dot(hit.point, dir)), reach);
        EXPECT_LT(std::fabs(Vec3::dot(hit.point, dir)), reach + 6);
    }
}

// The city's traffic: the car models' traffic templates on the city's road network spread over
// the streets around the camera and drive along them, staying on the asphalt.
TEST_F(CityWorld, TrafficDrivesTheGrid) {
    engine::Engine& e = world.engine();
    engine::TrafficSpawner* spawner = nullptr;
    {
        engine::Engine::BuildScope scope(e);
        GameObject& go = world.make("TrafficSpawner");
        go.transform().setPosition(places.playerSpawn.position);
        spawner = &go.addComponent<engine::TrafficSpawner>();
        spawner->roads = places.roads;
        spawner->vehicles = citydrive::cars::trafficTemplates();
        spawner->vehicleLayer = layers::kTraffic;
        spawner->maxActiveVehicles = 10;
        spawner->spawnRadius = 300;
        // A fixed seed keeps the spawner's random choices the same from run to run, which the
        // counts below depend on.
        spawner->seed = 7;
    }
    world.seconds(1);
    // All ten must be out before their places are noted, since the last check expects 7 of these
    // ten to have moved.
    ASSERT_EQ(spawner->activeCount(), 10);
    std::vector<std::pair<engine::TrafficCar*, Vec3>> start;
    for (engine::TrafficCar* car : spawner->activeVehicles())
        start.emplace_back(car, car->transform().position());
    world.seconds(20);
    int moved = 0;
    const city::CityLayout& c = city::cityLayout();
    for (auto& [car, from] : start) {
        // The spawner may have removed a car during the 20 seconds, so this is asked before
        // anything else is read from it. A removed car does not count as moved.
        if (!car->isAlive()) continue;
        const Vec3 now = car->transform().position();
        // This is the straight-line distance from the start, so a car that has driven round a
        // block and come back does not count.
        moved += Vec3::distance(now, from) > 30.f;
        EXPECT_TRUE(c.onCarriageway(now)) << car->gameObject().name << " left the road";
        EXPECT_EQ(car->gameObject().layer(), layers::kTraffic);
    }
    // Three of the ten may fall short, which leaves room for cars that were removed, held up or
    // back near their start.
    EXPECT_GE(moved, 7);
}

}  // namespace
