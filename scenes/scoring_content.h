// The stunt hoops of the gameplay scene: hidden hoops over the kickers' landings, which the jump
// measurement's `Stunts` switch on and off, and the driving control that switches them. And the
// onlookers of the stunt area and the drift ground, who turn to watch the player's car from afar.
#pragma once

#include "platform/core/engine.h"

namespace citydrive::city {
struct CityPlaces;
}

namespace scenes::scoring {

// Into the gameplay scene, after the missions' pieces (the `JumpMissions` object) and the HUD's
// "CarData" group are built.
void buildStunts(engine::Engine& e, const citydrive::city::CityPlaces& places);

// People standing beside the stunt area's ramp and along the drift ground's far side
// ("Spectators/Spectator<i>"). Each stands in a solid capsule that does not turn; its figure
// ("Spectator<i>/Figure") carries `playerLook` and turns about the vertical to face the driven car
// while that is more than 20 m away.
void buildSpectators(engine::Engine& e, const citydrive::city::CityPlaces& places);

}  // namespace scenes::scoring
