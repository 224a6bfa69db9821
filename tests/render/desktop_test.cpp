// The desktop side of the window: going to the background pauses the game through its pause
// control and lets every control go, the P key presses the same control, the graphics level
// changes what is drawn, and the stored display settings are read back clamped.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/input.h"
#include "platform/device.h"
#include "platform/prefs.h"
#include "platform/vehicle/drive_button.h"
#include "render/display_settings.h"
#include "render/game_window.h"
#include "render/key_hints.h"
#include "render/pause_control.h"
#include "render/view_math.h"
#include "state/action_table.h"
#include "state/pref_keys.h"
#include "support/test_world.h"
#include "tests/render/render_fixtures.h"
#include "tests/render/virtual_pad.h"

using citydrive::render::GameWindow;
using citydrive::render::WindowConfig;
using engine::Color;
using engine::Key;
using engine::Vec3;
using namespace render_test;

namespace {

// Half of a 1280 × 720 reference in each direction: a widget placed at (x, y) from the bottom left
// is drawn around pixel (x / 2, 360 - y / 2).
constexpr int kWidth = 640, kHeight = 360;

// Zeroed first, so the fields a test does not set have a known value. The tests hand these events
// straight to handleEvent instead of SDL's queue, which fixes the frame they arrive in.
SDL_Event windowEvent(SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<Uint8>(id);
    return e;
}

// The symbol alone is enough for P, Tab or Enter. Keys known by their position, such as W or a
// rebound T, need the scancode too.
SDL_Event keyEvent(Uint32 type, SDL_Keycode sym, SDL_Scancode code = SDL_SCANCODE_UNKNOWN) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = code;
    return e;
}

// Fills the button member of the SDL_Event union, so it suits button-down and button-up types but
// not motion. The position is in window pixels, y growing downwards.
SDL_Event mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// Keeps the calls in order, so a test can check that pausing and resuming alternate, not only how
// often they came.
struct Background : engine::Component {
    std::vector<bool> heard;
    void OnApplicationPause(bool paused) override { heard.push_back(paused); }
};

// A gameplay-like scene: a pause button, an on-screen gas pedal, a camera; a store for the settings.
struct DesktopWorld : ::testing::Test {
    // Members are built in this order and destroyed in reverse. The engine reference points into
    // world and the window is made on that engine, so world has to come first and outlive the
    // window.
    TestWorld world;
    engine::Engine& e = world.engine();
    // Owned here; Prefs is handed only a bare pointer to it. Being in memory, it starts empty for
    // each test.
    std::unique_ptr<engine::PrefsStore> store = engine::PrefsStore::openInMemory();
    std::unique_ptr<GameWindow> window;
    engine::Button* pause = nullptr;
    engine::DriveButton* gas = nullptr;
    Background* listener = nullptr;
    // The pause button is given this counter's address, and the tests read it as the number of
    // presses. It is not reset within a test, so repeated presses are compared with an earlier
    // value.
    int pauses = 0;

    // SDL picks its drivers from the environment when its subsystems start, so the variables are
    // set before the window opens. The store is made current and the scene built before that too,
    // so the first frame already finds both.
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        engine::Prefs::setCurrent(store.get());
        // The blue of 0.3 in the background colour is what the graphics level test reads back from
        // the corner of the picture.
        camera(e, {0, 0, -5}, {0.1f, 0.2f, 0.3f, 1});
        engine::GameObject& c = canvas(e);
        pause = &button(c, "Pause", {1, 1, 1, 1}, {1200, 660}, {80, 80}, &pauses);
        // Reference (1100, 150), 160 × 160: window pixels (510..590, 245..325) at scale 0.5.
        engine::GameObject& pedal = widget(c, "Gas", {1100, 150}, {160, 160});
        pedal.addComponent<engine::Image>();
        gas = &pedal.addComponent<engine::DriveButton>();
        listener = &e.createObject("Listener").addComponent<Background>();

        WindowConfig config;
        config.width = kWidth;
        config.height = kHeight;
        config.vsync = false;
        config.sound = false;
        window = std::make_unique<GameWindow>(e, config);
        std::string error;
        if (!window->open(error)) {
            // Matches only at the start of the message. A shader error is a real failure and FAIL
            // returns from SetUp at once; another error is taken to mean that this machine cannot
            // give a context, and the test is skipped.
            if (error.rfind("the window's shaders", 0) == 0) FAIL() << error;
            GTEST_SKIP() << "no OpenGL 3.3 context on SDL's offscreen driver here: " << error;
        }
    }
    // The window goes while the store is still current. Then the global pointer is cleared,
    // because the store dies with the fixture and the next user of Prefs would find it dangling.
    // GoogleTest runs this even after SetUp skipped or failed.
    void TearDown() override {
        window.reset();
        engine::Prefs::setCurrent(nullptr);
    }
    // One turn of the main loop with a fixed step, so the results do not hang on the machine's
    // speed. Tests hand over their events first and look at the input and the widgets after it.
    void frame() {
        window->pumpEvents();
        window->frame(1.0 / 60.0);
    }
};

