// Pictures by name. Images name their picture (`Image::sprite`); until the game has picture files,
// a scene describes each picture it uses as a shape and colours, which the window draws multiplied
// by the image's own colour. An image whose sprite has no style draws as a plain rectangle.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/math.h"

namespace engine {

// Icon: a glyph of the interface's icon font (platform/ui/icons.h), as large as the rectangle's
// shorter side allows, centred, in `color` times the image's colour.
enum class SpriteShape { Rectangle, Circle, Ring, Icon };

struct SpriteStyle {
    SpriteShape shape = SpriteShape::Rectangle;
    Color color = Color::white();
    // Rectangles: the colour at the bottom edge, blended up to `color` at the top. Alpha 0: none.
    Color bottomColor = Color::clear();
    // Rings: the width of the band as a share of the radius.
    float thickness = 0.25f;
    // Rings: a spoke from the centre to the top, so that turning the picture shows.
    bool spoke = false;
    // Icons: the glyph's code point in the icon font (icons::codepoint gives it by name).
    char32_t glyph = 0;
};

struct Sprites {
    // A later definition of the same name replaces the earlier one.
    static void define(std::string name, SpriteStyle style);
    // nullptr when the name has no style.
    static const SpriteStyle* find(std::string_view name);
    // Every style defined so far, by name.
    static std::vector<std::pair<std::string, SpriteStyle>> all();
    static void clear();
};

}  // namespace engine
