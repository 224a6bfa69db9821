// The window as the executable runs it: --frames and --screenshot on the command line, refused
// without a window, and a real run of the game's first scene on SDL's offscreen video driver.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/runner/options.h"
#include "app/runner/runner.h"
#include "app/runner/session.h"
#include "app/window_main.h"
#include "platform/log.h"

namespace fs = std::filesystem;

namespace {

struct Ran {
    int code;
    std::string err;
};

// Calls runMain in this process as a command line would, and returns its exit code with what it
// wrote to stderr. The arguments come by value because the program name is put in front; argv then
// points into those strings, so args must not change after the loop.
Ran run(std::vector<std::string> args, const citydrive::WindowHost& window) {
    args.insert(args.begin(), "citydrive");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStderr();
    const int code = citydrive::runMain(static_cast<int>(args.size()), argv.data(), window);
    Ran r{code, testing::internal::GetCapturedStderr()};
    engine::log::setup({}, false);
    return r;
}

// Gives a path at which nothing exists: leftovers are removed and the folder is not created, which
// the refusal test relies on. The process id keeps test processes running side by side apart.
fs::path freshDir(const std::string& name) {
    const fs::path d =
        fs::temp_directory_path() / ("citydrive_window_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(d);
    return d;
}

TEST(WindowOptions, FramesAndScreenshotAreReadAndChecked) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::optional<int> frames;
        std::optional<std::string> screenshot;
        const char* message;  // part of the refusal
    };
    const Case cases[] = {
        {{}, true, std::nullopt, std::nullopt, ""},
        {{"--frames", "120", "--screenshot", "shot.png"}, true, 120, "shot.png", ""},
        {{"--screenshot", "a b.png"}, true, std::nullopt, "a b.png", ""},
        {{"--frames", "0"}, false, std::nullopt, std::nullopt, "--frames 0: a positive number"},
        {{"--frames", "-4"}, false, std::nullopt, std::nullopt, "--frames -4"},
        {{"--frames", "many"}, false, std::nullopt, std::nullopt, "--frames"},
        {{"--screenshot", ""}, false, std::nullopt, std::nullopt, "--screenshot needs a file name"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"citydrive"};
        for (const std::string& a : c.args) argv.push_back(a.c_str());
        const citydrive::OptionsResult r =
            citydrive::parseOptions(static_cast<int>(argv.size()), argv.data());
        // An assertion that ends the test on a mismatch, since the code below reads through
        // r.options when the case is meant to pass.
        ASSERT_EQ(r.options.has_value(), c.ok) << r.output;
        if (!c.ok) {
            EXPECT_EQ(r.exitCode, citydrive::kExitBadInput);
            EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
            continue;
        }
        EXPECT_EQ(r.options->frames, c.frames);
        // The path is turned into optional text, so a missing name compares equal to a missing
        // name.
        EXPECT_EQ(r.options->screenshot ? std::optional<std::string>(r.options->screenshot->string())
                                        : std::nullopt,
                  c.screenshot);
    }
}

TEST(WindowOptions, RefusedWithoutAWindowBeforeTheDataFolderIsTouched) {
    const fs::path dir = freshDir("refused");
    citydrive::WindowHost window;
    window.built = true;
    bool ran = false;
    // Only records that it was called; both runs share the flag, so the one check at the end
    // covers both.
    window.run = [&](citydrive::Session&, const citydrive::Options&, const citydrive::script::Script*) {
        ran = true;
        return 0;
    };
    // A display is named, so --headless alone must be the reason for this refusal.
    setenv("DISPLAY", ":0", 1);
    const Ran headless = run({"--headless", "--screenshot", "x.png", "--data-dir", dir.string()}, window);
    EXPECT_EQ(headless.code, citydrive::kExitBadInput);
    EXPECT_NE(headless.err.find("--screenshot counts window frames"), std::string::npos) << headless.err;
    EXPECT_NE(headless.err.find("--headless"), std::string::npos) << headless.err;

    // Neither an X11 nor a Wayland display is named now, the other way to be without a window.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const Ran noDisplay = run({"--frames", "3", "--data-dir", dir.string()}, window);
    EXPECT_EQ(noDisplay.code, citydrive::kExitBadInput);
    EXPECT_NE(noDisplay.err.find("--frames counts window frames"), std::string::npos) << noDisplay.err;
    EXPECT_FALSE(ran);
    EXPECT_FALSE(fs::exists(dir)) << "nothing was written for a refused run";
}

TEST(WindowRun, TheLaunchSceneInTheWindowEndsInAScreenshot) {
    // SDL reads these variables when it starts its video and audio, so they must be set before the
    // run.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("DISPLAY", ":offscreen", 1);  // the runner only asks whether a display is named
    const fs::path dir = freshDir("run");
    const fs::path shot = dir / "shot.png";
    const citydrive::WindowHost window = citydrive::windowHost();
    fs::create_directories(dir);
    const Ran r =
        run({"--data-dir", (dir / "data").string(), "--frames", "30", "--screenshot", shot.string()}, window);
    unsetenv("DISPLAY");
    // Only a failure to open the window skips the test; a message that mentions the shaders goes
    // on to the assertion below and fails.
    if (r.code == citydrive::kExitCommandFailed &&
        r.err.find("the window cannot open") != std::string::npos &&
        r.err.find("shaders") == std::string::npos)
        GTEST_SKIP() << "no OpenGL 3.3 context on SDL's offscreen driver here: " << r.err;
    ASSERT_EQ(r.code, citydrive::kExitOk) << r.err;
    // n receives the file's own channel count; the 3 asks for RGB whatever that is, so a pixel
    // takes 3 bytes.
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(shot.string().c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr) << "no screenshot at " << shot;
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    // The launch scene's title, white on its dark background, runs through the middle of the
    // picture 300 pixels from the top.
    int bright = 0;
    for (int x = 400; x < 880; ++x) {
        // Rows lie one after another from the top: x = 400 starts at byte (300 × 1280 + 400) × 3 =
        // 1153200. Counting bright pixels along the row needs no knowledge of the letters' exact
        // shapes.
        const unsigned char* p =
            px + (static_cast<std::size_t>(300) * 1280 + static_cast<std::size_t>(x)) * 3;
        if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++bright;
    }
    EXPECT_GT(bright, 20);
    const unsigned char* corner = px;
    // The bytes widen to int, so the sum cannot wrap; under 90 means under 30 a channel on
    // average.
    EXPECT_LT(corner[0] + corner[1] + corner[2], 90) << "the camera's dark background fills the rest";
    stbi_image_free(px);
    std::ifstream log(dir / "data" / "citydrive.log");
    std::stringstream text;
    text << log.rdbuf();
    // Shows that the run ended by its frame count, as --frames 30 asked.
    EXPECT_NE(text.str().find("Window: closed after 30 frames"), std::string::npos);
    fs::remove_all(dir);
}

}  // namespace
