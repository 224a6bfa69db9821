// The window itself, on SDL's offscreen video driver (a GL context without any display): a small
// scene built here is drawn and read back pixel by pixel, and events pushed into the window reach
// the widgets and the engine's Input.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/core/input.h"
#include "platform/ui/sprite.h"
#include "render/game_window.h"
#include "support/test_world.h"
#include "tests/render/render_fixtures.h"

using citydrive::render::GameWindow;
using citydrive::render::WindowConfig;
using engine::Color;
using engine::Vec3;
using namespace render_test;

namespace {

// Mesa's software driver keeps some of its memory reachable only from its own globals. SDL
// unloads the driver when the last GL window closes, and a sanitizer build's leak check would then
// count that memory as leaked. A hidden GL window kept for the whole test run keeps it loaded.
class KeepGlDriverLoaded : public ::testing::Environment {
  public:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        if (SDL_Window* w = SDL_CreateWindow("keep", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN))
            SDL_GL_CreateContext(w);
    }
};
[[maybe_unused]] ::testing::Environment* const kKeepDriver =
    ::testing::AddGlobalTestEnvironment(new KeepGlDriverLoaded);

constexpr int kWidth = 640, kHeight = 360;
const Color kBackground{0.1f, 0.2f, 0.3f, 1};
const Color kButton{1, 1, 0, 1};

struct Pixel {
    int r, g, b;
};

::testing::AssertionResult near(Pixel p, Color c, int tolerance = 3) {
    const int er = static_cast<int>(c.r * 255 + 0.5f), eg = static_cast<int>(c.g * 255 + 0.5f),
              eb = static_cast<int>(c.b * 255 + 0.5f);
    if (std::abs(p.r - er) <= tolerance && std::abs(p.g - eg) <= tolerance && std::abs(p.b - eb) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << p.r << ", " << p.g << ", " << p.b << ") is not ("
                                         << er << ", " << eg << ", " << eb << ")";
}

SDL_Event mouseButton(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    e.button.which = 0;
    return e;
}

SDL_Event mouseMotion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// A camera 5 m before a red metre box, lit from behind the camera; a green box to its right, a
// blue one above it; a yellow button near the bottom left of the screen.
struct WindowWorld : ::testing::Test {
    TestWorld world;
    engine::Engine& e = world.engine();
    std::unique_ptr<GameWindow> window;
    engine::Camera* cam = nullptr;
    int clicks = 0;
    std::vector<std::uint8_t> pixels;

    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        cam = &camera(e, {0, 0, -5}, kBackground);
        auto& sun = e.createObject("Sun").addComponent<engine::Light>();
        sun.intensity = 1;
        box(e, "Red", {0, 0, 0}, Color::red());
        box(e, "Green", {1.6f, 0, 0}, {0, 1, 0, 1}, {0.5f, 0.5f, 0.5f});
        box(e, "Blue", {0, 1.3f, 0}, {0, 0, 1, 1}, {0.5f, 0.5f, 0.5f});
        engine::GameObject& c = canvas(e);
        // Reference (200, 150), 200 × 100: on a 640 × 360 window (scale 0.5) the rectangle from
        // (50, 260) to (150, 310), centred on (100, 285).
        button(c, "Play", kButton, {200, 150}, {200, 100}, &clicks);

        WindowConfig config;
        config.width = kWidth;
        config.height = kHeight;
        config.vsync = false;
        config.sound = false;
        window = std::make_unique<GameWindow>(e, config);
        std::string error;
        if (!window->open(error)) {
            // Only a machine that cannot give a GL context skips; a broken shader is a failure.
            if (error.rfind("the window's shaders", 0) == 0) FAIL() << error;
            GTEST_SKIP() << "no OpenGL 3.3 context on SDL's offscreen driver here: " << error;
        }
    }

    void draw() {
        window->pumpEvents();
        window->frame(1.0 / 60.0);
        int w = 0, h = 0;
        pixels = window->readPixels(w, h);
        ASSERT_EQ(w, kWidth);
        ASSERT_EQ(h, kHeight);
    }
    Pixel at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
};

