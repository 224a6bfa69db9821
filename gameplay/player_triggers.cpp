/*
 * Calls GameManager's WastedFunction at the first contact with a collider tagged Water; onetime
 * blocks later ones.
 */
#include "gameplay/player_triggers.h"

#include "gameplay/game_manager.h"
#include "platform/physics/physics.h"

void PlayerTriggers::OnTriggerEnter(engine::Collider& other) {
    if (!other.compareTag("Water") || onetime) return;
    onetime = true;
    if (GameManager* gm = GameManager::instance.get()) gm->WastedFunction();
}
