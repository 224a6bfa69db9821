// The game's one settings screen, the same in the main menu and in the pause menu: the graphics
// level (with what it changes), the window's size, full screen, vertical sync, a frame-rate cap,
// the frame-time counter, the volume, a pad's rumble, the on-screen controls, the steering input and a way to
// the screen of key and pad bindings. Every choice is stored the moment it is made, under the keys the window
// and the game read (state/pref_keys.h): the window reads its own every frame, so a choice is in force at
// once, and the garage's graphics choice and the pause menu's volume share the same keys, so whichever screen
// the player used last, the others show the same.
//
// The volume slider and the steering choices belong to the scene's menu (MainMenu or GameplayUI),
// which stores and applies them; this screen shows the stored volume in per cent and offers tilt
// steering only where the device can read its tilt.
#pragma once

#include <string>
#include <vector>

#include "frontend/menu_support.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"

namespace engine {
class Slider;
class Text;
}  // namespace engine

class SettingsMenu : public engine::Component {
  public:
    struct WindowSize {
        int width = 0, height = 0;
    };

    // One highlight per graphics level (0 low, 1 medium, 2 high) and the line saying what the
    // chosen level draws.
    frontend::ObjectList GraphicsMarks;
    engine::Ref<engine::Text> GraphicsNote;
    engine::Ref<engine::Slider> WindowSizeSlider;  // an index into windowSizes()
    engine::Ref<engine::Text> WindowSizeValue;
    engine::Ref<engine::Text> FullscreenValue;
    engine::Ref<engine::Text> VerticalSyncValue;
    engine::Ref<engine::Slider> FrameRateCapSlider;  // an index into frameRateCaps()
    engine::Ref<engine::Text> FrameRateCapValue;
    engine::Ref<engine::Text> FrameTimeValue;
    engine::Ref<engine::Text> RumbleValue;
    // One highlight per on-screen controls choice: 0 auto, 1 always, 2 never.
    frontend::ObjectList OnScreenMarks;
    engine::Ref<engine::Slider> VolumeSlider;  // the scene menu's own slider
    engine::Ref<engine::Text> VolumeValue;
    frontend::ObjectRef TiltChoice;  // shown only with a tilt sensor

    void OnEnable() override;
    void Update() override;

    // The screen's controls.
    void SetGraphics(int level);
    void OnWindowSizeChanged();
    void ToggleFullscreen();
    void ToggleVerticalSync();
    void OnFrameRateCapChanged();
    void ToggleFrameTime();
    // A game controller's rumble ("Rumble"), which the window plays.
    void ToggleRumble();
    // The touch controls ("OnScreenControls"): 0 auto (hidden once a key or the pad drives or
    // walks), 1 always, 2 never; the window shows and hides them.
    void SetOnScreenControls(int choice);
    // "Controls...": the window opens its screen of key and pad bindings over this one.
    void OpenControls();

    // What each graphics level changes, as the player reads it.
    static std::string graphicsNote(int level);
    // The sizes offered (and the stored one, when it is none of them), smallest first.
    const std::vector<WindowSize>& windowSizes() const { return m_sizes; }
    // The caps offered, frames a second (0: none), and the stored one when it is none of them.
    const std::vector<int>& frameRateCaps() const { return m_caps; }
    static std::string capText(int cap);

  private:
    // Puts every stored value on the screen (the lists are made again from what is stored).
    void showStored();
    // The values that can change behind the screen's back (F3 toggles the counter).
    void showToggles();
    std::vector<WindowSize> m_sizes;
    std::vector<int> m_caps;
};
