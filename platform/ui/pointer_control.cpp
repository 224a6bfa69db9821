#include "platform/ui/pointer_control.h"

namespace engine {

void PointerControl::pointerMove(Vec2) {}

void PointerControl::pointerCancel() { pointerUp(); }

ControlLook PointerControl::look(const ScreenRect&) const { return {}; }

namespace {

int releaseBelow(GameObject& go) {
    int released = 0;
    // Hidden objects too: a control hidden under the finger may still think it is held.
    for (const auto& c : go.components()) {
        auto* control = dynamic_cast<PointerControl*>(c.get());
        if (control && control->held()) {
            control->pointerCancel();
            ++released;
        }
    }
    for (Transform* ch : go.transform().children()) released += releaseBelow(ch->gameObject());
    return released;
}

}  // namespace

int releaseHeldControls(Engine& engine) {
    int released = 0;
    for (GameObject* root : engine.roots()) released += releaseBelow(*root);
    return released;
}

}  // namespace engine