TEST_F(DesktopWorld, LosingFocusPausesThroughThePauseControlAndLetsEveryControlGo) {
    // Both cases run on the same window and scene, so the second one also shows that the first
    // left nothing stuck.
    const struct {
        const char* name;
        SDL_WindowEventID away, back;
    } cases[] = {{"focus lost", SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED},
                 {"minimised", SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_FOCUS_GAINED}};
    frame();  // presses find the widgets where the last frame drew them
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = pauses;
        // Neither W nor Shift gets a key-up event in this test. The second round therefore also
        // checks that W can be pressed anew after a release that came from the window and not from
        // the keyboard.
        window->handleEvent(keyEvent(SDL_KEYDOWN, SDLK_w, SDL_SCANCODE_W));
        window->handleEvent(keyEvent(SDL_KEYDOWN, SDLK_LSHIFT));
        // The middle of the pedal: 1100 / 2 = 550 across and 360 - 150 / 2 = 285 down.
        window->handleEvent(mouse(SDL_MOUSEBUTTONDOWN, 550, 285));
        frame();
        ASSERT_TRUE(e.input().getKey(Key::W));
        ASSERT_TRUE(gas->pressed) << "the pedal is held";

        window->handleEvent(windowEvent(c.away));
        frame();
        EXPECT_TRUE(window->inBackground());
        EXPECT_EQ(pauses, before + 1) << "the pause control was pressed once";
        EXPECT_TRUE(engine::Application::isPaused());
        EXPECT_FALSE(e.input().getKey(Key::W));
        // The release shows as a key-up in this frame, so code that waits for one hears of it.
        EXPECT_TRUE(e.input().getKeyUp(Key::W));
        EXPECT_FALSE(e.input().getKey(Key::LeftShift));
        EXPECT_FALSE(gas->pressed) << "the pedal is let go";

        // A second event while away (minimised after losing focus) pauses nothing more.
        window->handleEvent(windowEvent(SDL_WINDOWEVENT_MINIMIZED));
        frame();
        EXPECT_EQ(pauses, before + 1);

        window->handleEvent(windowEvent(c.back));
        // Three frames instead of one, so that a press coming back late would show too.
        for (int i = 0; i < 3; ++i) frame();
        EXPECT_FALSE(window->inBackground());
        EXPECT_FALSE(engine::Application::isPaused());
        EXPECT_FALSE(e.input().getKey(Key::W)) << "nothing is pressed again on return";
        EXPECT_FALSE(gas->pressed);
        EXPECT_EQ(pauses, before + 1) << "coming back does not unpause the game: the player does";
        // The mouse button that was down comes up somewhere: no click, no pedal.
        window->handleEvent(mouse(SDL_MOUSEBUTTONUP, 550, 285));
        frame();
        EXPECT_FALSE(gas->pressed);
    }
    // Two trips away give one true and one false each. The extra minimise event sent while already
    // away adds no entry.
    EXPECT_EQ(listener->heard, (std::vector<bool>{true, false, true, false}));
}

// With the pedals on screen the arrows drive; Tab and Enter still reach the pause button.
TEST_F(DesktopWorld, BesideTheDrivingControlsTabAndEnterPressAndTheArrowsDrive) {
    frame();
    window->handleEvent(keyEvent(SDL_KEYDOWN, SDLK_UP));
    frame();
    EXPECT_TRUE(e.input().getKey(Key::Up)) << "the arrow is the throttle here";
    // -1 means that no widget has the focus: the arrow went to the game and did not move it.
    EXPECT_EQ(window->focus().focused(window->layout()), -1);
    window->handleEvent(keyEvent(SDL_KEYUP, SDLK_UP));
    window->handleEvent(keyEvent(SDL_KEYDOWN, SDLK_TAB));
    frame();
    const int f = window->focus().focused(window->layout());
    // This has to stop the test, because -1 cast to std::size_t would index far past the end of
    // the items.
    ASSERT_GE(f, 0);
    EXPECT_EQ(window->layout().items()[static_cast<std::size_t>(f)].widget->gameObject().name, "Pause");
    window->handleEvent(keyEvent(SDL_KEYDOWN, SDLK_RETURN));
    frame();
    EXPECT_EQ(pauses, 1);
    EXPECT_FALSE(e.input().getKeyDown(Key::Enter)) << "the focus took Enter";
}

