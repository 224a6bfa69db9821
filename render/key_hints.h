// The small key hints that stand where the touch controls were while they are hidden ("E Get in",
// "F Phone"): one for each hidden button the moment allows (shown and pressable), with the key,
// or the pad button when the pad was used last, of the action that presses it. These are the
// window's own hints about the keys; the game's first-visit hints (gameplay/first_visit_hints.h)
// are another thing and live with the game.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/rect_transform.h"
#include "render/ui_layout.h"
#include "state/action_table.h"

namespace citydrive::render {

struct KeyHint {
    engine::ScreenRect at;  // where the hidden button stood
    std::string text;       // "E Get in"
};

// The action a touch button of the gameplay interface is pressed by, from the button's name;
// empty for a button no action presses.
std::optional<gameactions::Action> actionOfButton(std::string_view name);

std::vector<KeyHint> keyHints(const UiLayout& layout, const gameactions::ActionTable& table, bool pad);

}  // namespace citydrive::render
