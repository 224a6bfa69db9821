// Replays: a window run written down as a script (render/input_recorder.h) starts with a head of
// `replay` lines that say how the run began: the seed, the device clock, the first scene, the
// memory size and every stored preference. The runner reads that head before anything runs and
// starts the session from it, on a store of its own in memory, so that the replay meets the same
// world the recorded run met and never changes the player's own progress.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/runner/script.h"
#include "platform/prefs.h"

namespace citydrive::script {

struct ReplaySetup {
    std::uint32_t seed = 0;
    std::string clock;  // the device clock's start, as --clock takes it
    std::string scene;
    int memoryMB = 0;
    std::vector<engine::PrefsStore::Entry> prefs;  // the store as the recorded run found it
};

// The head of a replay, or nothing for an ordinary script. `error` (FILE:LINE: message) is set
// when `replay` lines are found after the head or the head has no `replay seed` line.
std::optional<ReplaySetup> replaySetup(const Script& script, std::string& error);

}  // namespace citydrive::script
