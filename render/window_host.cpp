#include "render/window_host.h"

#include <SDL.h>

#include <cstdlib>
#include <iostream>

#include "platform/analytics_service.h"
#include "platform/core/engine.h"
#include "platform/device.h"
#include "platform/log.h"
#include "render/display_settings.h"
#include "render/game_window.h"
#include "render/input_recorder.h"

namespace citydrive::render {

namespace {
// Without vertical sync or a cap a frame is held to at least this long, so an idle menu does not
// spin a core (seconds).
constexpr double kShortestFrame = 1.0 / 120.0;
// A screenshot without --frames is taken after this many frames: a second of the game.
constexpr int kScreenshotFrames = 60;

double seconds(Uint64 from, Uint64 to) {
    return static_cast<double>(to - from) / static_cast<double>(SDL_GetPerformanceFrequency());
}

// Waits until `shortest` seconds have passed since `last`; returns the frame's real length and
// moves `last` on.
double pace(Uint64& last, double shortest) {
    double spent = seconds(last, SDL_GetPerformanceCounter());
    if (spent < shortest) {
        SDL_Delay(static_cast<Uint32>((shortest - spent) * 1000.0));
        spent = seconds(last, SDL_GetPerformanceCounter());
    }
    last = SDL_GetPerformanceCounter();
    return spent;
}
}  // namespace

WindowConfig windowConfigFromPrefs(bool played) {
    WindowConfig config;
    if (const char* v = std::getenv("CITYDRIVE_SPRITE_NAMES"); v && *v && std::string(v) != "0")
        config.spriteNames = true;
    if (!played) {
        config.vsync = false;
        return config;
    }
    const DisplaySettings d = DisplaySettings::load();
    config.width = d.width;
    config.height = d.height;
    config.fullscreen = d.fullscreen;
    config.vsync = d.vsync;
    config.frameRateCap = d.frameRateCap;
    config.frameCounter = d.frameCounter;
    config.chooseGraphicsLevel = true;
    config.followStoredSettings = true;
    return config;
}

bool runWindow(engine::Engine& engine, const WindowRun& opt) {
    const bool counted = opt.frames || opt.screenshot;
    const int frames = opt.frames.value_or(kScreenshotFrames);
    // A counted run goes as fast as it can; nobody is watching it at 60 frames a second.
    GameWindow window(engine, windowConfigFromPrefs(!counted));
    std::string error;
    if (!window.open(error)) {
        std::cerr << "citydrive: the window cannot open: " << error << " (--headless plays without one)"
                  << std::endl;
        return false;
    }

    const Uint64 start = SDL_GetPerformanceCounter();
    Uint64 last = start;
    double realDt = 1.0 / 60.0;
    int run = 0;
    window.setRecorder(opt.recorder);
    while (window.pumpEvents()) {
        double dt = counted ? opt.frameTime : realDt;
        if (opt.recorder) {
            if (!counted) dt = opt.recorder->nextFrameLength(dt);
            opt.recorder->beforeFrame(dt);
        }
        window.frame(dt);
        if (opt.recorder) {
            // The analytics check runs on a worker thread; the replay waits for it after every
            // frame, so the recorded run does too.
            if (auto* analytics = engine.findService<engine::AnalyticsService>()) analytics->waitForChecks();
            opt.recorder->afterFrame();
        }
        ++run;
        if (counted && run >= frames) {
            if (opt.screenshot) {
                if (!window.saveScreenshot(*opt.screenshot, error)) {
                    std::cerr << "citydrive: --screenshot: " << error << std::endl;
                    return false;
                }
                engine::log::infof("Window", "screenshot {} after {} frames", opt.screenshot->string(), run);
            }
            break;
        }
        window.present();
        if (engine::Application::quitRequested()) break;
        // Vertical sync paces the frames itself; otherwise the stored cap does.
        double shortest = 0;
        if (!counted) {
            if (window.frameRateCap() > 0)
                shortest = 1.0 / window.frameRateCap();
            else if (!window.vsync())
                shortest = kShortestFrame;
        }
        realDt = pace(last, shortest);
    }
    window.setRecorder(nullptr);
    if (opt.recorder && opt.saveRecordingAtEnd) {
        std::string why;
        if (!opt.recorder->save(why)) {
            std::cerr << "citydrive: --record " << opt.recorder->file().string() << ": " << why << std::endl;
            return false;
        }
    }
    const double total = seconds(start, SDL_GetPerformanceCounter());
    engine::log::infof("Window", "closed after {} frames, {:.1f} ms a frame", run,
                       run > 0 ? total * 1000.0 / run : 0.0);
    return true;
}

SteppedWindow::SteppedWindow(engine::Engine& engine, bool paced)
    : m_window(std::make_unique<GameWindow>(engine, windowConfigFromPrefs(false))), m_paced(paced) {}

SteppedWindow::~SteppedWindow() = default;

bool SteppedWindow::open(std::string& error) {
    if (!m_window->open(error)) return false;
    m_last = SDL_GetPerformanceCounter();
    return true;
}

bool SteppedWindow::step(double frameTime) {
    if (!m_window->pumpEvents()) return false;
    m_window->frame(frameTime);
    m_window->present();
    if (!m_paced) return true;
    Uint64 last = m_last;
    pace(last, frameTime);
    m_last = last;
    return true;
}

bool SteppedWindow::screenshot(const std::filesystem::path& file, double frameTime, std::string& error) {
    if (!m_window->pumpEvents()) {
        error = "the window was closed";
        return false;
    }
    m_window->frame(frameTime);
    if (!m_window->saveScreenshot(file, error)) return false;
    engine::log::infof("Window", "screenshot {} at the script's end", file.string());
    return true;
}

}  // namespace citydrive::render
