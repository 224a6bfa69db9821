/*
 * Keeps one string within a character limit: text set by code and text typed by the player pass
 * through the same cut, and listeners hear of a change only when the cut text differs from the
 * stored one.
 */
#include "platform/ui/input_field.h"

#include <utility>

namespace engine {

std::string InputField::limited(std::string text) const {
    if (characterLimit <= 0) return text;
    // Count UTF-8 lead bytes, so a character is never cut in half.
    int chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b & 0xC0) == 0x80) continue;
        if (chars == characterLimit) {
            // i is the lead byte of the first character over the limit: with a limit of 2, "éab"
            // (four bytes) is cut at i = 3, leaving "éa".
            text.resize(i);
            break;
        }
        ++chars;
    }
    return text;
}

void InputField::setText(std::string text) {
    text = limited(std::move(text));
    if (text == m_text) return;
    m_text = std::move(text);
    onValueChanged.invoke(m_text);
}

void InputField::setTextWithoutNotify(std::string text) { m_text = limited(std::move(text)); }

bool InputField::endEdit() {
    if (!interactable || !shown()) return false;
    onEndEdit.invoke(m_text);
    return true;
}

bool InputField::submit(std::string typed) {
    if (!interactable || !shown()) return false;
    setText(std::move(typed));
    return endEdit();
}

}  // namespace engine
