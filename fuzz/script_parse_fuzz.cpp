// The script parser reads a whole file before anything runs: any text gives either steps to
// run or one "FILE:LINE: message" for each bad line, naming a line of the file.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/runner/command_table.h"
#include "app/runner/script.h"
#include "fuzz/fuzz_support.h"
#include "scenes/scene_list.h"

namespace {

const citydrive::script::ParseContext& context() {
    // Built at the first input and kept for the process, so later inputs skip the scene
    // registration. The engine serves only to list the scene names and ends with the lambda.
    static const citydrive::script::ParseContext c = [] {
        engine::Engine e;
        scenes::registerGameScenes(e);
        citydrive::script::ParseContext ctx;
        for (const engine::SceneInfo& s : e.sceneList()) ctx.sceneNames.push_back(s.name);
        return ctx;
    }();
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLog();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const citydrive::script::Script s =
        citydrive::script::parse(text, "fuzz.txt", citydrive::script::CommandTable::standard(), context());
    // One more than the newlines: "a\nb" has 2 lines, and an empty text still has 1.
    int lines = 1;
    for (char c : text) lines += c == '\n';
    if (!s.ok()) {
        for (const std::string& e : s.errors) {
            fuzz::check(e.rfind("fuzz.txt:", 0) == 0, "an error names the file");
            // The offset 9 skips "fuzz.txt:", whose presence was checked just above, so
            // "fuzz.txt:12: ..." gives 12. Text with no number there gives 0, which the next check
            // refuses.
            const int line = std::atoi(e.c_str() + 9);
            fuzz::check(line >= 1 && line <= lines, "an error names a line of the file");
            fuzz::check(std::none_of(e.begin(), e.end(),
                                     [](char ch) {
                                         // Where char is signed, a UTF-8 byte from 0x80 up would
                                         // be negative and pass for a control byte without this
                                         // cast.
                                         const auto c = static_cast<unsigned char>(ch);
                                         return c < 0x20 || c == 0x7f;
                                     }),
                        "an error reaches the terminal with no control byte");
        }
        return 0;
    }
    // Line numbers start at 1, so 0 lets the first step through; the strict comparison also means
    // two steps cannot share a line.
    int last = 0;
    for (const citydrive::script::Step& step : s.steps) {
        fuzz::check(step.line > last && step.line <= lines, "steps keep the order of their lines");
        last = step.line;
    }
    return 0;
}
