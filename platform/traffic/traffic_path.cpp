#include "platform/traffic/traffic_path.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/error.h"

namespace engine {

void TrafficPath::set(const Vec3* points, const float* along, int count) {
    ENGINE_CHECK(count >= 2 && count <= kMostPoints, "a traffic path needs 2 to 12 points");
    m_count = count;
    for (int i = 0; i + 1 < count; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        Vec3 d = points[k + 1] - points[k];
        d.y = 0;
        const float len = d.magnitude();
        if (len >= 1e-3f) d = d / len;
        m_seg[k] = {points[k].x, points[k].z, d.x, d.z, len, along[k]};
    }
}

void TrafficPath::projectAll(const Vec3* q, int count, float offset, float* along, float* lateral,
                             bool* nearPath) const {
    ENGINE_CHECK(count >= 0 && count <= kMostProjected,
                 "too many points to project onto a traffic car's path");
    std::array<float, kMostProjected> best;
    best.fill(std::numeric_limits<float>::max());
    const int last = m_count - 2;
    for (int i = 0; i <= last; ++i) {
        const Segment& g = m_seg[static_cast<std::size_t>(i)];
        if (g.length < 1e-3f) continue;
        // The path runs on behind the car and beyond its last point.
        const float lo = i == 0 ? -1e9f : 0.f;
        const float hi = i == last ? 1e9f : g.length;
        for (int j = 0; j < count; ++j) {
            const float rx = q[j].x - g.x, rz = q[j].z - g.z;
            const float t = rx * g.dx + rz * g.dz;
            const float tc = std::clamp(t, lo, hi);
            const float lat = rx * g.dz - rz * g.dx - offset;
            const float dist = (t - tc) * (t - tc) + lat * lat;
            if (dist < best[static_cast<std::size_t>(j)]) {
                best[static_cast<std::size_t>(j)] = dist;
                along[j] = g.along + t;
                lateral[j] = lat;
            }
        }
    }
    for (int j = 0; j < count; ++j) nearPath[j] = best[static_cast<std::size_t>(j)] < kNear * kNear;
}

TrafficPath::GroundBox TrafficPath::stretchBox(float offset, float fromAlong, float toAlong,
                                               float reach) const {
    // projectAll measures a point against the piece nearest to it, along that piece's line
    // (beyond the piece's ends by less than kNear, or without end for the first and the last),
    // and puts it `lateral + offset` to that line's side. So a point it places within the
    // stretch lies beside that line where it runs between fromAlong and toAlong.
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kRounding = 0.01f;  // metres
    GroundBox b{kInf, kInf, -kInf, -kInf};
    const int last = m_count - 2;
    for (int i = 0; i <= last; ++i) {
        const Segment& g = m_seg[static_cast<std::size_t>(i)];
        if (g.length < 1e-3f) continue;
        const float lo = i == 0 ? -kInf : -kNear;
        const float hi = i == last ? kInf : g.length + kNear;
        const float t0 = std::max(fromAlong - g.along, lo), t1 = std::min(toAlong - g.along, hi);
        if (t0 > t1) continue;
        for (const float t : {t0, t1}) {
            const float x = g.x + g.dx * t, z = g.z + g.dz * t;
            b.x0 = std::min(b.x0, x);
            b.x1 = std::max(b.x1, x);
            b.z0 = std::min(b.z0, z);
            b.z1 = std::max(b.z1, z);
        }
    }
    const float grow = reach + std::fabs(offset) + kRounding;
    return {b.x0 - grow, b.z0 - grow, b.x1 + grow, b.z1 + grow};
}

}  // namespace engine
