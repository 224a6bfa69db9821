// The configuration file is the player's to edit: any text is either loaded or refused with one
// message naming the file, and nothing in between.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLog();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const engine::ConfigLoadResult loaded = engine::Config::loadText(text, "fuzz.toml");
    if (loaded) {
        fuzz::check(loaded.error.empty(), "a loaded file carries no error");
    } else {
        fuzz::check(loaded.error.rfind("fuzz.toml", 0) == 0, "a refusal names the file first");
        fuzz::check(loaded.error.find('\n') == std::string::npos, "a refusal is one line");
    }
    return 0;
}
