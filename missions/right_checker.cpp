/*
 * Mirrors trigger entry and exit into the car's `rightRaycastchecker`; does nothing without a car.
 */
#include "missions/right_checker.h"

#include "gameplay/player_car.h"

void RightChecker::OnTriggerEnter(engine::Collider&) {
    if (car) car->rightRaycastchecker = true;
}

void RightChecker::OnTriggerExit(engine::Collider&) {
    if (car) car->rightRaycastchecker = false;
}
