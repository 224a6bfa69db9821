// The roads computer-driven traffic drives on, as the scene lays them out: nodes (points on the
// road surface) joined by directed lanes. A lane runs straight from its start node to its end
// node; at its end a car takes one of the lanes that start there. A two-way road is two lanes,
// one each way, with their own nodes a lane's width apart.
#pragma once

#include <vector>

#include "platform/core/math.h"
#include "platform/core/object.h"

namespace engine {

struct RoadLane {
    int from = 0;
    int to = 0;
    float speedLimit = 40.f;  // km/h
};

class RoadNetwork : public Component {
  public:
    std::vector<Vec3> nodes;
    std::vector<RoadLane> lanes;

    // Builders for scenes: each returns the new index. A lane between nodes that do not exist
    // raises.
    int addNode(Vec3 position);
    int addLane(int from, int to, float speedLimit = 40.f);
    // A closed ring of lanes through the points in order, the last one back to the first.
    // Returns the index of its first lane.
    int addLoop(const std::vector<Vec3>& points, float speedLimit = 40.f);

    // Every lane index below is checked: a bad one raises.
    float laneLength(int lane) const;
    Vec3 laneStart(int lane) const;
    Vec3 laneEnd(int lane) const;
    Vec3 laneDirection(int lane) const;                // unit, along the lane
    Vec3 pointOnLane(int lane, float distance) const;  // clamped to the lane's ends
    // The lanes that start where `lane` ends (a dead end has none).
    std::vector<int> nextLanes(int lane) const;
    // The lane and distance along it of the point of any lane nearest to `p`; false when there
    // are no lanes.
    bool nearest(Vec3 p, int& lane, float& distance) const;

  private:
    const RoadLane& laneAt(int lane) const;
};

}  // namespace engine
