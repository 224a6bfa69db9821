// The profile's age field: filled from "PlayerAge" when it starts; an entered age is stored as
// typed (it need not be a number) and confirmed. An empty entry changes nothing.
#pragma once

#include <string>

#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/ui/input_field.h"
#include "platform/ui/text.h"

class TextInputHandlerAge : public engine::Component {
  public:
    engine::Ref<engine::InputField> inputField;
    engine::Ref<engine::Text> displayText;

    // As soon as the field is first shown (before the player can type into it).
    void Awake() override;

  private:
    void HandleInput(const std::string& input);
};
