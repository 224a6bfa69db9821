// The cars and the city as the window draws them, on SDL's offscreen driver: shared meshes are
// uploaded once however many cars wear them, a lit brake light glows, and the city's view is a
// picture of many colours, not the background. With CITYDRIVE_SHOT_DIR set, the pictures are
// also written there (for looking at them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

#include "platform/graphics/graphics_model.h"
#include "render/game_window.h"
#include "scenes/cars/car_models.h"
#include "scenes/city/city.h"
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

TEST_F(CityWindow, TenCarsShareTheirMeshesUploadedOnce) {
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

// Seen from behind, a car's brake lights are its own copy of the lights slot: switching the
// emission keyword on lights them (much more red in the picture), on that car only.
TEST_F(CityWindow, BrakeLightsGlowWhenTheirEmissionIsOn) {
    e.createObject("Sun").addComponent<engine::Light>().transform().setRotation(
        engine::Quat::euler(50, -30, 0));
    engine::GameObject& car = cars::buildCar(e, 1, cars::CarBuild::Showroom);
    car.transform().setPosition({0, cars::kOriginHeight, 0});
    engine::GameObject& twin = cars::buildCar(e, 1, cars::CarBuild::Showroom);
    twin.transform().setPosition({40, cars::kOriginHeight, 0});
    camera({0, 1.4f, -6}, {0, 0.6f, 0});
    open();
    if (!window) return;
    auto redness = [&] {
        long long sum = 0;
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
            sum += std::max(
                0, static_cast<int>(pixels[i]) - (static_cast<int>(pixels[i + 1]) + pixels[i + 2]) / 2);
        return sum;
    };
    draw("brake-off.png");
    const long long off = redness();
    auto* body = car.transform().find("Body")->gameObject().getComponent<engine::MeshRenderer>();
    body->material(cars::kBrakeLightSlot).enableKeyword(engine::Material::kEmissionKeyword);
    draw("brake-on.png");
    const long long on = redness();
    EXPECT_GT(on, off + off / 2 + 20000) << "off " << off << ", on " << on;
    auto* other = twin.transform().find("Body")->gameObject().getComponent<engine::MeshRenderer>();
    EXPECT_FALSE(
        other->drawnMaterial(cars::kBrakeLightSlot).isKeywordEnabled(engine::Material::kEmissionKeyword));
}

// The city from above (the map in docs/city.md) and from a driver's height on a street: both
// pictures are full of colours, and the street view shows road, buildings and sky.
TEST_F(CityWindow, TheCityDrawsFromAboveAndFromTheStreet) {
    const citydrive::city::CityPlaces places = citydrive::city::buildCity(e);
    for (std::size_t i = 0; i < places.parkedCars.size(); ++i) {
        engine::GameObject& car = cars::buildCar(e, static_cast<int>(i) * 2, cars::CarBuild::Showroom);
        car.transform().setPositionAndRotation(places.parkedCars[i].position, places.parkedCars[i].rotation);
    }
    engine::Camera& cam = camera({0, 1400, -1}, {0, 0, 0});
    citydrive::city::dressCamera(cam);
    // Far enough that no fog reaches the ground, near enough a plane that the depth buffer keeps
    // the painted layers apart seen from this high.
    cam.farClipPlane = 20000;
    cam.nearClipPlane = 300;
    cam.fieldOfView = 45;
    open();
    if (!window) return;
    draw("city-map.png");
    EXPECT_GT(colourCount(), 60);
    const int drawnFromAbove = window->sceneStats().drawn;
    EXPECT_GT(drawnFromAbove, 100);

    const engine::Vec3 eye = places.playerSpawn.position + Vec3{-2, 2.5f, -9};
    cam.transform().setPositionAndRotation(eye, engine::Quat::lookRotation(Vec3{0.25f, -0.12f, 1}));
    cam.farClipPlane = 350;
    cam.nearClipPlane = 0.3f;
    draw("city-street.png");
    EXPECT_GT(colourCount(), 60);
    // The top rows are sky, shaded from the zenith colour down towards the horizon.
    const auto px = [&](int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4;
        return Color{pixels[i] / 255.f, pixels[i + 1] / 255.f, pixels[i + 2] / 255.f, 1};
    };
    EXPECT_GT(px(20, 2).b, px(20, 2).r + 0.2f);
}

}  // namespace
