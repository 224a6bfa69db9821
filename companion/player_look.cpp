/*
 * Each frame either looks for a car or faces the one it has: the frame that finds a car returns at
 * once, so turning starts with the next Update.
 */
#include "companion/player_look.h"

#include "gameplay/game_manager.h"
#include "platform/core/math.h"
#include "platform/vehicle/car_controller.h"

void playerLook::Update() {
    if (!playerObject) {
        GameManager* gm = GameManager::instance.get();
        if (gm && gm->CarEnterForSpeed && gm->CarScript) playerObject = &gm->CarScript->gameObject();
        return;
    }
    const engine::Vec3 d = playerObject->transform().position() - transform().position();
    if (d.magnitude() > stoppingDistance) {
        // A car straight above gives no heading; the object keeps the one it has.
        const engine::Vec3 flat{d.x, 0, d.z};
        // With no height in the direction, the object turns without tilting.
        if (flat.sqrMagnitude() > 1e-8f) transform().setRotation(engine::Quat::lookRotation(flat));
        distance = false;
    } else {
        distance = true;
    }
}
