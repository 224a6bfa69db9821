/*
 * Builds a graph of straight, directed lanes between nodes and answers the questions traffic asks
 * of it. The builders append to the public vectors and refer to what they add by index, so roads
 * must exist before a junction is connected: connecting looks for lane ends near the centre and
 * threads short curved lanes between them. Questions about following lanes, neighbouring lanes and
 * clashing movements read tables that refresh() derives on demand, when the number of lanes, nodes
 * or movements differs from the last build. Lane lookups go through laneAt(), which checks the
 * lane and both its nodes.
 */
#include "platform/traffic/road_network.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/error.h"

namespace engine {
namespace {

// Two paths through a junction closer than this (metres) cannot be driven at once.
constexpr float kConflictWidth = 2.4f;
// Lanes within this angle of each other (cosine) run the same way.
constexpr float kParallel = 0.985f;

// Ignores height, so ends on a slope are measured as they lie on the map.
float flatDistance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

Vec3 flat(Vec3 v) { return {v.x, 0, v.z}; }

// The cross product's order fixes which side is right: a heading of +z gives +x. Lane offsets,
// kerb ranks and the sign of passingLane()'s offset all rest on it.
Vec3 rightOf(Vec3 dir) { return Vec3::cross(Vec3::up(), flat(dir)).normalized(); }

// Distance between two segments on the ground plane.
float segmentDistance(Vec3 a0, Vec3 a1, Vec3 b0, Vec3 b1) {
    // The projection is clamped to the segment, so a point beyond an end is measured to that end.
    // A segment of no length counts as its start point, which avoids dividing by zero.
    auto pointSeg = [](Vec3 p, Vec3 s0, Vec3 s1) {
        const Vec3 d = flat(s1 - s0);
        const float len2 = d.sqrMagnitude();
        const float t = len2 > 0 ? std::clamp(Vec3::dot(flat(p - s0), d) / len2, 0.f, 1.f) : 0.f;
        return flatDistance(p, s0 + d * t);
    };
    auto cross2 = [](Vec3 u, Vec3 v) { return u.x * v.z - u.z * v.x; };
    const Vec3 r = flat(a1 - a0), s = flat(b1 - b0), q = flat(b0 - a0);
    const float den = cross2(r, s);
    // Solves a0 + r*t = b0 + s*u; both t and u within 0..1 means the segments cross. From (0,0) to
    // (4,0) against (2,-1) to (2,1), den is 8 and t and u are both 0.5, so the distance is 0.
    // Parallel segments have den near zero and skip this.
    if (std::fabs(den) > 1e-9f) {
        const float t = cross2(q, s) / den, u = cross2(q, r) / den;
        if (t >= 0 && t <= 1 && u >= 0 && u <= 1) return 0.f;
    }
    // Segments that do not cross are closest at an end of one of them, so four point distances are
    // enough.
    return std::min({pointSeg(a0, b0, b1), pointSeg(a1, b0, b1), pointSeg(b0, a0, a1), pointSeg(b1, a0, a1)});
}

Vec3 bezier(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float t) {
    const float u = 1 - t;
    return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
}

enum class Turn { Straight, Right, Left, UTurn };

// Sorts a change of direction by angle: under 35 degrees is straight on, over 145 a U-turn, and
// between them the sign of the cross product's height picks the side. Coming in along +z and
// leaving along +x gives +1, a right turn, which agrees with rightOf().
Turn turnOf(Vec3 in, Vec3 out) {
    const float c = Vec3::dot(flat(in).normalized(), flat(out).normalized());
    if (c > std::cos(35 * kDeg2Rad)) return Turn::Straight;
    if (c < std::cos(145 * kDeg2Rad)) return Turn::UTurn;
    return Vec3::cross(in, out).y > 0 ? Turn::Right : Turn::Left;
}

}  // namespace

int RoadNetwork::addNode(Vec3 position) {
    nodes.push_back(position);
    return static_cast<int>(nodes.size()) - 1;
}

// Both nodes are checked before anything is stored, so a refused lane leaves the network as it
// was. The new lane belongs to the open road until addMovement() tags it.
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
    // The modulo closes the ring: three points added as nodes 10, 11 and 12 give lanes 10-11,
    // 11-12 and 12-10. Two points give a lane each way.
    for (int i = 0; i < n; ++i) addLane(first + i, first + (i + 1) % n, speedLimit);
    return firstLane;
}

