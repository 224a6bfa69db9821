/*
 * Builds the pieces that scene builders put together: cameras, canvases, widgets, icons, a car's
 * sounds and a simple human figure. Texts, images and buttons all start from widgetObject, which
 * fixes the placing rule, and the other functions add components to what it returns. Controls with
 * an icon go through iconAndLabel, which picks a layout from the control's proportions. Icon
 * pictures come from one table that both defineIcons and iconNames read. The helpers hand back
 * references to objects and components created through the engine, so a caller can adjust them
 * after the call.
 */
#include "scenes/scene_kit.h"

#include <algorithm>
#include <memory>

#include "platform/audio.h"
#include "platform/core/error.h"
#include "platform/graphics/camera.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/ui/icons.h"
#include "platform/ui/sprite.h"
#include "platform/vehicle/car_audio.h"
#include "state/game_play_sound_manager.h"
#include "state/pref_keys.h"

namespace scenes::kit {

using engine::GameObject;
using engine::Vec2;

GameObject& camera(engine::Engine& e, engine::Color background, engine::Vec3 position) {
    GameObject& go = e.createObject("Main Camera");
    go.tag = std::string(engine::Camera::kMainCameraTag);
    go.transform().setPosition(position);
    go.addComponent<engine::Camera>().backgroundColor = background;
    return go;
}

GameObject& canvas(engine::Engine& e, const std::string& name, int sortingOrder) {
    GameObject& go = e.createObject(name);
    go.addComponent<engine::Canvas>().sortingOrder = sortingOrder;
    go.addComponent<engine::RectTransform>();
    return go;
}

// Anchor at the parent's bottom left and pivot in the middle mean that `pos` is where the widget's
// centre goes. To centre a child in its parent, pass half the parent's size: on a 320 x 80 button
// that is (160, 40). The layouts in iconAndLabel and the catcher in modal rely on this.
GameObject& widgetObject(GameObject& parent, const std::string& name, Vec2 pos, Vec2 size) {
    GameObject& go = parent.engine().createObject(name, &parent.transform());
    auto& rt = go.addComponent<engine::RectTransform>();
    rt.anchor = {0, 0};
    rt.pivot = {0.5f, 0.5f};
    rt.anchoredPosition = pos;
    rt.size = size;
    return go;
}

engine::Text& text(GameObject& parent, const std::string& name, const std::string& content, Vec2 pos,
                   Vec2 size, float fontSize, engine::Color colour) {
    auto& t = widgetObject(parent, name, pos, size).addComponent<engine::Text>();
    t.text = content;
    t.fontSize = fontSize;
    t.color = colour;
    t.alignment = engine::TextAlignment::Center;
    return t;
}

engine::Image& image(GameObject& parent, const std::string& name, engine::Color colour, Vec2 pos, Vec2 size,
                     const std::string& sprite) {
    auto& img = widgetObject(parent, name, pos, size).addComponent<engine::Image>();
    img.color = colour;
    img.sprite = sprite;
    return img;
}

engine::Image& modal(GameObject& popup, Vec2 popupSize) {
    // Twice the reference canvas each way, centred on the pop-up: the whole window wherever the
    // pop-up stands and however the canvas is scaled.
    return image(popup, "Modal", engine::Color::clear(), popupSize * 0.5f, {2560, 1440});
}

engine::Button& button(GameObject& parent, const std::string& name, const std::string& label, Vec2 pos,
                       std::function<void()> onClick, Vec2 size, const std::string& icon) {
    GameObject& go = widgetObject(parent, name, pos, size);
    auto& background = go.addComponent<engine::Image>();
    background.color = {0.12f, 0.14f, 0.18f, 0.9f};
    auto& b = go.addComponent<engine::Button>();
    b.targetGraphic = &background;
    // With an icon, the label's size starts from 26 and may be shrunk to fit; without one it is a
    // fixed 30, so a long plain label needs a wide enough button.
    if (!icon.empty()) {
        iconAndLabel(go, icon, label, size, 26);
    } else {
        // The label fills the button's rectangle.
        GameObject& labelGo = go.engine().createObject("Text", &go.transform());
        auto& rt = labelGo.addComponent<engine::RectTransform>();
        rt.size = size;
        auto& t = labelGo.addComponent<engine::Text>();
        t.text = label;
        t.fontSize = 30;
        t.color = engine::Color::white();
        t.alignment = engine::TextAlignment::Center;
        // The label covers the whole button, so it is taken out of hit testing and leaves the
        // press to the background image.
        t.raycastTarget = false;
    }
    // The click sounds before the action runs, and an empty `onClick` gives a button that just
    // clicks. The listener owns the function for as long as it is registered, so whatever the
    // function captures must still be valid at a later press, or be checked then, as the stunts
    // button does with its Ref.
    b.onClick.addListener([fn = std::move(onClick)] {
        Tessel::RacingGame::GamePlaySoundManager::Click();
        if (fn) fn();
    });
    return b;
}

namespace {

struct IconPicture {
    const char* sprite;
    const char* glyph;  // the icon font's name (platform/ui/icons.h)
    engine::Color colour;
};

// Defined above the table because globals in one file are initialised in order of definition, and
// the rows copy this value.
const engine::Color kWhite = engine::Color::white();

// One row is enough to add a picture: defineIcons makes its sprite and iconNames lists it, both in
// this order. Callers ask for a picture by its sprite string, so renaming one here means changing
// those strings too.
const IconPicture kIconPictures[] = {
    // Menus.
    {"icon/Coin", "paid", {1.0f, 0.80f, 0.20f, 1}},
    {"icon/Play", "play_arrow", kWhite},
    {"icon/Settings", "settings", kWhite},
    {"icon/Profile", "person", kWhite},
    {"icon/Store", "storefront", kWhite},
    {"icon/Gift", "card_giftcard", kWhite},
    {"icon/Wheel", "casino", kWhite},
    {"icon/Video", "smart_display", kWhite},
    {"icon/Lock", "lock", kWhite},
    {"icon/Check", "check_circle", {0.3f, 0.9f, 0.4f, 1}},
    {"icon/Done", "check", kWhite},
    {"icon/Exit", "logout", kWhite},
    {"icon/Garage", "garage", kWhite},
    {"icon/Paint", "palette", kWhite},
    {"icon/Vip", "workspace_premium", kWhite},
    {"icon/Preview", "visibility", kWhite},
    {"icon/Close", "close", kWhite},
    {"icon/Back", "arrow_back", kWhite},
    {"icon/Forward", "arrow_forward", kWhite},
    {"icon/Left", "chevron_left", kWhite},
    {"icon/Right", "chevron_right", kWhite},
    {"icon/Home", "home", kWhite},
    {"icon/Add", "add", kWhite},
    {"icon/Mute", "volume_off", kWhite},
    {"icon/Volume", "volume_up", kWhite},
    {"icon/Controls", "sports_esports", kWhite},
    {"icon/Graphics", "tune", kWhite},
    {"icon/Policy", "policy", kWhite},
    // The showroom's stats.
    {"icon/TopSpeed", "speed", kWhite},
    {"icon/Acceleration", "trending_up", kWhite},
    {"icon/Nitro", "bolt", kWhite},
    // Walking and driving.
    {"icon/Fuel", "local_gas_station", kWhite},
    {"icon/Condition", "car_repair", kWhite},
    {"icon/Warning", "warning", kWhite},
    {"icon/Pause", "pause", kWhite},
    {"icon/Phone", "smartphone", kWhite},
    {"icon/Ball", "sports_baseball", kWhite},
    {"icon/GetIn", "directions_car", kWhite},
    {"icon/GetOut", "directions_walk", kWhite},
    {"icon/Switch", "swap_horiz", kWhite},
    {"icon/Grip", "tire_repair", kWhite},
    {"icon/Drift", "rotate_right", kWhite},
    {"icon/Stunts", "flight_takeoff", kWhite},
    {"icon/Jump", "upgrade", kWhite},
    {"icon/Reset", "restart_alt", kWhite},
    {"icon/Handbrake", "back_hand", kWhite},
    {"icon/Brake", "arrow_downward", kWhite},
    {"icon/Gas", "arrow_upward", kWhite},
    {"icon/Timer", "timer", kWhite},
    {"icon/Flag", "flag", kWhite},
    // The settings screen.
    {"icon/GraphicsLow", "brightness_low", kWhite},
    {"icon/GraphicsMedium", "brightness_medium", kWhite},
    {"icon/GraphicsHigh", "brightness_high", kWhite},
    {"icon/Fullscreen", "fullscreen", kWhite},
    {"icon/Sync", "sync", kWhite},
    {"icon/Rumble", "vibration", kWhite},
    {"icon/Touch", "touch_app", kWhite},
    {"icon/SteeringWheel", "trip_origin", kWhite},
    {"icon/Tilt", "screen_rotation", kWhite},
    {"icon/Hidden", "visibility_off", kWhite},
};

}  // namespace

void defineIcons() {
    for (const IconPicture& p : kIconPictures) {
        engine::SpriteStyle style;
        style.shape = engine::SpriteShape::Icon;
        style.color = p.colour;
        style.glyph = engine::icons::codepoint(p.glyph);
        // A codepoint of 0 means that the font table has no such glyph. The error names both the
        // glyph and the picture, so a misspelt row shows up as soon as a scene defines its icons.
        if (style.glyph == 0) engine::raise(std::string("no icon named ") + p.glyph + " for " + p.sprite);
        engine::Sprites::define(p.sprite, style);
    }
}

// The list is built on the first call and kept for the rest of the run, so the reference stays
// good. It reads the table directly and does not need defineIcons to have run.
const std::vector<std::string>& iconNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const IconPicture& p : kIconPictures) n.emplace_back(p.sprite);
        return n;
    }();
    return names;
}

