// The first-visit hints of the gameplay scene: their strip on the HUD, above the bottom controls
// and clear of them, and the component that picks the hint (gameplay/first_visit_hints.h).
#pragma once

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

namespace scenes {

// Builds `HUD/Hints` (hidden until a hint shows) with its text `HUD/Hints/Text`, and the
// `FirstVisitHints` object that drives it.
void buildFirstVisitHints(engine::Engine& e, engine::GameObject& hud);

}  // namespace scenes
