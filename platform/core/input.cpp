/*
 * Turns queued raw events into the state that game code reads for one frame. The queue functions
 * only append; beginFrame resets the one-frame values, replays the queue in arrival order and
 * empties it. Held flags and the pointer position carry over to the next frame. Key names go both
 * ways through one table indexed by Key.
 */
#include "platform/core/input.h"

#include <cctype>

namespace engine {
namespace {
// Must follow the order of Key, since the enum value is the index. The assert below catches a
// difference in count, not in order.
constexpr std::string_view kKeyNames[] = {"Escape", "Space", "Enter",     "W", "A", "S", "D", "Up", "Down",
                                          "Left",   "Right", "LeftShift", "E", "F", "H", "N", "R",  "P"};
static_assert(std::size(kKeyNames) == static_cast<std::size_t>(Key::Count));

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
}  // namespace

std::string_view keyName(Key k) { return kKeyNames[static_cast<int>(k)]; }

bool keyFromName(std::string_view name, Key& out) {
    // An alias outside the table, so keyName gives "Escape" for this key.
    if (iequals(name, "Back")) {
        out = Key::Escape;
        return true;
    }
    for (int i = 0; i < static_cast<int>(Key::Count); ++i) {
        if (iequals(name, kKeyNames[i])) {
            out = static_cast<Key>(i);
            return true;
        }
    }
    return false;
}

// Escape is only a filler here: beginFrame reads the key of KeyDown and KeyUp events alone.
void Input::queuePointerDown(Vec2 p) { m_queue.push_back({EvKind::Down, p, 0, Key::Escape}); }
void Input::queuePointerUp(Vec2 p) { m_queue.push_back({EvKind::Up, p, 0, Key::Escape}); }
void Input::queuePointerMove(Vec2 p) { m_queue.push_back({EvKind::Move, p, 0, Key::Escape}); }
void Input::queueDrag(float dx) { m_queue.push_back({EvKind::Drag, {}, dx, Key::Escape}); }
void Input::queueKeyDown(Key k) { m_queue.push_back({EvKind::KeyDown, {}, 0, k}); }
void Input::queueKeyUp(Key k) { m_queue.push_back({EvKind::KeyUp, {}, 0, k}); }

// A press and release queued between the same two frames set both the down and up flags and leave
// held false, so a quick tap is still seen.
void Input::beginFrame() {
    m_keyDown.fill(false);
    m_keyUp.fill(false);
    m_pointerDown = m_pointerUp = false;
    m_mouseX = 0;
    for (const Ev& e : m_queue) {
        switch (e.kind) {
            case EvKind::Down:
                m_pointerDown = true;
                m_pointerHeld = true;
                m_pointerPos = e.pos;
                break;
            case EvKind::Up:
                m_pointerUp = true;
                m_pointerHeld = false;
                m_pointerPos = e.pos;
                break;
            case EvKind::Move:
                m_pointerPos = e.pos;
                break;
            case EvKind::Drag:
                // Several drags in one frame add up: 2 and -0.5 read as 1.5.
                m_mouseX += e.dx;
                break;
            case EvKind::KeyDown:
                m_keyDown[static_cast<int>(e.key)] = true;
                m_keyHeld[static_cast<int>(e.key)] = true;
                break;
            case EvKind::KeyUp:
                m_keyUp[static_cast<int>(e.key)] = true;
                m_keyHeld[static_cast<int>(e.key)] = false;
                break;
        }
    }
    m_queue.clear();
}

float Input::getAxis(std::string_view name) const {
    // Opposite keys cancel, and the clamp keeps doubled keys in range: Right and D give 2, read as
    // 1.
    auto held = [&](Key k) { return m_keyHeld[static_cast<int>(k)] ? 1.f : 0.f; };
    if (name == "Mouse X") return m_mouseX;
    if (name == "Horizontal")
        return mathf::clamp(held(Key::Right) + held(Key::D) - held(Key::Left) - held(Key::A), -1, 1);
    if (name == "Vertical")
        return mathf::clamp(held(Key::Up) + held(Key::W) - held(Key::Down) - held(Key::S), -1, 1);
    return 0;
}

}  // namespace engine
