// The window as the executable hands it to the runner: the runner boots the session and reads
// the options, the window plays the session's engine, or the script in it, frame by frame.
#pragma once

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
            std::unique_ptr<render::InputRecorder> recorder;
            if (o.record) {
                render::RecordingStart start;
                start.seed = session.seed();
                start.clock = session.engine().service<engine::DeviceClock>().now().toRoundTrip();
                start.scene = session.firstScene();
                start.memoryMB = engine::Device::memoryMB();
                start.prefs = session.startingPrefs();
                recorder =
                    std::make_unique<render::InputRecorder>(session.engine(), *o.record, std::move(start));
                // Each save prints the state the replay ends in, so the two can be compared.
                recorder->onSaved = [&session, &recorder] {
                    session.out() << session.dump().dump(-1, ' ', false,
                                                         nlohmann::json::error_handler_t::replace)
                                  << std::endl;
                    std::cerr << "citydrive: the run so far (" << recorder->frames() << " frames) is in "
                              << recorder->file().string() << "; citydrive --headless --script "
                              << recorder->file().string() << " plays it again" << std::endl;
                };
            }
            render::WindowRun run{o.frames, o.frameTime, o.screenshot, recorder.get()};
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
