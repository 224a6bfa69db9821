// Small helpers the scene builders share: a canvas, a text, an image, a button, placed in the
// canvas's reference pixels (1280 × 720, origin bottom left), and a camera.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/graphics/material.h"
#include "platform/ui/ui.h"
#include "platform/vehicle/car_controller.h"

namespace scenes::kit {

// The game's name as every screen writes it (the launch and splash screens' titles, the menu's).
inline constexpr const char* kGameTitle = "City Drive";

// The screen's centre, in reference pixels.
inline constexpr engine::Vec2 kCentre{640, 360};

engine::GameObject& camera(engine::Engine& e, engine::Color background, engine::Vec3 position = {0, 1, -10});
engine::GameObject& canvas(engine::Engine& e, const std::string& name = "Canvas", int sortingOrder = 0);

// A widget object under `parent`, centred at `pos` (anchored to the parent's bottom left).
engine::GameObject& widgetObject(engine::GameObject& parent, const std::string& name, engine::Vec2 pos,
                                 engine::Vec2 size);
engine::Text& text(engine::GameObject& parent, const std::string& name, const std::string& content,
                   engine::Vec2 pos, engine::Vec2 size, float fontSize = 32,
                   engine::Color colour = engine::Color::white());
engine::Image& image(engine::GameObject& parent, const std::string& name, engine::Color colour,
                     engine::Vec2 pos, engine::Vec2 size, const std::string& sprite = {});
// An unseen press catcher over the whole window, named "Modal", for a pop-up of `popupSize` to
// take first among its children: while the pop-up shows, the controls round it (the pedals, the
// steering) are out of reach of a press and of the menus' focus, so the keyboard's Tab and the
// pad's d-pad and A answer the pop-up as a menu (A is the handbrake while the pedals are in
// reach). The keys of the game's actions still act.
engine::Image& modal(engine::GameObject& popup, engine::Vec2 popupSize);
// A button with its label on a child "Text"; a press clicks (the sound manager's click) and then
// runs `onClick`.
engine::Button& button(engine::GameObject& parent, const std::string& name, const std::string& label,
                       engine::Vec2 pos, std::function<void()> onClick, engine::Vec2 size = {320, 80},
                       const std::string& icon = {});

// The interface's icons as named pictures ("icon/Fuel", "icon/TopSpeed"), each a glyph of the icon
// font (platform/ui/icons.h), white unless the picture is a coloured sign (the coin is gold).
// Every scene that shows them defines them first; defining them again changes nothing.
void defineIcons();
// Every icon picture defineIcons makes, by name (for the test that each is in the window's atlas).
const std::vector<std::string>& iconNames();
// An icon and a label on a control `size` big: side by side on a wide one, the icon above the
// label on a squarer one. The icon is a child "Icon", the label a child "Text" (returned).
engine::Text& iconAndLabel(engine::GameObject& control, const std::string& icon, const std::string& label,
                           engine::Vec2 size, float fontSize, engine::Color colour = engine::Color::white());

// The car's own sounds (engine note, gears, tyres, crashes) on a drivable car's root, at the
// stored sound volume ("BGM"), read every frame so the settings' slider takes effect at once.
// A drivable car's sounds: the nitro loop and blow-offs on a "Sounds" child, and the engine, gear,
// tyre and crash sounds made from the car's state, at the stored volume.
void carSounds(engine::GameObject& carRoot, engine::CarController& car);

// A person of a few shapes under `model` (legs, body, arms, head, and a cap when `cap` is set), on
// `model`'s layer: the walking character and the onlookers. The walking animation moves the
// parts by these names.
struct FigureLook {
    engine::MaterialPtr shirt, trousers, skin, cap;
};
void buildFigure(engine::GameObject& model, const FigureLook& look);

}  // namespace scenes::kit
