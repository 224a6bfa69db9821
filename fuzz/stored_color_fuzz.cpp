// A car's stored colour comes back from the preference store, where anything may have been
// written: a text that decodes must encode to the stored form and decode to the same colour.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "state/stored_car_color.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLog();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto colour = StoredCarColor::Decode(text);
    if (!colour) return 0;
    for (float c : {colour->r, colour->g, colour->b, colour->a})
        fuzz::check(c >= 0.f && c <= 1.f, "a decoded channel is within 0..1");
    const std::string stored = StoredCarColor::Encode(*colour);
    fuzz::check(stored.size() == 8, "the stored form is eight hex digits");
    const auto again = StoredCarColor::Decode("#" + stored);
    fuzz::check(again && StoredCarColor::Encode(*again) == stored,
                "the stored form decodes to the same colour");
    return 0;
}
