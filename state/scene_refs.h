// Showing, hiding and writing the objects and texts the designers wire into a component. Any of
// them may be empty, a slot left blank in the scene or an object destroyed since: the call then
// does nothing, which is what every caller wants of an optional widget. Game code shows and hides
// through these rather than through the reference, which would raise on an empty one:
//
//   refs::show(gm->MoneyAnim, true);
//   refs::setText(ObjectiveText, "Reach 120 km/h");
#pragma once

#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/ui/text.h"

namespace refs {

inline void show(const engine::Ref<engine::GameObject>& object, bool shown) {
    if (engine::GameObject* g = object.get()) g->setActive(shown);
}

inline void showAll(const std::vector<engine::Ref<engine::GameObject>>& objects, bool shown) {
    for (const engine::Ref<engine::GameObject>& o : objects) show(o, shown);
}

// True when the object is set and shown (active with all its parents).
inline bool isShown(const engine::Ref<engine::GameObject>& object) {
    const engine::GameObject* g = object.get();
    return g && g->activeInHierarchy();
}

// Shows or hides the text's own object.
inline void showText(const engine::Ref<engine::Text>& text, bool shown) {
    if (engine::Text* t = text.get()) t->gameObject().setActive(shown);
}

inline void setText(const engine::Ref<engine::Text>& text, const std::string& s) {
    if (engine::Text* t = text.get()) t->text = s;
}

}  // namespace refs
