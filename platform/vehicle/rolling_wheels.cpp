#include "platform/vehicle/rolling_wheels.h"

#include <algorithm>
#include <cmath>

#include "platform/device.h"
#include "platform/log.h"
#include "platform/physics/physics.h"

namespace engine {
namespace {

constexpr float kUnseen = 0.05f;  // degrees

// Quat::angleAxis about an axis already of unit length, which it would only normalise again.
Quat turnAbout(float degrees, Vec3 unitAxis) {
    const float h = degrees * kDeg2Rad * 0.5f;
    const float s = std::sin(h);
    return {unitAxis.x * s, unitAxis.y * s, unitAxis.z * s, std::cos(h)};
}

}  // namespace

void RollingWheels::Start() {
    m_body = getComponent<Rigidbody>();
    m_wheels.clear();
    for (std::size_t i = 0; i < wheelNames.size(); ++i) {
        Transform* t = transform().find(wheelNames[i]);
        if (!t) {
            log::errorf("Vehicle", "{}: no wheel named {} to roll", gameObject().path(), wheelNames[i]);
            continue;
        }
        m_wheels.push_back({Ref<GameObject>(&t->gameObject()), t->localRotation(), i < 2});
    }
}

void RollingWheels::Update() {
    // A look and nothing more: with no window to draw it, no one sees a wheel turn, and nothing
    // the game or a script reads depends on it.
    if (Application::isHeadless()) return;
    const Rigidbody* rb = m_body.get();
    if (!rb) return;
    const float dt = Time::deltaTime();
    const Quat rotation = transform().rotation();
    const Vec3 local = rotation.inverse() * rb->velocity();
    const float forward = local.z;
    m_spin = std::fmod(m_spin + forward / std::max(radius, 0.05f) * dt * kRad2Deg, 360.f);
    // The steering that makes a car of this wheelbase follow the body's turn at its speed; at a
    // crawl the turn says nothing, and the wheels ease back to straight.
    float target = 0;
    if (std::fabs(forward) > 1.f) {
        const float yawRate = Vec3::dot(rb->angularVelocity(), rotation * Vec3::up());
        target = std::clamp(std::atan(wheelBase * yawRate / forward) * kRad2Deg, -maxSteer, maxSteer);
    }
    m_steer += (target - m_steer) * std::min(1.f, dt * 8.f);
    // A car standing in a queue creeps by hundredths of a degree: its wheels are left as they are
    // until the turn would show. One spin and one steer serve all four.
    if (std::fabs(m_spin - m_shownSpin) < kUnseen && std::fabs(m_steer - m_shownSteer) < kUnseen) return;
    m_shownSpin = m_spin;
    m_shownSteer = m_steer;
    const Quat spin = turnAbout(m_spin, Vec3::right());
    const Quat steered = turnAbout(m_steer, Vec3::up()) * spin;
    for (const Wheel& w : m_wheels) {
        GameObject* go = w.object.get();
        if (!go) continue;
        go->transform().setLocalRotation((w.front ? steered : spin) * w.rest);
    }
}

}  // namespace engine