TEST_F(WindowWorld, DrawsTheSceneTheRightWayRoundAndTheButtonAtItsRectangle) {
    draw();
    EXPECT_TRUE(window->sceneStats().camera);
    EXPECT_EQ(window->sceneStats().drawn, 3);
    const Pixel centre = at(kWidth / 2, kHeight / 2);
    EXPECT_GT(centre.r, 200);
    EXPECT_LT(centre.g, 40);
    EXPECT_LT(centre.b, 40);
    // 1.6 m right at 5 m: 1.6 / (5 tan 30°) of the half height (180 px) = 100 px right of the centre.
    const Pixel right = at(kWidth / 2 + 100, kHeight / 2);
    EXPECT_GT(right.g, 150) << "the green box stands right of the red one: the picture is not mirrored";
    EXPECT_LT(right.r, 40);
    const Pixel above = at(kWidth / 2, kHeight / 2 - 81);
    EXPECT_GT(above.b, 150) << "the blue box stands above: the picture is not upside down";
    EXPECT_LT(above.r, 40);
    EXPECT_TRUE(near(at(5, 5), kBackground));
    EXPECT_TRUE(near(at(kWidth - 5, kHeight - 5), kBackground));
    EXPECT_TRUE(near(at(kWidth / 2 - 100, kHeight / 2), kBackground));
    EXPECT_TRUE(near(at(100, 285), kButton));
    EXPECT_TRUE(near(at(55, 265), kButton));
    EXPECT_TRUE(near(at(45, 285), kBackground)) << "just left of the button";
}

TEST_F(WindowWorld, NamedPicturesDrawInTheirShapeAndAnUnknownNameAsARectangle) {
    const Color magenta{1, 0, 1, 1};
    engine::Sprites::define("test/dot", {engine::SpriteShape::Circle});
    engine::Sprites::define("test/ring", {engine::SpriteShape::Ring});
    engine::GameObject& c = *e.find("Canvas");
    // On the 640 × 360 window: centres (500, 110), (500, 260) and (300, 110), 100 px across.
    image(c, "Dot", magenta, {1000, 500}, {200, 200}).sprite = "test/dot";
    image(c, "Ring", magenta, {1000, 200}, {200, 200}).sprite = "test/ring";
    image(c, "Unknown", magenta, {600, 500}, {200, 200}).sprite = "test/none";
    draw();
    EXPECT_TRUE(near(at(500, 110), magenta));
    EXPECT_TRUE(near(at(456, 66), kBackground)) << "a circle leaves the rectangle's corners";
    EXPECT_TRUE(near(at(500, 260), kBackground)) << "a ring is open in the middle";
    EXPECT_TRUE(near(at(544, 260), magenta)) << "and closed at its band";
    EXPECT_TRUE(near(at(256, 66), magenta)) << "a picture without a style fills its rectangle";
    engine::Sprites::clear();
}

TEST_F(WindowWorld, AHeldControlDrawsTheLookItDescribesAndDarkensItsPicture) {
    const Color grey{0.8f, 0.8f, 0.8f, 1};
    engine::GameObject& c = *e.find("Canvas");
    // On the 640 × 360 window: centred on (500, 110), 100 px across; the disc is 50 px across.
    engine::Image& pad = image(c, "Pad", grey, {1000, 500}, {200, 200});
    auto& knob = pad.gameObject().addComponent<Knob>();
    knob.picture = &pad;
    draw();
    EXPECT_TRUE(near(at(500, 110), knob.colour)) << "the disc of its look";
    EXPECT_TRUE(near(at(460, 70), grey)) << "its picture around the disc";
    const Pixel idle = at(460, 70);
    knob.pointerDown({});
    draw();
    EXPECT_LT(at(460, 70).r, idle.r - 20) << "the picture darkens while the control is held";
    knob.pointerUp();
    knob.label = "OK";
    knob.colour = grey;
    draw();
    int inked = 0;
    for (int y = 65; y < 155; ++y)
        for (int x = 455; x < 545; ++x)
            if (at(x, y).r < 100) ++inked;
    EXPECT_GT(inked, 50) << "the label is written across the control";

    // A named picture as a mark: a circle in its square, so the square's corners stay the pad's.
    engine::Sprites::define("test/knob", {engine::SpriteShape::Circle});
    knob.label.clear();
    knob.colour = {0, 0, 1, 1};
    knob.sprite = "test/knob";
    draw();
    EXPECT_TRUE(near(at(500, 110), knob.colour)) << "the picture's middle";
    EXPECT_TRUE(near(at(478, 88), grey)) << "a circle leaves its square's corners";
    EXPECT_TRUE(near(at(500, 70), grey)) << "and the picture keeps to its square";
    engine::Sprites::clear();
}