TEST_F(DesktopWorld, TheStoredGraphicsLevelChangesWhatIsDrawn) {
    // A box 55 m ahead with the far plane at 100 m: every level draws it (a lower level spends
    // fewer pixels, not fewer objects); only high lays its shadow.
    engine::Camera* cam = engine::Camera::main();
    ASSERT_NE(cam, nullptr);
    cam->farClipPlane = 100;
    box(e, "Far", {0, 0, 55}, {1, 1, 1, 1}, {4, 4, 4});
    struct Case {
        int stored;
        int level;
        int shadows;
    } cases[] = {{2, 2, 1},
                 {0, 0, 0},
                 {1, 1, 0},
                 // A number the garage never writes is drawn as the garage shows it: medium.
                 {2, 2, 1},
                 {7, 1, 0},
                 {0, 0, 0},
                 {-1, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        prefkeys::Graphics.set(c.stored);  // as the garage's graphics choice writes it
        frame();
        EXPECT_EQ(window->graphicsLevel().index, c.level);
        EXPECT_EQ(window->sceneStats().drawn, 1);
        EXPECT_EQ(window->sceneStats().triangles, 12) << "a box's six faces";
        EXPECT_EQ(window->sceneStats().shadows, c.shadows);
        EXPECT_EQ(prefkeys::Graphics.get(), c.stored) << "the key is left as it is";
    }
    // The picture stays the window's size at every resolution scale.
    prefkeys::Graphics.set(0);
    frame();
    int w = 0, h = 0;
    const auto px = window->readPixels(w, h);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    // The background colour fills the scaled-up view to its corners.
    const std::size_t corner = (static_cast<std::size_t>(h - 1) * kWidth + (kWidth - 1)) * 4;
    EXPECT_NEAR(px[corner + 2], 0.3 * 255, 3);
}

// Low works the fog out at the vertices, the other levels at each pixel: a small wall in the fog's
// ramp (its corners hardly farther than its middle) reads the same hazy colour at each, between
// its own colour and the background's.
TEST_F(DesktopWorld, EveryLevelFogsAFarWallAlike) {
    engine::Camera* cam = engine::Camera::main();
    ASSERT_NE(cam, nullptr);
    cam->farClipPlane = 100;  // the fog ramps from 55 to 100 m
    engine::MeshRenderer& wall = box(e, "Wall", {0, 0, 20}, {1, 1, 1, 1}, {8, 8, 1});
    auto centre = [&] {
        frame();
        int w = 0, h = 0;
        const auto px = window->readPixels(w, h);
        const std::size_t at = (static_cast<std::size_t>(h / 2) * static_cast<std::size_t>(w) + w / 2) * 4;
        return std::array<int, 3>{px[at], px[at + 1], px[at + 2]};
    };
    std::array<std::array<int, 3>, 3> clear{}, hazy{};
    for (int level = 0; level < citydrive::render::kGraphicsLevels; ++level) {
        prefkeys::Graphics.set(level);
        wall.transform().setPosition({0, 0, 20});  // 25 m away: no fog
        clear[static_cast<std::size_t>(level)] = centre();
        wall.transform().setPosition({0, 0, 75});  // 80 m away: more than half way into the fog
        hazy[static_cast<std::size_t>(level)] = centre();
    }
    const Color bg = cam->backgroundColor;
    const int background[3] = {static_cast<int>(bg.r * 255), static_cast<int>(bg.g * 255),
                               static_cast<int>(bg.b * 255)};
    for (int level = 0; level < citydrive::render::kGraphicsLevels; ++level) {
        SCOPED_TRACE(level);
        const auto l = static_cast<std::size_t>(level);
        for (std::size_t c = 0; c < 3; ++c) {
            EXPECT_NEAR(hazy[l][c], hazy[2][c], 12) << "channel " << c << " as high fogs it";
            EXPECT_LT(hazy[l][c], clear[l][c] - 40) << "channel " << c << " fogged";
            EXPECT_GT(hazy[l][c], background[c] + 15) << "channel " << c << " not fogged away";
        }
    }
}

// The benchmark's breakdown of a frame: every part is timed, only a reduced view is stretched, and
// the parts never add up to more than the frame took.
TEST_F(DesktopWorld, TimedPassesSayWhereTheFrameWent) {
    box(e, "Ahead", {0, 0, 5}, {1, 1, 1, 1}, {1, 1, 1});
    window->timePasses(true);
    for (const int level : {0, 2}) {
        SCOPED_TRACE(level);
        prefkeys::Graphics.set(level);
        const auto start = std::chrono::steady_clock::now();
        frame();
        window->present();
        const double took =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const GameWindow::PassTimes& p = window->passTimes();
        EXPECT_GT(p.scene, 0);
        EXPECT_GT(p.widgets, 0);
        EXPECT_GT(p.present, 0);
        EXPECT_GE(p.game, 0);
        EXPECT_EQ(p.stretch > 0, level == 0) << "only a reduced view is stretched";
        EXPECT_LE(p.game + p.scene + p.stretch + p.layout + p.widgets + p.present, took + 0.01);
    }
}

TEST(DisplaySettings, StoredValuesReadBackClampedAndTheFirstStartLevelFollowsTheMeasurement) {
    auto store = engine::PrefsStore::openInMemory();
    engine::Prefs::setCurrent(store.get());
    using citydrive::render::DisplaySettings;
    EXPECT_EQ(DisplaySettings::load().width, 1280) << "defaults on a fresh installation";
    EXPECT_TRUE(DisplaySettings::load().vsync);
    DisplaySettings d;
    d.fullscreen = true;
    d.width = 100000;
    d.height = 10;
    d.vsync = false;
    d.frameRateCap = 5;
    d.frameCounter = true;
    d.save();
    const DisplaySettings back = DisplaySettings::load();
    EXPECT_TRUE(back.fullscreen);
    EXPECT_EQ(back.width, 7680);
    EXPECT_EQ(back.height, 360);
    EXPECT_FALSE(back.vsync);
    EXPECT_EQ(back.frameRateCap, 20);
    EXPECT_TRUE(back.frameCounter);

    EXPECT_EQ(citydrive::render::graphicsLevelForFrameTime(2), 2);
    EXPECT_EQ(citydrive::render::graphicsLevelForFrameTime(6), 1);
    EXPECT_EQ(citydrive::render::graphicsLevelForFrameTime(30), 0);
    for (const int outside : {7, 3, -1}) {
        prefkeys::Graphics.set(outside);
        EXPECT_EQ(citydrive::render::storedGraphicsLevel(), 1) << outside << " reads as medium";
        EXPECT_EQ(prefkeys::Graphics.get(), outside);
    }
    engine::Prefs::setCurrent(nullptr);
}

}  // namespace

