// The game's actions and the keys and pad buttons that do them: one table for the keyboard, the pad
// and every reader (the gameplay's controls, the vehicle and character packages through the
// engine's action map, the window's remap screen and controls overlay). A key pressed by the
// window or by a script's `key` does the same thing, because both go through this table.
//
// Each action has one keyboard key and one pad button (or trigger, or stick direction) of the
// player's choice, stored under "KeyBindings" and "PadBindings", and for the driving and walking
// ones a second, fixed key (the arrows; P for the pause). Two actions may share a key only when
// they are never offered at once (walking against driving), and Back shares Escape with Pause:
// Escape closes what stands open, and pauses when nothing does.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/input.h"

namespace gameactions {

enum class Action {
    GetInOut,
    Pause,
    Back,
    Reset,
    Phone,
    ThrowBall,
    DriveMode,
    Nitro,
    Jump,
    Stunts,
    Handbrake,
    Brake,
    Throttle,
    SteerLeft,
    SteerRight,
    WalkForward,
    WalkBack,
    WalkLeft,
    WalkRight,
    Run,
    Count
};
inline constexpr int kActionCount = static_cast<int>(Action::Count);

// When an action can be done: on foot, at the wheel, or in either (and in the menus).
enum class Context { Walking, Driving, Always };

struct ActionInfo {
    Action action;
    std::string_view name;   // the action map's and the stored table's name
    std::string_view label;  // what the player reads ("Get in / out")
    Context context;
    engine::Key key;    // the default keyboard key
    engine::Key fixed;  // a second key no remapping moves; Key::Count for none
    engine::Key pad;    // the default pad button, trigger or stick direction; Key::Count for none
};
const std::array<ActionInfo, kActionCount>& actionList();
const ActionInfo& info(Action a);
std::optional<Action> actionNamed(std::string_view name);

// A key as the player reads it: "E", "Esc", "Left Shift", "Up arrow", and for the pad "A", "LB",
// "RT", "Left stick left"...
std::string keyLabel(engine::Key k);

class ActionTable {
  public:
    ActionTable();  // the defaults
    // The stored table; an entry that is unknown, of the wrong device or clashing keeps its default.
    static ActionTable load();
    void save() const;

    engine::Key key(Action a) const { return m_keys[static_cast<std::size_t>(a)]; }
    engine::Key pad(Action a) const { return m_pads[static_cast<std::size_t>(a)]; }

    // Gives `a` the keyboard key (or, for bindPad, the pad button, trigger or stick direction);
    // false, with nothing changed and `clash` naming why, when the key is another device's, is
    // one the menus or the window keep (Enter, Tab; M for the map), or another action that can be done at the
    // same time has it.
    bool bindKey(Action a, engine::Key k, std::string* clash = nullptr);
    bool bindPad(Action a, engine::Key k, std::string* clash = nullptr);

    // Whether an action has the pad button (the window's map takes LB only while none has).
    bool padTaken(engine::Key k) const;

    // Puts the table in the engine's action map, in place of whatever was there.
    void install(engine::Input& in) const;

  private:
    bool bind(Action a, engine::Key k, bool padSide, std::string* clash);
    std::array<engine::Key, kActionCount> m_keys{};
    std::array<engine::Key, kActionCount> m_pads{};
};

// The action map's owner once the game's table is in place.
inline constexpr std::string_view kOwner = "game";
// Puts the stored table in the engine's action map unless the game's table is already there.
void ensureInstalled(engine::Input& in);

}  // namespace gameactions
