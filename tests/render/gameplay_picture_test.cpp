// The game as a player starts it: the real executable in a real X window (xvfb-run), taken by a
// script from the launch scene into gameplay, its last picture checked in regions: sky at the
// top, the road across the middle with cars on it, and the controls (the pause button, the stick)
// in their corners. A blank, black or broken frame fails.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/xvfb.h"

namespace fs = std::filesystem;

namespace {

struct Picture {
    int w = 0, h = 0;
    unsigned char* px = nullptr;
    ~Picture() { stbi_image_free(px); }
    // The share of pixels in the rectangle for which `test(r, g, b)` holds.
    double share(int x0, int y0, int x1, int y1, const std::function<bool(int, int, int)>& test) const {
        int hit = 0, all = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const unsigned char* p = px + (static_cast<std::size_t>(y) * w + x) * 3;
                hit += test(p[0], p[1], p[2]) ? 1 : 0;
                ++all;
            }
        return all ? static_cast<double>(hit) / all : 0;
    }
};

bool sky(int r, int g, int b) { return b > 140 && b > r + 20 && b >= g; }
bool asphalt(int r, int g, int b) {
    const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
    return hi - lo < 25 && hi > 25 && hi < 120;
}
bool paint(int r, int g, int b) { return r > 150 && r > g + 60 && r > b + 60; }  // red and orange cars
bool light(int r, int g, int b) { return r > 180 && g > 180 && b > 180; }
// The stick is drawn half see-through over the grass: pale green-grey.
bool pale(int r, int g, int b) { return r > 150 && g > 170 && b > 140; }
bool dark(int r, int g, int b) { return r < 70 && g < 70 && b < 80; }

TEST(GameplayPicture, TheLaunchSceneLeadsIntoGameplayAndItsPictureHasSkyRoadCarsAndControls) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    const fs::path dir = fs::temp_directory_path() / ("citydrive-picture-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path shot = dir / "gameplay.png";
    // Under AddressSanitizer the window's X, D-Bus and GL libraries keep allocations past the end
    // of the run, some in a driver already unloaded, which LeakSanitizer can neither name nor
    // suppress. The windowed run is still checked for every other memory fault, and the game's
    // own code for leaks by every headless test.
#if defined(__SANITIZE_ADDRESS__)
    const std::string leaks = "ASAN_OPTIONS=detect_leaks=0 ";
#else
    const std::string leaks;
#endif
    const std::string cmd = leaks + "SDL_AUDIODRIVER=dummy " + testsupport::xvfbRun() + " '" + CITYDRIVE_EXE +
                            "' --script '" + CITYDRIVE_TEST_DATA + "/gameplay_picture.txt' --screenshot '" +
                            shot.string() + "' --data-dir '" + (dir / "data").string() + "' --fresh-data >'" +
                            (dir / "log.txt").string() + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    ASSERT_EQ(rc, 0) << "the run failed; its output is in " << (dir / "log.txt");

    Picture p;
    int n = 0;
    p.px = stbi_load(shot.string().c_str(), &p.w, &p.h, &n, 3);
    ASSERT_NE(p.px, nullptr) << "no picture at " << shot;
    ASSERT_EQ(p.w, 1280);
    ASSERT_EQ(p.h, 720);

    EXPECT_GT(p.share(0, 0, 1280, 140, sky), 0.1) << "sky above the city";
    EXPECT_GT(p.share(0, 300, 1280, 390, asphalt), 0.3) << "the road across the picture";
    EXPECT_GT(p.share(0, 250, 1280, 340, paint), 0.005) << "parked cars by the road";
    // The pause button, top right: a dark plate with a light sign on it.
    EXPECT_GT(p.share(1208, 8, 1272, 72, dark), 0.4) << "the pause button's plate";
    EXPECT_GT(p.share(1208, 8, 1272, 72, light), 0.01) << "its sign";
    // The walking stick, bottom left: a light ring and knob.
    EXPECT_GT(p.share(60, 440, 280, 660, pale), 0.1) << "the stick";
    EXPECT_LT(p.share(0, 0, 1280, 720, dark), 0.5) << "not a black frame";
    fs::remove_all(dir);
}

}  // namespace
