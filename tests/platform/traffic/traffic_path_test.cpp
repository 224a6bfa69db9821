// A traffic car's path: the box it gives for a stretch of the road holds every point the
// projection puts in that stretch, so the cars it leaves out could never have been in the way.
#include "platform/traffic/traffic_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace engine;

namespace {

bool inside(const TrafficPath::GroundBox& b, Vec3 p) {
    return p.x >= b.x0 && p.x <= b.x1 && p.z >= b.z0 && p.z <= b.z1;
}

// A road ahead of the shapes a car meets: straight on, square corners, the short pieces of a
// junction's curve, a turn back on itself, a piece of no length, heights changing.
std::vector<Vec3> randomRoad(std::mt19937& rng, int count) {
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    std::vector<Vec3> pts{{unit(rng) * 400 - 200, unit(rng) * 3, unit(rng) * 400 - 200}};
    float heading = unit(rng) * 6.2832f;
    for (int i = 1; i < count; ++i) {
        const float kind = unit(rng);
        float length = 5 + unit(rng) * 60;
        if (kind < 0.25f) {
            heading += (unit(rng) < 0.5f ? 1.f : -1.f) * 1.5708f;
        } else if (kind < 0.5f) {
            heading += (unit(rng) - 0.5f) * 0.8f;
            length = 1 + unit(rng) * 4;
        } else if (kind < 0.55f) {
            heading += 3.1416f;
        } else if (kind < 0.6f) {
            length = 0;
        }
        const Vec3 last = pts.back();
        pts.push_back({last.x + std::sin(heading) * length, last.y + (unit(rng) - 0.5f) * 2,
                       last.z + std::cos(heading) * length});
    }
    return pts;
}

TEST(TrafficPath, TheStretchBoxHoldsEveryPointProjectedIntoTheStretch) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    int landed = 0, outside = 0, tried = 0;
    for (int road = 0; road < 400; ++road) {
        const int count = 2 + static_cast<int>(unit(rng) * (TrafficPath::kMostPoints - 1));
        const std::vector<Vec3> pts = randomRoad(rng, std::min(count, TrafficPath::kMostPoints));
        // The metres along it at each point: a lane's length is not quite the distance between
        // its ends on the ground, and the box must not lean on that.
        std::vector<float> along{0};
        for (std::size_t i = 1; i < pts.size(); ++i)
            along.push_back(along.back() + (0.5f + unit(rng)) * Vec3::distance(pts[i - 1], pts[i]));
        TrafficPath path;
        path.set(pts.data(), along.data(), static_cast<int>(pts.size()));
        for (int stretch = 0; stretch < 8; ++stretch) {
            const float offset = (unit(rng) - 0.5f) * 7;
            const float from = -25 + unit(rng) * 40;
            const float to = from + unit(rng) * 90;
            const float reach = 0.5f + unit(rng) * 3;
            const TrafficPath::GroundBox box = path.stretchBox(offset, from, to, reach);
            for (int k = 0; k < 200; ++k) {
                // Around a point of the road, out to well beyond where it counts as near.
                const Vec3 at =
                    pts[static_cast<std::size_t>(unit(rng) * static_cast<float>(pts.size() - 1) + 0.5f)];
                const Vec3 q{at.x + (unit(rng) - 0.5f) * 120, 0, at.z + (unit(rng) - 0.5f) * 120};
                float a = 0, lat = 0;
                bool nearPath = false;
                path.projectAll(&q, 1, offset, &a, &lat, &nearPath);
                ++tried;
                if (!inside(box, q)) ++outside;
                if (!nearPath || a < from || a > to || std::fabs(lat) > reach) continue;
                ++landed;
                ASSERT_TRUE(inside(box, q)) << "road " << road << ": a point " << a << " m along and " << lat
                                            << " m aside lies outside the box";
            }
        }
    }
    EXPECT_GT(landed, 5000) << "the points tried landed in the stretches often";
    EXPECT_GT(outside, tried / 3) << "the boxes leave most of the ground out";
}

TEST(TrafficPath, OnAStraightRoadTheBoxIsTheStretchAndItsReach) {
    // A 100 m road north; the stretch from 10 to 40 m, 2 m to either side of a line 1 m right.
    const Vec3 pts[] = {{0, 0, 0}, {0, 0, 100}};
    const float along[] = {0, 100};
    TrafficPath path;
    path.set(pts, along, 2);
    const TrafficPath::GroundBox b = path.stretchBox(1.f, 10.f, 40.f, 2.f);
    struct Case {
        Vec3 p;
        bool in;
        const char* what;
    };
    const Case cases[] = {
        {{0, 0, 25}, true, "on the road"},
        {{2.9f, 0, 25}, true, "at the edge of the shifted line's reach"},
        {{-2.9f, 0, 25}, true, "as far on the other side (the box is no tighter)"},
        {{-3.6f, 0, 25}, false, "in the lane beside, 3.6 m over"},
        {{3.6f, 0, 25}, false, "in the lane beside on the other side"},
        {{0, 0, 5}, false, "short of the stretch"},
        {{0, 0, 45}, false, "past the stretch"},
    };
    for (const Case& c : cases) EXPECT_EQ(inside(b, c.p), c.in) << c.what;
}

}  // namespace
