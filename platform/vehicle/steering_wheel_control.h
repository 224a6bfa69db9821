// A steering wheel on the screen of a phone: held and dragged sideways ("Mouse X"), it turns up
// to maxAngle either way; let go, it returns to the centre. Its object's rotation shows the turn.
// It steers the player's car while the steering input type is the on-screen wheel.
#pragma once

#include "platform/ui/pointer_control.h"

namespace engine {

class SteeringWheelControl : public PointerControl {
  public:
    float maxAngle = 270.f;     // degrees either way at full lock
    float sensitivity = 4.f;    // degrees per unit of "Mouse X"
    float returnSpeed = 540.f;  // degrees per second back to the centre once let go
    bool pressed = false;
    float angle = 0;  // degrees, positive turned right

    // -1 (full left) .. 1 (full right).
    float value() const { return maxAngle > 0 ? angle / maxAngle : 0.f; }
    // Where the finger goes down does not matter: the wheel turns with "Mouse X" while held. A
    // control that is not shown ignores the press and returns false.
    bool pointerDown(Vec2 screenPos) override;
    void pointerUp() override;
    bool held() const override { return pressed; }
    // A rim and a spoke at the turn, when its object has no picture of its own.
    ControlLook look(const ScreenRect& rect) const override;

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
};

}  // namespace engine
