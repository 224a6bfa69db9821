// A parked car: stands in the world, offers itself to be entered while the player (walking, or
// in another car) stays in its trigger volume, and keeps the car's fuel and condition between
// drives, and between visits to the city (the preferences "CarFuel" and "CarCondition" + id, read
// when it is created and written when its car is parked or gameplay is left). Hidden while its drivable twin
// is driven; GameManager moves it to where the twin stood when the player gets out.
#pragma once

#include "platform/core/object.h"
#include "platform/core/ref.h"

namespace engine {
class MeshRenderer;
}

class DummyCar : public engine::Component {
  public:
    int id = 0;                // car id
    float FuelAmount = 1.f;    // fuel left, 0..1
    float DamageAmount = 1.f;  // condition left: 1 intact, 0 wrecked
    engine::Ref<engine::MeshRenderer> CarBody;
    int ColorMaterialNumber = 0;

    void Awake() override;
    // Writes the tank and condition under the car's id.
    void StoreState() const;
    void OnTriggerStay(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
};