engine::Text& iconAndLabel(GameObject& control, const std::string& icon, const std::string& label, Vec2 size,
                           float fontSize, engine::Color colour) {
    // Wide means at least 1.7 times the height: 120 x 60 passes (the limit is 102) and goes side
    // by side, while 100 x 80 does not (136) and stacks. An empty label is dealt with by its own
    // branch first.
    const bool beside = size.x >= size.y * 1.7f || label.empty();
    // A size at which the label fits its width on one line (DejaVu Sans averages some 0.6 of its
    // size a letter in capitals and words alike).
    auto fitting = [&](float width) {
        // For "Stunts" in a width of 63 this gives 63 / (0.6 * 6) = 17.5, used when it is below
        // `fontSize`. The floor of 1 avoids dividing by zero. The length is counted in bytes, so a
        // letter that takes several bytes makes the text smaller.
        return std::min(fontSize,
                        width / (0.6f * static_cast<float>(std::max<std::size_t>(label.size(), 1))));
    };
    engine::Text* text = nullptr;
    if (label.empty()) {
        // The icon stands alone at 0.6 of the shorter side, 36 on a 60 x 60 control. An empty text
        // is still made, so the function has one to return and the caller can fill it later.
        const float d = std::min(size.x, size.y) * 0.6f;
        image(control, "Icon", colour, size * 0.5f, {d, d}, icon).raycastTarget = false;
        text = &kit::text(control, "Text", "", size * 0.5f, size, fontSize, colour);
    } else if (beside) {
        // The icon is centred in a square at the left end, as wide as the control is high, and the
        // label starts at 0.85 of the height. At 120 x 60 the icon ends at 46.8 and the label's
        // space starts at 51; the 6 taken off its width leaves 3 free on each side, so the text
        // box runs from 54 to 117.
        const float d = size.y * 0.56f;
        image(control, "Icon", colour, {size.y * 0.5f, size.y * 0.5f}, {d, d}, icon).raycastTarget = false;
        const float left = size.y * 0.85f;
        text = &kit::text(control, "Text", label, {(left + size.x) * 0.5f, size.y * 0.5f},
                          {size.x - left - 6, size.y}, fitting(size.x - left - 6), colour);
    } else {
        // The icon spans at most 0.415 to 0.865 of the height and the label 0.04 to 0.40, so the
        // two do not overlap. Changing one of these fractions means checking the other pair.
        const float d = std::min(size.x * 0.5f, size.y * 0.45f);
        image(control, "Icon", colour, {size.x * 0.5f, size.y * 0.64f}, {d, d}, icon).raycastTarget = false;
        text = &kit::text(control, "Text", label, {size.x * 0.5f, size.y * 0.22f},
                          {size.x - 6, size.y * 0.36f}, std::min(fontSize, size.y * 0.24f), colour);
    }
    // Neither the icon nor the text takes a press, so it lands on the control beneath them.
    text->raycastTarget = false;
    return *text;
}

