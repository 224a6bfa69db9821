// The citydrive executable's entry: command-line options, data folder, preference store, then a
// headless run (a script, or the built-in demo) or the window.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace citydrive {

class Session;
struct Options;

// What the executable adds when it is built with a window (render/). The runner starts the
// window only when asked for (no --headless), when one is built and when a display exists.
namespace script {
struct Script;
}

struct WindowHost {
    bool built = false;
    // Plays the game in the window until it closes, or runs the script in it when one is given
    // (then the script's result is the exit code); returns the exit code. May stay empty while
    // the window is being written: the run then falls back to headless with a note.
    std::function<int(Session&, const Options&, const script::Script*)> run;
};

int runMain(int argc, char** argv, const WindowHost& window = {});

// The lines `citydrive --headless` runs when no script is given.
// The demo for a run that starts in `startScene` (empty: the launch scene).
std::vector<std::string> demoScript(const std::string& startScene);

// The one line the demo prints first: what it is about to play, and why headless.
std::string demoHeadline(const std::string& startScene);

// "frames: ...", the summary the demo prints.
std::string runSummary(const Session& s, int exitCode = 0);

}  // namespace citydrive
