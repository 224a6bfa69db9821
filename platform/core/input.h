// Player input as the game reads it: the pointer (touch or mouse), keys and the horizontal drag
// axis. The window (or the script runner) queues raw events between frames; the first phase of
// each frame turns them into this frame's state, so every component sees the same input.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/math.h"

namespace engine {

// The back key of a phone is Escape. After the keyboard's keys come a game controller's buttons,
// its triggers and its left stick's four directions: the window turns a pad into these as it
// turns the keyboard into the others, so an action bound to either reads them alike.
enum class Key {
    Escape,
    Space,
    Enter,
    W,
    A,
    S,
    D,
    Up,
    Down,
    Left,
    Right,
    LeftShift,
    E,
    F,
    H,
    N,
    R,
    P,
    B,
    C,
    G,
    I,
    J,
    K,
    L,
    M,
    O,
    Q,
    T,
    U,
    V,
    X,
    Y,
    Z,
    Num0,
    Num1,
    Num2,
    Num3,
    Num4,
    Num5,
    Num6,
    Num7,
    Num8,
    Num9,
    Tab,
    Backspace,
    RightShift,
    LeftCtrl,
    RightCtrl,
    LeftAlt,
    // ---- a game controller ----
    PadA,
    PadB,
    PadX,
    PadY,
    PadBack,
    PadStart,
    PadLB,  // the shoulder buttons
    PadRB,
    PadLS,  // the sticks pressed in
    PadRS,
    PadUp,  // the d-pad
    PadDown,
    PadLeft,
    PadRight,
    PadLT,  // the triggers, held past their dead zone (analog: Input::value)
    PadRT,
    PadStickLeft,  // the left stick pushed that way past its dead zone (analog: Input::value)
    PadStickRight,
    PadStickUp,
    PadStickDown,
    Count
};
std::string_view keyName(Key k);
// Case-insensitive; false when the name is unknown.
bool keyFromName(std::string_view name, Key& out);
inline bool isPadKey(Key k) { return k >= Key::PadA && k < Key::Count; }
// A trigger or a stick direction: a key with a value between 0 and 1.
inline bool isAnalogKey(Key k) { return k >= Key::PadLT && k < Key::Count; }

// A game controller's sticks and triggers as the window reads them: sticks -1..1 (y down),
// triggers 0..1.
enum class PadAxis { LeftX, LeftY, LeftTrigger, RightTrigger, Count };

class Input;

// Actions by name, each bound to a list of keys (the keyboard's and the pad's): what the player's
// controls read instead of single keys, so one table says which key does what. The vehicle and
// character packages read the actions named in `actions` below; the game may put a table of its
// own in their place (`install`), which must then name those too.
class ActionMap {
  public:
    // The packages' own table: the arrows and WASD, Space, Left Shift, and the pad's triggers,
    // left stick and A.
    ActionMap();

    // Binds `name` to `keys` (replacing what it had).
    void set(std::string_view name, std::vector<Key> keys);
    // Puts a whole table in place: the names and keys, and who made it.
    void install(std::string owner, const std::vector<std::pair<std::string, std::vector<Key>>>& table);
    // Who made the table in place: empty for the packages' own.
    const std::string& owner() const { return m_owner; }
    bool defined(std::string_view name) const { return find(name) != nullptr; }
    // The keys of `name`; empty when it is not defined.
    std::vector<Key> keys(std::string_view name) const;

    // This frame: the largest value of its keys (1 for a held key, part-way for a trigger or a
    // stick), held, gone down this frame, let go this frame. An unknown name reads 0 and false.
    float value(std::string_view name) const;
    bool held(std::string_view name) const;
    bool pressed(std::string_view name) const;
    bool released(std::string_view name) const;
    // The value comes from a trigger or a stick part-way, not from an on/off key.
    bool analog(std::string_view name) const;
    // Pressed this frame and not yet taken this frame: the first reader to take it acts on it,
    // and every later one this frame sees it spent (one press closes one panel). Marks it taken.
    bool take(std::string_view name);

    // Input::beginFrame's last step.
    void update(const Input& in);

