// Where a widget sits on the screen. Coordinates are in pixels of the canvas's reference
// resolution with the origin at the bottom left and y up, as the designers place widgets; the
// rotation (about z) and the scale come from the object's own transform (localRotation,
// localScale), so a tween of the object's scale grows the widget about its pivot.
//
// A widget is placed in its parent's rectangle: the parent's RectTransform, or the whole canvas
// for a child of the canvas object. Objects without a RectTransform between the canvas and a
// widget pass their parent's rectangle through unchanged.
#pragma once

#include <array>
#include <optional>

#include "platform/core/math.h"
#include "platform/core/object.h"

namespace engine {

class Canvas;

// A placement in window pixels, origin at the top left and y down, as the window draws.
struct ScreenRect {
    // Axis-aligned bounds of the four corners.
    Vec2 min, max;
    // The widget's own corners: bottom left, top left, top right, bottom right (as the widget
    // sees them, before rotation).
    std::array<Vec2, 4> corners{};
    // Degrees, anticlockwise as seen on screen; the sum over the widget and its parents.
    float rotation = 0;
    bool rotated = false;

    Vec2 size() const { return max - min; }
    Vec2 center() const { return (min + max) * 0.5f; }
    // True when a window point lies inside the (possibly rotated) rectangle, edges included.
    bool contains(Vec2 point) const;
};

class RectTransform : public Component {
  public:
    // Point of the parent rectangle the widget hangs from: (0, 0) bottom left, (1, 1) top right.
    Vec2 anchor{0.5f, 0.5f};
    // Point of the widget's own rectangle that sits at the anchor (plus anchoredPosition) and
    // that it rotates and scales about.
    Vec2 pivot{0.5f, 0.5f};
    // Offset of the pivot from the anchor, reference pixels.
    Vec2 anchoredPosition{};
    // Reference pixels, before scale.
    Vec2 size{100, 100};

    // The placement in a window of `screenSize` pixels, laid out in `canvas`. Empty when this
    // widget is not below the canvas's object. The canvas object's own RectTransform covers the
    // whole window.
    std::optional<ScreenRect> screenRect(const Canvas& canvas, Vec2 screenSize) const;
};

}  // namespace engine
