// A played window run written down as a script that `citydrive --headless --script FILE` plays
// to the same end. It is written at the level of what the window hands the game, so it does not
// depend on how the window came by it (keyboard, pad, bindings, focus keys):
//
//   - before each frame, what the window queued on the engine's Input for it (keys as `hold` and
//     `release`, a pad's sticks and triggers as `pad`, the pointer where no widget took it, the "Mouse X"
//     drag) and the frame's
//     length, rounded to a millisecond with what the rounding left over carried on, so that
//     steady frames repeat in a short cycle (`frametime S [then T] [and U] frames N`);
//   - the widget calls the window made, as the commands that make them: a button's click is
//     `press PATH`, a slider's drag `slider PATH V`, a finished edit `type PATH TEXT`, a colour
//     picked `pick PATH H S V`, a held control `down PATH` / `up PATH`, and going to the
//     background `cancel held`, `app pause` (and the pause control's `press`), back `app resume`;
//   - a preference the window wrote itself (F3's counter, the remap screen's bindings, the
//     first start's graphics level), as `pref`, and the remapped bindings put in force as
//     `actions reload`;
//
// after a head of `replay` lines with the run's seed, device clock, first scene, memory size and
// every stored preference as the run found them (app/runner/replay.h). The script ends with
// `dump`, which prints the replay's end state.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/prefs.h"

namespace engine {
class Button;
class Slider;
class InputField;
class ColorPicker;
class Component;
}  // namespace engine

namespace citydrive::render {

struct RecordingStart {
    std::uint32_t seed = 0;
    std::string clock;  // the device clock when the run began, as --clock takes it
    std::string scene;  // the first scene
    int memoryMB = 0;
    std::vector<engine::PrefsStore::Entry> prefs;  // the store before the first scene loaded
    // Comment lines for the head: what the script cannot carry (the configuration file in force).
    std::vector<std::string> notes;
};

class InputRecorder {
  public:
    // Frames are rounded to whole milliseconds while a run is recorded: a display's steady
    // frames (16.7 ms at 60 Hz) then come in a short cycle of lengths, and a run of them is one line.
    static constexpr double kStepsPerSecond = 1000;

    InputRecorder(engine::Engine& engine, std::filesystem::path file, RecordingStart start);

    // A measured length rounded to a whole millisecond (never below one), as a recording holds it.
    static double frameLength(double measured);
    // The length the recorded run's next frame plays with: the measured one and what the rounding
    // of the frames before left over, rounded. The game's clock so stays within half a millisecond
    // of the window's (the rounding alone ran it 2 % fast at 60 Hz, 17 ms for each 16.7), and a
    // steady display's frames repeat in a short cycle (17, 17, 16), which is one line.
    double nextFrameLength(double measured);
    // Around each frame of the window's loop.
    void beforeFrame(double seconds);
    void afterFrame();

    // ---- the window's widget calls, as it makes them --------------------------------------------
    void pressed(const engine::Button& button);
    void slid(const engine::Slider& slider);
    void edited(const engine::InputField& field);
    void picked(const engine::ColorPicker& picker);
    void controlDown(const engine::Component& control);
    void controlUp(const engine::Component& control);
    void heldCancelled();
    void applicationPaused(bool paused);
    // A preference the window itself stored during a frame (the first start's graphics level):
    // written before the next frame.
    void storedInFrame(const std::string& key);
    // The window put the stored action table in force (the remap screen): `actions reload`, after
    // the bindings' `pref` lines.
    void actionsInstalled() { m_actionsInstalled = true; }

    // The script of the run so far.
    std::string text() const;
    // Writes it to the file (private, replaced whole) and calls onSaved; false with the reason.
    bool save(std::string& error);
    const std::filesystem::path& file() const { return m_file; }
    int frames() const { return static_cast<int>(m_frames.size()); }
    // After each save (the window prints the state the replay ends in).
    std::function<void()> onSaved;

  private:
    struct Frame {
        double seconds;
        std::vector<std::string> before;  // the lines that come before the frame
    };
    void line(std::string text) { m_slot.push_back(std::move(text)); }
    std::vector<std::string> pendingLines() const;

    engine::Engine& m_engine;
    std::filesystem::path m_file;
    RecordingStart m_start;
    std::vector<Frame> m_frames;
    std::vector<std::string> m_slot;                 // the widget calls since the last frame
    double m_carried = 0;                            // measured time the rounded frames left out
    bool m_actionsInstalled = false;                 // since the last frame
    std::vector<engine::PrefsStore::Entry> m_prefs;  // the store after the last frame
    std::array<float, static_cast<std::size_t>(engine::PadAxis::Count)> m_padAxes{};  // as last written
};

// A script word: quoted when it holds a space, a tab, a line break, a quote, a backslash or a #
// (or is empty).
std::string scriptWord(const std::string& word);

}  // namespace citydrive::render