int RoadNetwork::addJunction(Vec3 centre, float radius) {
    ENGINE_CHECK(radius > 0, "a road junction needs a radius above zero");
    junctions.push_back({centre, radius, {}});
    return static_cast<int>(junctions.size()) - 1;
}

int RoadNetwork::addMovement(int junction, int entryLane, int exitLane, float speedLimit) {
    at(junctions, junction, "the road junctions");
    // Copies, not references: addLane() below grows the lanes vector, which may move its elements.
    const RoadLane in = laneAt(entryLane);
    const RoadLane out = laneAt(exitLane);
    // Lanes already inside a junction are refused, so movements cannot be chained to one another.
    ENGINE_CHECK(in.junction < 0 && out.junction < 0,
                 "a junction's movement joins two lanes of the open road");
    const Vec3 p0 = nodes[static_cast<std::size_t>(in.to)];
    const Vec3 p3 = nodes[static_cast<std::size_t>(out.from)];
    const Vec3 di = laneDirection(entryLane), dout = laneDirection(exitLane);
    const Turn turn = turnOf(di, dout);
    const float chord = Vec3::distance(p0, p3);
    // The curve's reach grows with the distance between the lanes, so a turn needs some. Straight
    // on, the two ends may nearly coincide.
    ENGINE_CHECK(chord > 0.1f || turn == Turn::Straight,
                 "a junction's movement between lanes that end and start at one point");

    // The index the movement will have once stored. It holds because nothing in the loop below
    // adds a movement, and the lanes need it before then.
    const int index = static_cast<int>(movements.size());
    RoadMovement m;
    m.junction = junction;
    m.entryLane = entryLane;
    m.exitLane = exitLane;
    // Control points along both lanes make the curve leave and join them straight; 0.39 of the
    // chord each way is close to a circular arc for a right angle.
    const float reach = turn == Turn::UTurn ? 0.5f * chord + 3.f : 0.39f * chord;
    // For a right-angle turn of radius 10 the chord is 14.14 and the reach 5.5. A U-turn between
    // lanes 3.5 apart reaches 4.75, so the curve swings out beyond the lane ends instead of
    // folding back at once.
    const Vec3 p1 = p0 + di * reach, p2 = p3 - dout * reach;
    const float across = std::fabs(Vec3::dot(p3 - p0, rightOf(di)));
    // One lane is enough when the way on is straight and shifts less than half a metre sideways. A
    // straight movement into another lane bends like a turn and gets four pieces.
    const int pieces = turn == Turn::UTurn ? 6 : (turn == Turn::Straight && across < 0.5f ? 1 : 4);
    int prev = in.to;
    for (int i = 1; i <= pieces; ++i) {
        const int next =
            i == pieces ? out.from : addNode(bezier(p0, p1, p2, p3, static_cast<float>(i) / pieces));
        // Happens only for a single piece whose lanes already share a node. No lane is made then,
        // and the check after the loop raises before a movement is recorded.
        if (next == prev) continue;
        const int lane = addLane(prev, next, speedLimit);
        // Without these tags the piece would pass for open road: connectJunction() would join it
        // up again, and refresh() would offer it as a passing lane.
        lanes[static_cast<std::size_t>(lane)].junction = junction;
        lanes[static_cast<std::size_t>(lane)].movement = index;
        m.lanes.push_back(lane);
        prev = next;
    }
    ENGINE_CHECK(!m.lanes.empty(), "a junction's movement between lanes that meet at one node");
    movements.push_back(std::move(m));
    junctions[static_cast<std::size_t>(junction)].movements.push_back(index);
    return index;
}

