// Turns a scene object to face the player's car from afar: once the player drives, the driven car
// is picked up; while it is farther than `stoppingDistance` the object turns about the vertical
// alone to look its way. When the car is destroyed (the player gets out) the reference reads
// empty and the next car driven is picked up.
#pragma once

#include "platform/core/object.h"
#include "platform/core/ref.h"

class playerLook : public engine::Component {
  public:
    engine::Ref<engine::GameObject> playerObject;  // the driven car; empty until one is driven
    float stoppingDistance = 20;
    // True while the car is within stoppingDistance. Nothing reads it.
    bool distance = false;

    void Update() override;
};
