// The look of the game's menus, shared by the main menu, mode selection, the daily spin and the
// garage flow: named pictures for panels, buttons, badges and icons, and builders that put them
// together (a framed panel with its title bar, a button with an icon and a label, the coin badge).
// Positions are reference pixels of a 1280 × 720 canvas, origin bottom left, as in scene_kit.h.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace scenes::menu {

// The palette.
inline constexpr engine::Color kInk{0.96f, 0.97f, 1.0f, 1};
inline constexpr engine::Color kMuted{0.70f, 0.76f, 0.88f, 1};
inline constexpr engine::Color kGold{1.0f, 0.80f, 0.20f, 1};
inline constexpr engine::Color kDim{0, 0, 0, 0.62f};

enum class Style { Primary, Secondary, Good, Danger, Dark };

// Defines every menu picture (idempotent).
void defineSprites();

// A full-screen dimming backdrop that catches presses, named `name`, under `parent`.
engine::GameObject& backdrop(engine::GameObject& parent, const std::string& name);
// A framed panel centred at `pos` with a title bar; its children are placed in its own rectangle
// (origin at its bottom left).
engine::GameObject& panel(engine::GameObject& parent, const std::string& name, const std::string& title,
                          engine::Vec2 pos, engine::Vec2 size);
// A button: a picture in its style, an optional icon (a sprite name) at its left, and its label.
// A press clicks (the sound manager's click), then runs `onClick`.
engine::Button& button(engine::GameObject& parent, const std::string& name, const std::string& label,
                       engine::Vec2 pos, engine::Vec2 size, Style style, std::function<void()> onClick,
                       const std::string& icon = {}, float fontSize = 26);
// A round button (close, arrows) showing an icon (a sprite name "icon/...") or a short text.
engine::Button& roundButton(engine::GameObject& parent, const std::string& name, const std::string& glyph,
                            engine::Vec2 pos, float diameter, Style style, std::function<void()> onClick);
engine::Text& label(engine::GameObject& parent, const std::string& name, const std::string& text,
                    engine::Vec2 pos, engine::Vec2 size, float fontSize, engine::Color colour = kInk,
                    engine::TextAlignment align = engine::TextAlignment::Center);
// A dark strip behind a title or a caption that stands over the 3D view, so it reads whatever
// the view shows there; put it in before the text.
engine::Image& textBackdrop(engine::GameObject& parent, const std::string& name, engine::Vec2 pos,
                            engine::Vec2 size);
engine::Image& picture(engine::GameObject& parent, const std::string& name, const std::string& sprite,
                       engine::Vec2 pos, engine::Vec2 size, engine::Color colour = engine::Color::white());
// The coin icon and a balance text beside it on a dark pill; returns the balance text.
engine::Text& coinBadge(engine::GameObject& parent, const std::string& name, engine::Vec2 pos,
                        const std::string& initial = "0", float width = 220);
// The garage flow's cash on the same dark pill: "CASH $" before the amount, in green, and no coin,
// so it is not read as the coin balance of the main menu (the garage keeps a cash of its own, and
// a car bought there left the menu's coins as they were); returns the amount text.
engine::Text& cashBadge(engine::GameObject& parent, const std::string& name, engine::Vec2 pos,
                        const std::string& initial = "0", float width = 220);
// A horizontal stat bar: a track and a fill image (returned) filled from the left.
engine::Image& statBar(engine::GameObject& parent, const std::string& name, engine::Vec2 pos,
                       engine::Vec2 size, engine::Color fill);
// A slider with its track, fill and handle drawn by the window.
engine::Slider& slider(engine::GameObject& parent, const std::string& name, engine::Vec2 pos,
                       engine::Vec2 size);
// A text field on a light box.
engine::InputField& field(engine::GameObject& parent, const std::string& name, const std::string& placeholder,
                          engine::Vec2 pos, engine::Vec2 size);

// The scene's close and back controls, by path, for the Back action (state/back_controls.h): a
// press of Escape or the pad's B presses the one on top. A path that names no button raises.
void backControls(engine::Engine& e, std::initializer_list<const char*> paths);

}  // namespace scenes::menu
