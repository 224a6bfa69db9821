// Keyboard and gamepad to the engine's keys, and nothing more: which key does what is the game's
// action table (state/action_table.h), read by the game's controls below the window, so a key
// pressed here and a script's `key` do the same thing. Letters and digits go by their place on the
// keyboard (scancode), so WASD stays WASD on any layout; the pad's buttons become the engine's pad
// keys, its sticks and triggers the engine's pad axes.
//
// The engine hears a key go down when the first source takes it and up when the last one lets go.
#pragma once

#include <SDL.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/input.h"
#include "state/action_table.h"

namespace citydrive::render {

// The engine key for a keyboard key; empty for keys the game has no name for.
std::optional<engine::Key> keyFor(const SDL_Keysym& key);
// The engine's pad key for a game controller's button; empty for one it has none for.
std::optional<engine::Key> padKeyFor(SDL_GameControllerButton button);

// What a gamepad holds: its sticks and triggers, and each button.
struct PadState {
    float leftX = 0, leftY = 0;               // -1..1, y down
    float leftTrigger = 0, rightTrigger = 0;  // 0..1
    std::array<bool, SDL_CONTROLLER_BUTTON_MAX> buttons{};
};
PadState readPad(SDL_GameController* pad);

// The controls overlay (F1): every action's keys and pad buttons as the table binds them.
struct OverlayRow {
    std::string action, keys, pad;
    bool heading = false;  // a group's title ("On foot", "Driving", "Menus")
};
std::vector<OverlayRow> controlsOverlayRows(const gameactions::ActionTable& table);

class KeySources {
  public:
    enum Source : unsigned { Keyboard = 1, Gamepad = 2 };
    void set(engine::Key key, Source source, bool held, engine::Input& input);
    void setPad(const std::array<bool, static_cast<std::size_t>(engine::Key::Count)>& keys,
                engine::Input& input);
    bool held(engine::Key key) const { return m_held[static_cast<std::size_t>(key)] != 0; }
    // Lets every key go (the window lost focus: no key stays stuck down). A pad key still held
    // afterwards is not taken again until the pad has let it go once.
    void releaseAll(engine::Input& input);

  private:
    std::array<unsigned, static_cast<std::size_t>(engine::Key::Count)> m_held{};
    std::array<bool, static_cast<std::size_t>(engine::Key::Count)> m_padBlocked{};
};

}  // namespace citydrive::render
