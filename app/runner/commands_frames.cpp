// Commands that move time on: frames, seconds, until, and the time scale and application pause.
#include <fmt/format.h>

#include "app/runner/command_table.h"
#include "app/runner/session.h"
#include "platform/device.h"

namespace citydrive::script {

// The commands here that run frames do so through Session::runFrames; the others only change
// engine state and leave it to a later command to let frames pass.
static void addFrameCommands(CommandTable& t) {
    t.add(command(
        "frames", "N", "runs N frames", [](const Args& a) { return a.count("N"); },
        [](Session& s, int n) { s.runFrames(n); }));

    // The seconds become a frame count before anything runs, so a time scale changed by the game
    // on the way does not alter how many frames are run.
    t.add(command(
        "seconds", "S", "runs the whole frames that cover S seconds of unscaled time",
        [](const Args& a) { return a.seconds("S"); },
        [](Session& s, double sec) { s.runFrames(s.framesFor(sec)); }));

    // Both fields are always filled by the argument reader, so the loop below needs no default of
    // its own.
    struct Until {
        std::string path;
        double maxSeconds;
    };
    t.add(command(
        "until", "PATH shown [max S]",
        "runs frames until the object at PATH is shown (none if it already is); fails after S seconds, 30 by "
        "default",
        [](const Args& a) {
            return Until{a.path("PATH"), a.has("S") ? a.seconds("S") : 30.0};
        },
        [](Session& s, const Until& u) {
            // The limit is counted in frames rather than read from a clock, so a slow machine gets
            // no fewer frames.
            const int limit = s.framesFor(u.maxSeconds);
            int ran = 0;
            // The object is looked for before each frame and once more after the last. With a
            // limit of 3 there are up to four looks and three frames, and an object that appears
            // in the third frame still counts.
            while (!s.engine().find(u.path)) {
                if (ran >= limit)
                    throw ExpectFailure(fmt::format("{} was not shown within {} s ({} frames); it is {}",
                                                    u.path, u.maxSeconds, ran, s.describe(u.path)));
                // One frame at a time, so the script goes on right after the frame in which the
                // object appeared.
                s.runFrames(1);
                ++ran;
            }
        }));

    t.add(command(
        "timescale", "V", "sets the time scale (0 to 100), as game code would",
        [](const Args& a) {
            double v = a.number("V");
            // The range is tested on the double, before it is narrowed to float; both 0 and 100
            // are accepted.
            if (v < 0 || v > 100) throw ParseError("time scale " + a.text("V") + " is outside 0..100");
            return static_cast<float>(v);
        },
        [](Session& s, float v) { s.engine().time().timeScale = v; }));

    // The pause state belongs to the application and not to the session, so it stays until app
    // resume or other code changes it. No frame is run here.
    t.add(command(
        "app pause", "",
        "sends the application to the background: every live component hears OnApplicationPause(true)",
        [](const Args&) {}, [](Session& s) { engine::Application::setPaused(true); }));
    t.add(command(
        "app resume", "", "brings the application back: OnApplicationPause(false)", [](const Args&) {},
        [](Session& s) { engine::Application::setPaused(false); }));
}

const Extension frameCommands("frames", &addFrameCommands);

}  // namespace citydrive::script
