/*
 * Translates SDL key events and pad readings into engine keys and queues their presses and
 * releases on engine::Input. A keyboard key goes through keyFor, which yields at most one engine
 * key. A pad is sampled by readPad, turned by padKeys into one flag for each engine key, and
 * handed to KeySources::setPad. KeySources keeps a bit mask of holders for each key and queues an
 * event only when the mask becomes empty or stops being empty, so the same state can be reported
 * repeatedly.
 */
#include "render/key_map.h"

namespace citydrive::render {

using engine::Key;

namespace {

// The keys no binding moves: the menu keys, the arrows and the letters of the one-key actions.
std::optional<Key> fixedKey(SDL_Keycode sym) {
    // Matches the symbol the key carries under the current layout, not its place. SDLK_AC_BACK is
    // the back button on Android.
    switch (sym) {
        case SDLK_AC_BACK:
            return Key::Escape;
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
        case SDLK_e:
            return Key::E;
        case SDLK_f:
            return Key::F;
        case SDLK_h:
            return Key::H;
        case SDLK_n:
            return Key::N;
        case SDLK_r:
            return Key::R;
        case SDLK_p:
            return Key::P;
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<Key> keyFor(const SDL_Keysym& k, const KeyBindings& bindings) {
    // Bindings come first: with the throttle moved to T, the T key returns Key::W here.
    if (const auto c = bindings.controlForKey(k.scancode)) return controlKey(*c);
    // A default key that the player has given away no longer presses anything of its own.
    const KeyBindings defaults;
    // Without this, a freed default key could act through its letter. On a Dvorak layout the key
    // in the place of D carries e, so once Right has moved elsewhere fixedKey would turn it into
    // Key::E.
    if (defaults.controlForKey(k.scancode)) return std::nullopt;
    return fixedKey(k.sym);
}

std::optional<Key> keyFor(const SDL_Keysym& k) {
    // Place is tested before letter, so on an AZERTY keyboard the key in W's place, which carries
    // z, still gives Key::W.
    switch (k.scancode) {
        case SDL_SCANCODE_W:
            return Key::W;
        case SDL_SCANCODE_A:
            return Key::A;
        case SDL_SCANCODE_S:
            return Key::S;
        case SDL_SCANCODE_D:
            return Key::D;
        default:
            break;
    }
    switch (k.sym) {
        case SDLK_ESCAPE:
            return Key::Escape;
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_LSHIFT:
            return Key::LeftShift;
        default:
            return fixedKey(k.sym);
    }
}

std::array<bool, static_cast<std::size_t>(Key::Count)> padKeys(const PadState& p) {
    // Past these the stick and triggers count as pressed; below them a worn stick's drift is ignored.
    constexpr float kStick = 0.45f, kTrigger = 0.3f;
    std::array<bool, static_cast<std::size_t>(Key::Count)> k{};
    // Flags are only ever added, so several inputs can share a key. Opposite keys are not
    // cancelled: both triggers pulled set Up and Down together.
    auto set = [&](Key key, bool v) {
        k[static_cast<std::size_t>(key)] = k[static_cast<std::size_t>(key)] || v;
    };
    set(Key::Up, p.rightTrigger > kTrigger || p.dpadUp || p.leftY < -kStick);
    set(Key::Down, p.leftTrigger > kTrigger || p.dpadDown || p.leftY > kStick);
    set(Key::Left, p.dpadLeft || p.leftX < -kStick);
    set(Key::Right, p.dpadRight || p.leftX > kStick);
    set(Key::Space, p.a);
    set(Key::LeftShift, p.shoulderRight || p.x);
    set(Key::Escape, p.b || p.back || p.start);
    set(Key::F, p.y);
    return k;
}

bool padButtonHeld(const PadState& p, SDL_GameControllerButton b) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A:
            return p.a;
        case SDL_CONTROLLER_BUTTON_B:
            return p.b;
        case SDL_CONTROLLER_BUTTON_X:
            return p.x;
        case SDL_CONTROLLER_BUTTON_Y:
            return p.y;
        case SDL_CONTROLLER_BUTTON_BACK:
            return p.back;
        case SDL_CONTROLLER_BUTTON_START:
            return p.start;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return p.shoulderLeft;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return p.shoulderRight;
        // SDL_CONTROLLER_BUTTON_INVALID ends up here, so a control with no button reads as not
        // held.
        default:
            return false;
    }
}

std::array<bool, static_cast<std::size_t>(Key::Count)> padKeys(const PadState& p, const KeyBindings& b) {
    // The buttons are cleared on a copy, as p is still needed for the bound ones. With the
    // handbrake on B and back on A, pressing A must give Escape alone; left set, it would also
    // press Space through the fixed mapping.
    PadState axes = p;
    // Only the sticks, triggers and d-pad come from the fixed mapping; the buttons go by binding.
    axes.a = axes.b = axes.x = axes.y = axes.back = axes.start = axes.shoulderLeft = axes.shoulderRight =
        false;
    auto k = padKeys(axes);
    auto set = [&](Key key, bool v) {
        k[static_cast<std::size_t>(key)] = k[static_cast<std::size_t>(key)] || v;
    };
    set(Key::Space, padButtonHeld(p, b.padButton(Control::Handbrake)));
    set(Key::LeftShift, padButtonHeld(p, b.padButton(Control::Nitro)) || p.shoulderRight);
    set(Key::Escape, padButtonHeld(p, b.padButton(Control::Back)) || p.back || p.start);
    // Y throws the walking player's ball, unless the player has given it to a driving control.
    set(Key::F, p.y && !b.controlForPadButton(SDL_CONTROLLER_BUTTON_Y));
    return k;
}

PadState readPad(SDL_GameController* c) {
    PadState p;
    // A null controller gives a state with nothing held. Passed on through padKeys and setPad, it
    // releases the keys the pad was holding.
    if (!c) return p;
    auto axis = [&](SDL_GameControllerAxis a) {
        // Raw axes run from -32768 to 32767, so full left is a hair beyond -1. The stick threshold
        // of 0.45 is first passed at raw 14746, the trigger's 0.3 at 9831.
        return static_cast<float>(SDL_GameControllerGetAxis(c, a)) / 32767.f;
    };
    auto button = [&](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) != 0; };
    p.leftX = axis(SDL_CONTROLLER_AXIS_LEFTX);
    p.leftY = axis(SDL_CONTROLLER_AXIS_LEFTY);
    p.leftTrigger = axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    p.rightTrigger = axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    p.a = button(SDL_CONTROLLER_BUTTON_A);
    p.b = button(SDL_CONTROLLER_BUTTON_B);
    p.x = button(SDL_CONTROLLER_BUTTON_X);
    p.y = button(SDL_CONTROLLER_BUTTON_Y);
    p.back = button(SDL_CONTROLLER_BUTTON_BACK);
    p.start = button(SDL_CONTROLLER_BUTTON_START);
    p.shoulderLeft = button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    p.shoulderRight = button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    p.dpadUp = button(SDL_CONTROLLER_BUTTON_DPAD_UP);
    p.dpadDown = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    p.dpadLeft = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    p.dpadRight = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    return p;
}

void KeySources::set(Key key, Source source, bool held, engine::Input& input) {
    // Say the keyboard takes a key (mask 1, key down queued), the pad joins (3), the keyboard lets
    // go (2) and then the pad does (0, key up queued). The two middle steps queue nothing, and
    // neither does repeating a state already recorded.
    unsigned& mask = m_held[static_cast<std::size_t>(key)];
    const unsigned before = mask;
    mask = held ? (mask | source) : (mask & ~static_cast<unsigned>(source));
    if (before == 0 && mask != 0) input.queueKeyDown(key);
    if (before != 0 && mask == 0) input.queueKeyUp(key);
}

void KeySources::setPad(const std::array<bool, static_cast<std::size_t>(Key::Count)>& keys,
                        engine::Input& input) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The block is lifted before set runs and only on a reading where the key is up, so a
        // trigger held through releaseAll stays silent until it is let go and pulled again.
        if (!keys[i]) m_padBlocked[i] = false;
        set(static_cast<Key>(i), Gamepad, keys[i] && !m_padBlocked[i], input);
    }
}

