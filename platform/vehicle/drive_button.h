// A held on-screen driving control of a phone. It does what its object's name says: "Gas",
// "Brake", "Handbrake", "Left" and "Right" (steering by on-screen buttons), and "Nitro", which
// sets the shared boost input on press and clears it on release. A control of another name only
// keeps its pressed flag, for the game to read. The window (or a script's `down PATH` and
// `up PATH`) calls pointerDown and pointerUp.
#pragma once

#include <string_view>

#include "platform/core/ref.h"
#include "platform/ui/image.h"
#include "platform/ui/pointer_control.h"

namespace engine {

class DriveButton : public PointerControl {
  public:
    // True from a finger going down on the control until it comes up; the game may clear it to
    // release every control at once.
    bool pressed = false;
    // How far it is held while pressed, 0..1: a finger holds it fully, a pad's trigger pressing it
    // for the game (through the player's action) part-way.
    float pressure = 1.f;
    Ref<Image> image;                  // the control's picture; may be empty
    Ref<GameObject> pressedIndicator;  // shown while pressed; may be empty

    // A finger goes down on the control / comes up from it (where on the control does not
    // matter). A control that is not shown ignores the press and returns false. The package's
    // hooks run after the control's own handling.
    bool pointerDown(Vec2 screenPos) override;
    void pointerUp() override;
    bool held() const override { return pressed; }
    // Its picture darkens while it is held.
    ControlLook look(const ScreenRect& rect) const override;

    // The role its object's name gives ("Gas", "Brake"...); empty for any other name.
    std::string_view role() const;

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
