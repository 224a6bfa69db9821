// The profile's name field: filled from "PlayerName" when it starts; an entered name is stored,
// confirmed and shown on the main menu. An empty entry changes nothing.
#pragma once

#include <string>

#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/ui/input_field.h"
#include "platform/ui/text.h"

class TextInputHandlerName : public engine::Component {
  public:
    engine::Ref<engine::InputField> inputField;
    engine::Ref<engine::Text> displayText;

    // As soon as the field is first shown (before the player can type into it).
    void Awake() override;

  private:
    void HandleInput(const std::string& input);
};
