// The start of a command line that runs a program in a fresh X server of its own (xvfb-run) at
// the window's 1280x720.
//
// `xvfb-run -a` takes the first display number with no lock file, and two test programs that start
// at once (ctest runs them in parallel) can both take it: the second server fails and its test
// with it. Each process starts its search at a number of its own, so parallel runs do not meet.
#pragma once

#include <unistd.h>

#include <string>

namespace testsupport {

inline std::string xvfbRun() {
    return "xvfb-run -a -n " + std::to_string(100 + ::getpid() % 20000) + " -s '-screen 0 1280x720x24'";
}

}  // namespace testsupport
