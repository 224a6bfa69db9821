// A control the player presses. The scene binds its click to an operation of the game:
//   button.onClick.addListener([&menu] { menu.Resume(); });
#pragma once

#include "platform/core/ref.h"
#include "platform/event.h"
#include "platform/ui/image.h"
#include "platform/ui/widget.h"

namespace engine {

class Button : public Widget {
  public:
    // A button that is not interactable is drawn dimmed and ignores presses.
    bool interactable = true;
    // The image the window tints for the button's states; may be empty.
    Ref<Image> targetGraphic;
    Event<> onClick;

    // The player's press: runs onClick and returns true only when the button is shown and
    // interactable; otherwise nothing happens and it returns false.
    bool click();
    bool clickable() const { return interactable && shown(); }
};

}  // namespace engine
