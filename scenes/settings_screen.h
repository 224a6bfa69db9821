// The one settings screen, built the same way into the main menu and the pause menu
// (frontend/settings_menu.h says what it holds). The volume slider and the steering choices are
// returned for the scene's menu to bind to its own operations, which store and apply them.
//
// Paths under the screen's panel: Graphics{Low,Medium,High}, GraphicsNote, WindowSize,
// Fullscreen, VerticalSync, FrameRateCap, FrameTime, Music, Rumble, OnScreen{Auto,Always,Never},
// Buttons, Tilt, Wheel, Controls, Close.
#pragma once

#include <array>
#include <string>

#include "frontend/settings_menu.h"
#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace scenes {

struct SettingsScreen {
    engine::GameObject* panel = nullptr;  // the framed panel the rows stand in
    SettingsMenu* menu = nullptr;         // on the panel
    engine::Slider* volume = nullptr;
    // 0 on-screen buttons, 1 tilt, 2 steering wheel, as "ControlSetting" numbers them, and the
    // highlight of each.
    std::array<engine::Button*, 3> steering{};
    std::array<engine::GameObject*, 3> steeringMarks{};
    engine::Button* close = nullptr;  // "DONE": the scene binds what closing means
    // Where a scene may put one more button of its own in the bottom row (the main menu's privacy
    // policy), and its size.
    engine::Vec2 spareButtonAt{200, 36};
    engine::Vec2 spareButtonSize{270, 56};
};

// Builds the panel, named `name`, centred in `parent` (a full-screen object of a canvas).
SettingsScreen buildSettingsScreen(engine::GameObject& parent, const std::string& name);

}  // namespace scenes
