// The settings screen in the window: it fits a 1280 x 720 and an 800 x 600 window, a player walks
// it with the keyboard alone and with a pad alone, each choice is stored at once and the window
// follows it (its size, the frame-time counter), and "Controls..." opens the remap screen.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "frontend/settings_menu.h"
#include "platform/ui/ui.h"
#include "render/display_settings.h"
#include "render/game_window.h"
#include "render/ui_layout.h"
#include "state/pref_keys.h"
#include "state/remap_request.h"
#include "support/played_session.h"
#include "tests/render/virtual_pad.h"

using render_test::attachVirtualPad;
using render_test::VirtualPad;

namespace {

using citydrive::render::GameWindow;
using citydrive::render::WindowConfig;

// Each window test plays one session through to the open settings screen, builds a GameWindow over
// that session's engine, and feeds it input by SDL's event queue or a virtual pad. A frame then
// pumps the input and runs the game, so a check comes after at least one frame. Results are read
// from three sides that have to agree: the stored preferences, the window's own state, and the
// objects and texts found in the scene. Layout and focus belong to the window and are asked
// through it. The notes test needs no window and compares texts with the table of graphics levels.
constexpr const char* kSettings = "Canvas/Settings/Panel";

// Into the main menu, past the daily rewards, with the settings screen open.
constexpr const char* kToSettings =
    "pref int Privacy 1\npref int FirstTimeGameOn 1\nallow error \"[error] Ads: 2\"\n"
    "until Canvas/DailyRewards/Window/Panel/CloseWindow shown max 12\n"
    "press Canvas/DailyRewards/Window/Panel/CloseWindow\nseconds 0.5\n"
    "press Canvas/MainMenu/Settings\nframes 2\n";

class SettingsScreenWindow : public testing::Test {
  protected:
    // The session reaches the settings screen before any window exists, so a window's first frame
    // already has it to lay out. The driver variables must be set before open(), because SDL reads
    // them when its video and audio start.
    void SetUp() override {
        ASSERT_TRUE(game.boot());
        game.play(kToSettings, "settings.txt");
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override { window.reset(); }
    // False (and the test skipped) where no GL context can be made.
    bool open(int width, int height, bool follow = false) {
        // The old window goes before the new one is made. Without this, the assignment below would
        // build the second window while the first still lived, as the size test opens two in a
        // row.
        window.reset();
        WindowConfig config;
        config.width = width;
        config.height = height;
        config.vsync = false;
        config.sound = false;
        // The tests that expect the window to follow a stored choice pass true. The size test
        // leaves it false and relies on the width and height given here.
        config.followStoredSettings = follow;
        window = std::make_unique<GameWindow>(game.engine(), config);
        std::string error;
        if (!window->open(error)) {
            window.reset();
            // Matches only an error that begins with these words. A shader that fails is recorded
            // as a failure, which stands even though the caller then skips; another error, such as
            // no GL context, ends in the skip alone.
            if (error.rfind("the window's shaders", 0) == 0) ADD_FAILURE() << error;
            return false;
        }
        return true;
    }
    void frame(const std::string& shot = {}) {
        window->pumpEvents();
        window->frame(1.0 / 60.0);
        // A picture needs both the variable and a name, so the plain frame() calls write none. An
        // error in saving is left unread and does not fail the test.
        if (const char* dir = std::getenv("CITYDRIVE_SHOT_DIR"); dir && !shot.empty()) {
            std::string error;
            window->saveScreenshot(std::filesystem::path(dir) / shot, error);
        }
    }
    // Sends the key through SDL's queue, so it takes the path of pumpEvents(). Down and up get a
    // frame each, which keeps them from falling into the same one; when key() returns, the press
    // is over and its effect can be checked.
    void key(SDL_Keycode sym) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        SDL_PushEvent(&e);
        frame();
        e.type = SDL_KEYUP;
        SDL_PushEvent(&e);
        frame();
    }
    engine::GameObject* find(const std::string& path) { return game.engine().find(path); }
    // Being found by its path is all that counts as shown, and a path that names nothing gives
    // false as well. When an object is renamed, its path here has to change too.
    bool shown(const std::string& path) { return find(path) != nullptr; }
    // The name of the control the focus stands on ("" for none).
    std::string focusedName() {
        // The focus is an index into the layout's items, negative when there is none. It is valid
        // only for the layout it was asked about, so both lines use the window's current one.
        const int i = window->focus().focused(window->layout());
        if (i < 0) return "";
        return window->layout().items()[static_cast<std::size_t>(i)].widget->gameObject().name;
    }

