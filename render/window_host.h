// The game in a window: what `citydrive` runs when it is built with render/ and a display exists.
// It knows the engine only; the executable hands it the run's options (app/window_main.h).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace engine {
class Engine;
}

namespace citydrive::render {

class GameWindow;
class InputRecorder;
struct WindowConfig;

struct WindowRun {
    // Stop after this many frames, each of `frameTime` seconds (so a run shows the same moment on
    // any machine); without it the window runs on real time until it closes.
    std::optional<int> frames;
    double frameTime = 1.0 / 60.0;
    // Write the last picture as a PNG (after `frames`, or after a second of the game).
    std::optional<std::filesystem::path> screenshot;
    // Writes the run down as a replay (input_recorder.h), saved on F9 and, with
    // `saveRecordingAtEnd`, when the run ends. The measured frame times are rounded for it.
    InputRecorder* recorder = nullptr;
    bool saveRecordingAtEnd = false;
};

// The window's settings from the preference store (display_settings.h). Counted and scripted
// runs are 1280×720, windowed and unsynced whatever is stored, so their pictures compare.
WindowConfig windowConfigFromPrefs(bool played);

// Plays the booted game in the window until the player closes it, the game quits or the counted
// frames are done. False when the window could not open or the screenshot could not be written
// (the reason is on stderr).
bool runWindow(engine::Engine& engine, const WindowRun& run);

// A window whose frames are run from outside, one call each: a script played in the window so a
// person can watch it. Each step pumps the events, runs one frame of the given length, shows it
// and holds the pace of that frame length.
class SteppedWindow {
  public:
    // `paced`: each step waits out its frame length (a person watches); unpaced steps run as fast
    // as the machine draws (a benchmark).
    explicit SteppedWindow(engine::Engine& engine, bool paced = true);
    ~SteppedWindow();
    SteppedWindow(const SteppedWindow&) = delete;
    SteppedWindow& operator=(const SteppedWindow&) = delete;

    bool open(std::string& error);
    // False once the player has closed the window (the frame did not run).
    bool step(double frameTime);
    // Draws one more frame of `frameTime` and writes it, unshown, as a PNG.
    bool screenshot(const std::filesystem::path& file, double frameTime, std::string& error);
    GameWindow& window() { return *m_window; }

  private:
    std::unique_ptr<GameWindow> m_window;
    unsigned long long m_last = 0;
    bool m_paced = true;
};

}  // namespace citydrive::render
