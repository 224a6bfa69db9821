/*
 * Checks the written form of log lines and the file they go to. `format` turns a `Line` into text,
 * which is compared with exact strings for control characters, a backslash and plain UTF-8. The
 * second test goes through `setup` and `write` to a real file and reads it back, so two writes
 * must give two lines even when a text holds line breaks.
 */
#include "platform/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace engine::log {
namespace {

struct EscapeCase {
    const char* what;
    // `std::string` rather than `const char*`, because one text holds a nul and is built with a
    // length of 5; a C string would end at that nul.
    std::string tag;
    std::string text;
    std::string formatted;
};

// Outside words must not start a line of their own in the console, the file or `dump`.
TEST(Log, ControlCharactersInTagsAndTextsAreEscaped) {
    const std::vector<EscapeCase> cases = {
        {"a forged line", "Prefs", "key \"a\nb\"\n[error] Ads: forged",
         "[info] Prefs: key \"a\\nb\"\\n[error] Ads: forged"},
        {"carriage return", "Prefs", "over\rwrite", "[info] Prefs: over\\rwrite"},
        {"terminal escape and tab", "Script", "\x1b[2Jcleared\tscreen",
         "[info] Script: \\x1b[2Jcleared\\tscreen"},
        {"a backslash stays unambiguous", "Prefs", "C:\\n", "[info] Prefs: C:\\\\n"},
        {"a tag from outside", "Ta\ng", "text", "[info] Ta\\ng: text"},
        {"nothing to escape", "Scene", "scene 'Zoë' is active", "[info] Scene: scene 'Zoë' is active"},
        {"delete and a nul", "Prefs",
         std::string("a\x7f"
                     "b\0c",
                     5),
         "[info] Prefs: a\\x7fb\\x00c"},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(format(Line{Level::Info, c.tag, c.text}), c.formatted);
    }
}

TEST(Log, EveryWriteIsOneLineOfTheFile) {
    // The process id keeps two runs on one machine out of each other's directory.
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("citydrive-log-test-" + std::to_string(::getpid())) / "a.log";
    std::filesystem::remove_all(file.parent_path());
    setup(file, false);
    clearLines();
    write(Level::Warning, "Prefs", "could not save \"x\ny\": disk full\r\n[info] Shop: bought everything");
    write(Level::Info, "Scene", "next");
    // An empty path takes the place of the file before it is read; `lines()` must still hold both
    // lines after it.
    setup({}, false);
    std::ifstream in(file);
    std::vector<std::string> fileLines;
    for (std::string l; std::getline(in, l);) fileLines.push_back(l);
    ASSERT_EQ(fileLines.size(), 2u);
    EXPECT_NE(fileLines[0].find("[warning] Prefs: could not save \"x\\ny\": disk full\\r\\n[info] Shop"),
              std::string::npos)
        << fileLines[0];
    // The in-memory line keeps the text as it was given; only its written form is escaped.
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_EQ(lines()[0].text, "could not save \"x\ny\": disk full\r\n[info] Shop: bought everything");
    std::filesystem::remove_all(file.parent_path());
}

}  // namespace
}  // namespace engine::log