    // The window is built on the engine inside game. Members are destroyed in reverse order, so
    // keep game declared first.
    PlayedSession game;
    std::unique_ptr<GameWindow> window;
};

// Climbs the parents starting from the object itself, so an object counts as under itself. Callers
// that want only the descendants have to leave out the root.
bool under(const engine::GameObject& go, const engine::GameObject& root) {
    for (const engine::Transform* t = &go.transform(); t; t = t->parent())
        if (&t->gameObject() == &root) return true;
    return false;
}

TEST_F(SettingsScreenWindow, EveryRowStandsInsideThePanelAndThePanelInsideTheWindow) {
    const struct { int w, h; } sizes[] = {{1280, 720}, {800, 600}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        if (!open(s.w, s.h)) GTEST_SKIP() << "no OpenGL 3.3 context on SDL's offscreen driver here";
        frame("settings-" + std::to_string(s.w) + ".png");
        engine::GameObject* panel = find(kSettings);
        ASSERT_NE(panel, nullptr);
        const auto& items = window->layout().items();
        // The panel's rectangle is that of its Image in the window's layout. A negative index
        // means the Image was not laid out.
        const int at = window->layout().find(panel->getComponent<engine::Image>());
        ASSERT_GE(at, 0);
        const engine::ScreenRect box = items[static_cast<std::size_t>(at)].rect;
        EXPECT_GE(box.min.x, 0.f);
        EXPECT_GE(box.min.y, 0.f);
        EXPECT_LE(box.max.x, static_cast<float>(s.w));
        EXPECT_LE(box.max.y, static_cast<float>(s.h));
        // The title bar stands on the frame's top edge by design.
        const engine::GameObject* title = find(std::string(kSettings) + "/TitleBar");
        ASSERT_NE(title, nullptr);
        int controls = 0;
        for (const citydrive::render::UiItem& it : items) {
            const engine::GameObject& go = it.widget->gameObject();
            // Leaves out what is outside the panel, the panel itself, and the title bar with its
            // children, the bar included since under() accepts the root.
            if (!under(go, *panel) || &go == panel || under(go, *title)) continue;
            SCOPED_TRACE(go.name);
            // Rows get half a pixel of slack for rounding, while the panel above must fit the
            // window exactly.
            EXPECT_GE(it.rect.min.x, box.min.x - 0.5f);
            EXPECT_GE(it.rect.min.y, box.min.y - 0.5f);
            EXPECT_LE(it.rect.max.x, box.max.x + 0.5f);
            EXPECT_LE(it.rect.max.y, box.max.y + 0.5f);
            if (citydrive::render::isPressControl(it.kind)) ++controls;
        }
        // The count also shows that the loop did look at rows. It adds up as 3 + 1 + 2 + 1 + 1 + 1
        // + 1 + 3 = 13, then two for steering (Buttons and Wheel), Controls and done: 17. It is a
        // lower bound, so an added control does not break it.
        EXPECT_GE(controls, 17) << "three levels, size, two switches, cap, counter, volume, rumble, three "
                                   "on-screen choices, steering, controls, done";
    }
}

TEST(SettingsNotes, EachGraphicsLevelSaysWhatTheWindowDrawsAtIt) {
    for (int level = 0; level < citydrive::render::kGraphicsLevels; ++level) {
        const citydrive::render::GraphicsLevel& g = citydrive::render::graphicsLevel(level);
        const std::string note = SettingsMenu::graphicsNote(level);
        SCOPED_TRACE(note);
        // Adding 0.5 before the cast rounds to the nearest percent: 66.7 becomes 67, where the
        // cast alone would give 66.
        EXPECT_NE(note.find(std::to_string(static_cast<int>(g.resolutionScale * 100 + 0.5f)) + " %"),
                  std::string::npos)
            << "the 3D view's share of the window";
        // Comparing the two truths checks both ways: the words must be there when shadows are off
        // and must be missing when they are on.
        EXPECT_EQ(note.find("no shadows") != std::string::npos, !g.shadows);
        EXPECT_EQ(note.find("no particles") != std::string::npos, !g.effects);
        EXPECT_NE(note.find(std::to_string(g.pointLights) + " lamp"), std::string::npos);
        EXPECT_EQ(note.find("per pixel") != std::string::npos, g.pixelLights);
        // Smoothing is to be named only when the view is drawn below full size; at a scale of 1
        // the flag makes no difference to the note.
        EXPECT_EQ(note.find("smoothed") != std::string::npos, g.resolutionScale < 1 && g.smoothUpscale);
    }
}

// The keyboard alone: Tab finds the first row, the arrows walk the rows and the choices, Enter
// chooses, and each choice is in force in the window from the next frame.
TEST_F(SettingsScreenWindow, TheKeyboardAloneWalksTheScreenAndEachChoiceTakesEffectAtOnce) {
    if (!open(1280, 720, true)) GTEST_SKIP() << "no OpenGL 3.3 context on SDL's offscreen driver here";
    frame();
    key(SDLK_TAB);
    EXPECT_EQ(focusedName(), "GraphicsLow") << "the first row's first choice";
    key(SDLK_RIGHT);
    key(SDLK_RIGHT);
    ASSERT_EQ(focusedName(), "GraphicsHigh");
    // The levels count from Low as 0, so High is stored as 2.
    key(SDLK_RETURN);
    EXPECT_EQ(prefkeys::Graphics.get(), 2);
    EXPECT_EQ(window->graphicsLevel().index, 2);
    EXPECT_TRUE(shown(std::string(kSettings) + "/GraphicsHigh/Selected"));
    EXPECT_FALSE(shown(std::string(kSettings) + "/GraphicsMedium/Selected"));

    key(SDLK_DOWN);
    ASSERT_EQ(focusedName(), "WindowSize");
    // This row holds one value that the arrows step directly, with no Enter, unlike the graphics
    // row, where they only move the focus.
    key(SDLK_RIGHT);
    EXPECT_EQ(prefkeys::WindowWidth.get(), 1366);
    EXPECT_EQ(prefkeys::WindowHeight.get(), 768);
    int w = 0, h = 0;
    // Asks SDL for the window of the current GL context, so the size checked is the real window's
    // and not just the stored one.
    SDL_Window* sdl = SDL_GL_GetCurrentWindow();
    ASSERT_NE(sdl, nullptr);
    SDL_GetWindowSize(sdl, &w, &h);
    EXPECT_EQ(w, 1366);
    EXPECT_EQ(h, 768);
    EXPECT_EQ(find(std::string(kSettings) + "/WindowSizeValue")->getComponent<engine::Text>()->text,
              "1366 x 768");

    key(SDLK_DOWN);
    ASSERT_EQ(focusedName(), "Fullscreen");
    key(SDLK_DOWN);
    ASSERT_EQ(focusedName(), "VerticalSync");
    key(SDLK_RETURN);
    EXPECT_EQ(prefkeys::VerticalSync.get(), 0);
    EXPECT_FALSE(window->vsync());
    key(SDLK_DOWN);
    ASSERT_EQ(focusedName(), "FrameRateCap");
    // Two steps lead to 60; a cap added in between would change this count.
    key(SDLK_RIGHT);
    key(SDLK_RIGHT);
    EXPECT_EQ(prefkeys::FrameRateCap.get(), 60);
    EXPECT_EQ(window->frameRateCap(), 60);
    key(SDLK_DOWN);
    ASSERT_EQ(focusedName(), "FrameTime");
    key(SDLK_RETURN);
    EXPECT_EQ(prefkeys::ShowFrameTime.get(), 1);
    EXPECT_TRUE(window->frameCounterShown());
    key(SDLK_DOWN);
    ASSERT_EQ(focusedName(), "Music");
    key(SDLK_LEFT);
    // 0.95 has no exact float, hence the tolerance.
    EXPECT_NEAR(prefkeys::BGM.get(), 0.95f, 1e-4f);
    EXPECT_EQ(find(std::string(kSettings) + "/MusicValue")->getComponent<engine::Text>()->text, "95 %");
    key(SDLK_DOWN);
    ASSERT_EQ(focusedName(), "Rumble");
    key(SDLK_RETURN);
    EXPECT_EQ(prefkeys::Rumble.get(), 0) << "the pad's rumble, on by default, is off";
    EXPECT_EQ(find(std::string(kSettings) + "/Rumble/Text")->getComponent<engine::Text>()->text, "OFF");
    key(SDLK_DOWN);
    ASSERT_EQ(focusedName(), "OnScreenAlways");
    key(SDLK_RETURN);
    EXPECT_EQ(prefkeys::OnScreenControls.get(), 1);
    EXPECT_TRUE(shown(std::string(kSettings) + "/OnScreenAlways/Selected"));
    EXPECT_FALSE(shown(std::string(kSettings) + "/OnScreenAuto/Selected"));
    // Only moves the focus: with no Enter, the stored choice stays at Always.
    key(SDLK_LEFT);
    ASSERT_EQ(focusedName(), "OnScreenAuto");
    key(SDLK_DOWN);
    ASSERT_EQ(focusedName(), "Buttons");
    key(SDLK_RIGHT);
    ASSERT_EQ(focusedName(), "Wheel");
    key(SDLK_RETURN);
    EXPECT_EQ(prefkeys::ControlSetting.get(), 2);
    EXPECT_FALSE(shown(std::string(kSettings) + "/Tilt")) << "no tilt sensor here: tilt is not offered";
    key(SDLK_DOWN);
    ASSERT_EQ(focusedName(), "Controls");
    key(SDLK_RETURN);
    EXPECT_TRUE(window->remapOpen()) << "Controls... opens the remap screen";
    key(SDLK_ESCAPE);
    EXPECT_FALSE(window->remapOpen());
    EXPECT_TRUE(shown(kSettings)) << "Escape closed only the remap screen";
    key(SDLK_DOWN);
    EXPECT_EQ(focusedName(), "Close");
    key(SDLK_LEFT);
    EXPECT_EQ(focusedName(), "Privacy");
    key(SDLK_RIGHT);
    EXPECT_EQ(focusedName(), "Close");
    key(SDLK_ESCAPE);
    EXPECT_FALSE(shown(kSettings)) << "Escape closes the settings screen";
    EXPECT_FALSE(shown("Canvas/Exit")) << "and does not ask to quit";
    EXPECT_TRUE(shown("Canvas/MainMenu"));
}

// A pad alone: the d-pad walks the screen, A chooses, B closes.
TEST_F(SettingsScreenWindow, APadAloneWalksTheScreenAndClosesIt) {
    if (!open(1280, 720, true)) GTEST_SKIP() << "no OpenGL 3.3 context on SDL's offscreen driver here";
    // Attaching runs frames so that the window can notice the pad and open it. A negative index
    // means SDL cannot make one, which skips; a null joystick with a good index is a failure of
    // the window.
    const VirtualPad pad = attachVirtualPad([&] { frame(); }, "settings pad");
    const int index = pad.index;
    if (index < 0) GTEST_SKIP() << "no virtual joystick in this SDL: " << SDL_GetError();
    SDL_Joystick* joy = pad.joy;
    ASSERT_NE(joy, nullptr) << "the window did not open the virtual pad";
    // Sets the pad's state instead of pushing an event; SDL reports the change when it is pumped.
    // Two frames after each change let the press be read and acted on before a check.
    auto press = [&](SDL_GameControllerButton b) {
        SDL_JoystickSetVirtualButton(joy, b, 1);
        frame();
        frame();
        SDL_JoystickSetVirtualButton(joy, b, 0);
        frame();
        frame();
    };
    press(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(focusedName(), "GraphicsLow") << "the first A shows the focus on the first row";
    EXPECT_EQ(prefkeys::Graphics.get(), 1) << "and presses nothing";
    press(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(prefkeys::Graphics.get(), 0);
    press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    ASSERT_EQ(focusedName(), "WindowSize");
    press(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    EXPECT_EQ(prefkeys::WindowWidth.get(), 1024);
    // Four steps down pass Fullscreen, VerticalSync and FrameRateCap to reach FrameTime, the order
    // the keyboard test asserts row by row.
    press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    ASSERT_EQ(focusedName(), "FrameTime");
    press(SDL_CONTROLLER_BUTTON_A);
    EXPECT_TRUE(window->frameCounterShown());
    press(SDL_CONTROLLER_BUTTON_B);
    EXPECT_FALSE(shown(kSettings)) << "B closes the screen";
    EXPECT_FALSE(shown("Canvas/Exit"));
    SDL_JoystickDetachVirtual(index);
}

// The mouse: a click on a choice stores it, and "Controls..." asks the window for the remap screen.
TEST_F(SettingsScreenWindow, AClickChoosesAndControlsOpensTheRemapScreen) {
    if (!open(800, 600, true)) GTEST_SKIP() << "no OpenGL 3.3 context on SDL's offscreen driver here";
    frame();
    auto click = [&](const std::string& path) {
        // Aims at the centre of the button as last laid out, so a frame must have run before the
        // first click. The ASSERT leaves only this lambda, not the test.
        const int i = window->layout().find(find(path)->getComponent<engine::Button>());
        ASSERT_GE(i, 0) << path;
        const engine::Vec2 c = window->layout().items()[static_cast<std::size_t>(i)].rect.center();
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = static_cast<int>(c.x);
        e.button.y = static_cast<int>(c.y);
        SDL_PushEvent(&e);
        e.type = SDL_MOUSEBUTTONUP;
        SDL_PushEvent(&e);
        frame();
        frame();
    };
    click(std::string(kSettings) + "/Fullscreen");
    EXPECT_EQ(prefkeys::WindowFullscreen.get(), 1);
    // The second click looks the button up again, since the first may have changed the window's
    // size and moved it.
    click(std::string(kSettings) + "/Fullscreen");
    EXPECT_EQ(prefkeys::WindowFullscreen.get(), 0);
    // The count is a running total outside the fixture, so the test compares it with its value
    // before the click and not with zero.
    const unsigned asked = remaprequest::count();
    click(std::string(kSettings) + "/Controls");
    EXPECT_EQ(remaprequest::count(), asked + 1);
    EXPECT_TRUE(window->remapOpen());
}

}  // namespace
