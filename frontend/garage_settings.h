// What the garage and its mode selection share: the graphics-level indicators and the volume
// slider of their settings panels.
//
// The graphics level is the window's own: "Graphics" 0 low, 1 medium, 2 high, which the desktop
// window reads for its drawing. The volume slider is the game's one volume, the sound manager's
// "BGM" (also kept under the garage's "Volume"), applied to the sounds while it moves.
#pragma once

#include "frontend/menu_support.h"
#include "platform/ui/slider.h"

namespace frontend::garage {

// Shows graphics[level] and hides the others of 0..2; a stored level outside 0..2 (or past the
// array) shows the medium one for this visit.
void showGraphics(const ObjectList& graphics, int level);
void applyGraphics(const ObjectList& graphics, int level);
// The stored level, checked against the indicators.
int storedGraphics(const ObjectList& graphics);
void showPlayer(const ObjectList& players);

engine::Slider* slider(const ObjectRef& holder);
// The slider's value when the panel opens: the sound manager's volume when it has one stored.
float storedVolume();
void storeVolume(float v);
// Every sound of the sound manager at `v` now.
void applyVolume(float v);
// Each settings panel's volume buttons: +0.1 (the slider keeps its range) and off.
void increaseVolume(const ObjectRef& holder);
void offVolume(const ObjectRef& holder);
// Binds the slider so that the sounds follow it as it moves.
void followVolume(const ObjectRef& holder);

}  // namespace frontend::garage
