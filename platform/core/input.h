// Player input as the game reads it: the pointer (touch or mouse), keys and the horizontal drag
// axis. The window (or the script runner) queues raw events between frames; the first phase of
// each frame turns them into this frame's state, so every component sees the same input.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace engine {

// The back key of a phone is Escape.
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
    Count
};
std::string_view keyName(Key k);
// Case-insensitive; false when the name is unknown.
bool keyFromName(std::string_view name, Key& out);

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
    // Device tilt, as an accelerometer reads it (x: left/right, in g).
    void setAcceleration(Vec3 a) { m_acceleration = a; }

    // Phase 1 of the frame.
    void beginFrame();

    // ---- read by game code -------------------------------------------------------------------
    bool getMouseButtonDown(int button = 0) const { return button == 0 && m_pointerDown; }
    bool getMouseButtonUp(int button = 0) const { return button == 0 && m_pointerUp; }
    bool getMouseButton(int button = 0) const { return button == 0 && m_pointerHeld; }
    bool getKeyDown(Key k) const { return m_keyDown[static_cast<int>(k)]; }
    bool getKeyUp(Key k) const { return m_keyUp[static_cast<int>(k)]; }
    bool getKey(Key k) const { return m_keyHeld[static_cast<int>(k)]; }
    // "Mouse X" (horizontal pointer movement this frame), "Horizontal" and "Vertical" (arrow
    // and WASD keys, -1..1). Unknown names read 0.
    float getAxis(std::string_view name) const;
    Vec2 pointerPosition() const { return m_pointerPos; }
    Vec3 acceleration() const { return m_acceleration; }

  private:
    enum class EvKind { Down, Up, Move, Drag, KeyDown, KeyUp };
    struct Ev {
        EvKind kind;
        Vec2 pos;
        float dx;
        Key key;
    };
    std::vector<Ev> m_queue;
    static constexpr int kKeys = static_cast<int>(Key::Count);
    std::array<bool, kKeys> m_keyDown{}, m_keyUp{}, m_keyHeld{};
    bool m_pointerDown = false, m_pointerUp = false, m_pointerHeld = false;
    Vec2 m_pointerPos{};
    float m_mouseX = 0;
    Vec3 m_acceleration{};
};

}  // namespace engine
