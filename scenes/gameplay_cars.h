// The game's parts on the car models: what turns a car that the car builder made (the names of
// scenes/cars/car_models.h) into the gameplay scene's drivable or parked car.
//
//   drivable: PlayerCar on the root (exit points ExitLeft / ExitRight, the body's paint and brake
//             light slots, reset places ResetPlace0..3, the first probe ResetProbe0), LeftChecker
//             and RightChecker on the door volumes, a LeftRaycast on each probe chained in order,
//             and the hidden tyre smoke "Smokes" (a plume behind each rear wheel);
//   parked:   DummyCar on the root, whose trigger volume offers the car.
//
// Missing content is an error here, at build time, with the object's path: a car without its four
// wheels, exit points, body, door volumes or reset probes never reaches play.
#pragma once

#include "platform/core/engine.h"

namespace scenes::gameplay {

struct CarSlots {
    int paint = 0;
    int brakeLights = 1;
};

// Layers the reset probes see as blocking: everything but the driven car itself and the
// ignore-ray-cast layer.
int resetProbeLayers();

void addDrivableParts(engine::GameObject& root, int id, CarSlots slots);
void addParkedParts(engine::GameObject& root, int id, CarSlots slots);

}  // namespace scenes::gameplay
