/*
 * Builds the matrices that carry a point from an object's own space through world and camera space
 * to clip space, and uses them to find the pixel a world point falls on and to test whether a
 * sphere may be in view. Vectors stand on the right, so the full chain reads projection * view *
 * world. projectToWindow and Frustum take projection * view, because they are handed world-space
 * positions.
 */
#include "render/view_math.h"

#include <algorithm>
#include <cmath>

namespace citydrive::render {

using engine::Quat;
using engine::Vec3;

Mat4 Mat4::identity() {
    Mat4 r;
    for (int i = 0; i < 4; ++i) r.at(i, i) = 1;
    return r;
}

Mat4 Mat4::operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += at(row, k) * o.at(k, c);
            r.at(row, c) = s;
        }
    return r;
}

Vec4 Mat4::operator*(Vec4 v) const {
    const float in[4] = {v.x, v.y, v.z, v.w};
    float out[4];
    for (int row = 0; row < 4; ++row)
        out[row] = at(row, 0) * in[0] + at(row, 1) * in[1] + at(row, 2) * in[2] + at(row, 3) * in[3];
    return {out[0], out[1], out[2], out[3]};
}

// Drops w without dividing by it, which is exact for world and view matrices, whose last row is 0
// 0 0 1; a projected point has to go through projectToWindow.
Vec3 Mat4::transformPoint(Vec3 p) const {
    const Vec4 r = *this * Vec4{p.x, p.y, p.z, 1};
    return {r.x, r.y, r.z};
}

Mat4 worldMatrix(Vec3 position, Quat rotation, Vec3 scale) {
    // The rotated axes come from the engine's own quaternion product, so the matrix cannot
    // disagree with Transform about which way a rotation turns.
    const Vec3 axes[3] = {rotation * Vec3::right() * scale.x, rotation * Vec3::up() * scale.y,
                          rotation * Vec3::forward() * scale.z};
    Mat4 r = Mat4::identity();
    for (int c = 0; c < 3; ++c) {
        r.at(0, c) = axes[c].x;
        r.at(1, c) = axes[c].y;
        r.at(2, c) = axes[c].z;
    }
    r.at(0, 3) = position.x;
    r.at(1, 3) = position.y;
    r.at(2, 3) = position.z;
    return r;
}

Mat4 viewMatrix(Vec3 cameraPosition, Quat cameraRotation) {
    // The inverse of a rigid placement: the transposed rotation, then the negated position.
    const Vec3 r = cameraRotation * Vec3::right();
    const Vec3 u = cameraRotation * Vec3::up();
    const Vec3 f = cameraRotation * Vec3::forward();
    Mat4 v = Mat4::identity();
    const Vec3 rows[3] = {r, u, f};
    for (int row = 0; row < 3; ++row) {
        v.at(row, 0) = rows[row].x;
        v.at(row, 1) = rows[row].y;
        v.at(row, 2) = rows[row].z;
        v.at(row, 3) = -Vec3::dot(rows[row], cameraPosition);
    }
    return v;
}

Mat4 perspective(float fovYDegrees, float aspect, float nearPlane, float farPlane) {
    // The limits below keep the terms finite: a field of view of 0 or 180 degrees, or a far plane
    // equal to the near one, would divide by zero or grow without bound.
    const float fov = std::clamp(fovYDegrees, 1.f, 179.f) * engine::kDeg2Rad;
    const float f = 1.f / std::tan(fov * 0.5f);
    const float n = std::max(nearPlane, 1e-4f);
    const float fa = std::max(farPlane, n * 1.001f);
    const float a = aspect > 0 ? aspect : 1.f;
    Mat4 p;
    p.at(0, 0) = f / a;
    p.at(1, 1) = f;
    // With near 1 and far 3 the two terms are 2 and -3, so z = 1 gives (2 - 3) / 1 = -1 and z = 3
    // gives (6 - 3) / 3 = 1.
    p.at(2, 2) = (fa + n) / (fa - n);
    p.at(2, 3) = -2.f * fa * n / (fa - n);
    p.at(3, 2) = 1.f;
    return p;
}

std::array<float, 9> normalMatrix(Quat rotation, Vec3 scale) {
    auto inv = [](float s) { return std::fabs(s) > 1e-8f ? 1.f / s : 1.f; };
    const Vec3 cols[3] = {rotation * Vec3::right() * inv(scale.x), rotation * Vec3::up() * inv(scale.y),
                          rotation * Vec3::forward() * inv(scale.z)};
    std::array<float, 9> m{};
    for (int c = 0; c < 3; ++c) {
        m[static_cast<std::size_t>(c * 3 + 0)] = cols[c].x;
        m[static_cast<std::size_t>(c * 3 + 1)] = cols[c].y;
        m[static_cast<std::size_t>(c * 3 + 2)] = cols[c].z;
    }
    return m;
}

ScreenPoint projectToWindow(const Mat4& viewProjection, Vec3 world, engine::Vec2 size) {
    const Vec4 c = viewProjection * Vec4{world.x, world.y, world.z, 1};
    ScreenPoint out;
    // w is the distance along the camera's forward; at or behind the camera the divide would blow
    // up or mirror the point, so it stays not visible.
    if (c.w <= 1e-6f) return out;
    const float x = c.x / c.w, y = c.y / c.w, z = c.z / c.w;
    // At 1280x720, x = y = 0.5 lands on pixel (960, 180). Points off the screen get a pixel too.
    out.pixel = {(x * 0.5f + 0.5f) * size.x, (0.5f - y * 0.5f) * size.y};
    out.visible = x >= -1 && x <= 1 && y >= -1 && y <= 1 && z >= -1 && z <= 1;
    return out;
}

Frustum::Frustum(const Mat4& vp) {
    auto row = [&](int r) { return Vec4{vp.at(r, 0), vp.at(r, 1), vp.at(r, 2), vp.at(r, 3)}; };
    const Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    auto add = [](Vec4 a, Vec4 b, float s) {
        return Vec4{a.x + s * b.x, a.y + s * b.y, a.z + s * b.z, a.w + s * b.w};
    };
    // A point is inside when -w <= x, y, z <= w, so row 3 plus or minus another row gives a plane
    // that is non-negative on the inner side.
    m_planes = {add(r3, r0, 1),  add(r3, r0, -1), add(r3, r1, 1),
                add(r3, r1, -1), add(r3, r2, 1),  add(r3, r2, -1)};
    for (Vec4& p : m_planes) {
        const float len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        // Unit normals make the plane value a distance in world units, comparable with a radius.
        if (len > 0) p = {p.x / len, p.y / len, p.z / len, p.w / len};
    }
}

// Errs towards keeping: a sphere just outside a corner can pass.
bool Frustum::intersectsSphere(Vec3 c, float radius) const {
    for (const Vec4& p : m_planes)
        if (p.x * c.x + p.y * c.y + p.z * c.z + p.w < -radius) return false;
    return true;
}

}  // namespace citydrive::render
