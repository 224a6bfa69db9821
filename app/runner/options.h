// The executable's command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/random.h"

namespace citydrive {

// The range of --frame-time, in seconds.
inline constexpr double kShortestFrameTime = 0.001;
inline constexpr double kLongestFrameTime = 1.0;

struct Options {
    bool headless = false;
    std::optional<std::filesystem::path> script;
    std::optional<std::filesystem::path> dataDir;  // as given; see resolveDataDir
    bool freshData = false;
    std::optional<std::filesystem::path> config;
    std::uint32_t seed = engine::Random::kDefaultSeed;
    double frameTime = 1.0 / 60.0;  // seconds; headless runs only
    std::optional<int> deviceMemoryMb;
    std::optional<std::string> clock;  // checked "yyyy-MM-ddTHH:mm:ss[.f]+hh:mm" text
    std::optional<std::string> scene;  // checked against the scene list later, once it is known
    std::optional<std::filesystem::path> screenshot;  // window runs: the PNG of the last frame
    std::optional<int> frames;                        // window runs: stop after this many frames
    std::optional<std::filesystem::path> record;      // window runs: write the run down as a replay
};

struct OptionsResult {
    std::optional<Options> options;  // empty: stop with exitCode
    int exitCode = 0;                // 0 for --help and --version, otherwise the bad-input code
    std::string output;  // the help text, the version, or the one-line message naming the bad input
};

// `commandHelp` goes under the options in --help (the list of script commands).
OptionsResult parseOptions(int argc, const char* const* argv, const std::string& commandHelp = {});

}  // namespace citydrive
