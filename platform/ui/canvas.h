// The root of a piece of user interface: every widget below a canvas object is laid out in the
// canvas's reference resolution and scaled to the window. Disabling the canvas component hides
// (and silences) every widget below it, as the gameplay scene does with the walking controls.
#pragma once

#include "platform/core/math.h"
#include "platform/core/object.h"

namespace engine {

class Canvas : public Component {
  public:
    // Drawn above canvases of a lower order; equal orders draw in scene order.
    int sortingOrder = 0;
    // The screen the designers placed the widgets on, in pixels.
    Vec2 referenceResolution{1280, 720};
    // 0 scales with the window's width, 1 with its height; values between blend the two (in
    // logarithmic space, so a window twice as wide and half as high keeps scale 1 at 0.5).
    float matchWidthOrHeight = 0.5f;

    // Window pixels per reference pixel for a window of `screenSize` pixels.
    float scaleFactor(Vec2 screenSize) const;
};

}  // namespace engine
