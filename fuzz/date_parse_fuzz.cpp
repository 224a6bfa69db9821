// The date parser reads the --clock option and every date the game stored (daily rewards, the
// last claim). Whatever text it accepts must print back as a date it reads the same, and stand
// for the same instant.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/clock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLog();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto parsed = engine::DateTime::parse(text, &error);
    if (!parsed) {
        fuzz::check(!error.empty(), "a refused date says why");
        return 0;
    }
    const engine::DateTime& d = *parsed;
    fuzz::check(d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31 && d.hour >= 0 && d.hour <= 23 &&
                    d.minute >= 0 && d.minute <= 59 && d.second >= 0 && d.second <= 59 && d.fraction >= 0 &&
                    d.fraction <= 9'999'999 && d.utcOffsetMinutes >= -14 * 60 &&
                    d.utcOffsetMinutes <= 14 * 60,
                "an accepted date has its fields in range");
    const std::string printed = d.toRoundTrip();
    const auto again = engine::DateTime::parse(printed);
    fuzz::check(again && *again == d, "the printed form reads back as the same date");
    fuzz::check(engine::DateTime::fromUtcTicks(d.utcTicks(), d.utcOffsetMinutes) == d,
                "the same instant from its ticks");
    return 0;
}
