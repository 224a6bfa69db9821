// GameManager: the jump control's upward impulse on the driven car.
#include "gameplay/game_manager.h"
#include "platform/physics/physics.h"

void GameManager::CarJump() {
    if (!CarScript || !rb) return;
    rb->addForce(engine::Vec3::up() * JumpForce, engine::ForceMode::Impulse);
}
