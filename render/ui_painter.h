// Draws the game's own widgets into a Dear ImGui draw list (no ImGui windows), one painter per
// kind of widget: pictures and plain rectangles with their fills, texts in DejaVu Sans, the
// button states, sliders, text fields, the colour picker, and each held control as its own look
// describes it. It reads the widgets and the pointer state; it changes nothing.
#pragma once

#include <string>

#include "render/ui_input.h"
#include "render/ui_layout.h"

struct ImDrawList;
struct ImFont;

namespace citydrive::render {

// The face the interface is written in; ImGui's own font when it is missing.
inline constexpr const char* kUiFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The icons' font (platform/ui/icons.h), merged into both faces; without it icons draw nothing.
inline constexpr const char* kIconFontPath =
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

// Glyphs are rasterised once and scaled to every text size: a small face with every script the
// players' names may use, and a large one for titles in Latin letters, so big text stays sharp
// without a huge glyph atlas.
struct UiFonts {
    ImFont* small = nullptr;
    ImFont* large = nullptr;
    bool icons = false;  // the icon font's glyphs are in the faces
    // The face that draws `text` at `size` pixels best.
    ImFont* pick(const std::string& text, float size) const;
};
inline constexpr float kSmallFontPixels = 32.f;
inline constexpr float kLargeFontPixels = 96.f;

// Adds the interface fonts to the current ImGui context (before its atlas is built). `note` says
// what was loaded, for the log.
UiFonts loadUiFonts(std::string& note);

struct PaintOptions {
    double seconds = 0;        // a clock for the text cursor's blink
    bool spriteNames = false;  // label each picture with its sprite's name (for debugging scenes)
};

void paintUi(ImDrawList& list, const UiLayout& layout, const UiInput* input, const UiFonts& fonts,
             const PaintOptions& options = {});

}  // namespace citydrive::render
