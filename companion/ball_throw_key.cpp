/*
 * Polls the key once a frame; a missing or unclickable button drops the press.
 */
#include "companion/ball_throw_key.h"

#include "platform/core/engine.h"
#include "platform/ui/button.h"

void BallThrowKey::Update() {
    engine::Button* b = button.get();
    if (b && engine().input().getKeyDown(key) && b->clickable()) b->click();
}