// Every key is blocked for the pad, held or not; for one that is up, the next setPad clears the
// block at once. The keyboard has no such block, so its next reported press counts immediately.
void KeySources::releaseAll(engine::Input& input) {
    for (std::size_t i = 0; i < m_held.size(); ++i) {
        if (m_held[i] != 0) input.queueKeyUp(static_cast<Key>(i));
        m_held[i] = 0;
        m_padBlocked[i] = true;
    }
}

// Only the key and pad names taken from b follow the bindings. The rest is fixed text and has to
// be edited by hand when keyFor or padKeys changes. The columns are plain spaces, so a long name
// such as "Left Shift" pushes the pad part to the right.
std::vector<std::string> controlsOverlayLines(const KeyBindings& b) {
    auto key = [&](Control c) { return b.keyName(c); };
    auto pad = [&](Control c) { return b.padButtonName(c); };
    return {
        "Controls (F1 closes, F2 changes them)",
        "Throttle          " + key(Control::Throttle) + ", Up arrow      pad: right trigger, d-pad up",
        "Brake / reverse   " + key(Control::Brake) + ", Down arrow    pad: left trigger, d-pad down",
        "Steer             " + key(Control::Left) + " " + key(Control::Right) +
            ", Left Right   pad: left stick, d-pad",
        "Handbrake         " + key(Control::Handbrake) + "          pad: " + pad(Control::Handbrake),
        "Nitro             " + key(Control::Nitro) + "          pad: " + pad(Control::Nitro) +
            ", right shoulder",
        "Back              " + key(Control::Back) + "          pad: " + pad(Control::Back) + ", Back, Start",
        "Pause             P (in gameplay; also when the window loses focus)",
        "Throw the ball    F                  pad: Y (walking; unless Y is given to another control)",
        "Menus             Tab / arrows / d-pad move, Enter or pad A presses",
        "Enter, E H N R    the game's own keys",
        "F3                frame-time counter",
    };
}

}  // namespace citydrive::render
