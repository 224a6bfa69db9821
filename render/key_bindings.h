// The keyboard keys and pad buttons of the game's controls, as the player has set them on the
// remap screen (F2) and stored under "KeyBindings" and "PadBindings" (state/pref_keys.h).
//
// Each control has one key of the player's choice (by its place on the keyboard, so WASD stays
// WASD on any layout); the arrows, Enter and the game's letter keys stay as they are and cannot be
// taken. The button controls (handbrake, nitro, back) also have one pad button of the player's
// choice; the triggers, stick and d-pad stay. A key or button already in use is refused.
#pragma once

#include <SDL.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/input.h"

namespace citydrive::render {

enum class Control { Throttle, Brake, Left, Right, Handbrake, Nitro, Back };
inline constexpr int kControlCount = 7;

std::string_view controlName(Control c);
// The engine key a control presses.
engine::Key controlKey(Control c);
// Whether a control has a pad button of the player's choice.
bool hasPadButton(Control c);

class KeyBindings {
  public:
    KeyBindings();  // the defaults
    static KeyBindings defaults() { return {}; }
    // The stored bindings; a missing, unknown or clashing entry keeps its default.
    static KeyBindings load();
    void save() const;

    SDL_Scancode key(Control c) const { return m_keys[static_cast<std::size_t>(c)]; }
    SDL_GameControllerButton padButton(Control c) const { return m_pad[static_cast<std::size_t>(c)]; }

    // Gives `c` the key; false (nothing changes) when another control has it or it is one of the
    // fixed keys. `clash` then names who has it.
    bool bindKey(Control c, SDL_Scancode key, std::string* clash = nullptr);
    bool bindPadButton(Control c, SDL_GameControllerButton button, std::string* clash = nullptr);

    // The control a key or pad button is bound to.
    std::optional<Control> controlForKey(SDL_Scancode key) const;
    std::optional<Control> controlForPadButton(SDL_GameControllerButton button) const;

    std::string keyName(Control c) const;
    std::string padButtonName(Control c) const;

  private:
    std::array<SDL_Scancode, kControlCount> m_keys{};
    std::array<SDL_GameControllerButton, kControlCount> m_pad{};
};

// The key that is fixed (arrows, Enter, the game's letter keys, the window's F keys, Tab), with
// what it is for; empty for a free key.
std::optional<std::string_view> fixedKeyUse(SDL_Scancode key);

}  // namespace citydrive::render
