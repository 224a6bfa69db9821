// A label for a configuration field in the editing tools; it has no run-time behaviour and labels
// no field of the game.
#pragma once

#include <string>

struct CustomHeader {
    std::string label;
    std::string tooltip;
    std::string style;
    int fontSize = 15;

    CustomHeader() = default;
    CustomHeader(std::string label_, std::string tooltip_)
        : label(std::move(label_)), tooltip(std::move(tooltip_)) {}
    CustomHeader(std::string label_, int fontSize_, std::string tooltip_)
        : label(std::move(label_)), tooltip(std::move(tooltip_)), fontSize(fontSize_) {}
};