namespace {

engine::AudioClipPtr noiseClip(const char* name, float seconds, std::uint32_t seed, float brightness,
                               float level) {
    engine::Envelope env;
    env.attack = 0.01f;
    env.decay = 0.1f;
    env.sustain = 0.7f;
    env.release = 0.1f;
    return std::make_shared<const engine::AudioClip>(
        engine::AudioClip::noise(name, seconds, env, level, seed, brightness));
}

}  // namespace

void carSounds(engine::GameObject& carRoot, engine::CarController& car) {
    engine::GameObject& sounds = carRoot.engine().createObject("Sounds", &carRoot.transform());
    auto& nitro = sounds.addComponent<engine::AudioSource>();
    nitro.clip = noiseClip("NitroLoop", 1.f, 11, 0.55f, 0.3f);
    nitro.loop = true;
    // Both sources stay silent when the scene starts; the car controller is given them below.
    nitro.playOnAwake = false;
    auto& blow = sounds.addComponent<engine::AudioSource>();
    // This source gets no clip of its own here. The two blow-off clips go to the controller's list
    // instead, made with different seeds, lengths and brightness so that they do not sound alike.
    blow.playOnAwake = false;
    car.nitroSound = &nitro;
    car.blowOffSound = &blow;
    car.blowOffClips = {noiseClip("BlowOff1", 0.35f, 21, 0.9f, 0.5f),
                        noiseClip("BlowOff2", 0.4f, 22, 0.7f, 0.5f)};
    // Added to the car's root, not to the "Sounds" child that holds the other two sources.
    auto& audio = carRoot.addComponent<engine::CarAudio>();
    // The sound manager writes 1 when the key is missing; until it has, the car is at full volume.
    audio.volumeSource = [] { return prefkeys::BGM.exists() ? prefkeys::BGM.get() : 1.f; };
}

