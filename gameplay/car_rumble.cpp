/*
 * Turns the driven car's falls and impacts into rumbles. Each physics step with no wheel on the
 * ground records the fastest fall so far; the first step with a wheel down spends that record and
 * clears it. Collisions are handled apart and leave the fall alone.
 */
#include "gameplay/car_rumble.h"

#include <algorithm>

#include "platform/device.h"
#include "platform/physics/physics.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/car_wheel.h"

namespace {
// 0 at `from`, 1 at `full`: an impact of 8.5 between 3 and 14 gives 0.5. The 0.1 floor avoids a
// division by zero when both speeds are set equal.
float share(float speed, float from, float full) {
    return std::clamp((speed - from) / std::max(full - from, 0.1f), 0.f, 1.f);
}
}  // namespace

engine::CarController* CarRumble::car() const {
    if (!m_car) m_car = getComponent<engine::CarController>();
    return m_car.get();
}

bool CarRumble::driven() const {
    const engine::CarController* c = car();
    return c && c->isPlayerVehicle();
}

void CarRumble::FixedUpdate() {
    const engine::CarController* car = this->car();
    if (!m_body) m_body = getComponent<engine::Rigidbody>();
    const engine::Rigidbody* rb = m_body.get();
    if (!car || !rb || !driven()) return;
    bool grounded = false;
    for (const engine::CarWheel* w : car->wheels()) grounded = grounded || w->grounded;
    if (!grounded) {
        // Falling is negative y, hence the sign; a rising car cannot lower the record.
        m_fall = std::max(m_fall, -rb->velocity().y);
        return;
    }
    // Down on its wheels again: the harder it came down, the harder the shake.
    if (m_fall > landingSpeed) {
        // With the default speeds a fall of 9 m/s gives 0.5, so the rumble gets 0.65 and 0.275.
        const float s = share(m_fall, landingSpeed, fullSpeed);
        engine::Haptics::rumble(0.3f + 0.7f * s, 0.15f + 0.25f * s);
    }
    m_fall = 0;
}

void CarRumble::OnCollisionEnter(const engine::Collision& collision) {
    if (!driven()) return;
    const float speed = collision.relativeVelocity.magnitude();
    if (speed <= crashSpeed) return;
    const float s = share(speed, crashSpeed, fullSpeed);
    engine::Haptics::rumble(0.25f + 0.75f * s, 0.1f + 0.4f * s);
}
