// A text field the player types into: the profile's name and age.
//
// Typing changes the text (onValueChanged on every change); leaving the field ends the edit
// (onEndEdit with the final text), which is where the game reads and stores what was typed.
#pragma once

#include <string>

#include "platform/event.h"
#include "platform/ui/widget.h"

namespace engine {

class InputField : public Widget {
  public:
    // Shown in the field while its text is empty.
    std::string placeholder;
    // Most characters (not bytes: names may be typed in any script) the text may hold; 0 for no
    // limit. Applies to text set by code as well as to typing.
    int characterLimit = 0;
    bool interactable = true;
    Event<std::string> onValueChanged;
    Event<std::string> onEndEdit;

    const std::string& text() const { return m_text; }
    // Cut to characterLimit; onValueChanged runs when the text changes.
    void setText(std::string text);
    void setTextWithoutNotify(std::string text);

    // The player leaves the field: onEndEdit runs with the text. Only for a shown, interactable
    // field; returns whether it ran.
    bool endEdit();
    // The player types `typed` as the whole text and leaves the field, as the script runner's
    // typing does. Nothing changes (and it returns false) when the field is hidden or not
    // interactable.
    bool submit(std::string typed);

  private:
    std::string limited(std::string text) const;
    std::string m_text;
};

}  // namespace engine
