#include "scenes/settings_screen.h"

#include "scenes/menu_kit.h"
#include "scenes/scene_kit.h"

namespace scenes {

namespace {
using engine::GameObject;
using engine::Vec2;
using menu::Style;

// The panel and its rows, in reference pixels: one row a setting, read top to bottom, a caption
// at the left and its control to the right, so Tab and the arrows walk it as it reads.
// 800 wide, so the coin badge at the top right of the main menu stays clear of it.
constexpr Vec2 kSize{800, 640};
constexpr float kFirstRow = 590, kPitch = 46;
constexpr float kCaptionX = 140, kCaptionW = 230;
constexpr Vec2 kChoice{150, 40};
constexpr float kChoiceX[3] = {345, 505, 665};
constexpr Vec2 kSteerChoice{130, 40};
// The on-screen controls' three choices, narrower: a choice stands nearer the one under it in
// the next row than any control further down, and the first stands a little left of the steering
// row's first, so Right from that one goes along its own row.
constexpr Vec2 kTouchChoice{120, 40};
constexpr float kTouchX[3] = {360, 505, 650};
// Every row has a control at the middle choice's place (a slider's or a switch's centre), so
// Down and Up go from row to row however far to the side the last choice stood.
constexpr float kSliderX = 505, kSliderW = 300;
constexpr float kValueX = 722, kValueW = 116;

engine::Text& labelOf(engine::Button& b) {
    auto* t = b.gameObject().getComponentInChildren<engine::Text>(true);
    if (!t) throw std::logic_error("a settings button without its label");
    return *t;
}
}  // namespace

SettingsScreen buildSettingsScreen(GameObject& parent, const std::string& name) {
    menu::defineSprites();
    kit::defineIcons();
    SettingsScreen s;
    GameObject& panel = menu::panel(parent, name, "SETTINGS", kit::kCentre, kSize);
    // Centred in its parent whatever that one's size, so a window of another shape than 16:9 (800
    // x 600) still shows the whole screen.
    if (auto* rt = panel.getComponent<engine::RectTransform>()) {
        rt->anchor = {0.5f, 0.5f};
        rt->anchoredPosition = {0, 0};
    }
    s.panel = &panel;
    auto& m = panel.addComponent<SettingsMenu>();
    s.menu = &m;
    engine::Ref<SettingsMenu> ref(&m);
    float y = kFirstRow;
    auto caption = [&](const std::string& id, const std::string& text) {
        menu::label(panel, id + "Caption", text, {kCaptionX, y}, {kCaptionW, 40}, text.size() > 15 ? 20 : 24,
                    menu::kMuted, engine::TextAlignment::Left);
    };
    auto choiceAt = [&](const std::string& id, const std::string& text, const std::string& icon, float x,
                        Vec2 size, float font, std::function<void()> fn) -> engine::Button& {
        engine::Button& b =
            menu::button(panel, id, text, {x, y}, size, Style::Dark, std::move(fn), icon, font);
        menu::picture(b.gameObject(), "Selected", "ui/Selected", {size.x * 0.5f, 5}, {size.x - 20, 6});
        return b;
    };
    auto choice = [&](const std::string& id, const std::string& text, const std::string& icon, int column,
                      std::function<void()> fn) -> engine::Button& {
        return choiceAt(id, text, icon, kChoiceX[column], kChoice, 22, std::move(fn));
    };
    auto mark = [](engine::Button& b) -> GameObject& { return *b.gameObject().find("Selected"); };
    auto toggle = [&](const std::string& id, const std::string& text, const std::string& icon,
                      void (SettingsMenu::*fn)()) -> engine::Ref<engine::Text> {
        caption(id, text);
        engine::Button& b = menu::button(
            panel, id, "OFF", {kChoiceX[1], y}, kChoice, Style::Secondary, [ref, fn] { ((*ref).*fn)(); },
            icon, 22);
        y -= kPitch;
        return &labelOf(b);
    };
    auto stepper = [&](const std::string& id, const std::string& text, void (SettingsMenu::*fn)(),
                       engine::Ref<engine::Slider>& slider, engine::Ref<engine::Text>& value) {
        caption(id, text);
        engine::Slider& sl = menu::slider(panel, id, {kSliderX, y}, {kSliderW, 34});
        sl.wholeNumbers = true;
        sl.onValueChanged.addListener([ref, fn](float) { ((*ref).*fn)(); });
        slider = &sl;
        value = &menu::label(panel, id + "Value", "", {kValueX, y}, {kValueW, 40}, 20);
        y -= kPitch;
    };

    // The graphics level, and under it what the level draws.
    caption("Graphics", "GRAPHICS");
    const char* levels[3] = {"LOW", "MEDIUM", "HIGH"};
    const char* levelIds[3] = {"GraphicsLow", "GraphicsMedium", "GraphicsHigh"};
    for (int i = 0; i < 3; ++i)
        m.GraphicsMarks.push_back(&mark(choice(levelIds[i], levels[i], std::string("icon/") + levelIds[i], i,
                                               [ref, i] { ref->SetGraphics(i); })));
    y -= kPitch * 0.72f;
    m.GraphicsNote = &menu::label(panel, "GraphicsNote", SettingsMenu::graphicsNote(1), {kSize.x * 0.5f, y},
                                  {kSize.x - 40, 32}, 18, menu::kMuted);
    y -= kPitch * 0.8f;

    stepper("WindowSize", "WINDOW SIZE", &SettingsMenu::OnWindowSizeChanged, m.WindowSizeSlider,
            m.WindowSizeValue);
    m.FullscreenValue =
        toggle("Fullscreen", "FULL SCREEN", "icon/Fullscreen", &SettingsMenu::ToggleFullscreen);
    m.VerticalSyncValue =
        toggle("VerticalSync", "VERTICAL SYNC", "icon/Sync", &SettingsMenu::ToggleVerticalSync);
    stepper("FrameRateCap", "FRAME-RATE CAP", &SettingsMenu::OnFrameRateCapChanged, m.FrameRateCapSlider,
            m.FrameRateCapValue);
    m.FrameTimeValue = toggle("FrameTime", "FRAME TIME (F3)", "icon/Timer", &SettingsMenu::ToggleFrameTime);

    // The volume: the scene's menu binds the slider to its own operation.
    caption("Music", "VOLUME");
    engine::Slider& volume = menu::slider(panel, "Music", {kSliderX, y}, {kSliderW, 34});
    volume.setValueWithoutNotify(1);
    s.volume = &volume;
    m.VolumeSlider = &volume;
    m.VolumeValue = &menu::label(panel, "MusicValue", "100 %", {kValueX, y}, {kValueW, 40}, 20);
    volume.onValueChanged.addListener([ref](float) {
        if (ref) ref->Update();
    });
    y -= kPitch;

    // A game controller's rumble on crashes and hard landings.
    m.RumbleValue = toggle("Rumble", "PAD RUMBLE", "icon/Rumble", &SettingsMenu::ToggleRumble);

    // The on-screen controls, numbered as "OnScreenControls" numbers them.
    caption("OnScreen", "ON-SCREEN CONTROLS");
    const char* touch[3] = {"AUTO", "ALWAYS", "NEVER"};
    const char* touchIds[3] = {"OnScreenAuto", "OnScreenAlways", "OnScreenNever"};
    const char* touchIcons[3] = {"icon/Touch", "icon/Preview", "icon/Hidden"};
    for (int i = 0; i < 3; ++i)
        m.OnScreenMarks.push_back(
            &mark(choiceAt(touchIds[i], touch[i], touchIcons[i], kTouchX[i], kTouchChoice, 19,
                           [ref, i] { ref->SetOnScreenControls(i); })));
    y -= kPitch;

    // The steering input, numbered as "ControlSetting" numbers it.
    caption("Steering", "STEERING");
    const char* steer[3] = {"BUTTONS", "TILT", "WHEEL"};
    const char* steerIds[3] = {"Buttons", "Tilt", "Wheel"};
    const char* steerIcons[3] = {"icon/Touch", "icon/Tilt", "icon/SteeringWheel"};
    // Tilt stands last, so that where it is not offered no gap is left.
    // Narrower than the graphics row's and drawn in towards the middle one (which stands under
    // the sliders' centre), so Down from a graphics choice goes to the next row and not straight
    // past every row to the choice under it, and Left from the middle goes to its neighbour.
    const float steerX[3] = {365, 645, 505};
    for (int i = 0; i < 3; ++i) {
        engine::Button& b =
            choiceAt(steerIds[i], steer[i], steerIcons[i], steerX[i], kSteerChoice, 19, nullptr);
        s.steering[static_cast<std::size_t>(i)] = &b;
        GameObject& mk = mark(b);
        mk.setActive(false);
        s.steeringMarks[static_cast<std::size_t>(i)] = &mk;
    }
    m.TiltChoice = &s.steering[1]->gameObject();
    y -= kPitch;

    // The keys and pad buttons: a row of its own, so Down from the steering reaches it and then
    // DONE, both under the middle of the rows.
    caption("Controls", "KEYS AND PAD");
    menu::button(
        panel, "Controls", "CONTROLS...", {kChoiceX[1], y}, {230, 46}, Style::Secondary,
        [ref] { ref->OpenControls(); }, "icon/Controls", 22);
    s.close = &menu::button(panel, "Close", "DONE", {kChoiceX[1], 36}, {230, 56}, Style::Primary, nullptr,
                            "icon/Done", 24);
    return s;
}

}  // namespace scenes
