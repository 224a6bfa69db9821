/*
 * Gathers pointer, drag and key events and turns them, together with the pad's axes, into one
 * state per frame that stays fixed while game code reads it. The queue calls just append to
 * m_queue. beginFrame replays the queue in order, folds triggers and stick into key state, and
 * last of all updates the ActionMap, which derives named actions from those keys. So events go in
 * first, beginFrame runs once per frame, and reads come after it; a second call would wipe the
 * press and release edges before game code saw them.
 */
#include "platform/core/input.h"

#include <algorithm>
#include <cctype>

namespace engine {
namespace {
// Indexed by the numeric value of Key, so the order here must follow the enum's. The assert below
// compares the counts and would miss two names swapped.
constexpr std::string_view kKeyNames[] = {"Escape",
                                          "Space",
                                          "Enter",
                                          "W",
                                          "A",
                                          "S",
                                          "D",
                                          "Up",
                                          "Down",
                                          "Left",
                                          "Right",
                                          "LeftShift",
                                          "E",
                                          "F",
                                          "H",
                                          "N",
                                          "R",
                                          "P",
                                          "B",
                                          "C",
                                          "G",
                                          "I",
                                          "J",
                                          "K",
                                          "L",
                                          "M",
                                          "O",
                                          "Q",
                                          "T",
                                          "U",
                                          "V",
                                          "X",
                                          "Y",
                                          "Z",
                                          "0",
                                          "1",
                                          "2",
                                          "3",
                                          "4",
                                          "5",
                                          "6",
                                          "7",
                                          "8",
                                          "9",
                                          "Tab",
                                          "Backspace",
                                          "RightShift",
                                          "LeftCtrl",
                                          "RightCtrl",
                                          "LeftAlt",
                                          "PadA",
                                          "PadB",
                                          "PadX",
                                          "PadY",
                                          "PadBack",
                                          "PadStart",
                                          "PadLB",
                                          "PadRB",
                                          "PadLS",
                                          "PadRS",
                                          "PadUp",
                                          "PadDown",
                                          "PadLeft",
                                          "PadRight",
                                          "PadLT",
                                          "PadRT",
                                          "PadStickLeft",
                                          "PadStickRight",
                                          "PadStickUp",
                                          "PadStickDown"};
static_assert(std::size(kKeyNames) == static_cast<std::size_t>(Key::Count));

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The size test above keeps b[i] in range. The casts to unsigned char matter because tolower
    // is undefined for negative values, which a plain char above 127 can be.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
}  // namespace

// Does no range check: k must be a real key, below Key::Count.
std::string_view keyName(Key k) { return kKeyNames[static_cast<int>(k)]; }

// Matches whole names in any letter case, so "escape" works and "Backspace" is not taken for the
// alias "Back". On an unknown name it returns false and leaves out as it was.
bool keyFromName(std::string_view name, Key& out) {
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

// Each queue call fills the fields its kind does not use with fillers. Key::Escape here means
// nothing, as beginFrame reads the key of KeyDown and KeyUp events alone.
void Input::queuePointerDown(Vec2 p) { m_queue.push_back({EvKind::Down, p, 0, Key::Escape}); }
void Input::queuePointerUp(Vec2 p) { m_queue.push_back({EvKind::Up, p, 0, Key::Escape}); }
void Input::queuePointerMove(Vec2 p) { m_queue.push_back({EvKind::Move, p, 0, Key::Escape}); }
void Input::queueDrag(float dx) { m_queue.push_back({EvKind::Drag, {}, dx, Key::Escape}); }
void Input::queueKeyDown(Key k) { m_queue.push_back({EvKind::KeyDown, {}, 0, k}); }
void Input::queueKeyUp(Key k) { m_queue.push_back({EvKind::KeyUp, {}, 0, k}); }

void Input::beginFrame() {
    // Edges and the drag sum last one frame, so they start empty. Held flags and the pointer
    // position carry over until an event changes them.
    m_keyDown.fill(false);
    m_keyUp.fill(false);
    m_pointerDown = m_pointerUp = false;
    m_mouseX = 0;
    // The replay below alters m_keyHeld, so the analog keys need last frame's state kept aside to
    // find their own edges.
    std::array<bool, kKeys> before = m_keyHeld;
    for (const Ev& e : m_queue) {
        switch (e.kind) {
            case EvKind::Down:
                // Down and up in the same frame leave both edge flags set and the pointer not
                // held, so a quick tap is still seen.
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
                // Drags add up: 3 and then -1 in one frame give a Mouse X of 2.
                m_mouseX += e.dx;
                break;
            case EvKind::KeyDown:
                // A key that goes down and up between two frames still counts as pressed once.
                if (!m_keyHeld[static_cast<int>(e.key)]) m_keyDown[static_cast<int>(e.key)] = true;
                // Kept apart from m_keyHeld, which the analog pass overwrites for pad triggers and
                // stick. Without it, a press queued for such a key would be lost as soon as its
                // axis rested.
                m_keyQueued[static_cast<int>(e.key)] = true;
                m_keyHeld[static_cast<int>(e.key)] = true;
                m_lastDevice = isPadKey(e.key) ? Device::Pad : Device::Keyboard;
                break;
            case EvKind::KeyUp:
                if (m_keyHeld[static_cast<int>(e.key)]) m_keyUp[static_cast<int>(e.key)] = true;
                m_keyQueued[static_cast<int>(e.key)] = false;
                m_keyHeld[static_cast<int>(e.key)] = false;
                break;
        }
    }
    m_queue.clear();

    // The triggers and the stick's directions: held past their dead zone, valued part-way.
    auto past = [](float v, float dead) {
        // Rescales what lies past the dead zone to 0..1, so the value grows from zero with no
        // jump. With a dead zone of 0.2, a raw 0.6 gives 0.4 / 0.8 = 0.5.
        return v <= dead ? 0.f : mathf::clamp((v - dead) / (1.f - dead), 0, 1);
    };
    const float lx = padAxis(PadAxis::LeftX), ly = padAxis(PadAxis::LeftY);
    // The order must match the keys from PadLT to the end of Key, since the loop below indexes
    // with i - PadLT. Pushing the stick up reads as negative LeftY, hence -ly for PadStickUp.
    const float analog[] = {past(padAxis(PadAxis::LeftTrigger), triggerDeadZone),
                            past(padAxis(PadAxis::RightTrigger), triggerDeadZone),
                            past(-lx, stickDeadZone),
                            past(lx, stickDeadZone),
                            past(-ly, stickDeadZone),
                            past(ly, stickDeadZone)};
    for (int i = 0; i < kKeys; ++i) {
        float v = m_keyQueued[i] ? 1.f : 0.f;
        if (i >= static_cast<int>(Key::PadLT)) v = std::max(v, analog[i - static_cast<int>(Key::PadLT)]);
        // Stored whether or not the key counts as held: a pull worth 0.15 from rest has a value
        // but makes no press.
        m_keyValue[i] = v;
        if (i >= static_cast<int>(Key::PadLT)) {
            // Held from a quarter of its travel past the dead zone: a light touch is no press.
            const bool held = m_keyQueued[i] || v >= 0.25f || (before[i] && v > 0.1f);
            // Once held, a key lets go at 0.1 rather than 0.25, so a trigger trembling around the
            // threshold does not fire again and again. At a dead zone of 0.2 that means pressing
            // at a raw 0.4 and releasing at 0.28.
            if (held && !before[i]) {
                m_keyDown[i] = true;
                m_lastDevice = Device::Pad;  // a trigger pulled or the stick pushed
            }
            if (!held && before[i]) m_keyUp[i] = true;
            m_keyHeld[i] = held;
        }
    }
    // Must come last: actions read the key values, held flags and edges settled above.
    m_actions.update(*this);
}

// Driving and walking actions share keys: W feeds both Throttle and WalkForward, and each action
// tracks its own state.
ActionMap::ActionMap() {
    using enum Key;
    set(actions::Throttle, {Up, W, PadRT});
    set(actions::Brake, {Down, S, PadLT});
    set(actions::SteerLeft, {Left, A, PadStickLeft});
    set(actions::SteerRight, {Right, D, PadStickRight});
    set(actions::Handbrake, {Space, PadA});
    set(actions::Boost, {LeftShift, PadX});
    set(actions::WalkForward, {Up, W, PadStickUp});
    set(actions::WalkBack, {Down, S, PadStickDown});
    set(actions::WalkLeft, {Left, A, PadStickLeft});
    set(actions::WalkRight, {Right, D, PadStickRight});
    set(actions::Run, {LeftShift});
}

// Rebinding an existing action swaps its keys and leaves its held state, which the next update
// compares with the new keys.
void ActionMap::set(std::string_view name, std::vector<Key> keys) {
    for (Entry& e : m_entries) {
        if (e.name == name) {
            e.keys = std::move(keys);
            return;
        }
    }
    m_entries.push_back({std::string(name), std::move(keys)});
}

// Replaces the whole table: an action missing from the new one is gone, and reads of it give false
// or 0.
void ActionMap::install(std::string owner,
                        const std::vector<std::pair<std::string, std::vector<Key>>>& table) {
    std::vector<Entry> old = std::move(m_entries);
    m_entries.clear();
    for (const auto& [name, keys] : table) {
        set(name, keys);
        // An action held as the table changes stays held: no press or release from the change.
        for (const Entry& o : old)
            if (o.name == name) {
                // set has just appended this action, so back() is its entry. The copied held flag
                // is what update compares against; starting from false, a key still down would
                // look like a fresh press.
                m_entries.back().held = o.held;
                m_entries.back().value = o.value;
            }
    }
    m_owner = std::move(owner);
}

// The pointer goes into m_entries, so it must not be kept across set or install, which may move or
// drop entries.
const ActionMap::Entry* ActionMap::find(std::string_view name) const {
    for (const Entry& e : m_entries)
        if (e.name == name) return &e;
    return nullptr;
}

std::vector<Key> ActionMap::keys(std::string_view name) const {
    const Entry* e = find(name);
    return e ? e->keys : std::vector<Key>{};
}

float ActionMap::value(std::string_view name) const {
    const Entry* e = find(name);
    return e ? e->value : 0.f;
}
bool ActionMap::held(std::string_view name) const {
    const Entry* e = find(name);
    return e && e->held;
}
bool ActionMap::pressed(std::string_view name) const {
    const Entry* e = find(name);
    return e && e->pressed;
}
bool ActionMap::released(std::string_view name) const {
    const Entry* e = find(name);
    return e && e->released;
}
bool ActionMap::analog(std::string_view name) const {
    const Entry* e = find(name);
    return e && e->analog;
}

// Hands a press to one caller: the first take in a frame returns true and later ones false, while
// pressed() goes on reporting it. update clears the mark.
bool ActionMap::take(std::string_view name) {
    for (Entry& e : m_entries) {
        if (e.name != name) continue;
        if (!e.pressed || e.taken) return false;
        e.taken = true;
        return true;
    }
    return false;
}

void ActionMap::update(const Input& in) {
    for (Entry& e : m_entries) {
        e.taken = false;
        float v = 0;
        bool held = false, analog = false, down = false;
        for (Key k : e.keys) {
            const float kv = in.value(k);
            // The strongest key gives the value and decides whether it is analog. W held with
            // PadRT at 0.6 gives 1 and not analog; PadRT alone gives 0.6 and analog.
            if (kv > v) {
                v = kv;
                analog = isAnalogKey(k) && kv < 1.f;
            }
            held = held || in.getKey(k);
            down = down || in.getKeyDown(k);
        }
        // A second key going down while the first is held is no new press; a key pressed and let
        // go between two frames still is one.
        e.pressed = (held || down) && !e.held;
        // Both edges compare with the previous e.held, so it is overwritten after them. A tap
        // within one frame gives pressed without held, and no released.
        e.released = !held && e.held;
        e.held = held;
        e.value = v;
        e.analog = analog;
    }
}

// Reads held keys alone, so stick and triggers do not count here. Right and D together sum to 2
// and clamp to 1; opposite keys cancel. Mouse X is the unclamped drag sum, and an unknown name
// gives 0.
float Input::getAxis(std::string_view name) const {
    auto held = [&](Key k) { return m_keyHeld[static_cast<int>(k)] ? 1.f : 0.f; };
    if (name == "Mouse X") return m_mouseX;
    if (name == "Horizontal")
        return mathf::clamp(held(Key::Right) + held(Key::D) - held(Key::Left) - held(Key::A), -1, 1);
    if (name == "Vertical")
        return mathf::clamp(held(Key::Up) + held(Key::W) - held(Key::Down) - held(Key::S), -1, 1);
    return 0;
}

}  // namespace engine
