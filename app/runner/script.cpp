/*
 * Turns script text into steps without running any of them. The text is cut into lines, each line
 * into words, and the command table makes of the words the action that a step carries. A
 * ParseError from the splitting or from the table ends only its own line, so one pass reports
 * every bad line. Steps can therefore stand beside errors, and a caller must check ok() before
 * running the result.
 */
#include "app/runner/script.h"

#include "platform/log.h"

namespace citydrive::script {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(std::string_view s) {
    while (!s.empty() && (isSpace(s.front()) || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (isSpace(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return std::string(s);
}

}  // namespace

std::vector<std::string> splitLine(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        if (isSpace(line[i]) || line[i] == '\r') {
            ++i;
            continue;
        }
        // Tested only where a word begins: a#b stays one word, while a #b ends the line after a.
        if (line[i] == '#') break;
        std::string word;
        if (line[i] == '"') {
            const std::size_t open = i++;
            bool closed = false;
            while (i < n) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // A backslash before any other character stays as written: "a\n" holds a backslash
                // and an n.
                if (c == '\\' && i < n && (line[i] == '"' || line[i] == '\\')) c = line[i++];
                word += c;
            }
            if (!closed)
                throw ParseError("unterminated quote: the \" at column " + std::to_string(open + 1) +
                                 " is never closed");
            // i is already past the closing quote, so as a 1-based column it names the quote
            // itself: for "a"b it is 3.
            if (i < n && !isSpace(line[i]) && line[i] != '\r')
                throw ParseError("text right after a closing quote at column " + std::to_string(i) +
                                 ": put a space between words");
        } else {
            while (i < n && !isSpace(line[i]) && line[i] != '\r') {
                if (line[i] == '"')
                    throw ParseError("a quote inside a word at column " + std::to_string(i + 1) +
                                     ": quote the whole word");
                word += line[i++];
            }
        }
        // A quoted "" arrives here as an empty word and is kept, so it still counts as an
        // argument.
        words.push_back(std::move(word));
    }
    return words;
}

Script parseLines(const std::vector<std::string>& lines, std::string fileName, const CommandTable& table,
                  const ParseContext& context) {
    Script s;
    s.file = std::move(fileName);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int lineNo = static_cast<int>(i) + 1;
        try {
            std::vector<std::string> words = splitLine(lines[i]);
            // Blank and comment lines give no step but still count in lineNo, so messages match
            // the file.
            if (words.empty()) continue;
            Step step{lineNo, trimmed(lines[i]), table.parse(words, context)};
            s.steps.push_back(std::move(step));
        } catch (const ParseError& e) {
            // The words of a bad line come back in its message; a control byte among them is
            // written as an escape, as in the log, so that it cannot act on the terminal.
            s.errors.push_back(engine::log::escaped(s.file + ":" + std::to_string(lineNo) + ": " + e.what()));
        }
    }
    return s;
}

Script parse(std::string_view source, std::string fileName, const CommandTable& table,
             const ParseContext& context) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= source.size()) {
        std::size_t nl = source.find('\n', start);
        if (nl == std::string_view::npos) {
            // A newline at the end of the source adds no empty last line: "a\n" gives one line.
            if (start < source.size()) lines.emplace_back(source.substr(start));
            break;
        }
        lines.emplace_back(source.substr(start, nl - start));
        start = nl + 1;
    }
    return parseLines(lines, std::move(fileName), table, context);
}

}  // namespace citydrive::script
