// Back (Escape, the pad's B: the game's Back action) on a scene's panels and pop-ups: a press
// presses the close or back control of whatever stands on top, as a click would, so its hooks,
// sounds, events, adverts and guards run as they do for the mouse. Of the scene's close and back
// controls the one pressed is the clickable one drawn last (the higher canvas order first, then
// the later one in the hierarchy), which is the one the player sees on top.
//
// A press is taken once (engine::ActionMap::take): one press closes one panel, and a scene's own
// rule for Back with nothing open (the main menu's quit question) reads it after this, in its
// LateUpdate, and finds it spent when a panel took it.
#pragma once

#include <vector>

#include "platform/core/object.h"
#include "platform/core/ref.h"

namespace engine {
class Button;
}  // namespace engine

class BackControls : public engine::Component {
  public:
    // Every close or back control of the scene, in any order.
    std::vector<engine::Ref<engine::Button>> buttons;

    void Awake() override;
    void Update() override;

    // The control a press of Back presses now; nullptr when none of them could be clicked.
    engine::Button* current() const;
};

namespace backcontrols {
// Whether `a` is drawn over `b`: a higher canvas order, or with equal orders later in the scene's
// hierarchy (an object's children draw after it).
bool drawnAbove(const engine::GameObject& a, const engine::GameObject& b);
}  // namespace backcontrols
