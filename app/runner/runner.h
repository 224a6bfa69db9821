// The citydrive executable's entry: command-line options, data folder, headless runner, window.
#pragma once

namespace citydrive {

int runMain(int argc, char** argv);

}  // namespace citydrive
