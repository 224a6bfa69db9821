// The engine's log: tagged lines at three levels, written to the console, to a file in the data
// folder and to an in-memory sink that tests and the script `dump` read.
//
// Tags name the subsystem that speaks ("Prefs", "Physics", "Ads", "Scene"...). Game code logs
// through the same calls. Nothing here throws; a log file that cannot be opened only costs the
// file sink.
#pragma once

#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine::log {

enum class Level { Info, Warning, Error };

struct Line {
    Level level;
    std::string tag;
    std::string text;
};

// Opens the file sink (appending) and turns the console sink on or off. Safe to call again: the
// previous file is closed. An empty path means no file.
void setup(const std::filesystem::path& file, bool console);

void write(Level level, std::string_view tag, std::string_view text);
inline void info(std::string_view tag, std::string_view text) { write(Level::Info, tag, text); }
inline void warning(std::string_view tag, std::string_view text) { write(Level::Warning, tag, text); }
inline void error(std::string_view tag, std::string_view text) { write(Level::Error, tag, text); }

template <class... A>
void infof(std::string_view tag, fmt::format_string<A...> f, A&&... a) {
    write(Level::Info, tag, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void warningf(std::string_view tag, fmt::format_string<A...> f, A&&... a) {
    write(Level::Warning, tag, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void errorf(std::string_view tag, fmt::format_string<A...> f, A&&... a) {
    write(Level::Error, tag, fmt::format(f, std::forward<A>(a)...));
}

// The in-memory sink: every line since the last clear, oldest first. Main thread readers only;
// writers on other threads are serialised inside write().
std::vector<Line> lines();
void clearLines();
// True when some line so far contains `needle` (tag or text).
bool contains(std::string_view needle);
// "[level] tag: text", the form the console, the file and `dump` use, with every control character
// of tag and text escaped (\n, \r, \t, \\, \x1b...), so one line stays one line.
std::string format(const Line& line);
// The same escapes for any text that is printed as one line (an error message with outside words
// in it).
std::string escaped(std::string_view text);
const char* levelName(Level level);

}  // namespace engine::log
