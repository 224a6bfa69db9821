// Keyboard and gamepad to the engine's keys. The packages already drive on the arrow keys and
// WASD (Space the handbrake, Left Shift the nitro, Escape the phone's back key); a gamepad is
// mapped onto the same keys, so game code sees one kind of input.
//
// A key can be held by the keyboard and the pad at once; the engine hears it go down when the
// first source takes it and up when the last one lets go.
#pragma once

#include <SDL.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/input.h"
#include "render/key_bindings.h"

namespace citydrive::render {

// The engine key for a keyboard key; empty for keys the game does not read. W, A, S and D go by
// their place on the keyboard (scancode), the others by the letter they carry.
std::optional<engine::Key> keyFor(const SDL_Keysym& key);
// The same with the player's bindings: a bound key presses its control's key first.
std::optional<engine::Key> keyFor(const SDL_Keysym& key, const KeyBindings& bindings);

// What a gamepad holds, from its sticks, triggers and buttons.
struct PadState {
    float leftX = 0, leftY = 0;               // -1..1, y down
    float leftTrigger = 0, rightTrigger = 0;  // 0..1
    bool a = false, b = false, x = false, y = false;
    bool back = false, start = false;
    bool shoulderLeft = false, shoulderRight = false;
    bool dpadUp = false, dpadDown = false, dpadLeft = false, dpadRight = false;
};
// The engine keys a pad state holds down: right trigger (or stick or pad up) is Up, the throttle;
// left trigger is Down, the brake; the stick or pad sideways steers; A is Space (handbrake);
// right shoulder or X is Left Shift (nitro); B, Back and Start are Escape (back); Y is F (the
// walking player's ball throw).
std::array<bool, static_cast<std::size_t>(engine::Key::Count)> padKeys(const PadState& pad);
// The same with the player's pad buttons for the handbrake, nitro and back (the right shoulder
// stays a nitro, Back and Start stay a back).
std::array<bool, static_cast<std::size_t>(engine::Key::Count)> padKeys(const PadState& pad,
                                                                       const KeyBindings& bindings);
// Whether the pad state holds the button.
bool padButtonHeld(const PadState& pad, SDL_GameControllerButton button);
PadState readPad(SDL_GameController* pad);

// The controls overlay (F1): a title line, then one line per control with its keys and pad
// buttons, as the window maps them.
std::vector<std::string> controlsOverlayLines(const KeyBindings& bindings = KeyBindings::defaults());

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
