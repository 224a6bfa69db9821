/*
 * Mirrors the trigger in the car's `leftRaycastchecker`: true on entry, false on exit.
 */
#include "missions/left_checker.h"

#include "gameplay/player_car.h"

void LeftChecker::OnTriggerEnter(engine::Collider&) {
    if (car) car->leftRaycastchecker = true;
}

void LeftChecker::OnTriggerExit(engine::Collider&) {
    if (car) car->leftRaycastchecker = false;
}
