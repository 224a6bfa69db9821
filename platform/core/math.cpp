/*
 * Carries out the longer vector, quaternion and angle operations declared in the header. Angles
 * come in and go out as degrees and are turned into radians only around the trigonometric calls.
 * The Euler functions are a pair: one composes yaw, pitch and roll in a fixed order and the other
 * undoes that order, so a change to one needs the same change in the other.
 */
#include "platform/core/math.h"

namespace engine {

Vec3 Vec3::moveTowards(Vec3 from, Vec3 to, float maxStep) {
    Vec3 d = to - from;
    float m = d.magnitude();
    // Returning the target itself stops the step from overshooting; the second test keeps the
    // division below away from a near-zero length. From x = 0 to x = 10 with a step of 3 gives x =
    // 3.
    if (m <= maxStep || m < 1e-6f) return to;
    return from + d / m * maxStep;
}

Quat Quat::angleAxis(float degrees, Vec3 axis) {
    Vec3 n = axis.normalized();
    float h = degrees * kDeg2Rad * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

Quat Quat::euler(float xDeg, float yDeg, float zDeg) {
    // Applied Z first, then X, then Y: q = qy * qx * qz.
    return angleAxis(yDeg, Vec3::up()) * angleAxis(xDeg, Vec3::right()) * angleAxis(zDeg, Vec3::forward());
}

Quat Quat::lookRotation(Vec3 forward, Vec3 up) {
    Vec3 f = forward.normalized();
    if (f.sqrMagnitude() < 1e-8f) return identity();
    Vec3 r = Vec3::cross(up, f).normalized();
    if (r.sqrMagnitude() < 1e-8f) {
        // Looking straight up or down: any right axis will do.
        r = Vec3::cross(Vec3::forward(), f).normalized();
        if (r.sqrMagnitude() < 1e-8f) r = Vec3::right();
    }
    Vec3 u = Vec3::cross(f, r);
    // Rotation matrix columns r, u, f to quaternion.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quat q;
    // Each branch divides by a term built from the largest of w, x, y or z, so the divisor stays
    // well away from zero; the trace alone would fail near half turns.
    if (trace > 0) {
        float s = std::sqrt(trace + 1.f) * 2.f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.f + m00 - m11 - m22) * 2.f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.f + m11 - m00 - m22) * 2.f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.f + m22 - m00 - m11) * 2.f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}

Quat Quat::slerp(Quat a, Quat b, float t) {
    t = mathf::clamp01(t);
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // A quaternion and its negation are the same rotation, so flipping one takes the shorter way
    // round.
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // Nearly equal rotations would divide by a sine close to zero, so they are blended linearly
    // and normalized again.
    if (d > 0.9995f) {
        return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                    a.w + (b.w - a.w) * t}
            .normalized();
    }
    float th = std::acos(d);
    float s = std::sin(th);
    float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

float Quat::angle(Quat a, Quat b) {
    // The absolute value treats q and -q as equal; the min keeps rounding just above 1 from making
    // acos return NaN.
    float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return 2.f * std::acos(std::min(d, 1.f)) * kRad2Deg;
}

Vec3 Quat::eulerAngles() const {
    // Inverse of q = qy * qx * qz.
    Quat q = normalized();
    float sinX = 2.f * (q.w * q.x - q.y * q.z);
    float ex, ey, ez;
    // With the pitch at a quarter turn, yaw and roll turn about the same line and cannot be told
    // apart, so the whole turn goes to yaw and roll reads 0.
    if (std::fabs(sinX) >= 0.9999f) {
        ex = std::copysign(kPi / 2, sinX);
        ey = 2.f * std::atan2(q.y, q.w);
        ez = 0;
    } else {
        ex = std::asin(sinX);
        ey = std::atan2(2.f * (q.w * q.y + q.x * q.z), 1.f - 2.f * (q.x * q.x + q.y * q.y));
        ez = std::atan2(2.f * (q.w * q.z + q.x * q.y), 1.f - 2.f * (q.x * q.x + q.z * q.z));
    }
    auto wrap = [](float rad) {
        float d = std::fmod(rad * kRad2Deg, 360.f);
        if (d < 0) d += 360.f;
        // A tiny negative angle such as -0.0001 would otherwise read as almost 360 instead of 0.
        if (d >= 359.9995f) d = 0;
        return d;
    };
    return {wrap(ex), wrap(ey), wrap(ez)};
}

namespace mathf {
float deltaAngle(float current, float target) {
    // From 350 to 10 the difference is -340, which becomes +20, the short way round.
    float d = std::fmod(target - current, 360.f);
    if (d > 180.f) d -= 360.f;
    if (d < -180.f) d += 360.f;
    return d;
}
float lerpAngle(float a, float b, float t) { return a + deltaAngle(a, b) * clamp01(t); }
}  // namespace mathf

}  // namespace engine
