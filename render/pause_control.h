// The game's pause control, found by its well-known name: a shown, interactable Button on an
// object named "Pause" (or "PauseButton", "PauseBtn", or tagged "PauseButton"). The window presses
// it when the game goes to the background (focus lost, minimised), so the pause menu opens exactly
// as the player's press would open it (P and Escape are the game's own action keys now). A scene without one
// (the menus) has nothing to pause.
#pragma once

#include "platform/core/engine.h"
#include "platform/ui/button.h"

namespace citydrive::render {

// The window presses it through its own input (render/ui_input.h), so a recorded run writes the
// press down; nullptr when no scene shows one.
engine::Button* findPauseControl(engine::Engine& engine);

}  // namespace citydrive::render
