/*
 * Fills the age field from the stored preference, then listens for finished edits and stores them.
 */
#include "frontend/text_input_handler_age.h"

#include "state/pref_keys.h"

void TextInputHandlerAge::Awake() {
    if (prefkeys::PlayerAge.exists() && inputField)
        inputField->setTextWithoutNotify(prefkeys::PlayerAge.get());
    if (!inputField) return;
    // The listener may be called after this component is gone, so it tests a Ref instead of
    // capturing `this`.
    engine::Ref<TextInputHandlerAge> self(this);
    inputField->onEndEdit.addListener([self](const std::string& input) {
        if (self) self->HandleInput(input);
    });
}

void TextInputHandlerAge::HandleInput(const std::string& input) {
    if (input.empty()) return;
    if (displayText) displayText->text = "You entered: " + input;
    prefkeys::PlayerAge.set(input);
}
