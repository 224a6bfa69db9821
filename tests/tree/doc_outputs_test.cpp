// What docs/scripting.md shows the game printing is what the game prints: the demo's output as
// the demo really plays it, the dump example as the dump of the doc's first example script, and
// the log lines its command tables' examples expect as lines that run writes.
// (Every example script of the docs is also played as it stands, by tools/run_doc_examples.sh.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/runner/runner.h"
#include "platform/log.h"
#include "support/main_run.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRoot = CITYDRIVE_SOURCE_DIR;

std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The body of the first fenced block whose opening fence is exactly `fence`, after the line
// `after` (from the start when empty).
std::string block(const std::string& markdown, const std::string& fence, const std::string& after = "") {
    const std::vector<std::string> ls = lines(markdown);
    std::size_t i = 0;
    if (!after.empty()) {
        while (i < ls.size() && ls[i] != after) ++i;
        if (i == ls.size()) return "";
    }
    while (i < ls.size() && ls[i] != fence) ++i;
    std::string body;
    for (++i; i < ls.size() && ls[i].rfind("```", 0) != 0; ++i) body += ls[i] + "\n";
    return body;
}

using main_run::Ran;
using main_run::run;

class DocOutputs : public testing::Test {
  protected:
    void SetUp() override {
        root = scratch_dir::make("citydrive-doc-outputs");
        doc = readFile(kRoot / "docs/scripting.md");
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
    std::string doc;
};

// Figures (positions, speeds, counts of traffic, frames) move with every change to the physics
// or the traffic; the steps, their words, the scenes and the order are the demo's own.
std::string withoutFigures(const std::string& line) {
    static const std::regex number(R"(-?[0-9]+(\.[0-9]+)?)");
    return std::regex_replace(line, number, "#");
}

TEST_F(DocOutputs, TheDemosOutputIsWhatTheDemoPrints) {
    const std::vector<std::string> shown = lines(block(doc, "```text", "### The demo"));
    ASSERT_GT(shown.size(), 5u) << "docs/scripting.md's demo section shows the demo's output";
    const Ran r = run({"--headless", "--data-dir", (root / "data").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> printed = lines(r.out);
    ASSERT_EQ(shown.size(), printed.size()) << "the doc shows every line the demo prints; it prints:\n"
                                            << r.out;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(withoutFigures(shown[i]), withoutFigures(printed[i])) << "line " << i + 1;
        // The run's length is the demo's, give or take what physics changes make of it.
        if (shown[i].rfind("frames: ", 0) == 0) {
            const double inDoc = std::stod(shown[i].substr(8)), real = std::stod(printed[i].substr(8));
            EXPECT_NEAR(inDoc, real, real * 0.05) << "the doc's frame count is the demo's, to 5 %";
        }
    }
}

// `shortened` holds what the real dump holds: keys in its order, the same scalars, a subset of
// an object's members, and the elements of a list in its order.
void expectShortenedFrom(const nlohmann::ordered_json& shortened, const nlohmann::ordered_json& real,
                         const std::string& at) {
    if (shortened.is_object() && real.is_object()) {
        auto r = real.begin();
        for (auto s = shortened.begin(); s != shortened.end(); ++s) {
            while (r != real.end() && r.key() != s.key()) ++r;
            if (r == real.end()) {
                ADD_FAILURE() << at << "/" << s.key() << ": not in the dump, or out of its order";
                return;
            }
            expectShortenedFrom(s.value(), r.value(), at + "/" + s.key());
        }
    } else if (shortened.is_array() && real.is_array()) {
        std::size_t r = 0;
        for (const nlohmann::ordered_json& s : shortened) {
            while (r < real.size() && real[r] != s) ++r;
            if (r == real.size()) {
                ADD_FAILURE() << at << ": " << s.dump() << " is not in the dump's list (in its order)";
                return;
            }
            ++r;
        }
    } else {
        EXPECT_EQ(shortened, real) << at;
    }
}

TEST_F(DocOutputs, TheDumpExampleIsTheDumpOfTheFirstExampleShortened) {
    const std::string script = block(doc, "```script");
    const std::string example = block(doc, "```json", "## The dump line");
    ASSERT_NE(script.find("\ndump\n"), std::string::npos) << "the first example script dumps";
    ASSERT_FALSE(example.empty());
    const nlohmann::ordered_json shortened = nlohmann::ordered_json::parse(example);

    const fs::path file = root / "first.txt";
    std::ofstream(file) << script;
    const Ran r = run(
        {"--headless", "--script", file.string(), "--data-dir", (root / "data").string(), "--fresh-data"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> out = lines(r.out);
    ASSERT_EQ(out.size(), 1u) << r.out;
    const nlohmann::ordered_json real = nlohmann::ordered_json::parse(out[0]);
    expectShortenedFrom(shortened, real, "");
    // The widgets it names are the scene's own: shown, with their texts.
    ASSERT_TRUE(shortened.contains("shown") && shortened.contains("texts"));
    for (const auto& [path, text] : shortened["texts"].items())
        EXPECT_NE(std::find(real["shown"].begin(), real["shown"].end(), path), real["shown"].end()) << path;
}

// The doc's example of frames longer than the physics steps cover, played at the frame time it
// names: its dump lines are the shortened ones the doc shows (game time 0.16 s a frame at most).
TEST_F(DocOutputs, TheLongFramesExampleIsWhatTheGameDoesAtAQuarterSecondAFrame) {
    const std::string heading = "#### Frames longer than 0.16 s";
    const std::string script = block(doc, "```script", heading);
    const std::vector<std::string> shown = lines(block(doc, "```json", heading));
    ASSERT_NE(doc.find("played with `--frame-time 0.25`"), std::string::npos);
    ASSERT_EQ(shown.size(), 2u) << "the doc shows both dump lines";
    const fs::path file = root / "long.txt";
    std::ofstream(file) << script;
    const Ran r = run({"--headless", "--script", file.string(), "--data-dir", (root / "data").string(),
                       "--fresh-data", "--frame-time", "0.25"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> out = lines(r.out);
    ASSERT_EQ(out.size(), 2u) << r.out;
    for (std::size_t i = 0; i < 2; ++i)
        expectShortenedFrom(nlohmann::ordered_json::parse(shown[i]), nlohmann::ordered_json::parse(out[i]),
                            "dump " + std::to_string(i + 1));
}

// The examples of `expect log` and `expect nolog` in the command tables hold after the doc's
// first example script: a line the game never writes (or writes only in a run unlike the
// examples') would not.
TEST_F(DocOutputs, TheLogLinesTheTablesExpectAreWrittenByTheFirstExample) {
    static const std::regex example(R"(^\| `expect (no)?log TEXT` \| `(expect (no)?log "[^"`]*")` \|)");
    std::string script = block(doc, "```script");
    int examples = 0;
    for (const std::string& l : lines(doc)) {
        std::smatch m;
        if (std::regex_search(l, m, example)) {
            script += m[2].str() + "\n";
            ++examples;
        }
    }
    ASSERT_EQ(examples, 2) << "one example of each in docs/scripting.md";
    const fs::path file = root / "logs.txt";
    std::ofstream(file) << script;
    const Ran r = run(
        {"--headless", "--script", file.string(), "--data-dir", (root / "data").string(), "--fresh-data"});
    EXPECT_EQ(r.code, 0) << script << r.err;
}

}  // namespace
