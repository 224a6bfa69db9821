// The stunt hoops of the gameplay scene: hidden hoops over the kickers' landings, which the jump
// measurement's `Stunts` switch on and off, and the driving control that switches them.
#pragma once

#include "platform/core/engine.h"

namespace citydrive::city {
struct CityPlaces;
}

namespace scenes::scoring {

// Into the gameplay scene, after the missions' pieces (the `JumpMissions` object) and the HUD's
// "CarData" group are built.
void buildStunts(engine::Engine& e, const citydrive::city::CityPlaces& places);

}  // namespace scenes::scoring
