// What every fuzz target shares: a check that aborts (so libFuzzer keeps the input that broke
// it), and the game's log kept off the console and cleared between inputs.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "platform/log.h"

namespace fuzz {

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void check(bool holds, const char* what) {
    if (!holds) fail(what);
}

// Once per process: no log file, no console. The lines the log keeps in memory are cleared
// before each input, so a long run does not grow.
inline void quietLog() {
    static const bool once = [] {
        engine::log::setup({}, false);
        return true;
    }();
    (void)once;
    engine::log::clearLines();
}

}  // namespace fuzz