namespace {

// The remap screen by keyboard: a new key taken, a clash refused, a reset; the choice is in force
// at once and survives a restart (a new window on the same store).
TEST_F(DesktopWorld, TheRemapScreenTakesANewKeyRefusesAClashAndItsChoiceSurvivesARestart) {
    using gameactions::Action;
    auto press = [&](SDL_Keycode sym, SDL_Scancode code = SDL_SCANCODE_UNKNOWN) {
        window->handleEvent(keyEvent(SDL_KEYDOWN, sym, code));
        window->handleEvent(keyEvent(SDL_KEYUP, sym, code));
        frame();
    };
    press(SDLK_F2);
    ASSERT_TRUE(window->remapOpen());
    for (int i = 0; i < static_cast<int>(Action::Throttle); ++i) press(SDLK_DOWN);
    press(SDLK_RETURN);
    press(SDLK_k, SDL_SCANCODE_K);
    EXPECT_EQ(window->actionTable().key(Action::Throttle), Key::K) << window->remapStatus();
    EXPECT_FALSE(e.input().getKey(Key::K)) << "keys pressed on the remap screen do not drive";

    press(SDLK_UP);  // the brake, the row above
    press(SDLK_RETURN);
    press(SDLK_k, SDL_SCANCODE_K);
    EXPECT_EQ(window->actionTable().key(Action::Brake), Key::S) << "a clash is refused";
    EXPECT_NE(window->remapStatus().find("taken by Throttle"), std::string::npos) << window->remapStatus();
    press(SDLK_ESCAPE);
    EXPECT_FALSE(window->remapOpen());

    // K is the throttle now, W is not.
    window->handleEvent(keyEvent(SDL_KEYDOWN, SDLK_k, SDL_SCANCODE_K));
    frame();
    EXPECT_TRUE(e.input().actions().held("Throttle"));
    window->handleEvent(keyEvent(SDL_KEYUP, SDLK_k, SDL_SCANCODE_K));
    window->handleEvent(keyEvent(SDL_KEYDOWN, SDLK_w, SDL_SCANCODE_W));
    frame();
    EXPECT_FALSE(e.input().actions().held("Throttle"));
    window->handleEvent(keyEvent(SDL_KEYUP, SDLK_w, SDL_SCANCODE_W));
    frame();

    // A restart reads the stored choice.
    window.reset();
    window = std::make_unique<GameWindow>(e, WindowConfig{});
    std::string error;
    ASSERT_TRUE(window->open(error)) << error;
    EXPECT_EQ(window->actionTable().key(Action::Throttle), Key::K);

    // Reset to defaults: the last row.
    press(SDLK_F2);
    press(SDLK_UP);
    press(SDLK_RETURN);
    EXPECT_EQ(window->actionTable().key(Action::Throttle), Key::W);
    EXPECT_EQ(gameactions::ActionTable::load().key(Action::Throttle), Key::W) << "stored";
}

}  // namespace

