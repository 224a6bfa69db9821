/*
 * Reports the loss to GameManager when the character first enters a water-tagged trigger; the flag
 * blocks repeats.
 */
#include "gameplay/player_triggers.h"

#include "gameplay/game_manager.h"
#include "platform/physics/physics.h"
#include "state/tags_and_layers.h"

void PlayerTriggers::OnTriggerEnter(engine::Collider& other) {
    if (!other.compareTag(tags::kWater) || onetime) return;
    onetime = true;
    if (GameManager* gm = GameManager::instance.get()) gm->WastedFunction();
}
