/*
 * Holds the default bindings for the game's actions and turns them, with the player's stored
 * changes, into the table the engine's input reads. A table starts from the defaults, and load
 * replays the stored text over it one entry at a time through bind, the same check a remap goes
 * through. save writes the current choices back as text, and install hands them to the engine's
 * action map under the game's owner name. ensureInstalled ties this together for components that
 * need the actions when they wake.
 */
#include "state/action_table.h"

#include <algorithm>
#include <sstream>
#include <utility>
#include <vector>

#include "state/pref_keys.h"

namespace gameactions {

namespace {

using engine::Key;
// Marks an empty slot: no fixed second key, or no pad button. bind refuses it as a choice, so a
// binding can be replaced but not cleared.
constexpr Key kNone = Key::Count;

// Free, conventional keys: E to get in and out, Escape to pause and to go back, R to reset, WASD
// and the arrows to drive and walk; the pad's triggers for the pedals and its stick to steer and
// walk, and a button for everything else.
constexpr std::array<ActionInfo, kActionCount> kActions{{
    {Action::GetInOut, "GetInOut", "Get in / out", Context::Always, Key::E, kNone, Key::PadY},
    {Action::Pause, "Pause", "Pause / resume", Context::Always, Key::Escape, Key::P, Key::PadStart},
    {Action::Back, "Back", "Back / close", Context::Always, Key::Escape, kNone, Key::PadB},
    {Action::Reset, "Reset", "Reset the car", Context::Driving, Key::R, kNone, Key::PadBack},
    // The phone is the walking character's: it opens on foot only.
    {Action::Phone, "Phone", "Phone", Context::Walking, Key::F, kNone, Key::PadDown},
    {Action::ThrowBall, "ThrowBall", "Throw the ball", Context::Walking, Key::G, kNone, Key::PadRB},
    {Action::DriveMode, "DriveMode", "Drive mode", Context::Driving, Key::Q, kNone, Key::PadLS},
    {Action::Nitro, "Nitro", "Nitro", Context::Driving, Key::LeftShift, kNone, Key::PadX},
    {Action::Jump, "Jump", "Jump", Context::Driving, Key::J, kNone, Key::PadRS},
    {Action::Stunts, "Stunts", "Stunt hoops", Context::Driving, Key::T, kNone, Key::PadUp},
    {Action::Handbrake, "Handbrake", "Handbrake", Context::Driving, Key::Space, kNone, Key::PadA},
    {Action::Brake, "Brake", "Brake / reverse", Context::Driving, Key::S, Key::Down, Key::PadLT},
    {Action::Throttle, "Throttle", "Throttle", Context::Driving, Key::W, Key::Up, Key::PadRT},
    {Action::SteerLeft, "SteerLeft", "Steer left", Context::Driving, Key::A, Key::Left, Key::PadStickLeft},
    {Action::SteerRight, "SteerRight", "Steer right", Context::Driving, Key::D, Key::Right,
     Key::PadStickRight},
    {Action::WalkForward, "WalkForward", "Walk forward", Context::Walking, Key::W, Key::Up, Key::PadStickUp},
    {Action::WalkBack, "WalkBack", "Walk back", Context::Walking, Key::S, Key::Down, Key::PadStickDown},
    {Action::WalkLeft, "WalkLeft", "Walk left", Context::Walking, Key::A, Key::Left, Key::PadStickLeft},
    {Action::WalkRight, "WalkRight", "Walk right", Context::Walking, Key::D, Key::Right, Key::PadStickRight},
    {Action::Run, "Run", "Run", Context::Walking, Key::LeftShift, kNone, kNone},
}};

// Whether two actions can be offered at the same moment, and so may not share a key. Throttle
// (driving) and WalkForward (walking) both sit on W because this is false for them; Phone
// (walking) and GetInOut (always) give true.
bool together(const ActionInfo& a, const ActionInfo& b) {
    // Escape goes back where something stands open and pauses where nothing does.
    const bool backAndPause = (a.action == Action::Back && b.action == Action::Pause) ||
                              (a.action == Action::Pause && b.action == Action::Back);
    // Both are Always, so without this exemption the context test would make their shared Escape a
    // clash.
    if (backAndPause) return false;
    return a.context == b.context || a.context == Context::Always || b.context == Context::Always;
}

// "Name=Value;Name=Value" into its pairs.
template <class F>
void eachEntry(const std::string& text, F f) {
    // Empty text gives no calls, and the semicolon that ends the last pair adds no extra one.
    // "A=x;junk;B=y;" calls f for A and B and passes over the piece without an equals sign.
    std::stringstream in(text);
    std::string entry;
    while (std::getline(in, entry, ';')) {
        const auto eq = entry.find('=');
        if (eq == std::string::npos) continue;
        f(entry.substr(0, eq), entry.substr(eq + 1));
    }
}

}  // namespace

const std::array<ActionInfo, kActionCount>& actionList() { return kActions; }
// Indexes by the enum's value, so the rows of kActions must stay in the order of Action.
// Action::Count is past the end and makes at() throw.
const ActionInfo& info(Action a) { return kActions.at(static_cast<std::size_t>(a)); }

// The match is exact, case included. These names are also what the stored text uses, so after
// renaming one, entries saved under the old name are no longer recognised.
std::optional<Action> actionNamed(std::string_view name) {
    for (const ActionInfo& a : kActions)
        if (a.name == name) return a.action;
    return std::nullopt;
}

// For display only: save writes engine::keyName instead, so wording here can change without
// touching stored bindings.
std::string keyLabel(Key k) {
    switch (k) {
        case Key::Escape:
            return "Esc";
        case Key::LeftShift:
            return "Left Shift";
        case Key::RightShift:
            return "Right Shift";
        case Key::LeftCtrl:
            return "Left Ctrl";
        case Key::RightCtrl:
            return "Right Ctrl";
        case Key::LeftAlt:
            return "Left Alt";
        case Key::Up:
            return "Up arrow";
        case Key::Down:
            return "Down arrow";
        case Key::Left:
            return "Left arrow";
        case Key::Right:
            return "Right arrow";
        case Key::PadA:
            return "A";
        case Key::PadB:
            return "B";
        case Key::PadX:
            return "X";
        case Key::PadY:
            return "Y";
        case Key::PadBack:
            return "Back";
        case Key::PadStart:
            return "Start";
        case Key::PadLB:
            return "LB";
        case Key::PadRB:
            return "RB";
        case Key::PadLS:
            return "Left stick in";
        case Key::PadRS:
            return "Right stick in";
        case Key::PadUp:
            return "D-pad up";
        case Key::PadDown:
            return "D-pad down";
        case Key::PadLeft:
            return "D-pad left";
        case Key::PadRight:
            return "D-pad right";
        case Key::PadLT:
            return "LT";
        case Key::PadRT:
            return "RT";
        case Key::PadStickLeft:
            return "Stick left";
        case Key::PadStickRight:
            return "Stick right";
        case Key::PadStickUp:
            return "Stick up";
        case Key::PadStickDown:
            return "Stick down";
        case Key::Count:
            return "-";
        default:
            return std::string(engine::keyName(k));
    }
}

ActionTable::ActionTable() {
    for (const ActionInfo& a : kActions) {
        m_keys[static_cast<std::size_t>(a.action)] = a.key;
        m_pads[static_cast<std::size_t>(a.action)] = a.pad;
    }
}

// Writes only after every test has passed, so a refusal leaves the table as it was. Giving Nitro
// the key J is refused with "Jump", since both are driving actions; giving it to Phone is
// accepted, since Phone works only on foot.
bool ActionTable::bind(Action a, Key k, bool padSide, std::string* clash) {
    auto refuse = [&](std::string why) {
        if (clash) *clash = std::move(why);
        return false;
    };
    if (k == Key::Count || engine::isPadKey(k) != padSide)
        return refuse(padSide ? "not a pad button" : "not a keyboard key");
    if (k == Key::Enter || k == Key::Tab) return refuse("the menus");
    if (k == Key::M) return refuse("the map");
    const ActionInfo& mine = info(a);
    for (const ActionInfo& other : kActions) {
        // The action itself is passed over, so choosing the key it already has succeeds.
        if (other.action == a || !together(mine, other)) continue;
        const Key theirs = padSide ? pad(other.action) : key(other.action);
        // Fixed keys count as taken too, on the keyboard side only: Nitro on the up arrow is
        // refused with "Throttle", whatever main key Throttle has.
        if (theirs == k || (!padSide && other.fixed == k)) return refuse(std::string(other.label));
    }
    (padSide ? m_pads : m_keys)[static_cast<std::size_t>(a)] = k;
    return true;
}

// With the defaults this is false for PadLB, which no row uses.
bool ActionTable::padTaken(Key k) const { return std::find(m_pads.begin(), m_pads.end(), k) != m_pads.end(); }

bool ActionTable::bindKey(Action a, Key k, std::string* clash) { return bind(a, k, false, clash); }
bool ActionTable::bindPad(Action a, Key k, std::string* clash) { return bind(a, k, true, clash); }

ActionTable ActionTable::load() {
    ActionTable t;
    auto read = [&t](const std::string& text, bool padSide) {
        eachEntry(text, [&](const std::string& name, const std::string& keyName) {
            const auto a = actionNamed(name);
            Key k{};
            if (!a || !engine::keyFromName(keyName, k)) return;
            // No clash text is asked for: a refused entry is dropped silently and reading goes on
            // with the next one.
            t.bind(*a, k, padSide, nullptr);
        });
    };
    read(prefkeys::KeyBindings.get(), false);
    read(prefkeys::PadBindings.get(), true);
    return t;
}

void ActionTable::save() const {
    std::string keys, pads;
    for (const ActionInfo& a : kActions) {
        keys += std::string(a.name) + "=" + std::string(engine::keyName(key(a.action))) + ";";
        // Run has no default pad button; while it has none it is left out of the text, and load
        // then leaves its slot empty.
        if (pad(a.action) != kNone)
            pads += std::string(a.name) + "=" + std::string(engine::keyName(pad(a.action))) + ";";
    }
    prefkeys::KeyBindings.set(keys);
    prefkeys::PadBindings.set(pads);
}

// Lists one to three keys per action: Throttle by default gets W, the up arrow and PadRT, while
// Run gets only LeftShift. Empty slots are left out, so Key::Count is not handed over as a key.
void ActionTable::install(engine::Input& in) const {
    std::vector<std::pair<std::string, std::vector<Key>>> table;
    for (const ActionInfo& a : kActions) {
        std::vector<Key> keys{key(a.action)};
        if (a.fixed != kNone) keys.push_back(a.fixed);
        if (pad(a.action) != kNone) keys.push_back(pad(a.action));
        table.emplace_back(std::string(a.name), std::move(keys));
    }
    in.actions().install(std::string(kOwner), table);
}

// Stored bindings are read only when another owner's table, or none, is in place. Later calls
// return at once, so a table changed during play has to be put in place with install.
void ensureInstalled(engine::Input& in) {
    if (in.actions().owner() != kOwner) ActionTable::load().install(in);
}

}  // namespace gameactions