// Compares two ground points mirrored about the car, one in its shadow and one in the sun, first
// at high, then with the caster switched off, then at medium. The ground is flat and of one
// colour, so without a shadow both points should look alike.
TEST_F(DesktopWorld, AtHighACarCastsOneShadeOfShadowOnTheGroundAwayFromTheSun) {
    engine::Camera* cam = engine::Camera::main();
    ASSERT_NE(cam, nullptr);
    const Vec3 camPos{0, 8, -8};
    cam->transform().setPosition(camPos);
    cam->transform().setRotation(engine::Quat::lookRotation(Vec3{0, -8, 8}));
    // The sun shines down and towards +x: a metre box's shadow lies up to a metre right of it.
    auto& sun = e.createObject("Sun").addComponent<engine::Light>();
    sun.type = engine::LightType::Directional;
    // At 45 degrees a point one metre up throws its shadow one metre along +x. The box spans -0.5
    // to 0.5, so its shadow reaches x = 1.5: the sample at 1.1 lies in it, the one at -1.1 in the
    // sun.
    sun.transform().setRotation(engine::Quat::lookRotation(Vec3{1, -1, 0}));
    // Its centre is half a metre down and it is one metre thick, so its top is at y = 0, where the
    // samples are taken and the car stands.
    box(e, "Ground", {0, -0.5f, 0}, {0.6f, 0.6f, 0.6f, 1}, {40, 1, 40}).castShadows = false;
    engine::MeshRenderer& car = box(e, "Car", {0, 0.5f, 0}, {0.8f, 0.1f, 0.1f, 1});

    const auto viewProj =
        citydrive::render::perspective(cam->fieldOfView, static_cast<float>(kWidth) / kHeight,
                                       cam->nearClipPlane, cam->farClipPlane) *
        citydrive::render::viewMatrix(camPos, cam->transform().rotation());
    struct Ground {
        int shadowSide, sunSide;
    };
    // Reads the picture as last drawn, so frame() has to run after each change and before this.
    auto ground = [&] {
        int w = 0, h = 0;
        const auto px = window->readPixels(w, h);
        auto red = [&](Vec3 p) {
            const auto s = citydrive::render::projectToWindow(viewProj, p, {kWidth, kHeight});
            EXPECT_TRUE(s.visible);
            // Row times width plus column, times four bytes a pixel; the first byte is red.
            const std::size_t i = (static_cast<std::size_t>(s.pixel.y) * static_cast<std::size_t>(w) +
                                   static_cast<std::size_t>(s.pixel.x)) *
                                  4;
            return static_cast<int>(px[i]);
        };
        return Ground{red({1.1f, 0, -0.1f}), red({-1.1f, 0, -0.1f})};
    };

    prefkeys::Graphics.set(2);
    frame();
    EXPECT_EQ(window->sceneStats().shadows, 1) << "the car casts, the ground does not";
    const Ground high = ground();
    // Ground darkened once keeps 0.55 of its brightness. Darkened twice it would keep about 0.3,
    // which the check below would refuse on ground this light.
    EXPECT_LT(high.shadowSide, high.sunSide - 40) << "the ground beside the car away from the sun is darker";
    // The box's faces fall on the same patch several times over; it is darkened only once.
    EXPECT_NEAR(high.shadowSide, high.sunSide * 0.55, 8);

    // With the caster off, the same point must return to the brightness of the sunlit side, so the
    // darkness came from the shadow and not from the place.
    car.castShadows = false;
    frame();
    EXPECT_EQ(window->sceneStats().shadows, 0);
    EXPECT_NEAR(ground().shadowSide, high.sunSide, 3);

    car.castShadows = true;
    prefkeys::Graphics.set(1);  // medium draws no shadows
    frame();
    EXPECT_EQ(window->sceneStats().shadows, 0);
    const Ground medium = ground();
    EXPECT_NEAR(medium.shadowSide, medium.sunSide, 3);
}

