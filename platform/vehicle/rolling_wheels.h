// The drawn wheels of a car that no CarController drives (traffic): each frame they roll with the
// body's speed along the car and the front pair turn into the curve the body is following, so a
// passing car's wheels are seen to turn. Purely a look: the wheels' objects carry no physics, and
// with no window (Application::isHeadless) they are left as they are.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "platform/core/object.h"

namespace engine {

class Rigidbody;

class RollingWheels : public Component {
  public:
    // The wheel objects among the car's children, front pair first: [front left, front right,
    // rear left, rear right]. Names that are missing are reported once at Start.
    std::vector<std::string> wheelNames;
    float radius = 0.33f;    // metres
    float wheelBase = 2.6f;  // metres between the axles
    float maxSteer = 35.f;   // degrees the front wheels turn at most

    void Start() override;
    void Update() override;

    float spinAngle() const { return m_spin; }    // degrees, rolling forwards
    float steerAngle() const { return m_steer; }  // degrees, positive to the right

  private:
    struct Wheel {
        Ref<GameObject> object;
        Quat rest;
        bool front = false;
    };
    std::vector<Wheel> m_wheels;
    Ref<Rigidbody> m_body;
    float m_spin = 0;
    float m_steer = 0;
    // What the wheels' objects show; not a number until the first frame turns them.
    float m_shownSpin = std::numeric_limits<float>::quiet_NaN();
    float m_shownSteer = std::numeric_limits<float>::quiet_NaN();
};

}  // namespace engine
