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
    int triangles = 0;
    int particles = 0;
    citydrive::render::GameWindow::PassTimes passes;  // with CITYDRIVE_FRAME_PASSES
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i =
        std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

bool runLevel(int level, const std::string& route, bool passes, Result& out, std::vector<Frame>& frames) {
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
    window.window().timePasses(passes);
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
            frames.push_back({ms.back(), stats.meshUploads, stats.drawn, stats.triangles, stats.particles,
                              window.window().passTimes()});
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

// The parts of the timed frames: the mean, median and 99th percentile of each, and what the frame
// spent outside them (its events, the bench's own step).
void printPasses(const std::vector<Frame>& frames) {
    using Passes = citydrive::render::GameWindow::PassTimes;
    const std::pair<const char*, double Passes::*> parts[] = {
        {"game", &Passes::game},     {"3D view", &Passes::scene},   {"stretch", &Passes::stretch},
        {"layout", &Passes::layout}, {"widgets", &Passes::widgets}, {"present", &Passes::present}};
    auto row = [](const char* name, const std::vector<double>& v) {
        double sum = 0;
        for (double x : v) sum += x;
        std::cout << fmt::format("  {:<10} {:>8.2f} {:>8.2f} {:>8.2f}", name, v.empty() ? 0 : sum / v.size(),
                                 percentile(v, 0.5), percentile(v, 0.99))
                  << std::endl;
    };
    std::cout << fmt::format("  {:<10} {:>8} {:>8} {:>8}", "part ms", "mean", "median", "p99") << std::endl;
    std::vector<double> rest(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) rest[i] = frames[i].ms;
    for (const auto& [name, member] : parts) {
        std::vector<double> v;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            v.push_back(frames[i].passes.*member);
            rest[i] -= v.back();
        }
        row(name, v);
    }
    row("other", rest);
}

// Where the slow frames come from: the slowest hundredth (the frames past the 99th percentile)
// against all of them: how many uploaded a mesh, how many triangles they drew, and in which tenth
// of the route they fell, and the triangles and particles they drew.
void printSlowest(const std::vector<Frame>& frames) {
    if (frames.empty()) return;
    std::vector<double> ms;
    for (const Frame& f : frames) ms.push_back(f.ms);
    const double p99 = percentile(ms, 0.99);
    int slow = 0, uploading = 0, uploadingAll = 0;
    double triangles = 0, trianglesAll = 0, particles = 0, particlesAll = 0;
    std::vector<int> tenths(10, 0);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        trianglesAll += f.triangles;
        particlesAll += f.particles;
        if (f.uploads > 0) ++uploadingAll;
        if (f.ms < p99) continue;
        ++slow;
        triangles += f.triangles;
        particles += f.particles;
        if (f.uploads > 0) ++uploading;
        ++tenths[std::min<std::size_t>(9, i * 10 / frames.size())];
    }
    std::string where;
    for (int t : tenths) where += fmt::format(" {}", t);
    const double all = static_cast<double>(frames.size());
    std::cout << fmt::format(
                     "  slowest {} frames (from {:.2f} ms): {} uploaded a mesh ({} of all); {:.0f} "
                     "triangles and {:.0f} particles drawn on average against {:.0f} and {:.0f} for "
                     "all; by tenth of the route:{}",
                     slow, p99, uploading, uploadingAll, triangles / std::max(slow, 1),
                     particles / std::max(slow, 1), trianglesAll / all, particlesAll / all, where)
              << std::endl;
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
    // CITYDRIVE_FRAME_PASSES=1 times each part of every frame, finishing the GPU's work after each
    // (so the frames are a little longer than untimed ones: the parts cannot overlap).
    const char* passesEnv = std::getenv("CITYDRIVE_FRAME_PASSES");
    const bool passes = passesEnv && *passesEnv && std::string(passesEnv) != "0";
    for (int level = 0; level < citydrive::render::kGraphicsLevels; ++level) {
        if (levels.find(static_cast<char>('0' + level)) == std::string::npos) continue;
        Result r;
        std::vector<Frame> frames;
        if (!runLevel(level, text.str(), passes, r, frames)) {
            std::cerr << "window_frames: the route failed at level " << level << std::endl;
            return 1;
        }
        std::cout << fmt::format("{:<8} {:>7} {:>11.2f} {:>8.1f} {:>11.2f} {:>8.1f}",
                                 citydrive::render::graphicsLevel(level).name, r.frames, r.median,
                                 1000.0 / r.median, r.p99, 1000.0 / r.p99)
                  << std::endl;
        if (passes) printPasses(frames);
        printSlowest(frames);
        // CITYDRIVE_FRAME_LOG=FILE writes every timed frame of the level (FILE.0, .1, .2): its
        // number, milliseconds, meshes uploaded, shapes and triangles drawn (and with
        // CITYDRIVE_FRAME_PASSES each part's milliseconds), to find what the slow ones did.
        if (const char* log = std::getenv("CITYDRIVE_FRAME_LOG")) {
            std::ofstream f(std::string(log) + "." + std::to_string(level));
            for (std::size_t i = 0; i < frames.size(); ++i) {
                const Frame& fr = frames[i];
                f << i << ' ' << fr.ms << ' ' << fr.uploads << ' ' << fr.drawn << ' ' << fr.triangles << ' '
                  << fr.particles;
                if (passes) {
                    const auto& p = fr.passes;
                    f << ' ' << p.game << ' ' << p.scene << ' ' << p.stretch << ' ' << p.layout << ' '
                      << p.widgets << ' ' << p.present;
                }
                f << '\n';
            }
        }
    }
    return 0;
}