TEST_F(WindowWorld, AClickOnTheButtonCallsItsListenerAndStaysOutOfTheGame) {
    draw();
    window->handleEvent(mouseMotion(100, 285));
    draw();
    const Pixel hovered = at(100, 285);
    EXPECT_LT(hovered.r, 245) << "a hovered button is tinted";
    EXPECT_GT(hovered.r, 200);
    window->handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 100, 285));
    draw();
    EXPECT_LT(at(100, 285).r, hovered.r) << "a pressed button is darker still";
    EXPECT_EQ(clicks, 0) << "the click comes with the release";
    window->handleEvent(mouseButton(SDL_MOUSEBUTTONUP, 100, 285));
    EXPECT_EQ(clicks, 1);
    draw();
    EXPECT_FALSE(e.input().getMouseButtonDown());
    EXPECT_FALSE(e.input().getMouseButtonUp());
}

TEST_F(WindowWorld, APointerOutsideEveryWidgetReachesTheEngine) {
    draw();
    window->handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 600, 20));
    draw();
    EXPECT_TRUE(e.input().getMouseButtonDown());
    EXPECT_EQ(e.input().pointerPosition(), (engine::Vec2{600, 20}));
    window->handleEvent(mouseMotion(640 - 20, 20));
    window->handleEvent(mouseButton(SDL_MOUSEBUTTONUP, 620, 20));
    draw();
    EXPECT_TRUE(e.input().getMouseButtonUp());
    EXPECT_FLOAT_EQ(e.input().getAxis("Mouse X"), 20 * citydrive::render::UiInput::kMouseXPerPixel);
    EXPECT_EQ(clicks, 0);

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_w;
    key.key.keysym.scancode = SDL_SCANCODE_W;
    window->handleEvent(key);
    draw();
    EXPECT_TRUE(e.input().getKeyDown(engine::Key::W));
    key.type = SDL_KEYUP;
    window->handleEvent(key);
    draw();
    EXPECT_TRUE(e.input().getKeyUp(engine::Key::W));
}

TEST_F(WindowWorld, ALayerDrawDistanceHidesWhatStandsBeyondIt) {
    // A large box 40 m ahead, left of the others, on layer 8.
    engine::MeshRenderer& far = box(e, "Far", {-8, 0, 35}, {1, 1, 1, 1}, {6, 6, 6});
    far.gameObject().setLayer(8);
    // 8 m left at 40 m from the camera: 8 / (40 tan 30°) × 180 = 62 px left of the centre.
    const int x = kWidth / 2 - 62, y = kHeight / 2;
    cam->setLayerCullDistance(8, 30);
    draw();
    EXPECT_TRUE(near(at(x, y), kBackground));
    EXPECT_EQ(window->sceneStats().beyondDrawDistance, 1);
    cam->setLayerCullDistance(8, 0);  // back to the far plane
    draw();
    EXPECT_GT(at(x, y).r, 150);
    EXPECT_EQ(window->sceneStats().beyondDrawDistance, 0);
    cam->cullingMask &= ~(1 << 8);
    draw();
    EXPECT_TRUE(near(at(x, y), kBackground)) << "a layer out of the culling mask is not drawn";
}

// A ball near the camera is drawn with its fine mesh; one far off, a few pixels wide, with the
// coarse one, and it is still there in the picture.
TEST_F(WindowWorld, ARoundShapeSmallOnScreenIsDrawnWithItsCoarseMesh) {
    engine::MeshRenderer& ball = box(e, "Ball", {-8, 0, 0}, {1, 0, 1, 1});
    ball.mesh = engine::MeshKind::Sphere;
    struct Case {
        Vec3 at;
        int coarse;
    } cases[] = {{{-1.5f, 0, -3}, 0}, {{-8, 0, 40}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at.z);
        ball.transform().setPosition(c.at);
        draw();
        EXPECT_EQ(window->sceneStats().coarse, c.coarse);
        EXPECT_EQ(window->sceneStats().drawn, 4);
    }
    // 8 m left at 45 m: 8 / (45 tan 30°) × 180 = 55 px left of the centre.
    const Pixel p = at(kWidth / 2 - 55, kHeight / 2);
    EXPECT_GT(p.r, 60);
    EXPECT_GT(p.b, 60);
    EXPECT_LT(p.g, p.r / 2);
}

TEST_F(WindowWorld, ColourClampTintsTheSceneButNotTheInterface) {
    auto& clamp = cam->gameObject().addComponent<engine::ColorClampEffect>();
    clamp.low = Color::black();
    clamp.high = {0.3f, 0.3f, 0.3f, 1};
    draw();
    EXPECT_EQ(window->sceneStats().effects, 1);
    const Pixel centre = at(kWidth / 2, kHeight / 2);
    EXPECT_NEAR(centre.r, 77, 3);
    EXPECT_TRUE(near(at(5, 5), kBackground)) << "the background lies inside the clamp";
    EXPECT_TRUE(near(at(100, 285), kButton)) << "the widgets are drawn after the effect";
    clamp.setEnabled(false);
    draw();
    EXPECT_GT(at(kWidth / 2, kHeight / 2).r, 200);
}

