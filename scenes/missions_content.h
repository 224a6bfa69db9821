// The mission pieces of the gameplay scene: the mission controller with its offer pop-up (the
// ringing phone and the six mission texts), the objective banner, the countdown boxes, the black
// set-up screen, the win and lose panels, and the end of the shared coin reward animation.
#pragma once

#include "platform/core/math.h"

class GameManager;

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

namespace citydrive::city {
struct CityPlaces;
}

namespace scenes {

// Where the coin reward shows on the HUD (reference pixels, y up): the coin icon here, the "+50"
// panel to its right. The top-left corner is clear of every control, walking or driving.
inline constexpr engine::Vec2 kCoinRewardAt{80, 665};

// Builds the missions' objects into the active scene, setting GameManager's mission fields. `hud`
// is the gameplay interface's canvas; the pop-ups go on a canvas of their own above it.
void buildMissions(engine::Engine& e, GameManager& gm, engine::GameObject& hud,
                   const citydrive::city::CityPlaces& places);

}  // namespace scenes
