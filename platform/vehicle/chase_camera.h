// The camera that follows a car from behind and above: on the object of a Camera. Game code
// tweens its distance, height and pitch (the nitro pull-back, the jump view).
//
// The camera swings round to stay behind the car's heading and moves there smoothly; on the first
// frame with a new car it jumps straight to its place.
#pragma once

#include "platform/core/math.h"
#include "platform/core/object.h"

namespace engine {

class CarController;

class ChaseCamera : public Component {
  public:
    Ref<CarController> target;  // empty: the player's vehicle
    float distance = 6.f;       // metres behind the car
    float height = 2.f;         // metres above it
    float pitchAngle = 5.2f;    // degrees the view looks down
    float followSpeed = 10.f;   // how quickly the position closes in, per second
    float turnSpeed = 5.f;      // how quickly the heading closes in, per second

    // The car followed this frame: the target, else the player's vehicle; nullptr when none.
    CarController* followed() const;

    void LateUpdate() override;

  private:
    Ref<CarController> m_last;
    float m_yaw = 0;
};

}  // namespace engine
