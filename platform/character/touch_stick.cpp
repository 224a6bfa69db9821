/*
 * Turns a finger's drag into a direction. The press sets the origin, each move stores the offset
 * from it in units of radius, and value() applies the dead zone and the length limit only on
 * reading. Release and disabling both zero the stick, and look() draws the knob from value(), so
 * it shows what the game reads.
 */
#include "platform/character/touch_stick.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/image.h"

namespace engine {

Vec2 TouchStick::value() const {
    const float m = std::sqrt(m_value.x * m_value.x + m_value.y * m_value.y);
    if (m < deadZone) return {};
    // A longer push keeps its direction at length 1: (3, 4) has length 5 and reads (0.6, 0.8).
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

ControlLook TouchStick::look(const ScreenRect& r) const {
    ControlLook l;
    const float drawn = std::min(r.size().x, r.size().y) * 0.5f;
    const Vec2 c = r.center();
    if (!gameObject().getComponent<Image>()) {
        ControlMark rim;
        rim.shape = ControlMark::Shape::Circle;
        rim.at = c;
        rim.radius = drawn;
        rim.width = 3;
        rim.segments = 40;
        rim.color = {1, 1, 1, 120 / 255.f};
        l.marks.push_back(rim);
    }
    const Vec2 v = value();
    ControlMark knob;
    knob.shape = ControlMark::Shape::Disc;
    // Window y runs down, the stick's y up.
    knob.at = {c.x + v.x * drawn * 0.6f, c.y - v.y * drawn * 0.6f};
    // Travel of 0.6 plus this 0.4 makes 1, so at full push the knob's edge just touches the rim.
    knob.radius = drawn * 0.4f;
    knob.color = {1, 1, 1, (pressed ? 200 : 110) / 255.f};
    l.marks.push_back(knob);
    return l;
}

}  // namespace engine
