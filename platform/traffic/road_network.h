// The roads computer-driven traffic drives on, as the scene lays them out: nodes (points on the
// road surface) joined by directed lanes. A lane runs straight from its start node to its end
// node; at its end a car takes one of the lanes that start there. A two-way road is two lanes,
// one each way, with their own nodes a lane's width apart.
//
// Junctions join roads. A junction's movements are the ways through it (from one road lane that
// ends at its edge to one that starts there), each a chain of short lanes curving from one to the
// other; two movements whose paths cross, come within a car's width of each other or end in the
// same lane conflict, and traffic lets only one of two conflicting movements be used at a time.
//
// A city is built in one call from a grid description:
//
//     RoadGrid g;
//     g.origin = {-500, 0, -500};   // centre of the junction at column 0, row 0
//     g.columns = 7; g.rows = 7;    // junctions along +x and along +z
//     g.spacingX = g.spacingZ = 170;
//     g.lanesEachWay = 2;
//     g.closed = {{3, 3, true}};    // no street from junction (3, 3) to (4, 3)
//     const int first = roads.addGrid(g);   // junction (c, r) is first + r * columns + c
//
// Streets run between neighbouring junctions, lanes driving on the right; at each junction every
// lane is joined to the lanes it may turn into: straight on into any lane of the road ahead (the
// one place where a car changes lanes), right from the kerb lane into the kerb lane, left from the
// lane next to the centre line into the same, and a U-turn only where a street ends. A lane with
// no turn of its own (the inner lane at a corner) takes the turn there is.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/object.h"

namespace engine {

struct RoadLane {
    int from = 0;
    int to = 0;
    float speedLimit = 40.f;  // km/h
    int junction = -1;        // the junction the lane crosses; -1 on the open road
    int movement = -1;        // the movement through that junction it is part of
};

struct RoadMovement {
    int junction = -1;
    int entryLane = -1;      // the road lane that ends at the junction's edge
    int exitLane = -1;       // the road lane it leads into
    std::vector<int> lanes;  // the junction's own lanes, in driving order
};

struct RoadJunction {
    Vec3 centre;
    float radius = 8.f;          // metres from the centre to where its roads begin
    std::vector<int> movements;  // indices into RoadNetwork::movements
};

// A street left out of a grid: the one from junction (column, row) to (column + 1, row) when
// alongX, else to (column, row + 1).
struct RoadGridStreet {
    int column = 0;
    int row = 0;
    bool alongX = true;
};

struct RoadGrid {
    Vec3 origin{};  // centre of the junction at column 0, row 0
    int columns = 2;
    int rows = 2;
    float spacingX = 170.f;  // metres between junction centres
    float spacingZ = 170.f;
    int lanesEachWay = 2;
    float laneWidth = 3.5f;
    float junctionRadius = 0;     // 0: room for the lanes crossing it and a pedestrian crossing
    float speedLimit = 50.f;      // km/h on the streets
    float turnSpeedLimit = 25.f;  // km/h inside the junctions
    std::vector<RoadGridStreet> closed;
};

class RoadNetwork : public Component {
  public:
    std::vector<Vec3> nodes;
    std::vector<RoadLane> lanes;
    std::vector<RoadJunction> junctions;
    std::vector<RoadMovement> movements;

    // Builders for scenes: each returns the new index. A lane between nodes that do not exist
    // raises.
    int addNode(Vec3 position);
    int addLane(int from, int to, float speedLimit = 40.f);
    // A closed ring of lanes through the points in order, the last one back to the first.
    // Returns the index of its first lane.
    int addLoop(const std::vector<Vec3>& points, float speedLimit = 40.f);
    int addJunction(Vec3 centre, float radius);
    // A way through a junction from a road lane that ends at it to one that starts there: lanes
    // on a curve tangent to both. Returns the movement's index.
    int addMovement(int junction, int entryLane, int exitLane, float speedLimit = 25.f);
    // Joins every road lane that ends within the junction's radius to the lanes starting there
    // that it may turn into (see above); returns how many movements it made.
    int connectJunction(int junction, float speedLimit = 25.f);
    // A whole grid of streets and junctions; returns the index of its first junction.
    int addGrid(const RoadGrid& grid);

    // Every lane index below is checked: a bad one raises.
    float laneLength(int lane) const;
    Vec3 laneStart(int lane) const;
    Vec3 laneEnd(int lane) const;
    Vec3 laneDirection(int lane) const;                // unit, along the lane
    Vec3 pointOnLane(int lane, float distance) const;  // clamped to the lane's ends
    // The lanes that start where `lane` ends (a dead end has none).
    std::vector<int> nextLanes(int lane) const;
    // The same without making a list (valid until the network changes).
    std::span<const int> lanesAfter(int lane) const;
    // The lane and distance along it of the point of any lane nearest to `p`; false when there
    // are no lanes.
    bool nearest(Vec3 p, int& lane, float& distance) const;
    // A road lane beside `lane` that a car may use to go round something standing in it: one
    // the same way if there is one, else the oncoming one. -1 when there is none; `offset` is
    // its distance to the right of `lane` (negative: to the left).
    int passingLane(int lane, float& offset, bool& oncoming) const;
    // Whether two movements of the same junction may not be used at once.
    bool conflicting(int movementA, int movementB) const;

  private:
    const RoadLane& laneAt(int lane) const;
    void refresh() const;

    // Derived from the lanes, made again when they change.
    struct Side {
        int lane = -1;
        float offset = 0;
        bool oncoming = false;
    };
    mutable std::size_t m_builtLanes = 0, m_builtNodes = 0, m_builtMovements = 0;
    mutable bool m_built = false;
    mutable std::vector<int> m_outStart;  // per node, into m_outLanes (one past the end: next)
    mutable std::vector<int> m_outLanes;
    mutable std::vector<Side> m_side;
    mutable std::vector<std::uint8_t> m_conflicts;  // per junction, its movements squared
    mutable std::vector<std::size_t> m_conflictBase;
    mutable std::vector<int> m_localIndex;  // a movement's place in its junction's list
};

}  // namespace engine
