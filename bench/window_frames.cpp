// Frame times of the game in its window, per graphics level: the real executable's session plays
// a fixed route through the busiest scene (bench/data/window_route.txt) at each level, in a window
// that draws as fast as it can, and the frames after the "# timed from here" line are timed from
// the start of one to the start of the next (events, the frame, drawing to the end of the GPU's
// work, showing it). Prints the median and the 99th percentile for each level.
//
//   xvfb-run -a -s '-screen 0 1280x720x24' taskset -c 0,1 build-bench/bench/window_frames [ROUTE [LEVELS]]
//
// An absolute measure, not a ratio: its goals are frame rates a player sees.
#include <epoxy/gl.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/runner/session.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "render/display_settings.h"
#include "render/game_window.h"
#include "render/window_host.h"
#include "state/pref_keys.h"

#ifndef CITYDRIVE_BENCH_DATA
#define CITYDRIVE_BENCH_DATA "bench/data"
#endif

namespace {

struct Result {
    double median = 0, p99 = 0;
    std::size_t frames = 0;
};

// One timed frame: its length and what the 3D view did in it.
struct Frame {
    double ms = 0;
    int uploads = 0;  // shared meshes uploaded
    int drawn = 0;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i =
        std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

bool runLevel(int level, const std::string& route, Result& out, std::vector<Frame>& frames) {
    auto store = engine::PrefsStore::openInMemory();
    engine::Prefs::setCurrent(store.get());
    citydrive::SessionConfig config;
    config.prefs = store.get();
    config.headless = false;
    std::ostringstream sink;
    config.out = &sink;
    citydrive::Session session(config);
    // A returning player: the first-start notices are out of the way.
    prefkeys::Graphics.set(level);
    prefkeys::Privacy.set(1);
    if (!session.boot()) return false;
    citydrive::render::SteppedWindow window(session.engine(), false);
    std::string error;
    if (!window.open(error)) {
        std::cerr << "window_frames: the window cannot open: " << error << std::endl;
        return false;
    }
    // The timed part begins at the marker line: the script is run in two halves.
    const std::size_t mark = route.find("# timed from here");
    const auto warm = session.parse(route.substr(0, mark), "window_route.txt");
    const auto timed = session.parse(route.substr(mark), "window_route.txt");
    std::vector<double> ms;
    bool timing = false;
    auto last = std::chrono::steady_clock::now();
    session.setFrameDriver([&](double frameTime) {
        const bool ok = window.step(frameTime);
        glFinish();
        const auto now = std::chrono::steady_clock::now();
        if (timing) {
            ms.push_back(std::chrono::duration<double, std::milli>(now - last).count());
            const auto& stats = window.window().sceneStats();
            frames.push_back({ms.back(), stats.meshUploads, stats.drawn});
        }
        last = now;
        return ok;
    });
    if (session.run(warm).exitCode != 0) return false;
    timing = true;
    last = std::chrono::steady_clock::now();
    const int rc = session.run(timed).exitCode;
    session.setFrameDriver({});
    engine::Prefs::setCurrent(nullptr);
    if (rc != 0) return false;
    out.median = percentile(ms, 0.5);
    out.p99 = percentile(ms, 0.99);
    out.frames = ms.size();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::string file = argc > 1 ? argv[1] : std::string(CITYDRIVE_BENCH_DATA) + "/window_route.txt";
    std::ifstream in(file);
    if (!in) {
        std::cerr << "window_frames: cannot read the route " << file << std::endl;
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    engine::log::setup({}, false);
    std::cout << "window frame times at 1280x720 on the route " << file << std::endl;
    std::cout << fmt::format("{:<8} {:>7} {:>11} {:>8} {:>11} {:>8}", "level", "frames", "median ms", "fps",
                             "p99 ms", "fps")
              << std::endl;
    // An optional second argument names the levels to run ("02": low and high).
    const std::string levels = argc > 2 ? argv[2] : "012";
    for (int level = 0; level < citydrive::render::kGraphicsLevels; ++level) {
        if (levels.find(static_cast<char>('0' + level)) == std::string::npos) continue;
        Result r;
        std::vector<Frame> frames;
        if (!runLevel(level, text.str(), r, frames)) {
            std::cerr << "window_frames: the route failed at level " << level << std::endl;
            return 1;
        }
        std::cout << fmt::format("{:<8} {:>7} {:>11.2f} {:>8.1f} {:>11.2f} {:>8.1f}",
                                 citydrive::render::graphicsLevel(level).name, r.frames, r.median,
                                 1000.0 / r.median, r.p99, 1000.0 / r.p99)
                  << std::endl;
        // CITYDRIVE_FRAME_LOG=FILE writes every timed frame of the level (FILE.0, .1, .2): its
        // number, milliseconds, meshes uploaded and shapes drawn, to find what the slow ones did.
        if (const char* log = std::getenv("CITYDRIVE_FRAME_LOG")) {
            std::ofstream f(std::string(log) + "." + std::to_string(level));
            for (std::size_t i = 0; i < frames.size(); ++i)
                f << i << ' ' << frames[i].ms << ' ' << frames[i].uploads << ' ' << frames[i].drawn << '\n';
        }
    }
    return 0;
}
