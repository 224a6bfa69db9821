// The road ahead of a traffic car as one line on the ground: a few points with the metres along
// the road at each, and where other points lie against it (metres along it and to its right).
// The car measures the line once a physics step and projects everything it senses onto it.
#pragma once

#include <array>

#include "platform/core/math.h"

namespace engine {

class TrafficPath {
  public:
    static constexpr int kMostPoints = 12;     // the line's own points
    static constexpr int kMostProjected = 11;  // points projected in one pass
    // A point farther than this (metres) from every piece of the line is nowhere near it.
    static constexpr float kNear = 40.f;

    struct GroundBox {
        float x0, z0, x1, z1;
    };

    // The line through `count` (2 to kMostPoints) points, `along` metres down the road at each.
    void set(const Vec3* points, const float* along, int count);
    int pointCount() const { return m_count; }

    // Where each of `count` points lies against the line shifted `offset` to the right: metres
    // along it (negative behind its first point; it runs on beyond both ends) and to its right,
    // against the nearest piece; nearPath false when the point is nowhere near the line.
    void projectAll(const Vec3* q, int count, float offset, float* along, float* lateral,
                    bool* nearPath) const;

    // A box on the ground holding every point that projectAll puts between fromAlong and toAlong
    // no more than `reach` to either side: what lies outside it never lands in that stretch.
    GroundBox stretchBox(float offset, float fromAlong, float toAlong, float reach) const;

  private:
    // Each piece from point i to i + 1, on the ground: where it starts, its direction, its length,
    // and the metres along the road to its start.
    struct Segment {
        float x, z, dx, dz, length, along;
    };
    std::array<Segment, kMostPoints> m_seg{};
    int m_count = 0;
};

}  // namespace engine
