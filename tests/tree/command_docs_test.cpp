// The docs (docs/scripting.md, and the doc of each package that brings its own commands) document
// the runner's own command table: every command there has a row, and every row is a command (a row may spell
// out one of a command's choices, as `pref int KEY VALUE` does for `pref int|float|string KEY VALUE`).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/runner/command_table.h"

namespace {

std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The first cells of the rows of every table headed "| Command |", as written (`\|` read as `|`).
std::vector<std::string> documentedUsages(const std::string& markdown) {
    std::vector<std::string> out;
    std::istringstream in(markdown);
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| Command |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (line.empty() || line[0] != '|') {
            inTable = false;
            continue;
        }
        if (!inTable || line.rfind("|---", 0) == 0) continue;
        const auto open = line.find('`');
        const auto close = line.find('`', open + 1);
        if (open == std::string::npos || close == std::string::npos) continue;
        std::string cell = line.substr(open + 1, close - open - 1);
        for (std::size_t p; (p = cell.find("\\|")) != std::string::npos;) cell.replace(p, 2, "|");
        out.push_back(cell);
    }
    return out;
}

// Whether a documented usage is the command's own, or the command's with one of its choices
// (`a|b|c`) narrowed to one of them.
bool documents(const std::string& doc, const std::string& usage) {
    if (doc == usage) return true;
    const std::vector<std::string> d = words(doc), u = words(usage);
    if (d.size() != u.size()) return false;
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (d[i] == u[i]) continue;
        const std::string choices = "|" + u[i] + "|";
        if (u[i].find('|') == std::string::npos || choices.find("|" + d[i] + "|") == std::string::npos)
            return false;
    }
    return true;
}

std::vector<std::string> standardUsages() {
    std::vector<std::string> out;
    for (const auto& c : citydrive::script::CommandTable::standard().commands()) out.push_back(c.usage());
    return out;
}

TEST(CommandDocs, DocumentsMatchTheirCommandsTheWayTheTestReadsThem) {
    EXPECT_TRUE(documents("pref int KEY VALUE", "pref int|float|string KEY VALUE"));
    EXPECT_TRUE(documents("expect speed above|below KMH", "expect speed above|below KMH"));
    EXPECT_FALSE(documents("pref long KEY VALUE", "pref int|float|string KEY VALUE"));
    EXPECT_FALSE(documents("frames N M", "frames N"));
    EXPECT_FALSE(documents("frame N", "frames N"));
    EXPECT_EQ(documentedUsages("| Command | Example | What |\n|---|---|---|\n| `a X\\|Y` | `a X` | does |\n\n"
                               "| Key | Value |\n| `frame` | frames |\n"),
              (std::vector<std::string>{"a X|Y"}));
}

TEST(CommandDocs, TheDocsHaveARowForEveryCommandAndACommandForEveryRow) {
    std::vector<std::string> rows;
    for (const auto& e :
         std::filesystem::directory_iterator(std::filesystem::path(CITYDRIVE_SOURCE_DIR) / "docs")) {
        if (e.path().extension() != ".md") continue;
        std::ifstream in(e.path());
        std::stringstream ss;
        ss << in.rdbuf();
        for (std::string& r : documentedUsages(ss.str())) rows.push_back(std::move(r));
    }
    const std::vector<std::string> usages = standardUsages();
    ASSERT_GT(rows.size(), 20u) << "the doc's command tables were not found";

    std::string undocumented, unknown;
    for (const std::string& u : usages) {
        bool found = false;
        for (const std::string& r : rows) found = found || documents(r, u);
        if (!found) undocumented += "\n  " + u;
    }
    for (const std::string& r : rows) {
        bool found = false;
        for (const std::string& u : usages) found = found || documents(r, u);
        if (!found) unknown += "\n  " + r;
    }
    EXPECT_TRUE(undocumented.empty()) << "commands with no row in docs/:" << undocumented;
    EXPECT_TRUE(unknown.empty()) << "rows of docs/ that are no command:" << unknown;
}

}  // namespace
