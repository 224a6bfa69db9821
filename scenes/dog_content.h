// The dog companion's content in the gameplay scene: the dog's low-poly model and its pose, the
// follow-and-fetch controller, the bark, the ball template and the walking interface's throw
// control (button "HUD/CharacterUI/ThrowBall", key F, pad Y).
#pragma once

#include "platform/core/engine.h"

class GameManager;

namespace scenes {

// Dresses `gm.Dog` and wires it to `gm.Character`; the throw control goes on `gm.CharacterUI`.
void buildDogContent(engine::Engine& e, GameManager& gm);

// The thrown ball: a small bouncy sphere with a physics body.
engine::TemplatePtr ballTemplate();

}  // namespace scenes