int RoadNetwork::connectJunction(int junction, float speedLimit) {
    const RoadJunction j = at(junctions, junction, "the road junctions");
    // Lanes stop at the radius along their road, and lie up to about as far again across it.
    const float reach = j.radius * 1.45f + 0.5f;
    struct End {
        int lane;
        Vec3 dir;
        float side;  // metres to the right of the junction's centre, across the lane
        int rank = 0;
        int count = 1;
    };
    std::vector<End> ins, outs;
    // All ends are gathered before the first movement is made, so the lanes that addMovement()
    // appends are not taken for roads.
    for (int i = 0; i < static_cast<int>(lanes.size()); ++i) {
        const RoadLane& l = lanes[static_cast<std::size_t>(i)];
        if (l.junction >= 0) continue;
        const Vec3 d = laneDirection(i);
        // With a radius of 10 the reach is 15. A lane end 10 metres along its road and 5.25 across
        // it lies 11.3 from the centre and is found.
        if (flatDistance(nodes[static_cast<std::size_t>(l.to)], j.centre) <= reach)
            ins.push_back({i, d, Vec3::dot(laneEnd(i) - j.centre, rightOf(d))});
        if (flatDistance(nodes[static_cast<std::size_t>(l.from)], j.centre) <= reach)
            outs.push_back({i, d, Vec3::dot(laneStart(i) - j.centre, rightOf(d))});
    }
    // Lanes that run the same way on one road are ranked from the kerb (0) inwards.
    auto rank = [](std::vector<End>& ends) {
        // Each end counts itself, so count is at least 1. Two lanes at sides 5.25 and 1.75 both
        // get count 2; the outer has rank 0 and the inner rank 1. Ends within 0.1 metres of each
        // other share a rank.
        for (End& e : ends) {
            e.rank = 0;
            e.count = 0;
            for (const End& o : ends) {
                if (Vec3::dot(e.dir, o.dir) < kParallel) continue;
                // Same road: the other lane's end lies across this one's, not along it.
                ++e.count;
                if (o.side > e.side + 0.1f) ++e.rank;
            }
        }
    };
    rank(ins);
    rank(outs);

    int made = 0;
    for (const End& in : ins) {
        // Makes the movements from one incoming lane for one kind of turn and returns their
        // number. Strict applies the usual lane rules; otherwise any incoming lane may turn, into
        // the lane of its own rank.
        auto target = [&](Turn wanted, bool strict) {
            int found = 0;
            for (const End& out : outs) {
                if (out.lane == in.lane || turnOf(in.dir, out.dir) != wanted) continue;
                int wantRank;
                if (wanted == Turn::Right && strict) {
                    if (in.rank != 0) continue;
                    wantRank = 0;
                } else if ((wanted == Turn::Left || wanted == Turn::UTurn) && strict) {
                    // Only the innermost lane, with rank count - 1, may turn left, and it goes
                    // into the innermost lane of the road it joins.
                    if (in.rank != in.count - 1) continue;
                    wantRank = out.count - 1;
                } else {
                    // The cap serves roads of different widths: the third lane in, rank 2, enters
                    // a two-lane road at rank 1.
                    wantRank = std::min(in.rank, out.count - 1);
                }
                // Straight on, a car may also cross into the other lanes: the only place it
                // changes lanes, so every lane of the grid can be reached from any other.
                if (out.rank != wantRank && !(wanted == Turn::Straight && strict)) continue;
                // Adding lanes here is harmless to the loops, as ins and outs hold lane indices
                // and their own copies of the directions.
                addMovement(junction, in.lane, out.lane, speedLimit);
                ++found;
            }
            return found;
        };
        int n = target(Turn::Straight, true) + target(Turn::Right, true) + target(Turn::Left, true);
        // A lane whose own turns all lead nowhere (an inner lane at a corner) takes the others.
        if (n == 0) n = target(Turn::Right, false) + target(Turn::Left, false);
        // The last resort, for the end of a street. A lane with nowhere at all to go gets no
        // movement and stays a dead end.
        if (n == 0) n = target(Turn::UTurn, false);
        made += n;
    }
    return made;
}

