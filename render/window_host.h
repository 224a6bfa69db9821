// The game in a window: what `citydrive` runs when it is built with render/ and a display exists.
// It knows the engine only; the executable hands it the run's options (app/window_main.h).
#pragma once

#include <filesystem>
#include <optional>

namespace engine {
class Engine;
}

namespace citydrive::render {

struct WindowRun {
    // Stop after this many frames, each of `frameTime` seconds (so a run shows the same moment on
    // any machine); without it the window runs on real time until it closes.
    std::optional<int> frames;
    double frameTime = 1.0 / 60.0;
    // Write the last picture as a PNG (after `frames`, or after a second of the game).
    std::optional<std::filesystem::path> screenshot;
};

// Plays the booted game in a 1280×720 window until the player closes it, the game quits or the
// counted frames are done. False when the window could not open or the screenshot could not be
// written (the reason is on stderr).
bool runWindow(engine::Engine& engine, const WindowRun& run);

}  // namespace citydrive::render
