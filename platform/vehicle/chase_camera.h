// The camera that follows a car from behind and above: on the object of a Camera. Game code
// tweens its distance, height and pitch (the nitro pull-back, the jump view).
//
// The camera swings round to stay behind the car's heading and moves there smoothly; on the first
// frame with a new car, and when its object is switched back on, it jumps straight to its place
// (what is placed around the camera, traffic, goes by where it stands from that frame on).
// Wherever the lagging position is, the view turns onto the car and tilts no more than
// `framingBand` away from it, so the car stays in the middle third of the picture, clear of the
// on-screen controls at its edges.
#pragma once

#include "platform/core/math.h"
#include "platform/core/object.h"

namespace engine {

class Camera;
class CarController;

class ChaseCamera : public Component {
  public:
    Ref<CarController> target;  // empty: the player's vehicle
    float distance = 6.f;       // metres behind the car
    float height = 2.f;         // metres above it
    float pitchAngle = 5.2f;    // degrees the view looks down
    float followSpeed = 10.f;   // how quickly the position closes in, per second
    float turnSpeed = 5.f;      // how quickly the heading closes in, per second
    // How far from the picture's centre the car may sit vertically, as a share of half the
    // picture's height: a third of the picture is 1/3; a little less keeps the car's roof in it.
    float framingBand = 0.28f;

    // The car followed this frame: the target, else the player's vehicle; nullptr when none.
    CarController* followed() const;

    void OnEnable() override;
    void LateUpdate() override;

  private:
    float verticalFieldOfView() const;
    void place(const CarController& car, bool snap);
    Ref<CarController> m_last;
    // Its own camera, looked up once rather than at every frame (again only if it goes).
    mutable Ref<Camera> m_camera;
    float m_yaw = 0;
};

}  // namespace engine