// Works in three passes: all junctions, then all streets, then the connections. Streets take their
// ends from the junction centres, and connecting a junction needs every street that meets it.
int RoadNetwork::addGrid(const RoadGrid& g) {
    ENGINE_CHECK(g.columns >= 1 && g.rows >= 1 && g.columns * g.rows >= 2,
                 "a road grid needs at least two junctions");
    ENGINE_CHECK(g.lanesEachWay >= 1 && g.laneWidth > 0, "a road grid needs lanes of some width");
    ENGINE_CHECK(g.spacingX > 0 && g.spacingZ > 0, "a road grid needs its junctions apart");
    // Two lanes of 3.5 metres each way give a radius of 10.
    const float radius = g.junctionRadius > 0 ? g.junctionRadius : g.lanesEachWay * g.laneWidth + 3.f;
    // Leaves each street more than 5 metres long between its junctions' edges. An axis with a
    // single junction has no streets, so its spacing is replaced by a huge number and does not
    // count.
    ENGINE_CHECK(2 * radius + 5 < std::min(g.columns > 1 ? g.spacingX : 1e9f, g.rows > 1 ? g.spacingZ : 1e9f),
                 "a road grid's junctions are too close for streets between them");
    const int first = static_cast<int>(junctions.size());
    // Junctions are numbered row by row, and the loop below must add them in that order. With 7
    // columns, (2, 1) is first + 9.
    auto junctionAt = [&](int c, int r) { return first + r * g.columns + c; };
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.columns; ++c)
            addJunction(g.origin + Vec3{c * g.spacingX, 0, r * g.spacingZ}, radius);

    auto isClosed = [&](int c, int r, bool alongX) {
        return std::any_of(g.closed.begin(), g.closed.end(), [&](const RoadGridStreet& s) {
            return s.column == c && s.row == r && s.alongX == alongX;
        });
    };
    // One way of a street: its lanes, the kerb lane farthest to the right.
    auto street = [&](Vec3 a, Vec3 b) {
        const Vec3 d = (b - a).normalized();
        const Vec3 right = rightOf(d);
        for (int k = 0; k < g.lanesEachWay; ++k) {
            // k = 0 is the lane by the centre line: with 3.5 metre lanes the offsets are 1.75 and
            // 5.25. Calling street() with the ends swapped turns the right side round, which puts
            // the oncoming lanes across the centre line.
            const Vec3 off = right * ((k + 0.5f) * g.laneWidth);
            const int from = addNode(a + d * radius + off);
            const int to = addNode(b - d * radius + off);
            addLane(from, to, g.speedLimit);
        }
    };
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.columns; ++c) {
            const Vec3 here = junctions[static_cast<std::size_t>(junctionAt(c, r))].centre;
            // Looks only at the next column and the next row, so a street is laid once, from its
            // lower-numbered junction, with both directions together.
            if (c + 1 < g.columns && !isClosed(c, r, true)) {
                const Vec3 there = junctions[static_cast<std::size_t>(junctionAt(c + 1, r))].centre;
                street(here, there);
                street(there, here);
            }
            if (r + 1 < g.rows && !isClosed(c, r, false)) {
                const Vec3 there = junctions[static_cast<std::size_t>(junctionAt(c, r + 1))].centre;
                street(here, there);
                street(there, here);
            }
        }
    for (int j = first; j < static_cast<int>(junctions.size()); ++j) connectJunction(j, g.turnSpeedLimit);
    return first;
}

// Checks the end nodes as well, because the vectors are public and a lane can be stored without
// addLane(). The callers then index nodes directly. The reference lasts only until the lanes
// vector grows.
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
    // A lane of no length yields its start point.
    const float t = len > 0 ? std::clamp(distance / len, 0.f, 1.f) : 0.f;
    return Vec3::lerp(laneStart(lane), laneEnd(lane), t);
}

