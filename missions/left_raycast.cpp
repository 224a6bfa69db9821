/*
 * Works as a chain of objects, each active for a single update: a clear ray ends the search and
 * starts the move, a hit wakes `Next`.
 */
#include "missions/left_raycast.h"

#include "gameplay/game_manager.h"
#include "gameplay/player_car.h"
#include "platform/physics/physics.h"
#include "platform/tween.h"
#include "platform/vehicle/car_controller.h"

void LeftRaycast::Start() { Player = gameObject().getComponentInParent<PlayerCar>(); }

void LeftRaycast::Update() {
    ENGINE_CHECK(Player, "a reset probe must sit on a car with a PlayerCar (check the car template)");
    const engine::Transform& tf = transform();
    if (!engine::Physics::raycast(tf.position(), tf.forward(), distance, layers)) {
        // The place is recorded even when no car is being driven; only the move needs `CarScript`.
        Player->ResetPos = engine::at(Player->ResetPositions, ResetNumber, "ResetPositions");
        GameManager* gm = GameManager::instance.get();
        if (gm && gm->CarScript && Player->ResetPos) {
            engine::Transform& car = gm->CarScript->transform();
            engine::tween::move(car, Player->ResetPos->transform().position(), kMoveSeconds);
        }
    } else if (Next) {
        Next->setActive(true);
    }
    // Being inactive stops `Update`; otherwise the ray and the move would start again every frame.
    gameObject().setActive(false);
}
