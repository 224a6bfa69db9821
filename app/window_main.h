// The window as the executable hands it to the runner: the runner boots the session and reads
// the options, the window plays the session's engine.
#pragma once

#include "app/runner/options.h"
#include "app/runner/runner.h"
#include "app/runner/session.h"
#include "render/window_host.h"

namespace citydrive {

inline WindowHost windowHost() {
    WindowHost host;
    host.built = true;
    host.run = [](Session& session, const Options& o) {
        const bool ran = render::runWindow(session.engine(), {o.frames, o.frameTime, o.screenshot});
        return ran ? kExitOk : kExitCommandFailed;
    };
    return host;
}

}  // namespace citydrive
