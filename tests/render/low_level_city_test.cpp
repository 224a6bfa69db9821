// The low graphics level keeps the city: in the real gameplay scene, seen from the chase camera as
// a player drives out of the car park and along each avenue that has a speed camera, the city
// covers nearly as much of the sky above the horizon as at the high level. Each picture is compared with the
// same view drawn with nothing but the sky (the camera's culling mask emptied for one frame, the game
// stopped), so the widgets over the view cancel out. A slower machine's first start is given the low level,
// so it must keep what the player drives among.
//
// With CITYDRIVE_SHOT_DIR set, the pictures are also written there (for looking at them).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/camera.h"
#include "render/game_window.h"
#include "scenes/city/city_layout.h"
#include "support/played_session.h"

using citydrive::render::GameWindow;
using citydrive::render::WindowConfig;
using engine::Vec3;

namespace {

constexpr int kWidth = 640, kHeight = 360;

class LowLevelCity : public testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(game.boot());
        game.play(std::string(PlayedSession::kIntoTheCity) + "pref int Graphics 0\nframes 2\n", "low.txt");
        if (HasFatalFailure()) return;
        WindowConfig config;
        config.width = kWidth;
        config.height = kHeight;
        config.vsync = false;
        config.sound = false;
        window = std::make_unique<GameWindow>(game.engine(), config);
        std::string error;
        if (!window->open(error)) {
            window.reset();
            if (error.rfind("the window's shaders", 0) == 0) FAIL() << error;
            GTEST_SKIP() << "no OpenGL 3.3 context on SDL's offscreen driver here: " << error;
        }
    }

    std::vector<std::uint8_t> picture(const std::string& shot) {
        window->pumpEvents();
        window->frame(1.0 / 60.0);
        int w = 0, h = 0;
        std::vector<std::uint8_t> px = window->readPixels(w, h);
        if (const char* dir = std::getenv("CITYDRIVE_SHOT_DIR")) {
            std::string error;
            window->saveScreenshot(std::filesystem::path(dir) / shot, error);
        }
        return px;
    }

    // The share of the sky's pixels (above the horizon, in the picture drawn with nothing but the
    // sky) that something of the city covers in the real picture, at a graphics level.
    double cityAboveHorizon(const std::string& name, int level) {
        game.play(fmt::format("pref int Graphics {}\n", level), "level.txt");
        const std::vector<std::uint8_t> city = picture(name + ".png");
        EXPECT_EQ(window->graphicsLevel().index, level);
        engine::Camera* camera = engine::Camera::main();
        EXPECT_TRUE(camera);
        if (!camera) return 0;
        const int mask = camera->cullingMask;
        camera->cullingMask = 0;
        const std::vector<std::uint8_t> sky = picture(name + "-sky.png");
        camera->cullingMask = mask;
        long skyPixels = 0, covered = 0;
        for (std::size_t i = 0; i + 3 < sky.size(); i += 4) {
            // The sky shades from the horizon's grey-blue up to the zenith's deep blue; below the
            // horizon it keeps the horizon's colour, and the widgets are greys or their own colours.
            if (sky[i + 2] < sky[i] + 48) continue;
            ++skyPixels;
            const int d = std::abs(city[i] - sky[i]) + std::abs(city[i + 1] - sky[i + 1]) +
                          std::abs(city[i + 2] - sky[i + 2]);
            if (d > 40) ++covered;
        }
        EXPECT_GT(skyPixels, kWidth * kHeight / 20) << name << ": the view shows too little sky to judge";
        return skyPixels ? static_cast<double>(covered) / static_cast<double>(skyPixels) : 0;
    }

    // The view of the moment at the low level and at the high one, the game stopped meanwhile:
    // the low level covers the sky with nearly as much of the city as the high one.
    void expectTheCityAtLow(const std::string& name, const std::string& where) {
        game.play("timescale 0\nframes 2\n", "still.txt");
        const double low = cityAboveHorizon(name + "-low", 0);
        const double high = cityAboveHorizon(name + "-high", 2);
        game.play("pref int Graphics 0\ntimescale 1\n", "go.txt");
        EXPECT_GT(high, 0.2) << where << ": the city should stand above the horizon here";
        EXPECT_GE(low, 0.8 * high) << where << ": the low level lost the city (high covers " << high << ")";
    }

    PlayedSession game;
    std::unique_ptr<GameWindow> window;
};

TEST_F(LowLevelCity, BuildingsStandAboveTheHorizonOutOfTheCarParkAndOnTheAvenues) {
    if (!window) return;
    game.play("enter nearest\ndrive 1 0\nseconds 2.5\n", "out_of_the_car_park.txt");
    expectTheCityAtLow("car-park", "driving out of the car park");

    // A point on each avenue: the kerb lane 60 m before each of its speed cameras, driving on
    // towards it.
    const citydrive::city::CityLayout& city = citydrive::city::cityLayout();
    for (std::size_t i = 0; i < city.places.speedCameras.size(); ++i) {
        const citydrive::city::Place& cam = city.places.speedCameras[i].place;
        const Vec3 ahead = cam.rotation * Vec3::forward();
        const Vec3 right = cam.rotation * Vec3::right();
        // The camera stands on the pavement 2.2 m in from the kerb, with the block on the right.
        const Vec3 at = cam.position - ahead * 60.f - right * 4.f;
        const float yaw = std::atan2(ahead.x, ahead.z) * 180.f / engine::kPi;
        game.play(fmt::format("teleport @car {} 0.6 {} {}\ndrive 0.3 0\nseconds 1.5\n", at.x, at.z, yaw),
                  "avenue.txt");
        expectTheCityAtLow(
            fmt::format("avenue-{}", i),
            fmt::format("on the avenue of speed camera {} at ({:.0f}, {:.0f})", i, at.x, at.z));
    }
}

}  // namespace
