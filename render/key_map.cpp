/*
 * Translates SDL's keyboard keys and controller buttons into engine keys, and merges both devices
 * into one stream of key-down and key-up events. The translators and the pad reader keep no state.
 * KeySources does: it holds a bit per device for each engine key and queues an event only when the
 * combined bits go from none to some or back. The overlay's rows are built apart from this, as
 * text read from the action table.
 */
#include "render/key_map.h"

namespace citydrive::render {

using engine::Key;

// The scancode tests come before the switch, so on a French layout the key right of Tab still
// gives Key::Q although its symbol is "a". The remaining keys go by their symbol, and one without
// a case, such as the right Alt, gives an empty result.
std::optional<Key> keyFor(const SDL_Keysym& k) {
    const SDL_Scancode sc = k.scancode;
    // Letters and digits by their place on the keyboard.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
        static constexpr Key kLetters[26] = {Key::A, Key::B, Key::C, Key::D, Key::E, Key::F, Key::G,
                                             Key::H, Key::I, Key::J, Key::K, Key::L, Key::M, Key::N,
                                             Key::O, Key::P, Key::Q, Key::R, Key::S, Key::T, Key::U,
                                             Key::V, Key::W, Key::X, Key::Y, Key::Z};
        return kLetters[sc - SDL_SCANCODE_A];
    }
    // SDL's scancodes run 1 to 9 and then 0, so zero needs its own test below. The sum relies on
    // Num1 to Num9 being consecutive in Key: the 3 key gives Num1 + 2.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return static_cast<Key>(static_cast<int>(Key::Num1) + (sc - SDL_SCANCODE_1));
    if (sc == SDL_SCANCODE_0) return Key::Num0;
    switch (k.sym) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return Key::Escape;
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::Enter;
        case SDLK_UP:
            return Key::Up;
        case SDLK_DOWN:
            return Key::Down;
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_LSHIFT:
            return Key::LeftShift;
        case SDLK_RSHIFT:
            return Key::RightShift;
        case SDLK_LCTRL:
            return Key::LeftCtrl;
        case SDLK_RCTRL:
            return Key::RightCtrl;
        case SDLK_LALT:
            return Key::LeftAlt;
        case SDLK_TAB:
            return Key::Tab;
        case SDLK_BACKSPACE:
            return Key::Backspace;
        default:
            return std::nullopt;
    }
}

std::optional<Key> padKeyFor(SDL_GameControllerButton b) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A:
            return Key::PadA;
        case SDL_CONTROLLER_BUTTON_B:
            return Key::PadB;
        case SDL_CONTROLLER_BUTTON_X:
            return Key::PadX;
        case SDL_CONTROLLER_BUTTON_Y:
            return Key::PadY;
        case SDL_CONTROLLER_BUTTON_BACK:
            return Key::PadBack;
        case SDL_CONTROLLER_BUTTON_START:
            return Key::PadStart;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return Key::PadLB;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return Key::PadRB;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK:
            return Key::PadLS;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
            return Key::PadRS;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return Key::PadUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return Key::PadDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return Key::PadLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return Key::PadRight;
        default:
            return std::nullopt;
    }
}

// A null controller gives the resting state, with all axes at 0 and no button held. The axes are
// passed on without a dead zone; dividing by 32767 makes a full trigger exactly 1.
PadState readPad(SDL_GameController* c) {
    PadState p;
    if (!c) return p;
    auto axis = [&](SDL_GameControllerAxis a) {
        return static_cast<float>(SDL_GameControllerGetAxis(c, a)) / 32767.f;
    };
    p.leftX = axis(SDL_CONTROLLER_AXIS_LEFTX);
    p.leftY = axis(SDL_CONTROLLER_AXIS_LEFTY);
    p.leftTrigger = axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    p.rightTrigger = axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
        p.buttons[static_cast<std::size_t>(b)] =
            SDL_GameControllerGetButton(c, static_cast<SDL_GameControllerButton>(b)) != 0;
    return p;
}

// With the keyboard holding a key (mask 1), the pad joining makes 3 and the keyboard leaving makes
// 2, both silently; the pad leaving makes 0 and queues the key up. Repeating a state changes
// nothing, so key repeat queues no second press. The key indexes the array and must be below
// Key::Count.
void KeySources::set(Key key, Source source, bool held, engine::Input& input) {
    unsigned& mask = m_held[static_cast<std::size_t>(key)];
    const unsigned before = mask;
    mask = held ? (mask | source) : (mask & ~static_cast<unsigned>(source));
    if (before == 0 && mask != 0) input.queueKeyDown(key);
    if (before != 0 && mask == 0) input.queueKeyUp(key);
}

// Takes the pad's whole state at once, so a key missing from `keys` counts as released by the pad.
void KeySources::setPad(const std::array<bool, static_cast<std::size_t>(Key::Count)>& keys,
                        engine::Input& input) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The block is lifted only by a report that the key is up, and before set() runs, so the
        // next press after that counts again.
        if (!keys[i]) m_padBlocked[i] = false;
        set(static_cast<Key>(i), Gamepad, keys[i] && !m_padBlocked[i], input);
    }
}

void KeySources::releaseAll(engine::Input& input) {
    // A key held by both devices still gets a single key up. Every key is blocked for the pad,
    // held or not; the next setPad clears those it reports as up.
    for (std::size_t i = 0; i < m_held.size(); ++i) {
        if (m_held[i] != 0) input.queueKeyUp(static_cast<Key>(i));
        m_held[i] = 0;
        m_padBlocked[i] = true;
    }
}

std::vector<OverlayRow> controlsOverlayRows(const gameactions::ActionTable& t) {
    using gameactions::Action;
    using gameactions::Context;
    std::vector<OverlayRow> rows;
    auto keys = [&](Action a) {
        const gameactions::ActionInfo& i = gameactions::info(a);
        std::string s = gameactions::keyLabel(t.key(a));
        // Key::Count in `fixed` stands for no fixed key, so nothing is appended.
        if (i.fixed != Key::Count) s += ", " + gameactions::keyLabel(i.fixed);
        return s;
    };
    auto pad = [&](Action a) { return gameactions::keyLabel(t.pad(a)); };
    auto group = [&](const char* title, Context c) {
        rows.push_back({title, "", "", true});
        for (const gameactions::ActionInfo& i : gameactions::actionList())
            if (i.context == c) rows.push_back({std::string(i.label), keys(i.action), pad(i.action)});
    };
    group("On foot", Context::Walking);
    group("Driving", Context::Driving);
    group("Anywhere", Context::Always);
    // The rows from here on are literal text, not read from the table, so a change to these keys
    // must be made here too.
    rows.push_back({"Menus", "", "", true});
    rows.push_back({"Move the focus", "Tab, Shift+Tab, arrows", "D-pad"});
    rows.push_back({"Press it", "Enter, Space", "A"});
    rows.push_back({"Controls overlay, remap, frame time", "F1, F2, F3", "-"});
    rows.push_back({"Save the run so far as a replay", "F9", "-"});
    rows.push_back({"City map", "M", "LB"});
    return rows;
}

}  // namespace citydrive::render
