// The road network's grid: streets with two lanes each way, junctions joining every lane to the
// lanes it may turn into, movements whose paths clash known as conflicting, and a lane beside
// each one for going round.
#include "platform/traffic/road_network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "support/test_world.h"

using namespace engine;

namespace {

class RoadGridTest : public ::testing::Test {
  protected:
    TestWorld world;
    RoadNetwork* roads = nullptr;
    int first = 0;

    void build(RoadGrid g) {
        Engine::BuildScope scope(world.engine());
        roads = &world.make("Roads").addComponent<RoadNetwork>();
        first = roads->addGrid(g);
    }
    static RoadGrid grid3() {
        RoadGrid g;
        g.origin = {-170, 0, -170};
        g.columns = 3;
        g.rows = 3;
        return g;
    }
    // The junction's movements as (entry direction, turn) -> count, turn by exit direction.
    int junctionAt(int c, int r, int columns = 3) const { return first + r * columns + c; }

    std::vector<int> roadLanes() const {
        std::vector<int> out;
        for (int i = 0; i < static_cast<int>(roads->lanes.size()); ++i)
            if (roads->lanes[static_cast<std::size_t>(i)].junction < 0) out.push_back(i);
        return out;
    }
    // Road lanes reachable from `start` through the junctions.
    std::set<int> reachable(int start) const {
        std::set<int> seen{start};
        std::vector<int> todo{start};
        while (!todo.empty()) {
            const int l = todo.back();
            todo.pop_back();
            for (int n : roads->lanesAfter(l))
                if (seen.insert(n).second) todo.push_back(n);
        }
        std::erase_if(seen, [&](int l) { return roads->lanes[static_cast<std::size_t>(l)].junction >= 0; });
        return seen;
    }
    static float turnDegrees(Vec3 a, Vec3 b) {
        return std::acos(std::clamp(Vec3::dot(a, b), -1.f, 1.f)) * kRad2Deg;
    }
};

TEST_F(RoadGridTest, EveryLaneLeadsOnAndTheWholeGridCanBeReachedFromAnyLane) {
    build(grid3());
    const std::vector<int> road = roadLanes();
    EXPECT_EQ(road.size(), 12u * 2 * 2) << "twelve streets, two ways, two lanes";
    EXPECT_EQ(roads->junctions.size(), 9u);
    for (int l : road) {
        ASSERT_FALSE(roads->lanesAfter(l).empty()) << "lane " << l << " is a dead end";
        EXPECT_EQ(reachable(l).size(), road.size()) << "from lane " << l;
    }
    // Every junction lane belongs to a movement that starts on a road lane and ends on one.
    for (const RoadMovement& m : roads->movements) {
        ASSERT_FALSE(m.lanes.empty());
        EXPECT_EQ(roads->lanes[static_cast<std::size_t>(m.lanes.front())].from,
                  roads->lanes[static_cast<std::size_t>(m.entryLane)].to);
        EXPECT_EQ(roads->lanes[static_cast<std::size_t>(m.lanes.back())].to,
                  roads->lanes[static_cast<std::size_t>(m.exitLane)].from);
        // The curve leaves and joins its lanes nearly straight.
        EXPECT_LT(turnDegrees(roads->laneDirection(m.entryLane), roads->laneDirection(m.lanes.front())),
                  25.f);
        EXPECT_LT(turnDegrees(roads->laneDirection(m.lanes.back()), roads->laneDirection(m.exitLane)), 25.f);
    }
}

TEST_F(RoadGridTest, TurnsFollowTheLanesAtCrossingsCornersAndTees) {
    build(grid3());
    struct Case {
        int column, row;
        int movements;  // in total
        int uTurns;
    } cases[] = {
        {1, 1, 4 * 6, 0},      // a crossing: per approach four straight (lane to lane), a right, a left
        {0, 0, 2 * 2, 0},      // a corner: each lane of both approaches turns
        {1, 0, 5 + 5 + 2, 0},  // a tee: straight or one turn along the top, both turns from the stem
    };
    for (const Case& c : cases) {
        const RoadJunction& j = roads->junctions[static_cast<std::size_t>(junctionAt(c.column, c.row))];
        int u = 0;
        std::map<int, std::set<int>> exitsByEntry;
        for (int mi : j.movements) {
            const RoadMovement& m = roads->movements[static_cast<std::size_t>(mi)];
            if (Vec3::dot(roads->laneDirection(m.entryLane), roads->laneDirection(m.exitLane)) < -0.9f) ++u;
            exitsByEntry[m.entryLane].insert(m.exitLane);
        }
        EXPECT_EQ(static_cast<int>(j.movements.size()), c.movements) << c.column << "," << c.row;
        EXPECT_EQ(u, c.uTurns);
        for (const auto& [entry, exits] : exitsByEntry) EXPECT_GE(exits.size(), 1u);
    }
    // At the crossing, the kerb lane goes straight or right and the inner lane straight or left.
    const RoadJunction& x = roads->junctions[static_cast<std::size_t>(junctionAt(1, 1))];
    for (int mi : x.movements) {
        const RoadMovement& m = roads->movements[static_cast<std::size_t>(mi)];
        const Vec3 in = roads->laneDirection(m.entryLane), out = roads->laneDirection(m.exitLane);
        const float turn = Vec3::cross(in, out).y;  // > 0: right
        // Lane position across its road: the kerb lane lies farther right of the junction centre.
        const Vec3 right = Vec3::cross(Vec3::up(), in);
        const float side = Vec3::dot(roads->laneEnd(m.entryLane) - x.centre, right);
        if (turn > 0.5f) {
            EXPECT_GT(side, 3.5f) << "right turns from the kerb lane";
        }
        if (turn < -0.5f) {
            EXPECT_LT(side, 3.5f) << "left turns from the lane by the centre line";
        }
    }
}

TEST_F(RoadGridTest, MovementsThatCrossOrMergeConflictAndParallelOnesDoNot) {
    build(grid3());
    const RoadJunction& x = roads->junctions[static_cast<std::size_t>(junctionAt(1, 1))];
    // Name the crossing's movements by entry direction (N, E, S, W: where the car heads) and turn.
    auto find = [&](Vec3 heading, char turn, bool kerb) {
        for (int mi : x.movements) {
            const RoadMovement& m = roads->movements[static_cast<std::size_t>(mi)];
            const Vec3 in = roads->laneDirection(m.entryLane), out = roads->laneDirection(m.exitLane);
            if (Vec3::dot(in, heading) < 0.9f) continue;
            const float c = Vec3::cross(in, out).y;
            const char t = c > 0.5f ? 'R' : (c < -0.5f ? 'L' : 'S');
            const float side = Vec3::dot(roads->laneEnd(m.entryLane) - x.centre, Vec3::cross(Vec3::up(), in));
            const float exitSide =
                Vec3::dot(roads->laneStart(m.exitLane) - x.centre, Vec3::cross(Vec3::up(), out));
            // Straight on it keeps its lane (the lane changes are the other straight movements).
            if (t == turn && (side > 3.5f) == kerb && (t != 'S' || (exitSide > 3.5f) == kerb)) return mi;
        }
        ADD_FAILURE() << "no such movement";
        return -1;
    };
    const Vec3 north{0, 0, 1}, south{0, 0, -1}, east{1, 0, 0}, west{-1, 0, 0};
    struct Case {
        int a, b;
        bool conflict;
        const char* what;
    } cases[] = {
        {find(north, 'S', true), find(south, 'S', true), false, "opposite straights"},
        {find(north, 'S', false), find(south, 'S', false), false, "opposite straights by the centre line"},
        {find(north, 'S', true), find(north, 'S', false), false, "side by side the same way"},
        {find(north, 'L', false), find(south, 'S', true), true, "a left turn across oncoming traffic"},
        {find(north, 'S', true), find(east, 'S', true), true, "crossing straights"},
        {find(north, 'R', true), find(south, 'R', true), false, "opposite right turns"},
        {find(north, 'R', true), find(east, 'S', true), true, "a right turn merging into a straight"},
        {find(north, 'R', true), find(west, 'S', true), false, "a right turn clear of the far straight"},
        {find(north, 'L', false), find(south, 'L', false), false, "opposite left turns pass each other"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(roads->conflicting(c.a, c.b), c.conflict) << c.what;
        EXPECT_EQ(roads->conflicting(c.b, c.a), c.conflict) << c.what << " (the other way round)";
    }
}

TEST_F(RoadGridTest, AClosedStreetIsLeftOutAndADeadEndTurnsBack) {
    RoadGrid g;
    g.columns = 3;
    g.rows = 1;
    g.closed = {{1, 0, true}};  // the street from junction 1 to junction 2
    build(g);
    EXPECT_EQ(roadLanes().size(), 1u * 2 * 2) << "one street left";
    // Junction 1 is now the end of the only street: its lanes turn back there.
    int uTurns = 0;
    for (int mi : roads->junctions[static_cast<std::size_t>(first + 1)].movements) {
        const RoadMovement& m = roads->movements[static_cast<std::size_t>(mi)];
        if (Vec3::dot(roads->laneDirection(m.entryLane), roads->laneDirection(m.exitLane)) < -0.9f) ++uTurns;
    }
    EXPECT_GE(uTurns, 1);
    EXPECT_TRUE(roads->junctions[static_cast<std::size_t>(first + 2)].movements.empty());
    for (int l : roadLanes()) EXPECT_FALSE(roads->lanesAfter(l).empty());
}

TEST_F(RoadGridTest, EachRoadLaneHasALaneBesideItToGoRound) {
    build(grid3());
    for (int l : roadLanes()) {
        float offset = 0;
        bool oncoming = true;
        const int side = roads->passingLane(l, offset, oncoming);
        ASSERT_GE(side, 0);
        EXPECT_FALSE(oncoming) << "two lanes each way: the other lane the same way";
        EXPECT_NEAR(std::fabs(offset), 3.5f, 0.01f);
        EXPECT_GT(Vec3::dot(roads->laneDirection(l), roads->laneDirection(side)), 0.99f);
    }
    // A road of one lane each way goes round on the oncoming one.
    RoadNetwork& loop = world.make("Loop").addComponent<RoadNetwork>();
    loop.addLoop({{0, 0, 0}, {0, 0, 100}, {100, 0, 100}, {100, 0, 0}});
    loop.addLoop({{-4, 0, -4}, {104, 0, -4}, {104, 0, 104}, {-4, 0, 104}});
    float offset = 0;
    bool oncoming = false;
    const int side = loop.passingLane(0, offset, oncoming);
    EXPECT_EQ(side, 7);
    EXPECT_TRUE(oncoming);
    EXPECT_NEAR(offset, -4.f, 0.01f);
}

TEST_F(RoadGridTest, BadGridsAndMovementsRaise) {
    Engine::BuildScope scope(world.engine());
    RoadNetwork& r = world.make("Roads").addComponent<RoadNetwork>();
    RoadGrid one;
    one.columns = 1;
    one.rows = 1;
    EXPECT_THROW(r.addGrid(one), EngineError);
    RoadGrid tight;
    tight.spacingX = 10;
    EXPECT_THROW(r.addGrid(tight), EngineError);
    EXPECT_THROW(r.addMovement(0, 0, 1), EngineError) << "no junction yet";
    EXPECT_THROW(r.conflicting(0, 1), EngineError);
}

}  // namespace
