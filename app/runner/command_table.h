// The script commands and the `dump` sections, as a table that any runner file can add to.
//
// A command is one entry: its name (one or more words), its argument pattern, a one-line help
// text, a parse function that checks the words and returns what the run needs, and a run
// function. Every line of a script is parsed before the first frame runs, so a parse function
// reports every mistake it can see (a bad number, an unknown key, a malformed path) and the run
// function is left with run-time trouble only (a missing object, a hidden button).
//
//   void addMyCommands(script::CommandTable& t) {
//       t.add(script::command("honk", "TIMES [loud]", "honks the driven car's horn",
//           [](const script::Args& a) { return std::pair{a.count("TIMES"), a.has("loud")}; },
//           [](Session& s, const std::pair<int, bool>& p) { ... }));
//       t.addDumpSection("horn", [](Session& s) { return nlohmann::json{{"honks", 3}}; });
//   }
//   const script::Extension myCommands("horn", &addMyCommands);   // at namespace scope
//
// Argument patterns are words separated by spaces:
//   N, PATH, TEXT   an upper-case word is a placeholder: any one script word (quote it to hold spaces)
//   shown           a lower-case word must be written as is
//   int|float       one of the listed words; read it back with a.text("int|float")
//   [max S]         an optional group started by a lower-case word, which switches it on
//   [BRAKE]         a positional optional word: taken when a word is left (put these last)
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/input.h"
#include "platform/prefs.h"

namespace engine {
class GameObject;
}

namespace citydrive {

class Session;

namespace script {

// A mistake in a script line, found while parsing (before anything runs).
class ParseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A command that could not do its work at run time: the path names no shown object, the button
// does not take clicks...
class CommandError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An `expect` that did not hold; the message says what was expected and what was found.
class ExpectFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What a parse function may look at besides the words: the scene list, so that a misspelt scene
// name is caught before the run.
// Beyond these a script's number is refused at parse time. Every command turns its numbers into
// floats, frame counts or clock ticks; a million either way keeps all of those in range (a
// position, a speed, a time scale, hours on the device clock, a price), and a million seconds
// are eleven and a half days of game time.
inline constexpr double kLargestNumber = 1e6;
inline constexpr double kLongestSeconds = 1e6;

struct ParseContext {
    std::vector<std::string> sceneNames;
};

// The words of one script line after the command name, matched against the command's pattern.
// Every getter takes a placeholder's name as written in the pattern and raises ParseError with a
// message naming the word and the placeholder when the word does not fit.
class Args {
  public:
    Args(std::map<std::string, std::string, std::less<>> words, const ParseContext& context)
        : m_words(std::move(words)), m_context(&context) {}

    // The word given for a placeholder, a choice or an optional group's keyword.
    const std::string& text(std::string_view name) const;
    // True when the placeholder (or optional keyword) was given.
    bool has(std::string_view name) const;
    // A whole number of at least 0.
    int count(std::string_view name) const;
    // Any 32-bit whole number.
    int integer(std::string_view name) const;
    // A finite number of at most kLargestNumber either way.
    double number(std::string_view name) const;
    // A finite number of seconds from 0 to kLongestSeconds.
    double seconds(std::string_view name) const;
    // An object path: names separated by single slashes, no empty name.
    std::string path(std::string_view name) const;
    // A key name as input.h knows it (Escape, Back, Space, Enter, W...).
    engine::Key key(std::string_view name) const;
    // A scene of the scene list.
    std::string scene(std::string_view name) const;
    // The value of a `pref` line: the choice `typeName` (int, float or string) says how to read
    // the word of `valueName`.
    engine::PrefsStore::Value prefValue(std::string_view typeName, std::string_view valueName) const;

    const ParseContext& context() const { return *m_context; }

  private:
    std::map<std::string, std::string, std::less<>> m_words;
    const ParseContext* m_context;
};

// A parsed line, ready to run.
using Action = std::function<void(Session&)>;

struct CommandSpec {
    std::string name;     // "frames", "expect shown"
    std::string pattern;  // "N", "PATH shown [max S]"
    std::string help;     // one line for --help and the docs
    std::function<Action(const Args&)> bind;

    std::string usage() const { return pattern.empty() ? name : name + " " + pattern; }
};

// Builds a command from a parse function (const Args&) -> P and a run function (Session&, const P&).
// A parse function returning void goes with a run function taking the session only.
template <class Parse, class Run>
CommandSpec command(std::string name, std::string pattern, std::string help, Parse parse, Run run) {
    using Parsed = std::invoke_result_t<Parse, const Args&>;
    CommandSpec c{std::move(name), std::move(pattern), std::move(help), {}};
    c.bind = [parse, run](const Args& a) -> Action {
        if constexpr (std::is_void_v<Parsed>) {
            parse(a);
            return [run](Session& s) { run(s); };
        } else {
            return [run, p = parse(a)](Session& s) { run(s, p); };
        }
    };
    return c;
}

// A `dump` section: its key in the JSON line and the function that fills it at dump time.
// An ordered object, so a section can keep an order it was given (a section built as a plain
// nlohmann::json comes through with its keys sorted).
using DumpSection = std::function<nlohmann::ordered_json(Session&)>;

// `down PATH` and `up PATH`: a finger going down on, or coming up from, the held control
// (engine::PointerControl) at PATH.
enum class PointerPhase { Down, Up };

class CommandTable {
  public:
    // Every Extension linked into the program: the core ones first, then the others in name order.
    static const CommandTable& standard();
    // The core extensions only (tests that add their own).
    static CommandTable builtIn();

    // A second command or section of the same name is a programming error: std::logic_error.
    void add(CommandSpec spec);
    void addDumpSection(std::string key, DumpSection section);

    // The command whose name is the longest run of leading words; nullptr when none is.
    // `nameWords` receives the number of words its name took.
    const CommandSpec* find(const std::vector<std::string>& words, std::size_t& nameWords) const;
    // Parses one line's words (the name included) into an action. ParseError on any mistake.
    Action parse(const std::vector<std::string>& words, const ParseContext& context) const;

    const std::vector<CommandSpec>& commands() const { return m_commands; }
    const std::map<std::string, DumpSection>& dumpSections() const { return m_sections; }

  private:
    std::vector<CommandSpec> m_commands;
    std::map<std::string, DumpSection> m_sections;
};

// A file's contribution to the standard table, registered by constructing one at namespace scope.
// The registration function runs when the standard table is first built, never earlier, so it
// may rely on anything a normal function can.
class Extension {
  public:
    Extension(std::string name, void (*addTo)(CommandTable&));
};

// The script language's own commands are extensions too, of these names (commands_frames.cpp,
// commands_input.cpp, commands_state.cpp, commands_expect.cpp), in this order.
inline constexpr std::string_view kCoreExtensions[] = {"frames", "input", "state", "expect"};

}  // namespace script
}  // namespace citydrive
