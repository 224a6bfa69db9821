#include "platform/vehicle/steering_wheel_control.h"

#include <algorithm>

#include "platform/core/input.h"
#include "platform/vehicle/vehicle_system.h"

namespace engine {

bool SteeringWheelControl::pointerDown() {
    if (!shown()) return false;
    pressed = true;
    return true;
}

bool SteeringWheelControl::pointerUp() {
    pressed = false;
    return true;
}

void SteeringWheelControl::OnEnable() { engine().service<VehicleSystem>().add(*this); }

void SteeringWheelControl::OnDisable() {
    pressed = false;
    angle = 0;
    transform().setLocalRotation(Quat::identity());
    engine().service<VehicleSystem>().remove(*this);
}

void SteeringWheelControl::Update() {
    if (pressed) {
        angle = std::clamp(angle + engine().input().getAxis("Mouse X") * sensitivity, -maxAngle, maxAngle);
    } else {
        // Unscaled: the wheel is the player's hand, and springs back even in slow motion.
        angle = mathf::moveTowards(angle, 0.f, returnSpeed * Time::unscaledDeltaTime());
    }
    // Anticlockwise is positive on screen, so a wheel turned right turns by a negative angle.
    transform().setLocalRotation(Quat::euler(0, 0, -angle));
}

}  // namespace engine
