// A control the player holds rather than clicks: a pedal, a steering arrow, the on-screen wheel,
// the walking stick. A finger goes down on it, may move, and comes up (or is taken away when the
// window loses focus). The window, the script runner and the controls' own packages meet here, so
// that a new kind of held control needs nothing in the window: it says how to take the finger
// and what it looks like, in shapes and colours the window knows how to draw.
#pragma once

#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widget.h"

namespace engine {

class Image;

// One mark of a control's look, in window pixels (origin top left, y down).
struct ControlMark {
    enum class Shape {
        Disc,    // a filled circle of `radius` about `at`
        Circle,  // a ring of `radius` about `at`, `width` pixels wide
        Line,    // from `at` to `to`, `width` pixels wide
        Sprite,  // the named picture `sprite` (platform/ui/sprite.h) in the square of `radius`
                 // about `at`, in `color`; a name without a style fills the square
    };
    Shape shape = Shape::Disc;
    Vec2 at{};
    Vec2 to{};
    float radius = 0;
    float width = 1;
    int segments = 32;  // of a disc or a circle
    Color color = Color::white();
    std::string sprite;
};

// What the window draws for a held control, above the pictures of its object.
struct ControlLook {
    std::vector<ControlMark> marks;  // drawn in order
    // A picture of the scene that shows the control's state: drawn darker while it is held.
    const Image* picture = nullptr;
    // Written across the control, centred; empty: none.
    std::string label;
    Color labelColor = Color::white();
    float labelSize = 0;  // window pixels; 0: a third of the control's height
};

class PointerControl : public Widget {
  public:
    // A finger goes down on the control at `screenPos` (window pixels). False when the control
    // does not take the press (it is not shown); the finger then presses nothing.
    virtual bool pointerDown(Vec2 screenPos) = 0;
    // The held finger moves. Controls that only care about down and up ignore it.
    virtual void pointerMove(Vec2 screenPos);
    // The finger comes up. It also lets go of a control that has been hidden meanwhile.
    virtual void pointerUp() = 0;
    // The finger is taken away without the player lifting it (the window lost focus, the game is
    // quitting): the control lets go as on pointerUp unless it says otherwise.
    virtual void pointerCancel();
    // Held by a finger now.
    virtual bool held() const = 0;
    // How it looks in `rect`, its rectangle on the window this frame.
    virtual ControlLook look(const ScreenRect& rect) const;
};

// Lets go of every held control in the scene (each one's pointerCancel); returns how many were
// held. For a window that loses focus, a pause that takes the screen, a script that lifts every
// finger.
int releaseHeldControls(Engine& engine);

}  // namespace engine
