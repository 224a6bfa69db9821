#include "render/key_hints.h"

#include "platform/ui/text.h"

namespace citydrive::render {

std::optional<gameactions::Action> actionOfButton(std::string_view n) {
    using gameactions::Action;
    if (n == "CarEnter" || n == "CarSwitch" || n == "ExitBtn") return Action::GetInOut;
    if (n == "Phone") return Action::Phone;
    if (n == "ThrowBall") return Action::ThrowBall;
    if (n == "Nitro") return Action::Nitro;
    if (n == "Jump") return Action::Jump;
    if (n == "Reset") return Action::Reset;
    if (n == "ModeGrip" || n == "ModeDrift") return Action::DriveMode;
    if (n == "Stunts") return Action::Stunts;
    return std::nullopt;
}

std::vector<KeyHint> keyHints(const UiLayout& layout, const gameactions::ActionTable& table, bool pad) {
    std::vector<KeyHint> out;
    for (const UiLayout::Hidden& h : layout.hiddenControls()) {
        if (h.held || !h.object) continue;
        // A pop-up over the button (the pause menu, its settings) covers its hint too, as it
        // covers the button when it is shown.
        if (layout.hit(h.rect.center()) >= 0) continue;
        const auto a = actionOfButton(h.object->name);
        if (!a) continue;
        const engine::Key k = pad ? table.pad(*a) : table.key(*a);
        if (k == engine::Key::Count) continue;
        // The button's own words ("Get in", "Phone"), else the action's.
        std::string what(gameactions::info(*a).label);
        if (const engine::Text* t = h.object->getComponentInChildren<engine::Text>(); t && !t->text.empty())
            what = t->text;
        out.push_back({h.rect, gameactions::keyLabel(k) + " " + what});
    }
    return out;
}

}  // namespace citydrive::render
