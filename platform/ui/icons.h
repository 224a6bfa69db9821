// The icons the interface draws, from Material Icons (Google's icon font, Apache License 2.0, in
// Debian's fonts-material-design-icons-iconfont), each under the font's own name with its code
// point. The window adds exactly these glyphs to its font atlas, so a scene names an icon from
// this table (SpriteShape::Icon with the code point icons::codepoint gives):
//
//   Sprites::define("icon/Fuel", {SpriteShape::Icon, white, {}, 0, false,
//   icons::codepoint("local_gas_station")});
//
// To add one: find its name and code point in the font's list
// (/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss) and add the pair here.
#pragma once

#include <array>
#include <string_view>

namespace engine::icons {

struct Icon {
    std::string_view name;
    char32_t codepoint;
};

inline constexpr std::array kIcons{
    // Menus.
    Icon{"paid", 0xf041},
    Icon{"play_arrow", 0xe037},
    Icon{"settings", 0xe8b8},
    Icon{"person", 0xe7fd},
    Icon{"storefront", 0xea12},
    Icon{"card_giftcard", 0xe8f6},
    Icon{"casino", 0xeb40},
    Icon{"smart_display", 0xf06a},
    Icon{"lock", 0xe897},
    Icon{"check_circle", 0xe86c},
    Icon{"logout", 0xe9ba},
    Icon{"garage", 0xf011},
    Icon{"palette", 0xe40a},
    Icon{"workspace_premium", 0xe7af},
    Icon{"visibility", 0xe8f4},
    Icon{"close", 0xe5cd},
    Icon{"arrow_back", 0xe5c4},
    Icon{"arrow_forward", 0xe5c8},
    Icon{"chevron_left", 0xe5cb},
    Icon{"chevron_right", 0xe5cc},
    Icon{"volume_up", 0xe050},
    Icon{"home", 0xe88a},
    Icon{"restart_alt", 0xf053},
    Icon{"check", 0xe5ca},
    Icon{"sports_esports", 0xea28},
    Icon{"tune", 0xe429},
    Icon{"policy", 0xea17},
    Icon{"add", 0xe145},
    Icon{"volume_off", 0xe04f},
    // The showroom's stats.
    Icon{"speed", 0xe9e4},
    Icon{"trending_up", 0xe8e5},
    Icon{"bolt", 0xea0b},
    // Driving and walking.
    Icon{"local_gas_station", 0xe546},
    Icon{"car_repair", 0xea56},
    Icon{"warning", 0xe002},
    Icon{"pause", 0xe034},
    Icon{"smartphone", 0xe32c},
    Icon{"sports_baseball", 0xea51},
    Icon{"directions_car", 0xe531},
    Icon{"directions_walk", 0xe536},
    Icon{"swap_horiz", 0xe8d4},
    Icon{"tire_repair", 0xebc8},
    Icon{"rotate_right", 0xe41a},
    Icon{"flight_takeoff", 0xe905},
    Icon{"upgrade", 0xf0fb},
    Icon{"back_hand", 0xe764},
    Icon{"arrow_downward", 0xe5db},
    Icon{"arrow_upward", 0xe5d8},
    Icon{"timer", 0xe425},
    Icon{"flag", 0xe153},
    // The settings screen.
    Icon{"brightness_low", 0xe1ad},
    Icon{"brightness_medium", 0xe1ae},
    Icon{"brightness_high", 0xe1ac},
    Icon{"fullscreen", 0xe5d0},
    Icon{"sync", 0xe627},
    Icon{"vibration", 0xe62d},
    Icon{"touch_app", 0xe913},
    Icon{"trip_origin", 0xe57b},
    Icon{"screen_rotation", 0xe1c1},
    Icon{"visibility_off", 0xe8f5},
};

// The code point of the icon of that name; 0 when the table has none.
constexpr char32_t codepoint(std::string_view name) {
    for (const Icon& i : kIcons)
        if (i.name == name) return i.codepoint;
    return 0;
}

}  // namespace engine::icons