TEST_F(WindowWorld, WaterDistortionWobblesAndTintsThePicture) {
    auto& water = cam->gameObject().addComponent<engine::WaterDistortionEffect>();
    water.strength = 0.03f;
    draw();
    EXPECT_EQ(window->sceneStats().effects, 1);
    const Pixel bg = at(5, 5);
    EXPECT_LT(bg.r, 25) << "a blue-green tint";
    EXPECT_GT(bg.b, 79);
    // The box's edges move with the waves: somewhere along its left edge a row now starts at
    // another place than it does without the effect.
    auto leftEdge = [&](int y) {
        for (int x = 0; x < kWidth; ++x)
            if (at(x, y).r > 150 && at(x, y).g < 60) return x;
        return -1;
    };
    std::vector<int> wavy;
    for (int y = 150; y < 210; y += 5) wavy.push_back(leftEdge(y));
    water.setEnabled(false);
    draw();
    std::vector<int> straight;
    for (int y = 150; y < 210; y += 5) straight.push_back(leftEdge(y));
    EXPECT_NE(wavy, straight);
    for (std::size_t i = 1; i < straight.size(); ++i)
        EXPECT_EQ(straight[i], straight[0]) << "a box's edge is straight";
}

TEST_F(WindowWorld, ParticlesAreDrawnWhereTheirSystemStands) {
    engine::GameObject& go = e.createObject("Smoke");
    go.transform().setPosition({-1.6f, 0, 0});
    auto& ps = go.addComponent<engine::ParticleSystem>();
    ps.playOnAwake = false;
    ps.startSpeed = 0;
    ps.startSize = 0.6f;
    ps.startLifetime = 100;
    ps.startColor = Color::white();
    ps.emit(5);
    draw();
    EXPECT_EQ(window->sceneStats().particles, 5);
    const Pixel p = at(kWidth / 2 - 100, kHeight / 2);
    EXPECT_GT(p.r, 200);
    EXPECT_GT(p.g, 200);
    EXPECT_GT(p.b, 200);
}

TEST_F(WindowWorld, ABoxsSecondMaterialIsItsRearAndGlowsWithEmission) {
    engine::MeshRenderer& red = *e.findAny("Red")->getComponent<engine::MeshRenderer>();
    auto lights = std::make_shared<engine::Material>("Lights", Color{0.2f, 0.2f, 0.2f});
    lights->emissionColor = {0, 0, 1};
    red.setSharedMaterials({std::make_shared<const engine::Material>("Paint", Color::red()), lights});
    draw();
    Pixel rear = at(kWidth / 2, kHeight / 2);
    EXPECT_LT(rear.r, 120) << "the camera looks at the rear face, which wears the second slot";
    EXPECT_LT(rear.b, 120);
    lights->enableKeyword(engine::Material::kEmissionKeyword);
    draw();
    rear = at(kWidth / 2, kHeight / 2);
    EXPECT_GT(rear.b, 250) << "the brake lights are on";
    EXPECT_TRUE(near(at(kWidth / 2, kHeight / 2 - 81), {0, 0, 1, 1}, 130)) << "the blue box is untouched";
}

TEST_F(WindowWorld, ScreenshotIsThePictureAsDrawn) {
    draw();
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("citydrive_shot_" + std::to_string(::getpid()) + ".png");
    std::string error;
    ASSERT_TRUE(window->saveScreenshot(file, error)) << error;
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(file.string().c_str(), &w, &h, &n, 3);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    const std::size_t centre = (static_cast<std::size_t>(kHeight / 2) * kWidth + kWidth / 2) * 3;
    EXPECT_GT(data[centre], 200);
    EXPECT_LT(data[centre + 1], 40);
    const std::size_t button = (static_cast<std::size_t>(285) * kWidth + 100) * 3;
    EXPECT_GT(data[button], 250) << "rows run from the top, as the window shows them";
    EXPECT_GT(data[button + 1], 250);
    stbi_image_free(data);
    std::filesystem::remove(file);
}

TEST_F(WindowWorld, ClosingTheWindowEndsTheRun) {
    EXPECT_TRUE(window->pumpEvents());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(window->pumpEvents());
}

}  // namespace
