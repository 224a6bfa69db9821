/*
 * Turns sideways drag into a steering angle. The pointer calls only flip the held flag; Update
 * moves the angle according to it and writes the object's rotation. While enabled, the control is
 * registered with the VehicleSystem.
 */
#include "platform/vehicle/steering_wheel_control.h"

#include <algorithm>
#include <cmath>

#include "platform/core/input.h"
#include "platform/ui/image.h"
#include "platform/vehicle/vehicle_system.h"

namespace engine {

bool SteeringWheelControl::pointerDown(Vec2) {
    if (!shown()) return false;
    pressed = true;
    return true;
}

void SteeringWheelControl::pointerUp() { pressed = false; }

ControlLook SteeringWheelControl::look(const ScreenRect& r) const {
    ControlLook l;
    if (gameObject().getComponent<Image>()) return l;
    const float radius = std::min(r.size().x, r.size().y) * 0.45f;
    const Vec2 c = r.center();
    const Color rim{230 / 255.f, 230 / 255.f, 230 / 255.f, 200 / 255.f};
    ControlMark ring;
    ring.shape = ControlMark::Shape::Circle;
    ring.at = c;
    ring.radius = radius;
    ring.width = std::max(3.f, radius * 0.15f);
    ring.segments = 48;
    ring.color = rim;
    l.marks.push_back(ring);
    const float a = angle * kDeg2Rad;
    ControlMark spoke;
    spoke.shape = ControlMark::Shape::Line;
    spoke.at = c;
    // Angle 0 ends the spoke at (c.x, c.y - radius) and 90 at (c.x + radius, c.y): clockwise where
    // y grows downwards.
    spoke.to = {c.x + std::sin(a) * radius, c.y - std::cos(a) * radius};
    spoke.width = std::max(3.f, radius * 0.12f);
    spoke.color = rim;
    l.marks.push_back(spoke);
    return l;
}

void SteeringWheelControl::OnEnable() { engine().service<VehicleSystem>().add(*this); }

void SteeringWheelControl::OnDisable() {
    // Reset at once, not left to the spring-back, so value() reads 0 and the control comes back
    // centred and not held.
    pressed = false;
    angle = 0;
    transform().setLocalRotation(Quat::identity());
    engine().service<VehicleSystem>().remove(*this);
}

void SteeringWheelControl::Update() {
    if (pressed) {
        // The clamp keeps value() within -1..1: from 268, one unit at sensitivity 4 stops at 270,
        // not 272.
        angle = std::clamp(angle + engine().input().getAxis("Mouse X") * sensitivity, -maxAngle, maxAngle);
    } else {
        // Unscaled: the wheel is the player's hand, and springs back even in slow motion.
        angle = mathf::moveTowards(angle, 0.f, returnSpeed * Time::unscaledDeltaTime());
    }
    // Anticlockwise is positive on screen, so a wheel turned right turns by a negative angle.
    transform().setLocalRotation(Quat::euler(0, 0, -angle));
}

}  // namespace engine
