#include "state/action_controls.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/ui/button.h"
#include "platform/vehicle/drive_button.h"
#include "state/back_controls.h"

void ActionControls::Awake() { gameactions::ensureInstalled(engine().input()); }

void ActionControls::Update() {
    engine::Input& in = engine().input();
    engine::ActionMap& map = in.actions();
    std::vector<engine::Key> used;
    for (Press& p : presses) {
        const std::string_view name = gameactions::info(p.action).name;
        if (!map.pressed(name)) continue;
        // The keys that went down for it; one another action has used this frame is spent.
        std::vector<engine::Key> down;
        for (engine::Key k : map.keys(name))
            if (in.getKeyDown(k)) down.push_back(k);
        if (!down.empty() && std::all_of(down.begin(), down.end(), [&](engine::Key k) {
                return std::find(used.begin(), used.end(), k) != used.end();
            }))
            continue;
        const int n = static_cast<int>(p.buttons.size());
        if (p.onTop) {
            int top = -1;
            for (int i = 0; i < n; ++i) {
                engine::Button* b = p.buttons[static_cast<std::size_t>(i)].get();
                if (!b || !b->clickable()) continue;
                if (top < 0 || backcontrols::drawnAbove(
                                   b->gameObject(), p.buttons[static_cast<std::size_t>(top)]->gameObject()))
                    top = i;
            }
            if (top < 0 || !map.take(name)) continue;
            p.last = top;
            used.insert(used.end(), down.begin(), down.end());
            p.buttons[static_cast<std::size_t>(top)]->click();
            continue;
        }
        for (int i = 0; i < n; ++i) {
            const int at = p.takeTurns ? (p.last + 1 + i) % n : i;
            engine::Button* b = p.buttons[static_cast<std::size_t>(at)].get();
            if (!b || !b->clickable()) continue;
            p.last = at;
            used.insert(used.end(), down.begin(), down.end());
            b->click();
            break;
        }
    }
    for (Hold& h : holds) {
        engine::DriveButton* c = h.control.get();
        if (!c) {
            h.holding = false;
            continue;
        }
        const std::string_view name = gameactions::info(h.action).name;
        if (map.held(name)) {
            // The game let go of it (a pop-up released every control): a finger would have to
            // press again, and so must the key.
            if (h.holding && !c->pressed) {
                h.holding = false;
                h.spent = true;
            }
            if (!h.holding && !h.spent && !c->pressed && c->pointerDown({})) h.holding = true;
            if (h.holding) c->pressure = std::max(map.value(name), 0.05f);
        } else {
            // A control the game let go of is lifted too, as a finger's is wherever it comes up:
            // its lit look stayed on after the key was released.
            const bool lift = h.holding ? c->pressed : (h.spent && !c->pressed);
            h.spent = false;
            if (!h.holding && !lift) continue;
            h.holding = false;
            if (lift) c->pointerUp();
            c->pressure = 1.f;
        }
    }
}

void ActionControls::OnDisable() {
    for (Hold& h : holds) {
        if (engine::DriveButton* c = h.control.get(); c && h.holding && c->pressed) c->pointerUp();
        h.holding = false;
    }
}
