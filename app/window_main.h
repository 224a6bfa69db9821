// The window as the executable hands it to the runner: the runner boots the session and reads
// the options, the window plays the session's engine, or the script in it, frame by frame.
#pragma once

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/runner/options.h"
#include "app/runner/runner.h"
#include "app/runner/session.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "render/input_recorder.h"
#include "render/window_host.h"

namespace citydrive {

inline WindowHost windowHost() {
    WindowHost host;
    host.built = true;
    host.run = [](Session& session, const Options& o, const script::Script* script) {
        if (!script) {
            // Every played run is written down as it goes, so F9 can save a replay of a run the
            // player did not think to record; --record names the file and saves it at the end too.
            // A counted run (--frames, --screenshot) is recorded only when asked.
            std::unique_ptr<render::InputRecorder> recorder;
            std::filesystem::path file;
            if (o.record) {
                file = *o.record;
            } else if (!o.frames && !o.screenshot && !session.prefs().file().empty()) {
                // replays/ in the data folder, named after the moment the run began.
                std::string stamp =
                    session.engine().service<engine::DeviceClock>().now().toRoundTrip().substr(0, 19);
                std::replace(stamp.begin(), stamp.end(), ':', '-');
                file = session.prefs().file().parent_path() / "replays" / ("replay-" + stamp + ".txt");
            }
            if (!file.empty()) {
                render::RecordingStart start;
                start.seed = session.seed();
                start.clock = session.engine().service<engine::DeviceClock>().now().toRoundTrip();
                start.scene = session.firstScene();
                start.memoryMB = engine::Device::memoryMB();
                start.prefs = session.startingPrefs();
                // The configuration is a file of its own, which a script cannot hold.
                if (o.config)
                    start.notes.push_back("Recorded with --config " + o.config->string() +
                                          ": play it again with the same --config.");
                recorder = std::make_unique<render::InputRecorder>(session.engine(), file, std::move(start));
                recorder->onSaved = [&session, &recorder, printDump = o.record.has_value()] {
                    // With --record each save prints the state the replay ends in, so the two can
                    // be compared.
                    if (printDump)
                        session.out()
                            << session.dump().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                            << std::endl;
                    std::cerr << "citydrive: the run so far (" << recorder->frames() << " frames) is in "
                              << recorder->file().string() << "; citydrive --headless --script "
                              << recorder->file().string() << " plays it again" << std::endl;
                };
            }
            render::WindowRun run{o.frames, o.frameTime, o.screenshot, recorder.get(), o.record.has_value()};
            const bool ran = render::runWindow(session.engine(), run);
            return ran ? kExitOk : kExitCommandFailed;
        }
        render::SteppedWindow window(session.engine());
        std::string error;
        if (!window.open(error)) {
            std::cerr << "citydrive: the window cannot open: " << error << " (--headless plays without one)"
                      << std::endl;
            return kExitCommandFailed;
        }
        session.setFrameDriver([&window](double frameTime) { return window.step(frameTime); });
        const RunResult result = session.run(*script);
        session.setFrameDriver({});
        if (o.screenshot && !window.screenshot(*o.screenshot, session.frameTime(), error)) {
            std::cerr << "citydrive: --screenshot: " << error << std::endl;
            if (result.exitCode == kExitOk) return kExitCommandFailed;
        }
        return result.exitCode;
    };
    return host;
}

}  // namespace citydrive