// Callable from const queries because the tables are mutable. The lane helpers used in here must
// not call refresh() themselves, or it would recurse.
void RoadNetwork::refresh() const {
    if (m_built && m_builtLanes == lanes.size() && m_builtNodes == nodes.size() &&
        m_builtMovements == movements.size())
        return;
    const std::size_t nodeCount = nodes.size(), laneCount = lanes.size();
    // Lanes by start node, counted then placed.
    m_outStart.assign(nodeCount + 1, 0);
    // Counts are kept one place late so that the running sum turns them into start positions.
    // Lanes starting at nodes 0, 2 and 0 of three give 0,2,0,1, then 0,2,2,3; node 1 has the empty
    // range from 2 to 2.
    for (const RoadLane& l : lanes)
        if (l.from >= 0 && static_cast<std::size_t>(l.from) < nodeCount)
            ++m_outStart[static_cast<std::size_t>(l.from) + 1];
    for (std::size_t i = 0; i < nodeCount; ++i) m_outStart[i + 1] += m_outStart[i];
    m_outLanes.assign(laneCount, -1);
    // A moving copy of the starts, so m_outStart itself stays intact. Lanes are placed in index
    // order: the example above gives 0, 2, 1.
    std::vector<int> fill(m_outStart.begin(), m_outStart.end() - 1);
    for (std::size_t i = 0; i < laneCount; ++i) {
        const int from = lanes[i].from;
        if (from >= 0 && static_cast<std::size_t>(from) < nodeCount)
            m_outLanes[static_cast<std::size_t>(fill[static_cast<std::size_t>(from)]++)] =
                static_cast<int>(i);
    }

    // The lane beside each road lane: the nearest parallel one the same way, else the oncoming.
    m_side.assign(laneCount, {});
    // Compares every road lane with every other, which is why the result is kept. Junction lanes
    // keep the default entry, meaning no lane beside them.
    for (std::size_t i = 0; i < laneCount; ++i) {
        if (lanes[i].junction >= 0) continue;
        const Vec3 a = laneStart(static_cast<int>(i)), b = laneEnd(static_cast<int>(i));
        const Vec3 d = flat(b - a).normalized();
        const float len = flatDistance(a, b);
        const Vec3 right = rightOf(d);
        float bestSame = 1e9f, bestOncoming = 1e9f;
        Side same, oncoming;
        for (std::size_t k = 0; k < laneCount; ++k) {
            if (k == i || lanes[k].junction >= 0) continue;
            const Vec3 c0 = laneStart(static_cast<int>(k)), c1 = laneEnd(static_cast<int>(k));
            const float cosine = Vec3::dot(d, flat(c1 - c0).normalized());
            if (std::fabs(cosine) < kParallel) continue;
            const float offset = Vec3::dot(c0 - a, right);
            // Less than 1.5 metres apart counts as the same strip of road, more than 8 as another
            // road.
            if (std::fabs(offset) < 1.5f || std::fabs(offset) > 8.f) continue;
            // It must run beside most of this lane.
            const float s0 = Vec3::dot(c0 - a, d), s1 = Vec3::dot(c1 - a, d);
            // An oncoming lane has s0 and s1 the other way round, hence the min and max. For a
            // lane 100 long, a neighbour from 30 to 120 overlaps by 70 and passes the 60 required;
            // one lying wholly beyond it comes out negative.
            const float overlap = std::min(len, std::max(s0, s1)) - std::max(0.f, std::min(s0, s1));
            if (overlap < 0.6f * len) continue;
            if (cosine > 0 && std::fabs(offset) < bestSame) {
                bestSame = std::fabs(offset);
                same = {static_cast<int>(k), offset, false};
            } else if (cosine < 0 && std::fabs(offset) < bestOncoming) {
                bestOncoming = std::fabs(offset);
                oncoming = {static_cast<int>(k), offset, true};
            }
        }
        m_side[i] = same.lane >= 0 ? same : oncoming;
    }

    // Conflicts between the movements of each junction.
    m_localIndex.assign(movements.size(), -1);
    m_conflictBase.assign(junctions.size(), 0);
    std::size_t total = 0;
    for (std::size_t j = 0; j < junctions.size(); ++j) {
        // Each junction owns a square block of n by n entries. Junctions with 3 and 2 movements
        // start at 0 and 9, and the total is 13.
        m_conflictBase[j] = total;
        const std::size_t n = junctions[j].movements.size();
        total += n * n;
    }
    m_conflicts.assign(total, 0);
    for (std::size_t j = 0; j < junctions.size(); ++j) {
        const std::vector<int>& list = junctions[j].movements;
        const std::size_t n = list.size();
        for (std::size_t a = 0; a < n; ++a)
            m_localIndex[static_cast<std::size_t>(list[a])] = static_cast<int>(a);
        for (std::size_t a = 0; a < n; ++a)
            for (std::size_t b = a + 1; b < n; ++b) {
                const RoadMovement& ma = movements[static_cast<std::size_t>(list[a])];
                const RoadMovement& mb = movements[static_cast<std::size_t>(list[b])];
                bool clash = false;
                // Must be tested first: ways that share an entry lane start at the same point, so
                // the distance test below would call them a clash.
                if (ma.entryLane == mb.entryLane) {
                    clash = false;  // one behind the other, as on any lane
                } else if (ma.exitLane == mb.exitLane) {
                    clash = true;  // they merge
                } else {
                    // The curves are compared piece by piece as straight segments, and the first
                    // pair that is too close settles it.
                    for (int la : ma.lanes) {
                        for (int lb : mb.lanes)
                            if (segmentDistance(laneStart(la), laneEnd(la), laneStart(lb), laneEnd(lb)) <
                                kConflictWidth) {
                                clash = true;
                                break;
                            }
                        if (clash) break;
                    }
                }
                // Stored both ways round, so conflicting() need not order its arguments.
                m_conflicts[m_conflictBase[j] + a * n + b] = clash;
                m_conflicts[m_conflictBase[j] + b * n + a] = clash;
            }
    }
    // Recorded last: if a bad node raises on the way, the old counts remain and the next query
    // builds again.
    m_builtLanes = laneCount;
    m_builtNodes = nodeCount;
    m_builtMovements = movements.size();
    m_built = true;
}

