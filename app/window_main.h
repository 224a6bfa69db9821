// The window as the executable hands it to the runner: the runner boots the session and reads
// the options, the window plays the session's engine, or the script in it, frame by frame.
#pragma once

#include <iostream>

#include "app/runner/options.h"
#include "app/runner/runner.h"
#include "app/runner/session.h"
#include "render/window_host.h"

namespace citydrive {

inline WindowHost windowHost() {
    WindowHost host;
    host.built = true;
    host.run = [](Session& session, const Options& o, const script::Script* script) {
        if (!script) {
            const bool ran = render::runWindow(session.engine(), {o.frames, o.frameTime, o.screenshot});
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
