/*
 * Carries a parked car's state between the preferences and its fields, and offers the car while a
 * player's collider is in its trigger. Each stay call chooses between the enter and switch buttons
 * by the layer of what is inside, and names this car to GameManager; leaving takes both buttons
 * away.
 */
#include "gameplay/dummy_car.h"

#include <algorithm>

#include "gameplay/game_manager.h"
#include "gameplay/player_car.h"
#include "platform/physics/physics.h"
#include "state/pref_keys.h"
#include "state/scene_refs.h"
#include "state/stored_car_color.h"
#include "state/tags_and_layers.h"

using refs::show;

void DummyCar::Awake() {
    if (CarBody) StoredCarColor::RepaintGameplayCar(*this);
    // The car's tank and condition as it was last parked or left in the city.
    if (prefkeys::CarFuel.exists(id)) FuelAmount = std::clamp(prefkeys::CarFuel.get(id), 0.f, 1.f);
    if (prefkeys::CarCondition.exists(id))
        DamageAmount = std::clamp(prefkeys::CarCondition.get(id), 0.f, 1.f);
}

void DummyCar::StoreState() const {
    prefkeys::CarFuel.set(id, FuelAmount);
    prefkeys::CarCondition.set(id, DamageAmount);
}

void DummyCar::OnTriggerStay(engine::Collider& other) {
    if (!other.compareTag(tags::kPlayer)) return;
    GameManager* gm = GameManager::instance.get();
    if (!gm) return;
    // The driven car is tagged on its root; its colliders may sit on child objects.
    engine::Rigidbody* body = other.attachedRigidbody();
    const engine::GameObject& who = body ? body->gameObject() : other.gameObject();
    if (who.layer() == layers::kDrivenCar || other.gameObject().layer() == layers::kDrivenCar) {
        gm->CartoCar = true;
        // Exit gives way to the switch button here, and OnTriggerExit brings it back.
        show(gm->ExitBtn, false);
        show(gm->CarSwitch, true);
    } else {
        show(gm->CarEnter, true);
    }
    // Set for walker and driver alike, and not cleared on leaving, so it names the last car
    // touched. Where two cars' volumes overlap, the later call wins.
    gm->DummyCar = this;
}

void DummyCar::OnTriggerExit(engine::Collider& other) {
    if (!other.compareTag(tags::kPlayer)) return;
    GameManager* gm = GameManager::instance.get();
    if (!gm) return;
    gm->CartoCar = false;
    show(gm->CarSwitch, false);
    show(gm->CarEnter, false);
    engine::Rigidbody* body = other.attachedRigidbody();
    const engine::GameObject& who = body ? body->gameObject() : other.gameObject();
    // Only a driver gets the exit button back; someone on foot has no car to leave.
    if (who.layer() == layers::kDrivenCar || other.gameObject().layer() == layers::kDrivenCar)
        show(gm->ExitBtn, true);
}
