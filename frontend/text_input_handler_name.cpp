/*
 * Fills the name field from the stored preference, then listens for finished edits, which go to
 * the preference and to the live main menu.
 */
#include "frontend/text_input_handler_name.h"

#include "frontend/main_menu.h"
#include "platform/log.h"
#include "state/pref_keys.h"

void TextInputHandlerName::Awake() {
    if (prefkeys::PlayerName.exists() && inputField)
        inputField->setTextWithoutNotify(prefkeys::PlayerName.get());
    if (!inputField) return;
    // The listener may be called after this component is gone, so it tests a Ref instead of
    // capturing `this`.
    engine::Ref<TextInputHandlerName> self(this);
    inputField->onEndEdit.addListener([self](const std::string& input) {
        if (self) self->HandleInput(input);
    });
}

void TextInputHandlerName::HandleInput(const std::string& input) {
    if (input.empty()) return;
    if (displayText) displayText->text = "You entered: " + input;
    prefkeys::PlayerName.set(input);
    auto& menu = *Tessel::RacingGame::MainMenu::Instance;
    menu.PlayerNameDeafultText->text = input;
    engine::log::info("Menu", menu.PlayerName->text);
}
