// Menus without a pointer: a focus that the keyboard and a pad move over every control a press
// could reach (buttons, sliders, text fields, scroll views, colour pickers), drawn as a frame.
//
// Tab and Shift+Tab go through them in reading order (top to bottom, then left to right); the
// arrows and the pad's d-pad go to the nearest one that way; Enter, Space or the pad's A press the
// focused one (a field starts taking typing); on a slider Left and Right move it a twentieth of
// its range; on a scroll view the arrows scroll it. What lies under another widget (a page under a
// pop-up) cannot be reached, as the pointer cannot reach it. Escape and B stay the game's back key.
//
// While a scene shows on-screen driving or walking controls, the arrows and Space are the car's:
// only Tab, Enter and the pad's A move or press the focus then.
#pragma once

#include <vector>

#include "platform/core/ref.h"
#include "render/ui_input.h"
#include "render/ui_layout.h"

namespace citydrive::render {

class UiFocus {
  public:
    enum class Move { Next, Previous, Up, Down, Left, Right };

    // The items of `layout` the focus can stand on, in reading order.
    static std::vector<int> reachable(const UiLayout& layout);
    // Whether the layout shows an on-screen driving or walking control (the arrows are the game's).
    static bool drivingControlsShown(const UiLayout& layout);

    // Moves the focus (onto the first reachable item when none is focused). False when nothing
    // can take it. A slider or scroll view that is focused takes the arrows along its axis (a
    // slider's move goes through `input` when given, as the player's drag does).
    bool move(const UiLayout& layout, Move m, UiInput* input = nullptr);
    // Presses the focused item: a button clicks, a field starts its edit (through `input`), a
    // toggle of the others does nothing. False when nothing is focused.
    bool press(const UiLayout& layout, UiInput& input);

    // The focused item in `layout`, -1 when none (or it is no longer reachable: then the focus is
    // dropped).
    int focused(const UiLayout& layout);
    void clear() { m_widget.reset(); }

  private:
    engine::Ref<engine::Widget> m_widget;
};

}  // namespace citydrive::render
