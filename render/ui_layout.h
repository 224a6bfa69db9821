// The user interface as the window sees it in one moment: every shown widget of every enabled
// canvas, in drawing order (canvases by sortingOrder, equal orders in scene order; inside a
// canvas, the hierarchy depth first, each object's widgets in the order they were added), with
// its rectangle in window pixels and the scroll views it is seen through.
//
// Rebuilt whenever it is used (each drawn frame, each pointer event), because a click can hide a
// panel or load a scene: the pointers it holds are good only until the game runs again.
#pragma once

#include <optional>
#include <vector>

#include "platform/core/engine.h"
#include "platform/ui/pointer_control.h"
#include "platform/ui/ui.h"

namespace citydrive::render {

enum class WidgetKind {
    Image,
    Text,
    Button,
    Slider,
    InputField,
    ScrollRect,
    ColorPicker,
    Control,  // a control the pointer holds (engine::PointerControl): pedals, wheel, stick...
    Other,    // a widget the window neither draws nor presses
};

WidgetKind widgetKind(const engine::Widget& w);

struct UiItem {
    engine::Widget* widget = nullptr;
    WidgetKind kind = WidgetKind::Other;
    engine::ScreenRect rect;
    float scale = 1;  // window pixels per reference pixel of its canvas
    // The intersection of the scroll views above it; empty when none clips it.
    std::optional<engine::ScreenRect> clip;
};

// The touch controls hidden (the on-screen controls setting, or its "auto" once a key or the pad
// drives or walks): every held control (pedals, stick, wheel) and every button beside one (a
// button whose parent also holds a held control: get in, phone, nitro, reset...) is left out of
// the layout, so it is neither drawn, pressed nor focused. Process-wide, as the window is one.
void setTouchControlsHidden(bool hidden);
bool touchControlsHidden();

class UiLayout {
  public:
    void build(engine::Engine& engine, engine::Vec2 screenSize);
    // What build left out as hidden touch controls (shown and interactable ones), in draw order.
    struct Hidden {
        engine::GameObject* object = nullptr;
        engine::ScreenRect rect;
        bool held = false;  // a held control, not a button
    };
    const std::vector<Hidden>& hiddenControls() const { return m_hidden; }
    const std::vector<UiItem>& items() const { return m_items; }

    // The topmost item under `point` that catches a press: a control, or an image or text that
    // is a raycast target. -1 when the point is over no such widget, so the press is the game's.
    int hit(engine::Vec2 point) const;
    // Of the item hit, the control that takes the press: the nearest one on its object or above
    // it (a press on a button's icon is a press on the button). -1 when none does.
    int pressHandler(int hitItem) const;
    // The nearest scroll view on the item's object or above it; -1 when none.
    int scrollHandler(int item) const;
    // The item drawn for `widget`; -1 when it is not in the layout.
    int find(const engine::Component* widget) const;

  private:
    void walk(engine::GameObject& go, const engine::Canvas& canvas, engine::Vec2 screen,
              std::optional<engine::ScreenRect> clip);
    int nearestOnOrAbove(int item, bool scroll) const;

    std::vector<UiItem> m_items;
    std::vector<Hidden> m_hidden;
};

// Where a colour picker's parts sit in its rectangle: the saturation/value square on the left
// (saturation along x, value up), the hue strip on the right (red at the top, 0 to 1 downwards).
struct PickerParts {
    engine::Vec2 squareMin, squareMax;
    engine::Vec2 hueMin, hueMax;
};
PickerParts pickerParts(const engine::ScreenRect& rect);

// Whether the item catches a press (see UiLayout::hit).
bool catchesPointer(const UiItem& item);
// Whether it is one of the controls that act on a press.
bool isPressControl(WidgetKind kind);

}  // namespace citydrive::render