// SDL on X11 lets every key go as the window loses focus and, as it comes back, presses again
// each key still held (a key-down with repeat 0, right after the focus event). A held W must not
// drive on after Resume, nor a held Tab move the focus: only a new press counts.
TEST_F(DesktopWorld, AKeyHeldThroughAFocusLossCountsOnlyOnceLetGoAndPressedAgain) {
    auto push = [](SDL_Event ev) { ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError(); };
    frame();
    push(keyEvent(SDL_KEYDOWN, SDLK_w, SDL_SCANCODE_W));
    frame();
    ASSERT_TRUE(e.input().getKey(Key::W));

    // What SDL sends: key-ups as it resets the keyboard, the focus lost; later the focus gained
    // and a key-down for every key the desktop still reports held.
    push(keyEvent(SDL_KEYUP, SDLK_w, SDL_SCANCODE_W));
    push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    frame();
    EXPECT_FALSE(e.input().getKey(Key::W));
    push(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    push(keyEvent(SDL_KEYDOWN, SDLK_w, SDL_SCANCODE_W));
    push(keyEvent(SDL_KEYDOWN, SDLK_TAB, SDL_SCANCODE_TAB));
    for (int i = 0; i < 5; ++i) {
        frame();
        EXPECT_FALSE(e.input().getKey(Key::W)) << "frame " << i;
    }
    EXPECT_EQ(window->focus().focused(window->layout()), -1) << "the held Tab moved nothing";

    push(keyEvent(SDL_KEYUP, SDLK_w, SDL_SCANCODE_W));
    push(keyEvent(SDL_KEYUP, SDLK_TAB, SDL_SCANCODE_TAB));
    frame();
    EXPECT_FALSE(e.input().getKey(Key::W));
    push(keyEvent(SDL_KEYDOWN, SDLK_w, SDL_SCANCODE_W));
    push(keyEvent(SDL_KEYDOWN, SDLK_TAB, SDL_SCANCODE_TAB));
    frame();
    EXPECT_TRUE(e.input().getKey(Key::W)) << "pressed again, it drives";
    EXPECT_GE(window->focus().focused(window->layout()), 0) << "and Tab moves the focus";
}

namespace {

// What SDL's virtual game controller was asked to rumble.
struct Rumbles {
    std::vector<std::pair<Uint16, Uint16>> heard;
};
int SDLCALL rumbleHeard(void* userdata, Uint16 low, Uint16 high) {
    if (low || high) static_cast<Rumbles*>(userdata)->heard.emplace_back(low, high);
    return 0;
}

}  // namespace

// A pad alone, as SDL's virtual game controller: its buttons are the engine's pad keys, its
// triggers and stick the pad axes with their dead zones, and the game's rumble reaches it unless
// the player has switched it off.
TEST_F(DesktopWorld, AVirtualPadPressesItsKeysReadsItsTriggersPartWayAndRumbles) {
    Rumbles rumbles;
    const VirtualPad pad = attachVirtualPad([&] { frame(); }, "test pad", &rumbles, &rumbleHeard);
    const int index = pad.index;
    if (index < 0) GTEST_SKIP() << "no virtual joystick in this SDL: " << SDL_GetError();
    SDL_Joystick* joy = pad.joy;
    ASSERT_NE(joy, nullptr) << "the window did not open the virtual pad";
    ASSERT_TRUE(SDL_IsGameController(index)) << "SDL maps its virtual controller";
    ASSERT_NE(SDL_GameControllerFromInstanceID(SDL_JoystickInstanceID(joy)), nullptr)
        << "opened as a controller";

    ASSERT_EQ(SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_Y, 1), 0) << SDL_GetError();
    // A virtual trigger's axis runs over the whole range, -32768 at rest: 3277 is 0.55 of its travel.
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 3277);
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, 4000);  // inside the dead zone
    frame();
    frame();
    EXPECT_TRUE(e.input().getKey(Key::PadY));
    EXPECT_NEAR(e.input().value(Key::PadLT), 0.5f, 0.02f);
    EXPECT_NEAR(e.input().actions().value(engine::actions::Brake), 0.5f, 0.02f)
        << "a half-pulled trigger brakes at half";
    EXPECT_EQ(e.input().value(Key::PadStickRight), 0.f) << "a stick at rest steers nothing";
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_Y, 0);
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    frame();
    EXPECT_EQ(e.input().actions().value(engine::actions::Brake), 0.f);
    EXPECT_FALSE(e.input().getKey(Key::PadY));

    engine::Haptics::rumble(1.f, 0.3f);
    frame();
    ASSERT_EQ(rumbles.heard.size(), 1u) << "a full rumble reached the pad";
    EXPECT_EQ(rumbles.heard[0].first, 65535);
    prefkeys::Rumble.set(0);
    engine::Haptics::rumble(1.f, 0.3f);
    frame();
    EXPECT_EQ(rumbles.heard.size(), 1u) << "switched off, the pad stays still";
    prefkeys::Rumble.set(1);
    SDL_JoystickDetachVirtual(index);
    frame();
}

