// The game's part of a drivable car: on the root of every drivable car template, beside the
// vehicle package's controller. It picks the door the walking character steps out of, switches the
// brake lights, takes damage from hard knocks, and wrecks the run when the car drives into water.
//
// Written by: the side checkers (the blocked flags), the reset probes (ResetPos), the drift
// detector (the tyre smoke). Read by GameManager when the player gets out and on a reset.
#pragma once

#include <vector>

#include "platform/core/object.h"
#include "platform/core/ref.h"

namespace engine {
class MeshRenderer;
}

class PlayerCar : public engine::Component {
  public:
    int id = 0;  // car id
    // The exit point chosen for the walking character; empty: the car cannot be left now.
    engine::Ref<engine::GameObject> riderPos;
    engine::Ref<engine::GameObject> riderPosLeft;  // on the driver's left
    engine::Ref<engine::GameObject> riderPosRight;
    bool leftRaycastchecker = false;  // something stands at the left door
    bool rightRaycastchecker = false;

  private:
    bool allowdamage = false;  // a damaging hit less than 2 s (scaled) ago
    float cooldown = 0;        // seconds, scaled, since that hit

  public:
    engine::Ref<engine::MeshRenderer> CarBody;
    int LightMaterialNumber = 0;
    bool AllowTireSmokes = false;
    engine::Ref<engine::GameObject> Smokes;

  private:
    bool onetime = false;  // the car has met water

  public:
    int CollisionLayers = 0;
    std::vector<engine::Ref<engine::GameObject>> ResetPositions;
    engine::Ref<engine::GameObject> ResetPos;
    engine::Ref<engine::GameObject> LeftResetChecker;  // first probe of the reset-place search
    int ColorMaterialNumber = 0;

    // A knock must be faster than this (m/s, relative) to do damage.
    static constexpr float kDamageSpeed = 5.f;
    static constexpr float kDamageStep = 0.1f;
    static constexpr float kDamageCooldown = 2.f;

    void Awake() override;
    void Update() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnCollisionEnter(const engine::Collision& collision) override;

    void LightOn();
    void LightOff();
    void CheckForExit();

    bool damageCoolingDown() const { return allowdamage; }
};
