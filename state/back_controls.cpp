#include "state/back_controls.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "state/action_table.h"

namespace backcontrols {

namespace {

// The outermost canvas above (or on) the object: a canvas inside another draws with its parent.
int canvasOrder(const engine::GameObject& o) {
    int order = 0;
    for (const engine::Transform* t = &o.transform(); t; t = t->parent())
        if (const auto* c = t->gameObject().getComponent<engine::Canvas>()) order = c->sortingOrder;
    return order;
}

// The transforms from the object's root down to the object.
std::vector<const engine::Transform*> lineage(const engine::GameObject& o) {
    std::vector<const engine::Transform*> line;
    for (const engine::Transform* t = &o.transform(); t; t = t->parent()) line.push_back(t);
    std::reverse(line.begin(), line.end());
    return line;
}

}  // namespace

bool drawnAbove(const engine::GameObject& a, const engine::GameObject& b) {
    const int oa = canvasOrder(a), ob = canvasOrder(b);
    if (oa != ob) return oa > ob;
    const auto la = lineage(a), lb = lineage(b);
    std::size_t i = 0;
    while (i < la.size() && i < lb.size() && la[i] == lb[i]) ++i;
    if (i == la.size()) return false;  // the same object, or `a` holds `b`, which draws after it
    if (i == lb.size()) return true;   // `b` holds `a`
    if (i > 0) return la[i]->siblingIndex() > lb[i]->siblingIndex();
    // Two roots: the scene's order.
    const std::vector<engine::GameObject*> roots = a.engine().roots();
    const auto at = [&](const engine::Transform* t) {
        return std::find(roots.begin(), roots.end(), &t->gameObject()) - roots.begin();
    };
    return at(la[0]) > at(lb[0]);
}

}  // namespace backcontrols

void BackControls::Awake() { gameactions::ensureInstalled(engine().input()); }

engine::Button* BackControls::current() const {
    engine::Button* top = nullptr;
    for (const engine::Ref<engine::Button>& ref : buttons) {
        engine::Button* b = ref.get();
        if (!b || !b->clickable()) continue;
        if (!top || backcontrols::drawnAbove(b->gameObject(), top->gameObject())) top = b;
    }
    return top;
}

void BackControls::Update() {
    engine::Button* top = current();
    // With nothing open the press is left to the scene's own rule.
    if (!top) return;
    if (engine().input().actions().take(gameactions::info(gameactions::Action::Back).name)) top->click();
}
