// The player's car shakes the pad: a crash by how hard it hits, a hard landing by how fast it
// came down (engine::Haptics; the window plays it on the game controller, the player can switch
// it off). Only the car the player drives asks.
#pragma once

#include "platform/core/object.h"
#include "platform/core/ref.h"

namespace engine {
class CarController;
class Rigidbody;
struct Collision;
}  // namespace engine

class CarRumble : public engine::Component {
  public:
    // Below these the car shakes nothing: a kerb, a gentle touch, a step down.
    float crashSpeed = 3.f;    // m/s of impact
    float landingSpeed = 4.f;  // m/s of fall
    float fullSpeed = 14.f;    // m/s of impact or fall for a full rumble

    void FixedUpdate() override;
    void OnCollisionEnter(const engine::Collision& collision) override;

  private:
    bool driven() const;
    // Its car's controller and body, looked up once rather than at every step (again only if
    // one goes).
    engine::CarController* car() const;
    mutable engine::Ref<engine::CarController> m_car;
    engine::Ref<engine::Rigidbody> m_body;
    float m_fall = 0;  // the fastest fall since the wheels last touched, m/s
};