std::vector<int> RoadNetwork::nextLanes(int lane) const {
    const std::span<const int> s = lanesAfter(lane);
    return {s.begin(), s.end()};
}

// The lane is checked before the rebuild, and its end node then has a valid entry after it, since
// m_outStart is one longer than the nodes. A dead end gives an empty span. The span points into
// m_outLanes, so a rebuild invalidates it.
std::span<const int> RoadNetwork::lanesAfter(int lane) const {
    const int end = laneAt(lane).to;
    refresh();
    const std::size_t e = static_cast<std::size_t>(end);
    const std::size_t b = static_cast<std::size_t>(m_outStart[e]),
                      f = static_cast<std::size_t>(m_outStart[e + 1]);
    return std::span<const int>(m_outLanes.data() + b, f - b);
}

int RoadNetwork::passingLane(int lane, float& offset, bool& oncoming) const {
    // Called only for its check, as m_side is indexed directly below.
    laneAt(lane);
    refresh();
    const Side& s = m_side[static_cast<std::size_t>(lane)];
    offset = s.offset;
    oncoming = s.oncoming;
    return s.lane;
}

bool RoadNetwork::conflicting(int movementA, int movementB) const {
    const RoadMovement& a = at(movements, movementA, "the junction movements");
    const RoadMovement& b = at(movements, movementB, "the junction movements");
    // Movements of different junctions never clash, nor does one with itself.
    if (a.junction != b.junction || movementA == movementB) return false;
    refresh();
    const std::size_t j = static_cast<std::size_t>(a.junction);
    const std::size_t n = junctions[j].movements.size();
    const int ia = m_localIndex[static_cast<std::size_t>(movementA)];
    const int ib = m_localIndex[static_cast<std::size_t>(movementB)];
    // A movement that its junction does not list has no place in the block, so it counts as free
    // of conflicts.
    if (ia < 0 || ib < 0) return false;
    return m_conflicts[m_conflictBase[j] + static_cast<std::size_t>(ia) * n + static_cast<std::size_t>(ib)] !=
           0;
}

// Tries every lane and measures in three dimensions, so on stacked roads height decides too. For a
// lane from (0,0,0) to (10,0,0), the point (4,0,3) gives t = 0.4 and a distance along it of 4. Of
// equally near lanes the first wins, and with no lanes the outputs are left untouched.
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