// A pad player opening the controls overlay: F1 is the keyboard's, and the one way to the list,
// so it leaves the device as it was. After a press of SDL's virtual pad the overlay, opened with
// F1, shows each action's pad button before its key; after a key that walks it shows the key first.
TEST_F(DesktopWorld, AfterAPadPressF1ShowsThePadButtonsFirst) {
    const VirtualPad virtualPad = attachVirtualPad([&] { frame(); }, "overlay pad");
    const int index = virtualPad.index;
    if (index < 0) GTEST_SKIP() << "no virtual joystick in this SDL: " << SDL_GetError();
    SDL_Joystick* joy = virtualPad.joy;
    ASSERT_NE(joy, nullptr) << "the window did not open the virtual pad";
    // The buttons of the get-in row as the overlay lays them out: its cells right of the label.
    auto rowOf = [&](std::string_view label) {
        const GameWindow::ControlsOverlay o = window->controlsOverlay(kWidth * 2, kHeight * 2);
        std::vector<GameWindow::ControlsOverlay::Cell> row;
        const auto it =
            std::find_if(o.cells.begin(), o.cells.end(), [&](const auto& c) { return c.text == label; });
        if (it == o.cells.end()) return std::vector<std::string>{};
        for (const auto& c : o.cells)
            if (c.rect.min.y == it->rect.min.y && c.rect.min.x > it->rect.min.x) row.push_back(c);
        std::sort(row.begin(), row.end(),
                  [](const auto& a, const auto& b) { return a.rect.min.x < b.rect.min.x; });
        std::vector<std::string> texts;
        for (const auto& c : row) texts.push_back(c.text);
        return texts;
    };
    const gameactions::ActionTable table;
    const std::string getIn(gameactions::info(gameactions::Action::GetInOut).label);
    const std::string key = gameactions::keyLabel(table.key(gameactions::Action::GetInOut));
    const std::string pad = gameactions::keyLabel(table.pad(gameactions::Action::GetInOut));
    ASSERT_EQ(rowOf(getIn), (std::vector<std::string>{key, pad})) << "the keys first before any pad";

    ASSERT_EQ(SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 1), 0) << SDL_GetError();
    frame();
    frame();
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0);
    frame();
    ASSERT_TRUE(window->padUsedLast()) << "a button of the pad";
    window->handleEvent(keyEvent(SDL_KEYDOWN, SDLK_F1, SDL_SCANCODE_F1));
    window->handleEvent(keyEvent(SDL_KEYUP, SDLK_F1, SDL_SCANCODE_F1));
    frame();
    ASSERT_TRUE(window->controlsOverlayShown());
    EXPECT_TRUE(window->padUsedLast()) << "F1 is no switch to the keyboard";
    EXPECT_TRUE(e.input().padUsedLast()) << "the game reads the same";
    EXPECT_EQ(rowOf(getIn), (std::vector<std::string>{pad, key})) << "the pad's button first";

    window->handleEvent(keyEvent(SDL_KEYDOWN, SDLK_w, SDL_SCANCODE_W));
    window->handleEvent(keyEvent(SDL_KEYUP, SDLK_w, SDL_SCANCODE_W));
    frame();
    EXPECT_FALSE(window->padUsedLast()) << "a key that walks";
    EXPECT_EQ(rowOf(getIn), (std::vector<std::string>{key, pad}));
    SDL_JoystickDetachVirtual(index);
    frame();
}

// The controls overlay (F1) at the two sizes a desktop player meets first: every action listed,
// in columns whose cells hold their texts, the box inside the window, and no text pixel outside the
// box (the scene behind is one plain colour).
TEST(ControlsOverlay, EveryActionInColumnsThatFitAt1280x720And800x600) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::unique_ptr<engine::PrefsStore> store = engine::PrefsStore::openInMemory();
    engine::Prefs::setCurrent(store.get());
    for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{800, 600}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        TestWorld world;
        camera(world.engine(), {0, 0, -5}, {0.f, 0.4f, 0.f, 1});
        WindowConfig config;
        config.width = w;
        config.height = h;
        config.vsync = false;
        config.sound = false;
        GameWindow window(world.engine(), config);
        std::string error;
        if (!window.open(error))
            GTEST_SKIP() << "no OpenGL 3.3 context on SDL's offscreen driver here: " << error;
        window.handleEvent(keyEvent(SDL_KEYDOWN, SDLK_F1));
        window.pumpEvents();
        window.frame(1.0 / 60.0);
        ASSERT_TRUE(window.controlsOverlayShown());
        const GameWindow::ControlsOverlay o = window.controlsOverlay(w, h);
        ASSERT_FALSE(o.cells.empty()) << "nothing fitted";
        EXPECT_GE(o.textSize, 10.f) << "still readable";
        EXPECT_GE(o.box.min.x, 0.f);
        EXPECT_GE(o.box.min.y, 0.f);
        EXPECT_LE(o.box.max.x, static_cast<float>(w));
        EXPECT_LE(o.box.max.y, static_cast<float>(h));
        for (const gameactions::ActionInfo& a : gameactions::actionList()) {
            const bool listed =
                std::any_of(o.cells.begin(), o.cells.end(), [&](const auto& c) { return c.text == a.label; });
            EXPECT_TRUE(listed) << a.label;
        }
        for (std::size_t i = 0; i < o.cells.size(); ++i) {
            const auto& c = o.cells[i];
            EXPECT_GE(c.rect.min.x, o.box.min.x) << c.text;
            EXPECT_LE(c.rect.max.x, o.box.max.x) << c.text;
            EXPECT_LE(c.rect.max.y, o.box.max.y) << c.text;
            // Cells of one row do not overlap: each text keeps to its column.
            for (std::size_t j = i + 1; j < o.cells.size(); ++j) {
                const auto& d = o.cells[j];
                const bool sameRow = c.rect.min.y == d.rect.min.y;
                const bool overlap = c.rect.min.x < d.rect.max.x && d.rect.min.x < c.rect.max.x;
                if (sameRow && !c.heading && !d.heading) {
                    EXPECT_FALSE(overlap) << c.text << " and " << d.text;
                }
            }
        }
        int pw = 0, ph = 0;
        const std::vector<std::uint8_t> px = window.readPixels(pw, ph);
        ASSERT_EQ(pw, w);
        int outside = 0, inside = 0;
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) {
                const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * pw + x) * 4];
                const bool plain = p[0] < 8 && p[2] < 8 && std::abs(p[1] - 102) < 8;
                const bool inBox = x >= o.box.min.x - 1 && x <= o.box.max.x + 1 && y >= o.box.min.y - 1 &&
                                   y <= o.box.max.y + 1;
                if (!inBox && !plain) ++outside;
                if (inBox && p[0] > 200 && p[1] > 200 && p[2] > 200) ++inside;
            }
        EXPECT_EQ(outside, 0) << "pixels of the overlay outside its box";
        EXPECT_GT(inside, 2000) << "its white text is drawn";
        if (const char* dir = std::getenv("CITYDRIVE_OVERLAY_SHOTS")) {
            std::string err;
            window.saveScreenshot(std::string(dir) + "/overlay-" + std::to_string(w) + ".png", err);
        }
    }
    engine::Prefs::setCurrent(nullptr);
}

