// The game's ordered scene list. A scene's build index is its position here; the game's logic
// relies on some of them (see docs/scenes.md).
#pragma once

#include "platform/core/engine.h"

namespace scenes {

void registerGameScenes(engine::Engine& e);

}  // namespace scenes
