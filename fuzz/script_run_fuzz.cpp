// A script played in a session of the real game, from the launch scene: whatever it asks, the
// run ends with one of the documented exit codes, and an internal error (exit 4) is a fault.
// Each input may run a few seconds of game time; beyond that the run is cut, as a closed window
// cuts it.
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "app/runner/session.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr int kFrameBudget = 600;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLog();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::ostringstream out, err;
    citydrive::SessionConfig config;
    config.out = &out;
    config.err = &err;
    citydrive::Session session(config);
    const citydrive::script::Script script = session.parse(text, "fuzz.txt");
    if (!script.ok()) return 0;
    fuzz::check(session.boot(), "the launch scene boots");
    int frames = 0;
    session.setFrameDriver([&](double dt) {
        if (++frames > kFrameBudget) return false;
        session.engine().frame(dt);
        return true;
    });
    const citydrive::RunResult r = session.run(script);
    fuzz::check(r.exitCode >= citydrive::kExitOk && r.exitCode <= citydrive::kExitCommandFailed,
                "a run ends with exit 0, 1 or 3, never an internal error");
    fuzz::check(r.exitCode == citydrive::kExitOk || !r.message.empty(), "a failed run says why");
    return 0;
}
