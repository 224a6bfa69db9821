#include "render/window_host.h"

#include <SDL.h>

#include <cstdlib>
#include <iostream>

#include "platform/core/engine.h"
#include "platform/device.h"
#include "platform/log.h"
#include "render/game_window.h"

namespace citydrive::render {

namespace {
// Without vertical sync a frame is held to at least this long, so an idle menu does not spin a
// core (seconds).
constexpr double kShortestFrame = 1.0 / 120.0;
// A screenshot without --frames is taken after this many frames: a second of the game.
constexpr int kScreenshotFrames = 60;
}  // namespace

bool runWindow(engine::Engine& engine, const WindowRun& opt) {
    WindowConfig config;
    if (const char* v = std::getenv("CITYDRIVE_SPRITE_NAMES"); v && *v && std::string(v) != "0")
        config.spriteNames = true;
    const bool counted = opt.frames || opt.screenshot;
    const int frames = opt.frames.value_or(kScreenshotFrames);
    // A counted run goes as fast as it can; nobody is watching it at 60 frames a second.
    config.vsync = !counted;

    GameWindow window(engine, config);
    std::string error;
    if (!window.open(error)) {
        std::cerr << "citydrive: the window cannot open: " << error << " (--headless plays without one)"
                  << std::endl;
        return false;
    }

    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    const Uint64 start = SDL_GetPerformanceCounter();
    Uint64 last = start;
    double realDt = 1.0 / 60.0;
    int run = 0;
    while (window.pumpEvents()) {
        window.frame(counted ? opt.frameTime : realDt);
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

        Uint64 now = SDL_GetPerformanceCounter();
        double spent = static_cast<double>(now - last) / frequency;
        if (!counted && !window.vsync() && spent < kShortestFrame) {
            SDL_Delay(static_cast<Uint32>((kShortestFrame - spent) * 1000.0));
            now = SDL_GetPerformanceCounter();
            spent = static_cast<double>(now - last) / frequency;
        }
        realDt = spent;
        last = now;
    }
    const double seconds = static_cast<double>(SDL_GetPerformanceCounter() - start) / frequency;
    engine::log::infof("Window", "closed after {} frames, {:.1f} ms a frame", run,
                       run > 0 ? seconds * 1000.0 / run : 0.0);
    return true;
}

}  // namespace citydrive::render
