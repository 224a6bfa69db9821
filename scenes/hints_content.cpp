#include "scenes/hints_content.h"

#include "gameplay/first_visit_hints.h"
#include "platform/core/engine.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "scenes/scene_kit.h"

namespace scenes {

void buildFirstVisitHints(engine::Engine& e, engine::GameObject& hud) {
    // Between the stick or the steering buttons on the left and the pedals on the right, above
    // the bottom row: the one stretch of the screen no walking or driving control uses.
    engine::Image& strip = kit::image(hud, "Hints", {0.05f, 0.06f, 0.09f, 0.88f}, {640, 110}, {600, 52});
    strip.raycastTarget = false;  // a press goes through to the city's controls
    engine::Text& text = kit::text(strip.gameObject(), "Text", "", {300, 26}, {580, 44}, 24);
    strip.gameObject().setActive(false);
    auto& hints = e.createObject("FirstVisitHints").addComponent<FirstVisitHints>();
    hints.Panel = &strip.gameObject();
    hints.HintText = &text;
}

}  // namespace scenes
