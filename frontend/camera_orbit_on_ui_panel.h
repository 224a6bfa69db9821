// A menu camera that circles its target at `distance`, turning by itself and, while the pointer is
// held, with the player's horizontal drag. It reacts to a press one frame late (it reads the button
// after placing the camera).
#pragma once

#include "frontend/menu_support.h"
#include "platform/core/object.h"

class CameraOrbitOnUIPanel : public engine::Component {
  public:
    frontend::ObjectRef target;
    float distance = 10;
    // Degrees per second (scaled).
    float autoRotationSpeed = 30;
    // Degrees per unit of "Mouse X" per second of frame time.
    float manualRotationSpeed = 100;

    void Start() override;
    void Update() override;

    float angle() const { return xAngle; }

  private:
    void place();
    float xAngle = 0;
    bool isUserRotating = false;
};
