// One probe of a car's reset-place search: shown by a reset, it looks along its own forward
// direction; open space moves the car to this probe's reset place (a 0.2 s position tween), a
// blocked view hands over to the next probe. It hides itself after its one look.
#pragma once

#include "platform/core/object.h"
#include "platform/core/ref.h"

class PlayerCar;

class LeftRaycast : public engine::Component {
  public:
    float distance = 5.f;                  // metres the ray reaches
    engine::Ref<engine::GameObject> Next;  // the next probe; may be empty
    int layers = ~0;                       // the layers that block the probe
    int ResetNumber = 0;                   // index of its place in the car's ResetPositions
    engine::Ref<PlayerCar> Player;         // found at start: the car above the probe

    static constexpr float kMoveSeconds = 0.2f;

    void Start() override;
    void Update() override;
};
