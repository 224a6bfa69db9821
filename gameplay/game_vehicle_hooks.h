// The game's behaviour inside the vehicle package, at the package's hook points (VehicleHooks):
// the spawned car's tagged wheels register for the nitro enlargement, the nitro step keeps the
// nitro gauge, and the brake and handbrake controls light the brake lights, end a nitro burst and
// set the car's drag. One sits in the gameplay scene; it listens while enabled.
//
// Every hook acts on the car that GameManager drives at that moment and does nothing while the
// player walks (a control pressed during the switch, a wheel of a traffic car).
#pragma once

#include <cstdint>

#include "platform/core/object.h"
#include "platform/core/ref.h"

namespace engine {
class CarController;
class CarWheel;
class Dashboard;
class DriveButton;
}  // namespace engine

class GameVehicleHooks : public engine::Component {
  public:
    // The driving read-out whose direction the brake reads; empty: the driven car's own.
    engine::Ref<engine::Dashboard> dashboard;

    // Nitro burns while boost and throttle are held this far, down to this reserve.
    static constexpr float kNitroInput = 0.8f;
    static constexpr float kNitroFloor = 5.f;
    static constexpr float kRefillDelay = 3.f;  // seconds after the last burn
    static constexpr float kBrakeDrag = 2.f;
    static constexpr float kRollingDrag = 0.01f;

    void OnEnable() override;
    void OnDisable() override;

    void wheelStart(engine::CarWheel& wheel);
    void nitroStep(engine::CarController& car, float dt);
    void controlPressed(engine::DriveButton& control);
    void controlReleased(engine::DriveButton& control);

  private:
    std::uint64_t m_wheel = 0, m_nitro = 0, m_pressed = 0, m_released = 0;
};
