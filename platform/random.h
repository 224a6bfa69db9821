// Seeded random numbers for game code. One generator for the whole run, so that a run started
// with the same seed (the headless runner's --seed) makes the same choices on every machine.
//
// The generator is std::mt19937, whose output the C++ standard fixes; the mapping from its
// output to ranges is our own, because the standard distributions are free to differ between
// standard libraries. Main thread only.
#pragma once

#include <cstdint>

namespace engine {

struct Random {
    // The generator's seed at start, before anyone calls setSeed.
    static constexpr std::uint32_t kDefaultSeed = 5489u;

    static void setSeed(std::uint32_t seed);
    static std::uint32_t seed();

    // An integer in [minInclusive, maxExclusive); minInclusive when maxExclusive <= minInclusive.
    // Every value of the range is equally likely.
    static int range(int minInclusive, int maxExclusive);
    // A float in [min, max], both ends included; the bounds may come in either order.
    static float range(float min, float max);
    // A float in [0, 1], both ends included.
    static float value();
    // The generator's next raw 32-bit output.
    static std::uint32_t next();
};

}  // namespace engine
