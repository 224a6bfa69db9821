#include "platform/traffic/road_network.h"

#include <algorithm>
#include <limits>

#include "platform/core/error.h"

namespace engine {

int RoadNetwork::addNode(Vec3 position) {
    nodes.push_back(position);
    return static_cast<int>(nodes.size()) - 1;
}

int RoadNetwork::addLane(int from, int to, float speedLimit) {
    at(nodes, from, "the road nodes");
    at(nodes, to, "the road nodes");
    ENGINE_CHECK(from != to, "a lane must join two different road nodes");
    lanes.push_back({from, to, speedLimit});
    return static_cast<int>(lanes.size()) - 1;
}

int RoadNetwork::addLoop(const std::vector<Vec3>& points, float speedLimit) {
    ENGINE_CHECK(points.size() >= 2, "a road loop needs at least two points");
    const int first = static_cast<int>(nodes.size());
    for (Vec3 p : points) addNode(p);
    const int firstLane = static_cast<int>(lanes.size());
    const int n = static_cast<int>(points.size());
    for (int i = 0; i < n; ++i) addLane(first + i, first + (i + 1) % n, speedLimit);
    return firstLane;
}

const RoadLane& RoadNetwork::laneAt(int lane) const {
    const RoadLane& l = at(lanes, lane, "the road lanes");
    at(nodes, l.from, "the road nodes");
    at(nodes, l.to, "the road nodes");
    return l;
}

Vec3 RoadNetwork::laneStart(int lane) const { return nodes[static_cast<std::size_t>(laneAt(lane).from)]; }
Vec3 RoadNetwork::laneEnd(int lane) const { return nodes[static_cast<std::size_t>(laneAt(lane).to)]; }
float RoadNetwork::laneLength(int lane) const { return Vec3::distance(laneStart(lane), laneEnd(lane)); }
Vec3 RoadNetwork::laneDirection(int lane) const { return (laneEnd(lane) - laneStart(lane)).normalized(); }

Vec3 RoadNetwork::pointOnLane(int lane, float distance) const {
    const float len = laneLength(lane);
    const float t = len > 0 ? std::clamp(distance / len, 0.f, 1.f) : 0.f;
    return Vec3::lerp(laneStart(lane), laneEnd(lane), t);
}

std::vector<int> RoadNetwork::nextLanes(int lane) const {
    const int end = laneAt(lane).to;
    std::vector<int> out;
    for (int i = 0; i < static_cast<int>(lanes.size()); ++i)
        if (lanes[static_cast<std::size_t>(i)].from == end) out.push_back(i);
    return out;
}

bool RoadNetwork::nearest(Vec3 p, int& lane, float& distance) const {
    float best = std::numeric_limits<float>::max();
    bool found = false;
    for (int i = 0; i < static_cast<int>(lanes.size()); ++i) {
        const Vec3 a = laneStart(i);
        const Vec3 d = laneEnd(i) - a;
        const float len2 = d.sqrMagnitude();
        const float t = len2 > 0 ? std::clamp(Vec3::dot(p - a, d) / len2, 0.f, 1.f) : 0.f;
        const float dist = Vec3::distance(p, a + d * t);
        if (dist < best) {
            best = dist;
            lane = i;
            distance = t * std::sqrt(len2);
            found = true;
        }
    }
    return found;
}

}  // namespace engine
