#include "platform/character/touch_stick.h"

#include <cmath>

namespace engine {

Vec2 TouchStick::value() const {
    const float m = std::sqrt(m_value.x * m_value.x + m_value.y * m_value.y);
    if (m < deadZone) return {};
    return m > 1.f ? m_value * (1.f / m) : m_value;
}

void TouchStick::setValue(Vec2 v) { m_value = v; }

bool TouchStick::pointerDown(Vec2 screenPos) {
    if (!shown()) return false;
    pressed = true;
    m_origin = screenPos;
    m_value = {};
    return true;
}

void TouchStick::pointerMove(Vec2 screenPos) {
    if (!pressed || radius <= 0) return;
    const Vec2 d = screenPos - m_origin;
    // Window y runs down the screen; the stick's y runs up it.
    m_value = {d.x / radius, -d.y / radius};
}

void TouchStick::pointerUp() {
    pressed = false;
    m_value = {};
}

void TouchStick::OnDisable() { pointerUp(); }

}  // namespace engine
