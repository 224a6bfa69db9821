// A trigger volume along the car's right door: something standing there blocks the right exit.
// One flag, not a count: any collider entering sets it and any leaving clears it.
#pragma once

#include "platform/core/object.h"
#include "platform/core/ref.h"

class PlayerCar;

class RightChecker : public engine::Component {
  public:
    engine::Ref<PlayerCar> car;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
};
