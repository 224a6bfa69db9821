// A line (or lines) of text on the screen: labels, counters, the coin balance.
#pragma once

#include <string>

#include "platform/core/math.h"
#include "platform/ui/widget.h"

namespace engine {

enum class TextAlignment { Left, Center, Right };

class Text : public Widget {
  public:
    std::string text;
    // Reference pixels.
    float fontSize = 24;
    Color color = Color::black();
    TextAlignment alignment = TextAlignment::Left;
    // Whether a press on the text counts as a press on it (blocking what lies below).
    bool raycastTarget = false;
};

}  // namespace engine
