// The showroom's camera: circles its target round the world's vertical axis by itself, follows the
// player's horizontal drag while the pointer is held, and stands still while the showroom's
// advert panel is up.
#pragma once

#include "frontend/menu_support.h"
#include "platform/core/object.h"

class CameraRotate : public engine::Component {
  public:
    frontend::ObjectRef target;
    // Degrees per second (scaled).
    float autoRotateSpeed = 20;
    // Degrees per unit of "Mouse X", per frame.
    float dragSpeed = 0.5f;

    void Update() override;

  private:
    void turn(float degrees);
    bool isDragging = false;
    float horizontalInput = 0;
};
