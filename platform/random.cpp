#include "platform/random.h"

#include <algorithm>
#include <random>

namespace engine {

namespace {
struct State {
    std::uint32_t seed = Random::kDefaultSeed;
    std::mt19937 gen{Random::kDefaultSeed};
};
State& state() {
    static State s;
    return s;
}
}  // namespace

void Random::setSeed(std::uint32_t seed) {
    state().seed = seed;
    state().gen.seed(seed);
}

std::uint32_t Random::seed() { return state().seed; }

std::uint32_t Random::next() { return static_cast<std::uint32_t>(state().gen()); }

int Random::range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    const std::uint64_t span =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
    // Draws at or above the largest multiple of the span are thrown back, so that the
    // remainder favours no value.
    const std::uint64_t limit = (std::uint64_t{1} << 32) / span * span;
    std::uint64_t x;
    do {
        x = next();
    } while (x >= limit);
    return static_cast<int>(minInclusive + static_cast<std::int64_t>(x % span));
}

float Random::value() { return static_cast<float>(static_cast<double>(next()) / 4294967295.0); }

float Random::range(float min, float max) {
    const double t = static_cast<double>(next()) / 4294967295.0;
    const float v = static_cast<float>(min + (static_cast<double>(max) - min) * t);
    // Rounding to float may step just past an end.
    return std::clamp(v, std::min(min, max), std::max(min, max));
}

}  // namespace engine