// The on-screen controls setting: "auto" hides the touch controls once a key drives and brings
// them back on a click; "always" keeps them, "never" never shows them. While hidden, the buttons
// beside them leave a small key hint in the keys of the device used last.
TEST_F(DesktopWorld, TouchControlsHideForTheKeysComeBackOnAClickAndLeaveKeyHints) {
    engine::GameObject& c = *e.find("Canvas");
    int gotIn = 0;
    engine::Button& enter = button(c, "CarEnter", {1, 1, 1, 1}, {900, 150}, {160, 80}, &gotIn);
    engine::GameObject& words = widget(enter.gameObject(), "Text", {80, 40}, {160, 80});
    words.addComponent<engine::Text>().text = "Get in";
    auto shownNames = [&] {
        std::vector<std::string> names;
        for (const auto& it : window->layout().items()) names.push_back(it.widget->gameObject().name);
        return names;
    };
    auto has = [&](const char* name) {
        const auto n = shownNames();
        return std::find(n.begin(), n.end(), name) != n.end();
    };
    struct Case {
        int setting;
        bool hiddenAtStart, hiddenAfterW;
    } cases[] = {{0, false, true}, {1, false, false}, {2, true, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.setting);
        prefkeys::OnScreenControls.set(k.setting);
        window->handleEvent(mouse(SDL_MOUSEBUTTONDOWN, 5, 5));  // a click on the view brings them back
        window->handleEvent(mouse(SDL_MOUSEBUTTONUP, 5, 5));
        frame();
        EXPECT_EQ(!has("Gas"), k.hiddenAtStart);
        window->handleEvent(keyEvent(SDL_KEYDOWN, SDLK_w, SDL_SCANCODE_W));
        frame();
        window->handleEvent(keyEvent(SDL_KEYUP, SDLK_w, SDL_SCANCODE_W));
        frame();
        EXPECT_EQ(!has("Gas"), k.hiddenAfterW);
        EXPECT_EQ(!has("CarEnter"), k.hiddenAfterW) << "the button beside the pedal goes with it";
        EXPECT_TRUE(has("Pause")) << "the pause control stays";
        const auto hints = citydrive::render::keyHints(window->layout(), window->actionTable(), false);
        if (k.hiddenAfterW) {
            ASSERT_EQ(hints.size(), 1u);
            EXPECT_EQ(hints[0].text, "E Get in");
            EXPECT_EQ(citydrive::render::keyHints(window->layout(), window->actionTable(), true)[0].text,
                      "Y Get in");
            // A press where the hidden pedal stood: under "auto" it brings the controls back and
            // is the pedal's at once (a touch player reaches for it); under "never" it is the game's.
            window->handleEvent(mouse(SDL_MOUSEBUTTONDOWN, 550, 285));
            frame();
            EXPECT_EQ(gas->pressed, k.setting == 0);
            window->handleEvent(mouse(SDL_MOUSEBUTTONUP, 550, 285));
            frame();
            EXPECT_EQ(!has("Gas"), k.setting == 2) << "auto: the click brought them back";
        } else {
            EXPECT_TRUE(hints.empty());
        }
    }
    prefkeys::OnScreenControls.set(0);
}
