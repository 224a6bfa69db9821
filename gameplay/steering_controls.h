// Shows the on-screen steering of the chosen steering type: the left and right buttons, the
// steering wheel, or neither for tilt. The choice can change at any time in the pause menu's
// settings, so it is followed every frame.
#pragma once

#include "platform/core/object.h"
#include "platform/core/ref.h"

class SteeringControls : public engine::Component {
  public:
    engine::Ref<engine::GameObject> LeftButton;
    engine::Ref<engine::GameObject> RightButton;
    engine::Ref<engine::GameObject> Wheel;

    void LateUpdate() override;
};
