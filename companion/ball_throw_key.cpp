/*
 * Clicks the bound button on a press of the configured action, provided it exists and reports
 * itself clickable.
 */
#include "companion/ball_throw_key.h"

#include "platform/core/engine.h"
#include "platform/ui/button.h"

void BallThrowKey::Awake() { gameactions::ensureInstalled(engine().input()); }

void BallThrowKey::Update() {
    engine::Button* b = button.get();
    if (b && engine().input().actions().pressed(gameactions::info(action).name) && b->clickable()) b->click();
}