void buildFigure(engine::GameObject& model, const FigureLook& look) {
    // Positions are the parts' centres in metres from the model's origin, which is at the feet: a
    // leg centred at 0.42 and 0.84 long starts at 0, and the cap's top is at 1.76 + 0.04 = 1.8.
    // The cap sits 0.04 forward and is deeper than the head, so its front juts out like a peak and
    // shows which way (+z) the figure faces. The neighbouring parts overlap a little to leave no
    // gaps.
    const struct {
        const char* name;
        engine::MeshKind kind;
        engine::Vec3 at, size;
        const engine::MaterialPtr* mat;
    } parts[] = {
        {"LegLeft", engine::MeshKind::Capsule, {-0.12f, 0.42f, 0}, {0.2f, 0.84f, 0.2f}, &look.trousers},
        {"LegRight", engine::MeshKind::Capsule, {0.12f, 0.42f, 0}, {0.2f, 0.84f, 0.2f}, &look.trousers},
        {"Body", engine::MeshKind::Capsule, {0, 1.12f, 0}, {0.48f, 0.72f, 0.3f}, &look.shirt},
        {"ArmLeft", engine::MeshKind::Capsule, {-0.32f, 1.1f, 0}, {0.14f, 0.66f, 0.14f}, &look.shirt},
        {"ArmRight", engine::MeshKind::Capsule, {0.32f, 1.1f, 0}, {0.14f, 0.66f, 0.14f}, &look.shirt},
        {"Head", engine::MeshKind::Sphere, {0, 1.62f, 0}, {0.3f, 0.32f, 0.3f}, &look.skin},
        {"Cap", engine::MeshKind::Box, {0, 1.76f, 0.04f}, {0.31f, 0.08f, 0.38f}, &look.cap}};
    engine::Engine& e = model.engine();
    for (const auto& part : parts) {
        // A part whose material is null is left out, which is how a figure goes without a cap.
        if (!*part.mat) continue;
        engine::GameObject& go = e.createObject(part.name, &model.transform());
        go.transform().setLocalPosition(part.at);
        // The layer is copied at this moment, so the caller must set the model's layer before
        // building the figure.
        go.setLayer(model.layer());
        auto& r = go.addComponent<engine::MeshRenderer>();
        r.mesh = part.kind;
        r.size = part.size;
        r.setSharedMaterial(*part.mat);
    }
}

}  // namespace scenes::kit
