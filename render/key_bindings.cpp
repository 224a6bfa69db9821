/*
 * Keeps a keyboard key for each control and a pad button for some, and turns both tables into
 * preference text and back. The tables are indexed by the control's numeric value, as is the name
 * list, so their orders must agree. The two bind methods keep reserved and already taken inputs
 * out, and load sends stored entries through them instead of writing the tables itself. The
 * lookups search the same tables the other way, from an input to its control.
 */
#include "render/key_bindings.h"

#include <sstream>

#include "state/pref_keys.h"

namespace citydrive::render {

namespace {

// These names are also the stored format: rename one and load skips the entries saved under the
// old name.
constexpr std::array<std::string_view, kControlCount> kNames{"Throttle",  "Brake", "Left", "Right",
                                                             "Handbrake", "Nitro", "Back"};

std::optional<Control> controlNamed(std::string_view name) {
    for (int i = 0; i < kControlCount; ++i)
        if (kNames[static_cast<std::size_t>(i)] == name) return static_cast<Control>(i);
    return std::nullopt;
}

// "Name=Value;Name=Value" into its pairs.
template <class F>
void eachEntry(const std::string& text, F f) {
    // The first '=' parts name from value, so "Nitro==" gives the name "Nitro" and the value "=".
    // The ';' that save puts after the last entry yields no extra one.
    std::stringstream in(text);
    std::string entry;
    while (std::getline(in, entry, ';')) {
        const auto eq = entry.find('=');
        if (eq == std::string::npos) continue;
        f(entry.substr(0, eq), entry.substr(eq + 1));
    }
}

}  // namespace

std::string_view controlName(Control c) { return kNames[static_cast<std::size_t>(c)]; }

// The key a control stands for in the engine. It does not depend on the bindings, so rebinding
// changes which physical key leads to the control and not what the engine is told.
engine::Key controlKey(Control c) {
    switch (c) {
        case Control::Throttle:
            return engine::Key::W;
        case Control::Brake:
            return engine::Key::S;
        case Control::Left:
            return engine::Key::A;
        case Control::Right:
            return engine::Key::D;
        case Control::Handbrake:
            return engine::Key::Space;
        case Control::Nitro:
            return engine::Key::LeftShift;
        case Control::Back:
            return engine::Key::Escape;
    }
    return engine::Key::Escape;
}

// load, save and bindPadButton all ask this, so a control added here also needs a default button
// in the constructor.
bool hasPadButton(Control c) { return c == Control::Handbrake || c == Control::Nitro || c == Control::Back; }

// The text doubles as bindKey's clash message; nullopt means the key is free to bind. Scancodes
// name positions on the keyboard, not the letters a layout puts there.
std::optional<std::string_view> fixedKeyUse(SDL_Scancode key) {
    switch (key) {
        case SDL_SCANCODE_UP:
        case SDL_SCANCODE_DOWN:
        case SDL_SCANCODE_LEFT:
        case SDL_SCANCODE_RIGHT:
            return "the arrows";
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            return "Enter";
        case SDL_SCANCODE_TAB:
            return "the menus' Tab";
        case SDL_SCANCODE_E:
        case SDL_SCANCODE_F:
        case SDL_SCANCODE_H:
        case SDL_SCANCODE_N:
        case SDL_SCANCODE_R:
        case SDL_SCANCODE_P:
            return "the game's own letter keys";
        case SDL_SCANCODE_F1:
        case SDL_SCANCODE_F2:
        case SDL_SCANCODE_F3:
            return "the window's F keys";
        case SDL_SCANCODE_M:
            return "the map";
        // Counting this as taken makes bindKey refuse it without a test of its own.
        case SDL_SCANCODE_UNKNOWN:
            return "no key";
        default:
            return std::nullopt;
    }
}

// The defaults bypass bindKey, so they must themselves be free of duplicates and of the keys in
// fixedKeyUse.
KeyBindings::KeyBindings() {
    m_keys = {SDL_SCANCODE_W,     SDL_SCANCODE_S,      SDL_SCANCODE_A,     SDL_SCANCODE_D,
              SDL_SCANCODE_SPACE, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_ESCAPE};
    // Controls without a pad button keep this value, which controlForPadButton never matches.
    m_pad.fill(SDL_CONTROLLER_BUTTON_INVALID);
    m_pad[static_cast<std::size_t>(Control::Handbrake)] = SDL_CONTROLLER_BUTTON_A;
    m_pad[static_cast<std::size_t>(Control::Nitro)] = SDL_CONTROLLER_BUTTON_X;
    m_pad[static_cast<std::size_t>(Control::Back)] = SDL_CONTROLLER_BUTTON_B;
}

KeyBindings KeyBindings::load() {
    // Starts from the defaults, so a control with no usable entry keeps its own. Unknown names,
    // unknown keys and refused bindings are passed over silently.
    KeyBindings b;
    eachEntry(prefkeys::KeyBindings.get(), [&](const std::string& name, const std::string& value) {
        const auto c = controlNamed(name);
        const SDL_Scancode k = SDL_GetScancodeFromName(value.c_str());
        if (c && k != SDL_SCANCODE_UNKNOWN) b.bindKey(*c, k);
    });
    eachEntry(prefkeys::PadBindings.get(), [&](const std::string& name, const std::string& value) {
        const auto c = controlNamed(name);
        const SDL_GameControllerButton k = SDL_GameControllerGetButtonFromString(value.c_str());
        if (c && hasPadButton(*c) && k != SDL_CONTROLLER_BUTTON_INVALID) b.bindPadButton(*c, k);
    });
    return b;
}

// Writes defaults too, not just changes: an untouched set begins "Throttle=W;Brake=S;".
void KeyBindings::save() const {
    std::string keys, pad;
    for (int i = 0; i < kControlCount; ++i) {
        const auto c = static_cast<Control>(i);
        keys += std::string(controlName(c)) + "=" + SDL_GetScancodeName(key(c)) + ";";
        if (hasPadButton(c))
            if (const char* n = SDL_GameControllerGetStringForButton(padButton(c)))
                pad += std::string(controlName(c)) + "=" + n + ";";
    }
    prefkeys::KeyBindings.set(keys);
    prefkeys::PadBindings.set(pad);
}

// `clash` is written only on refusal. Giving a control the key it already has succeeds.
bool KeyBindings::bindKey(Control c, SDL_Scancode key, std::string* clash) {
    if (const auto fixed = fixedKeyUse(key)) {
        if (clash) *clash = std::string(*fixed);
        return false;
    }
    // Keeps each key with one control, so controlForKey's first match is the only one. With the
    // defaults, binding Left to W fails and names "Throttle".
    if (const auto other = controlForKey(key); other && *other != c) {
        if (clash) *clash = std::string(controlName(*other));
        return false;
    }
    m_keys[static_cast<std::size_t>(c)] = key;
    return true;
}

// The d-pad test is a range because SDL numbers its four directions consecutively, from up to
// right.
bool KeyBindings::bindPadButton(Control c, SDL_GameControllerButton button, std::string* clash) {
    if (!hasPadButton(c) || button == SDL_CONTROLLER_BUTTON_INVALID) {
        if (clash) *clash = "no pad button of its own";
        return false;
    }
    // The d-pad steers and moves the menus' focus; it cannot be taken.
    if (button >= SDL_CONTROLLER_BUTTON_DPAD_UP && button <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT) {
        if (clash) *clash = "the d-pad";
        return false;
    }
    if (const auto other = controlForPadButton(button); other && *other != c) {
        if (clash) *clash = std::string(controlName(*other));
        return false;
    }
    m_pad[static_cast<std::size_t>(c)] = button;
    return true;
}

std::optional<Control> KeyBindings::controlForKey(SDL_Scancode key) const {
    for (int i = 0; i < kControlCount; ++i)
        if (m_keys[static_cast<std::size_t>(i)] == key) return static_cast<Control>(i);
    return std::nullopt;
}

std::optional<Control> KeyBindings::controlForPadButton(SDL_GameControllerButton button) const {
    // Several controls hold the invalid value at once, so it must not count as a match.
    for (int i = 0; i < kControlCount; ++i)
        if (m_pad[static_cast<std::size_t>(i)] == button && button != SDL_CONTROLLER_BUTTON_INVALID)
            return static_cast<Control>(i);
    return std::nullopt;
}

// SDL gives an empty string, not null, for a key without a name, so no check is needed, unlike for
// pad buttons below.
std::string KeyBindings::keyName(Control c) const { return SDL_GetScancodeName(key(c)); }

std::string KeyBindings::padButtonName(Control c) const {
    if (!hasPadButton(c)) return "";
    const char* n = SDL_GameControllerGetStringForButton(padButton(c));
    return n ? n : "";
}

}  // namespace citydrive::render
