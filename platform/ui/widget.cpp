/*
 * Answers two questions by walking up the parent chain: whether a widget is visible, and which
 * canvas it belongs to.
 */
#include "platform/ui/widget.h"

#include "platform/ui/canvas.h"

namespace engine {

bool widgetShown(const Component& widget) {
    if (!widget.isAlive() || widget.destroyPending() || !widget.enabled()) return false;
    const GameObject& go = widget.gameObject();
    if (!go.activeInHierarchy() || go.destroyPending()) return false;
    for (const Transform* t = &go.transform(); t; t = t->parent()) {
        // The walk goes on past an enabled canvas, because a disabled one further up hides the
        // widget too.
        if (const Canvas* c = t->gameObject().getComponent<Canvas>(); c && !c->enabled()) return false;
    }
    return true;
}

Canvas* canvasOf(const Component& widget) {
    for (const Transform* t = &widget.transform(); t; t = t->parent()) {
        if (Canvas* c = t->gameObject().getComponent<Canvas>()) return c;
    }
    return nullptr;
}

}  // namespace engine