  private:
    struct Entry {
        std::string name;
        std::vector<Key> keys;
        float value = 0;
        bool held = false, pressed = false, released = false, analog = false, taken = false;
    };
    const Entry* find(std::string_view name) const;
    std::vector<Entry> m_entries;
    std::string m_owner;
};

// The action names the packages read.
namespace actions {
inline constexpr std::string_view Throttle = "Throttle";
inline constexpr std::string_view Brake = "Brake";
inline constexpr std::string_view SteerLeft = "SteerLeft";
inline constexpr std::string_view SteerRight = "SteerRight";
inline constexpr std::string_view Handbrake = "Handbrake";
// The car's boost while held; a game that runs a nitro of its own leaves it out of its table.
inline constexpr std::string_view Boost = "Boost";
inline constexpr std::string_view WalkForward = "WalkForward";
inline constexpr std::string_view WalkBack = "WalkBack";
inline constexpr std::string_view WalkLeft = "WalkLeft";
inline constexpr std::string_view WalkRight = "WalkRight";
inline constexpr std::string_view Run = "Run";
}  // namespace actions

class Input {
  public:
    // ---- queued by the window or the script between frames --------------------------------
    void queuePointerDown(Vec2 screenPos);
    void queuePointerUp(Vec2 screenPos);
    void queuePointerMove(Vec2 screenPos);
    // Horizontal pointer movement in the units of "Mouse X" (added to this frame's axis).
    void queueDrag(float dx);
    void queueKeyDown(Key k);
    void queueKeyUp(Key k);
    // A game controller's stick or trigger as it stands now (the window sets them every frame).
    void setPadAxis(PadAxis a, float v) { m_padAxes[static_cast<int>(a)] = v; }
    // Device tilt, as an accelerometer reads it (x: left/right, in g).
    void setAcceleration(Vec3 a) { m_acceleration = a; }

    // Phase 1 of the frame.
    void beginFrame();

    // The device the player used last: the keyboard (with the mouse) or a game controller. A
    // queued key says which by its kind (a pad key is the pad's), as does a trigger or a stick
    // direction held past its dead zone, as the frame takes them; the window also notes the keys
    // and buttons it takes for itself (the menus' focus), as they come. The keyboard until a pad
    // is used. The hints name the bindings of this device.
    enum class Device { Keyboard, Pad };
    void noteDevice(Device d) { m_lastDevice = d; }
    Device lastDevice() const { return m_lastDevice; }
    bool padUsedLast() const { return m_lastDevice == Device::Pad; }

    // ---- read by game code -------------------------------------------------------------------
    bool getMouseButtonDown(int button = 0) const { return button == 0 && m_pointerDown; }
    bool getMouseButtonUp(int button = 0) const { return button == 0 && m_pointerUp; }
    bool getMouseButton(int button = 0) const { return button == 0 && m_pointerHeld; }
    bool getKeyDown(Key k) const { return m_keyDown[static_cast<int>(k)]; }
    bool getKeyUp(Key k) const { return m_keyUp[static_cast<int>(k)]; }
    bool getKey(Key k) const { return m_keyHeld[static_cast<int>(k)]; }
    // 0..1: 1 for a held key, 0 for one let go; a trigger or stick direction part-way past its
    // dead zone reads part-way (the dead zone's edge is 0, the end of its travel 1).
    float value(Key k) const { return m_keyValue[static_cast<int>(k)]; }
    float padAxis(PadAxis a) const { return m_padAxes[static_cast<int>(a)]; }
    ActionMap& actions() { return m_actions; }
    const ActionMap& actions() const { return m_actions; }

    // Below these a stick or a trigger reads 0, so a worn stick's drift drives nothing.
    float stickDeadZone = 0.2f;
    float triggerDeadZone = 0.1f;
    // "Mouse X" (horizontal pointer movement this frame), "Horizontal" and "Vertical" (arrow
    // and WASD keys, -1..1). Unknown names read 0.
    float getAxis(std::string_view name) const;
    Vec2 pointerPosition() const { return m_pointerPos; }
    Vec3 acceleration() const { return m_acceleration; }

    // What is queued for the next frame, in the order it came: a recording of the run writes it
    // down before the frame takes it.
    enum class EvKind { Down, Up, Move, Drag, KeyDown, KeyUp };
    struct Ev {
        EvKind kind;
        Vec2 pos;
        float dx;
        Key key;
    };
    const std::vector<Ev>& queued() const { return m_queue; }

  private:
    std::vector<Ev> m_queue;
    static constexpr int kKeys = static_cast<int>(Key::Count);
    std::array<bool, kKeys> m_keyDown{}, m_keyUp{}, m_keyHeld{};
    std::array<bool, kKeys> m_keyQueued{};  // held by queued events, whatever the axes say
    std::array<float, kKeys> m_keyValue{};
    std::array<float, static_cast<int>(PadAxis::Count)> m_padAxes{};
    ActionMap m_actions;
    bool m_pointerDown = false, m_pointerUp = false, m_pointerHeld = false;
    Vec2 m_pointerPos{};
    float m_mouseX = 0;
    Vec3 m_acceleration{};
    Device m_lastDevice = Device::Keyboard;
};

}  // namespace engine
