// The game's own entry point as a test runs it: the arguments after the program's name, and the
// exit code and everything it wrote to standard output and standard error.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/runner/runner.h"
#include "platform/log.h"

namespace main_run {

struct Ran {
    int code;
    std::string out, err;
};

inline Ran run(std::vector<std::string> args, const citydrive::WindowHost& window = {}) {
    args.insert(args.begin(), "citydrive");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = citydrive::runMain(static_cast<int>(args.size()), argv.data(), window);
    Ran r{code, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
    // The run set the log up for itself; the next test starts from the quiet default.
    engine::log::setup({}, false);
    return r;
}

}  // namespace main_run
