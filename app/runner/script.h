// A scripted session as text: one command a line, parsed whole before anything runs.
//
//   # a comment; blank lines are skipped
//   frames 10
//   expect text Canvas/Title "City Drive"
//
// Words are split on spaces and tabs. A word in double quotes may hold spaces; inside it, \"
// stands for a quote and \\ for a backslash. A # outside quotes starts a comment that runs to the
// end of the line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/runner/command_table.h"

namespace citydrive::script {

// Splits one line into words. ParseError on an unterminated quote or text glued to a closing quote.
std::vector<std::string> splitLine(std::string_view line);

struct Step {
    int line = 0;      // 1-based line number in the file
    std::string text;  // the line as written, trimmed, for messages
    Action action;
};

struct Script {
    std::string file;  // the name used in messages: FILE:LINE: ...
    std::vector<Step> steps;
    // "FILE:LINE: message", one for each bad line, in line order. A script with any is not run.
    std::vector<std::string> errors;

    bool ok() const { return errors.empty(); }
};

Script parse(std::string_view source, std::string fileName, const CommandTable& table,
             const ParseContext& context);

// The same for a list of lines (the built-in demo).
Script parseLines(const std::vector<std::string>& lines, std::string fileName, const CommandTable& table,
                  const ParseContext& context);

}  // namespace citydrive::script
