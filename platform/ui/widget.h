// What every widget shares: whether the player can see it. A widget is shown when its object is
// shown, its component is enabled (and not being destroyed), and no canvas on its object or
// above it is disabled. Only a shown widget reacts to the player (click, drag, typing); code
// may still set its values while it is hidden.
//
// Widgets are plain components: the script runner and the window reach them with
// `engine.find(path)->getComponent<Button>()` like any other component.
#pragma once

#include <string_view>

#include "platform/core/engine.h"
#include "platform/core/object.h"

namespace engine {

class Canvas;

bool widgetShown(const Component& widget);

// The nearest canvas on the widget's object or above it (enabled or not); nullptr when none.
Canvas* canvasOf(const Component& widget);

class Widget : public Component {
  public:
    bool shown() const { return widgetShown(*this); }
};

// The shown widget of type T on the shown object at `path`; nullptr when the object is missing or
// hidden, has no such widget, or the widget is not shown.
template <class T>
T* findWidget(const Engine& engine, std::string_view path) {
    GameObject* go = engine.find(path);
    if (!go) return nullptr;
    T* w = go->getComponent<T>();
    return w && widgetShown(*w) ? w : nullptr;
}

}  // namespace engine
