/*
 * Builds menu widgets under a given parent object and hands back the object or component that a
 * caller goes on to change. Images hold only a sprite name, and defineSprites registers the looks
 * behind the "ui/" names used here. Compound widgets are put together from the small builders:
 * captions go through label, and decoration that must not take presses goes through picture. Child
 * positions are centres measured from the bottom left of the parent's own rectangle, so most of
 * the arithmetic below turns a widget's size into such centres. backControls looks finished
 * buttons up by path, so it has to run after they are built.
 */
#include "scenes/menu_kit.h"

#include "platform/ui/sprite.h"
#include "scenes/scene_kit.h"
#include "state/back_controls.h"
#include "state/game_play_sound_manager.h"

namespace scenes::menu {

using engine::Color;
using engine::GameObject;
using engine::SpriteShape;
using engine::SpriteStyle;
using engine::Vec2;

namespace {

SpriteStyle gradient(Color top, Color bottom) { return {SpriteShape::Rectangle, top, bottom}; }

const char* spriteOf(Style s) {
    switch (s) {
        case Style::Primary:
            return "ui/ButtonOrange";
        case Style::Secondary:
            return "ui/ButtonBlue";
        case Style::Good:
            return "ui/ButtonGreen";
        case Style::Danger:
            return "ui/ButtonRed";
        case Style::Dark:
            return "ui/ButtonDark";
    }
    // Reached only by a value that matches no case, so a Style added without a case of its own
    // shows as blue.
    return "ui/ButtonBlue";
}

}  // namespace

void defineSprites() {
    using engine::Sprites;
    // White text reads at 4.5:1 or more on every button and title bar, at both ends of its
    // gradient (tests/scenes/text_contrast_test.cpp).
    Sprites::define("ui/Panel", gradient({0.13f, 0.18f, 0.30f, 0.97f}, {0.06f, 0.08f, 0.15f, 0.97f}));
    Sprites::define("ui/PanelFrame", gradient({0.45f, 0.62f, 0.95f, 1}, {0.20f, 0.30f, 0.60f, 1}));
    Sprites::define("ui/TitleBar", gradient({0.72f, 0.3f, 0.03f, 1}, {0.6f, 0.21f, 0.02f, 1}));
    // roundButton repeats the top colours of the orange, blue and red gradients as flat tints, so
    // a change to one of these belongs there too.
    Sprites::define("ui/ButtonOrange", gradient({0.72f, 0.3f, 0.03f, 1}, {0.6f, 0.21f, 0.02f, 1}));
    Sprites::define("ui/ButtonBlue", gradient({0.20f, 0.42f, 0.86f, 1}, {0.10f, 0.22f, 0.58f, 1}));
    Sprites::define("ui/ButtonGreen", gradient({0.10f, 0.50f, 0.20f, 1}, {0.04f, 0.36f, 0.12f, 1}));
    Sprites::define("ui/ButtonRed", gradient({0.78f, 0.16f, 0.18f, 1}, {0.58f, 0.08f, 0.12f, 1}));
    Sprites::define("ui/ButtonDark", gradient({0.24f, 0.28f, 0.38f, 0.95f}, {0.12f, 0.14f, 0.20f, 0.95f}));
    Sprites::define("ui/Pill", gradient({0.05f, 0.07f, 0.12f, 0.82f}, {0.02f, 0.03f, 0.06f, 0.82f}));
    Sprites::define("ui/Track", gradient({0.05f, 0.06f, 0.10f, 0.9f}, {0.10f, 0.12f, 0.18f, 0.9f}));
    // Near white, because statBar gives the fill its real colour through the image's color.
    Sprites::define("ui/Fill", gradient({1, 1, 1, 1}, {0.75f, 0.75f, 0.75f, 1}));
    Sprites::define("ui/Backdrop", {SpriteShape::Rectangle, kDim});
    Sprites::define("ui/Glow", {SpriteShape::Circle, {1, 1, 1, 0.18f}});
    Sprites::define("ui/Round", {SpriteShape::Circle, Color::white()});
    // Icons: simple shapes in their own colours.
    // The spin wheel of the daily spin, a ring with a spoke that shows it turn.
    Sprites::define("ui/SpinWheel", {SpriteShape::Ring, Color::white(), Color::clear(), 0.3f, true});
    kit::defineIcons();
    Sprites::define("ui/Selected", gradient({1.0f, 0.86f, 0.30f, 1}, {0.95f, 0.62f, 0.10f, 1}));
}

GameObject& backdrop(GameObject& parent, const std::string& name) {
    GameObject& go = kit::widgetObject(parent, name, kit::kCentre, {1280, 720});
    auto& img = go.addComponent<engine::Image>();
    img.sprite = "ui/Backdrop";
    return go;
}

// The returned object is the frame, 8 larger than `size` each way, which leaves a border of 4
// round the body. A 600 × 400 panel gets a 608 × 408 frame with the body centred at (304, 204), so
// a child at (4, 4) sits on the body's corner.
GameObject& panel(GameObject& parent, const std::string& name, const std::string& title, Vec2 pos,
                  Vec2 size) {
    GameObject& go = kit::widgetObject(parent, name, pos, size + Vec2{8, 8});
    go.addComponent<engine::Image>().sprite = "ui/PanelFrame";
    GameObject& body = kit::widgetObject(go, "Body", (size + Vec2{8, 8}) * 0.5f, size);
    body.addComponent<engine::Image>().sprite = "ui/Panel";
    if (!title.empty()) {
        // The bar is centred on the body's top edge and so sticks out above the frame: for a body
        // 400 high its centre is at 404 and it runs from 375 to 433, while the frame ends at 408.
        // Leave that room free above a titled panel.
        GameObject& bar =
            kit::widgetObject(go, "TitleBar", {(size.x + 8) * 0.5f, size.y + 4}, {size.x * 0.6f, 58});
        bar.addComponent<engine::Image>().sprite = "ui/TitleBar";
        label(bar, "Title", title, {size.x * 0.3f, 29}, {size.x * 0.6f, 58}, 32);
    }
    return go;
}

engine::Text& label(GameObject& parent, const std::string& name, const std::string& text, Vec2 pos, Vec2 size,
                    float fontSize, Color colour, engine::TextAlignment align) {
    engine::Text& t = kit::text(parent, name, text, pos, size, fontSize, colour);
    t.alignment = align;
    return t;
}

engine::Image& textBackdrop(GameObject& parent, const std::string& name, Vec2 pos, Vec2 size) {
    return picture(parent, name, "ui/Pill", pos, size);
}

engine::Image& picture(GameObject& parent, const std::string& name, const std::string& sprite, Vec2 pos,
                       Vec2 size, Color colour) {
    engine::Image& img = kit::image(parent, name, colour, pos, size, sprite);
    // Pictures lie on top of buttons as icons; as a raycast target one would take the press meant
    // for the button under it.
    img.raycastTarget = false;
    return img;
}

engine::Button& button(GameObject& parent, const std::string& name, const std::string& text, Vec2 pos,
                       Vec2 size, Style style, std::function<void()> onClick, const std::string& icon,
                       float fontSize) {
    GameObject& go = kit::widgetObject(parent, name, pos, size);
    auto& background = go.addComponent<engine::Image>();
    background.sprite = spriteOf(style);
    auto& b = go.addComponent<engine::Button>();
    b.targetGraphic = &background;
    // With an icon the label gives up half the button's height on its left, and its centre moves
    // right by half of that, so its right edge stays 4 inside the button. At 240 × 80 the icon is
    // 44.8 wide, centred at x 44, and the label is 192 wide, centred at 140 (44 to 236); without
    // an icon it is 232 wide, centred at 120.
    float textLeft = 0;
    if (!icon.empty()) {
        const float d = size.y * 0.56f;
        picture(go, "Icon", icon, {size.y * 0.55f, size.y * 0.5f}, {d, d});
        textLeft = size.y * 0.5f;
    }
    label(go, "Text", text, {size.x * 0.5f + textLeft * 0.5f, size.y * 0.5f}, {size.x - textLeft - 8, size.y},
          fontSize);
    // The listener owns the callback, so whatever the callback captured by reference has to
    // outlive the button. An empty callback is allowed and the press then only clicks; calling an
    // empty std::function would throw.
    b.onClick.addListener([fn = std::move(onClick)] {
        Tessel::RacingGame::GamePlaySoundManager::Click();
        if (fn) fn();
    });
    return b;
}

engine::Button& roundButton(GameObject& parent, const std::string& name, const std::string& glyph, Vec2 pos,
                            float diameter, Style style, std::function<void()> onClick) {
    GameObject& go = kit::widgetObject(parent, name, pos, {diameter, diameter});
    auto& background = go.addComponent<engine::Image>();
    background.sprite = "ui/Round";
    // The round sprite is white and takes its colour here. Only Danger and Primary have their own;
    // Secondary, Good and Dark all come out blue.
    background.color = style == Style::Danger    ? Color{0.78f, 0.16f, 0.18f, 1}
                       : style == Style::Primary ? Color{0.72f, 0.3f, 0.03f, 1}
                                                 : Color{0.20f, 0.42f, 0.86f, 1};
    auto& b = go.addComponent<engine::Button>();
    b.targetGraphic = &background;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: "icon/Close" becomes a picture, while "X" or a text with "icon/" further in is written
    // as a label.
    if (glyph.rfind("icon/", 0) == 0) {
        picture(go, "Icon", glyph, {diameter * 0.5f, diameter * 0.5f}, {diameter * 0.62f, diameter * 0.62f});
    } else {
        label(go, "Text", glyph, {diameter * 0.5f, diameter * 0.5f}, {diameter, diameter}, diameter * 0.55f);
    }
    b.onClick.addListener([fn = std::move(onClick)] {
        Tessel::RacingGame::GamePlaySoundManager::Click();
        if (fn) fn();
    });
    return b;
}

engine::Text& coinBadge(GameObject& parent, const std::string& name, Vec2 pos, const std::string& initial,
                        float width) {
    GameObject& go = kit::widgetObject(parent, name, pos, {width, 56});
    auto& pill = go.addComponent<engine::Image>();
    pill.sprite = "ui/Pill";
    pill.raycastTarget = false;
    picture(go, "CoinIcon", "icon/Coin", {30, 28}, {40, 40});
    // The offsets pin the amount's left edge at 57 for any width, just past the coin, which ends
    // at 50; a wider badge only adds room on the right. At 220 the text is 150 wide, centred at
    // 132. The width has to stay above 70.
    return label(go, "Amount", initial, {width * 0.5f + 22, 28}, {width - 70, 56}, 30, kGold,
                 engine::TextAlignment::Left);
}

engine::Text& cashBadge(GameObject& parent, const std::string& name, Vec2 pos, const std::string& initial,
                        float width) {
    constexpr Color kCash{0.45f, 0.95f, 0.55f, 1};
    GameObject& go = kit::widgetObject(parent, name, pos, {width, 56});
    auto& pill = go.addComponent<engine::Image>();
    pill.sprite = "ui/Pill";
    pill.raycastTarget = false;
    label(go, "Caption", "CASH $", {58, 28}, {100, 56}, 22, kCash, engine::TextAlignment::Right);
    // The caption is right-aligned and ends at 108, and the amount starts at 120 whatever the
    // width, so the two read as one phrase and a growing number extends to the right.
    return label(go, "Amount", initial, {width * 0.5f + 60, 28}, {width - 120, 56}, 30, kCash,
                 engine::TextAlignment::Left);
}

engine::Image& statBar(GameObject& parent, const std::string& name, Vec2 pos, Vec2 size, Color fill) {
    engine::Image& track = picture(parent, name, "ui/Track", pos, size);
    // The fill is 6 smaller than the track each way, leaving a rim of 3: a 200 × 20 bar has a 194
    // × 14 fill centred at (100, 10). The fill is a child of the track, yet it is what the caller
    // gets, to set the amount shown.
    GameObject& f = kit::widgetObject(track.gameObject(), "Fill", size * 0.5f, size - Vec2{6, 6});
    auto& img = f.addComponent<engine::Image>();
    img.sprite = "ui/Fill";
    img.color = fill;
    img.fillMethod = engine::FillMethod::Horizontal;
    img.raycastTarget = false;
    return img;
}

engine::Slider& slider(GameObject& parent, const std::string& name, Vec2 pos, Vec2 size) {
    return kit::widgetObject(parent, name, pos, size).addComponent<engine::Slider>();
}

engine::InputField& field(GameObject& parent, const std::string& name, const std::string& placeholder,
                          Vec2 pos, Vec2 size) {
    auto& f = kit::widgetObject(parent, name, pos, size).addComponent<engine::InputField>();
    f.placeholder = placeholder;
    f.characterLimit = 24;
    return f;
}

void backControls(engine::Engine& e, std::initializer_list<const char*> paths) {
    auto& back = e.createObject("BackControls").addComponent<BackControls>();
    for (const char* path : paths) {
        engine::GameObject* go = e.findAny(path);
        engine::Button* b = go ? go->getComponent<engine::Button>() : nullptr;
        // A path that finds no object and an object without a Button end the same way, with the
        // path in the message, so a renamed button shows up when the scene is built and no null
        // enters the list.
        if (!b) engine::raise(std::string("the back controls miss the button ") + path);
        back.buttons.push_back(b);
    }
}

}  // namespace scenes::menu
