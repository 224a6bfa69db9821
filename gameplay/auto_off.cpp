/*
 * Adds up scaled time, hides its object and restarts from zero.
 */
#include "gameplay/auto_off.h"

#include "platform/core/engine.h"

void AutoOff::Update() {
    time += engine::Time::deltaTime();
    if (time > kShowSeconds) {
        time = 0;
        gameObject().setActive(false);
    }
}
