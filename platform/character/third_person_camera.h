// The camera rig that follows the walking character from behind and above, on the object of a
// Camera. It keeps its own heading (the character turns under it; walking is relative to it), and
// a sideways drag ("Mouse X") swings it round when orbitSpeed is set. It closes in smoothly, but
// jumps straight to its place on a new target and when its object is switched back on: a camera
// left where the player last walked would otherwise sweep across the city, and what is placed
// around the camera (traffic) would go by where it stood.
#pragma once

#include "platform/core/math.h"
#include "platform/core/object.h"

namespace engine {

class ThirdPersonCamera : public Component {
  public:
    Ref<GameObject> target;   // what it follows; empty: it stands still
    float distance = 4.5f;    // metres behind the target
    float height = 2.2f;      // metres above its feet
    float lookHeight = 1.3f;  // where on the target it looks, metres above its feet
    float yaw = 0;            // degrees: the heading the camera looks along
    float orbitSpeed = 0;     // degrees per unit of "Mouse X"; 0 leaves the heading alone
    float followSpeed = 8.f;  // how quickly it closes in, per second

    void OnEnable() override;
    void LateUpdate() override;

  private:
    void place(const GameObject& go, bool snap);
    Ref<GameObject> m_last;
};

}  // namespace engine
