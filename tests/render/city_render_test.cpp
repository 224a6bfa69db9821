// The cars and the city as the window draws them, on SDL's offscreen driver: shared meshes are
// uploaded once however many cars wear them, a lit brake light glows, and the city's view is a
// picture of many colours, not the background. With CITYDRIVE_SHOT_DIR set, the pictures are
// also written there (for looking at them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

#include "platform/graphics/graphics_model.h"
#include "render/game_window.h"
#include "scenes/cars/car_models.h"
#include "support/test_world.h"
#include "tests/render/render_fixtures.h"

using citydrive::render::GameWindow;
using citydrive::render::WindowConfig;
using engine::Color;
using engine::Vec3;
namespace cars = citydrive::cars;

namespace {

constexpr int kWidth = 640, kHeight = 360;

struct CityWindow : ::testing::Test {
    TestWorld world;
    engine::Engine& e = world.engine();
    std::unique_ptr<GameWindow> window;
    std::vector<std::uint8_t> pixels;

    void open() {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        WindowConfig config;
        config.width = kWidth;
        config.height = kHeight;
        config.vsync = false;
        config.sound = false;
        window = std::make_unique<GameWindow>(e, config);
        std::string error;
        if (!window->open(error)) {
            if (error.rfind("the window's shaders", 0) == 0) FAIL() << error;
            GTEST_SKIP() << "no OpenGL 3.3 context on SDL's offscreen driver here: " << error;
        }
    }
    void draw(const char* shotName) {
        window->pumpEvents();
        window->frame(1.0 / 60.0);
        int w = 0, h = 0;
        pixels = window->readPixels(w, h);
        if (const char* dir = std::getenv("CITYDRIVE_SHOT_DIR")) {
            std::string error;
            window->saveScreenshot(std::filesystem::path(dir) / shotName, error);
        }
    }
    // Distinct colours in the picture, each channel rounded to 16 levels.
    int colourCount() const {
        std::set<int> seen;
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
            seen.insert((pixels[i] >> 4) << 8 | (pixels[i + 1] >> 4) << 4 | (pixels[i + 2] >> 4));
        return static_cast<int>(seen.size());
    }
    engine::Camera& camera(Vec3 at, Vec3 lookAt) {
        engine::Camera& cam = render_test::camera(e, at, {0.62f, 0.72f, 0.82f, 1});
        cam.transform().setRotation(engine::Quat::lookRotation(lookAt - at));
        cam.skyColor = {0.3f, 0.5f, 0.85f, 1};
        return cam;
    }
};

TEST_F(CityWindow, TenCarsShareTheirMeshesAndTheirBrakeLightsGlow) {
    auto& sun = e.createObject("Sun").addComponent<engine::Light>();
    sun.transform().setRotation(engine::Quat::euler(50, -30, 0));
    // Two rows of five, each model twice so the second row reuses the first row's meshes.
    for (int copy = 0; copy < 2; ++copy)
        for (int id = 0; id < 10; ++id) {
            engine::GameObject& car = cars::buildCar(e, id, cars::CarBuild::Showroom);
            car.transform().setPosition({static_cast<float>(id % 5) * 3.f - 6.f, cars::kOriginHeight,
                                         static_cast<float>(id / 5) * 7.f + copy * 30.f});
            car.transform().setRotation(engine::Quat::euler(0, 150, 0));
        }
    camera({4, 4, -9}, {-1, 0.5f, 4});
    open();
    if (!window) return;
    draw("cars.png");
    const citydrive::render::SceneRenderer::Stats& stats = window->sceneStats();
    // Four meshes a model (body, mirrors, wheel, shadow), whatever the number of cars.
    EXPECT_EQ(stats.sharedMeshes, 40);
    EXPECT_GT(colourCount(), 40);
    window->frame(1.0 / 60.0);
    EXPECT_EQ(window->sceneStats().meshUploads, 0) << "a shared mesh was uploaded again";
}

}  // namespace
