#include "platform/log.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <mutex>

#include "platform/files.h"

namespace engine::log {
namespace {

struct State {
    std::mutex mutex;
    std::vector<Line> memory;
    std::shared_ptr<spdlog::logger> console;
    std::shared_ptr<spdlog::logger> file;
};

// Created on first use, so logging works during static initialisation and before setup(), when
// only the memory sink exists.
State& state() {
    static State s;
    return s;
}

// The log file holds what the player did: it is written as the data folder's other files are,
// private and never through a link planted in its place (files::AppendFile). Each line goes to the
// file as it is written, so a killed run loses none.
class PrivateFileSink final : public spdlog::sinks::base_sink<std::mutex> {
  public:
    explicit PrivateFileSink(files::AppendFile file) : m_file(std::move(file)) {}

  protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        m_file.append({formatted.data(), formatted.size()});
    }
    void flush_() override {}

  private:
    files::AppendFile m_file;
};

spdlog::level::level_enum toSpd(Level l) {
    switch (l) {
        case Level::Info:
            return spdlog::level::info;
        case Level::Warning:
            return spdlog::level::warn;
        case Level::Error:
            return spdlog::level::err;
    }
    return spdlog::level::info;
}

}  // namespace

const char* levelName(Level level) {
    switch (level) {
        case Level::Info:
            return "info";
        case Level::Warning:
            return "warning";
        case Level::Error:
            return "error";
    }
    return "info";
}

namespace {

// Tags and texts carry outside words (keys, names, paths, SQLite's messages). A line break or a
// terminal escape among them would let such a word start a line of its own, looking like one the
// game wrote, or repaint the console; so every control character is written as an escape.
void appendEscaped(std::string& out, std::string_view s) {
    for (const char ch : s) {
        // Plain char may be signed; without the cast, UTF-8 bytes from 0x80 up would be negative,
        // pass the < 0x20 test and be escaped.
        const auto c = static_cast<unsigned char>(ch);
        // Doubling the backslash keeps a typed \n distinct from an escaped line break.
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            out += fmt::format("\\x{:02x}", c);
        } else {
            out += ch;
        }
    }
}

}  // namespace

std::string escaped(std::string_view text) {
    std::string out;
    appendEscaped(out, text);
    return out;
}

std::string format(const Line& line) {
    std::string out = fmt::format("[{}] ", levelName(line.level));
    appendEscaped(out, line.tag);
    out += ": ";
    appendEscaped(out, line.text);
    return out;
}

namespace {
void setupSinks(const std::filesystem::path& file, bool console, std::string& refused);
}  // namespace

void setup(const std::filesystem::path& file, bool console) {
    std::string refused;  // told once the sinks are in place, on the console too
    setupSinks(file, console, refused);
    if (!refused.empty()) warning("Log", refused);
}

namespace {

void setupSinks(const std::filesystem::path& file, bool console, std::string& refused) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.file.reset();
    s.console.reset();
    if (console) {
        // stderr keeps stdout free for the runner's JSON output.
        s.console =
            std::make_shared<spdlog::logger>("console", std::make_shared<spdlog::sinks::stderr_sink_mt>());
        s.console->set_pattern("%v");
    }
    if (!file.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        files::AppendFile out;
        std::string why;
        if (out.open(file, why)) {
            s.file =
                std::make_shared<spdlog::logger>("file", std::make_shared<PrivateFileSink>(std::move(out)));
            s.file->set_pattern("%Y-%m-%d %H:%M:%S.%e %v");
        } else {
            refused = "cannot open log file " + file.string() + ": " + why;
        }
    }
}

}  // namespace

void write(Level level, std::string_view tag, std::string_view text) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    Line line{level, std::string(tag), std::string(text)};
    const std::string formatted = format(line);
    // The finished string goes in as a message, not a format string, so braces in it are printed
    // as they are.
    if (s.console) s.console->log(toSpd(level), formatted);
    if (s.file) s.file->log(toSpd(level), formatted);
    s.memory.push_back(std::move(line));
}

std::vector<Line> lines() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // The copy is made under the lock, so later writes cannot disturb the caller's list.
    return s.memory;
}

void clearLines() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.memory.clear();
}

bool contains(std::string_view needle) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    for (const Line& l : s.memory) {
        // Tag and text are searched separately and unescaped: "Ads: x" does not match tag "Ads"
        // with text "x".
        if (l.text.find(needle) != std::string::npos || l.tag.find(needle) != std::string::npos) return true;
    }
    return false;
}

}  // namespace engine::log
