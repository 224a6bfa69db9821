// The layers hold: every `#include "..."` of the tree is one the layer table of
// docs/architecture.md allows, and no platform header pulls in SDL, OpenGL, ImGui or Bullet.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Paths elsewhere in these tests are relative to this root and use forward slashes, so they
// compare directly with the folder prefixes of the table.
const fs::path kRoot = CITYDRIVE_SOURCE_DIR;

// One row of the table. Folders and exceptions are matched as plain string prefixes, so the
// trailing slash matters: without it, "state" would also claim "statement/x.h".
struct Layer {
    std::string name;
    std::vector<std::string> folders;  // "state/", "platform/"
    // Layer names, the layer's own included: refusal() gives no free pass to an include within one
    // layer, so a row must list itself.
    std::vector<std::string> mayInclude;
    std::vector<std::string> except;  // path prefixes refused even in an allowed layer
};

// A file that cannot be opened reads as an empty string rather than an error, so the callers guard
// against finding nothing.
std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Returns the first capture group of each match, in order, and drops the text between matches;
// `item` must therefore have a group.
std::vector<std::string> split(const std::string& s, const std::regex& item) {
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(s.begin(), s.end(), item); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1].str());
    return out;
}

// The rows between the layers marker and its end; empty when the table is missing.
std::vector<Layer> parseLayers(const std::string& markdown) {
    std::vector<Layer> layers;
    const auto begin = markdown.find("<!-- layers");
    const auto end = markdown.find("<!-- end of layers -->");
    if (begin == std::string::npos || end == std::string::npos || end < begin) return layers;
    std::istringstream rows(markdown.substr(begin, end - begin));
    // Only a lowercase first cell followed by exactly three more cells matches, so the header, the
    // dashed rule and the markers fall out. A row with another number of cells is skipped without
    // a message.
    const std::regex row(R"(^\|\s*([a-z]+)\s*\|([^|]*)\|([^|]*)\|([^|]*)\|\s*$)");
    const std::regex quoted("`([^`]+)`");
    const std::regex word("([a-z]+)");
    std::string line;
    while (std::getline(rows, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, row) || m[1] == "Layer") continue;
        // Folders and exceptions are the backquoted parts of their cells, allowed layers the bare
        // words. The render row of the small table gives folders {render/}, may include {platform,
        // render} and except {platform/vehicle/}.
        layers.push_back({m[1], split(m[2], quoted), split(m[3], word), split(m[4], quoted)});
    }
    return layers;
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The first row with a matching prefix wins, so table order decides between nested folders. The
// pointer points into `layers` and lasts only as long as that vector is alive and unchanged.
const Layer* layerOf(const std::vector<Layer>& layers, const std::string& path) {
    for (const Layer& l : layers)
        for (const std::string& f : l.folders)
            if (startsWith(path, f)) return &l;
    return nullptr;
}

// Why `from` (a path from the root) may not include `to` (the included file, from the root);
// nothing when it may.
std::optional<std::string> refusal(const std::vector<Layer>& layers, const std::string& from,
                                   const std::string& to) {
    // The checks go from coarse to fine: both paths need a layer, then the layers must be allowed,
    // then the exceptions and private folders can still refuse. The first failure is the reason
    // given.
    const Layer* a = layerOf(layers, from);
    if (!a) return from + " is in no layer of the table";
    const Layer* b = layerOf(layers, to);
    if (!b) return from + " includes " + to + ", which is in no layer of the table";
    if (std::find(a->mayInclude.begin(), a->mayInclude.end(), b->name) == a->mayInclude.end())
        return from + " (" + a->name + ") includes " + to + " (" + b->name + ")";
    for (const std::string& e : a->except)
        if (startsWith(to, e)) return from + " (" + a->name + ") includes " + to + ", under " + e;
    // A detail/ folder is private to the folder that holds it.
    if (const auto d = to.find("/detail/"); d != std::string::npos && !startsWith(from, to.substr(0, d + 1)))
        return from + " includes the private " + to;
    // For platform/physics/detail/impl.h the required prefix is "platform/physics/":
    // platform/physics/world.cpp has it and gets here, platform/ui/canvas.cpp does not.
    return std::nullopt;
}

// The file a quoted include names, from the root: next to the including file, from the root, or
// (for tests) from tests/. Nothing for a header outside the tree (a library's).
std::optional<std::string> resolve(const std::string& from, const std::string& include) {
    // Order matters: the first candidate that exists wins, so a file beside the includer hides one
    // of the same name at the root. Normalising folds ".." away, as in
    // "tests/tree/../support/x.h", which would otherwise miss the prefixes of the table.
    std::vector<fs::path> candidates{fs::path(from).parent_path() / include, fs::path(include)};
    if (startsWith(from, "tests/")) candidates.push_back(fs::path("tests") / include);
    for (const fs::path& c : candidates)
        if (fs::exists(kRoot / c)) return fs::path(c).lexically_normal().generic_string();
    return std::nullopt;
}

std::vector<std::string> sourcesOf(const std::vector<Layer>& layers) {
    std::vector<std::string> files;
    for (const Layer& l : layers)
        for (const std::string& f : l.folders) {
            // The directory iterator throws on a missing folder, so a folder named in the table
            // but absent from the tree is passed over here.
            if (!fs::is_directory(kRoot / f)) continue;
            for (const auto& e : fs::recursive_directory_iterator(kRoot / f)) {
                const std::string ext = e.path().extension().string();
                if (e.is_regular_file() && (ext == ".cpp" || ext == ".h"))
                    files.push_back(fs::relative(e.path(), kRoot).generic_string());
            }
        }
    // Directory iteration has no fixed order; sorting keeps the failure lists the same from run to
    // run.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> quotedIncludes(const std::string& text) {
    // The multiline flag lets ^ match at every line, not just at the start of the file. The "re"
    // delimiter is needed because the pattern itself contains )" and would end a plain raw string.
    static const std::regex inc(R"re(^\s*#\s*include\s*"([^"]+)")re", std::regex::multiline);
    return split(text, inc);
}

// Parsed once and shared by the tests; being static, it also keeps pointers from layerOf() valid.
const std::vector<Layer>& treeLayers() {
    static const std::vector<Layer> layers = parseLayers(readFile(kRoot / "docs/architecture.md"));
    return layers;
}

// ---- the rules, on a small table ---------------------------------------------------------------------

const char* kSmallTable = R"(
<!-- layers -->
| Layer | Folders | May include | Except |
|---|---|---|---|
| platform | `platform/` | platform | |
| game | `state/` `gameplay/` | platform, game | |
| render | `render/` | platform, render | `platform/vehicle/` |
<!-- end of layers -->
)";

struct IncludeCase {
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores, and it must be unique.
    const char* name;
    const char* from;
    const char* to;
    bool allowed;
};

class LayerRule : public testing::TestWithParam<IncludeCase> {};

TEST_P(LayerRule, AllowsWhatTheTableSaysAndNothingElse) {
    const IncludeCase& c = GetParam();
    // Parsing the table here means each case exercises parseLayers() as well as refusal(). The
    // temporary table may die after this statement because the reason is returned as its own
    // string.
    const std::optional<std::string> why = refusal(parseLayers(kSmallTable), c.from, c.to);
    EXPECT_EQ(!why.has_value(), c.allowed) << (why ? *why : "allowed");
}

// Several cases come in pairs that differ in one respect, such as an excepted package and its
// neighbour, or a private header seen from inside and from outside, so a failure points at one
// rule.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayerRule,
    testing::Values(IncludeCase{"down", "gameplay/car.cpp", "platform/core/engine.h", true},
                    IncludeCase{"sideways_in_a_layer", "gameplay/car.cpp", "state/coins.h", true},
                    IncludeCase{"up", "platform/core/engine.cpp", "gameplay/car.h", false},
                    IncludeCase{"into_the_window", "state/coins.cpp", "render/ui_input.h", false},
                    IncludeCase{"an_excepted_package", "render/ui_input.cpp",
                                "platform/vehicle/drive_button.h", false},
                    IncludeCase{"beside_the_exception", "render/ui_input.cpp", "platform/ui/widget.h", true},
                    IncludeCase{"a_folder_in_no_layer", "tools/x.cpp", "platform/log.h", false},
                    IncludeCase{"into_a_folder_in_no_layer", "gameplay/car.cpp", "tools/x.h", false},
                    IncludeCase{"private_inside_its_package", "platform/physics/world.cpp",
                                "platform/physics/detail/impl.h", true},
                    IncludeCase{"private_from_outside", "platform/ui/canvas.cpp",
                                "platform/physics/detail/impl.h", false}),
    [](const testing::TestParamInfo<IncludeCase>& i) { return std::string(i.param.name); });

TEST(LayerTable, IsReadFromTheArchitectureDoc) {
    const std::vector<Layer>& layers = treeLayers();
    ASSERT_FALSE(layers.empty()) << "docs/architecture.md has no layer table between its markers";
    std::vector<std::string> names;
    for (const Layer& l : layers) names.push_back(l.name);
    // Compares names and order, so adding, renaming or moving a layer in the doc means changing
    // this list too.
    EXPECT_EQ(names, (std::vector<std::string>{"platform", "game", "scenes", "render", "app", "tests"}));
    const Layer* game = layerOf(layers, "gameplay/game_manager.cpp");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->name, "game");
}

// ---- the tree --------------------------------------------------------------------------------------

TEST(Tree, EveryIncludeIsOneTheLayerTableAllows) {
    const std::vector<Layer>& layers = treeLayers();
    ASSERT_FALSE(layers.empty());
    // Faults are gathered instead of asserted one by one, so a single run reports them all.
    std::vector<std::string> faults;
    int checked = 0;
    for (const std::string& file : sourcesOf(layers)) {
        for (const std::string& inc : quotedIncludes(readFile(kRoot / file))) {
            const std::optional<std::string> to = resolve(file, inc);
            if (!to) {
                // Written as a path of the tree, it must be one.
                if (layerOf(layers, inc))
                    faults.push_back(file + " includes " + inc + ", which does not exist");
                // Other unresolved names are taken for library headers and stay out of the count.
                continue;
            }
            ++checked;
            if (auto why = refusal(layers, file, *to)) faults.push_back(*why);
        }
    }
    // Guards against an empty pass: if the walk or the include pattern stopped matching, there
    // would be no faults either.
    EXPECT_GT(checked, 300) << "the walk found too few includes to be the whole tree";
    std::string all;
    for (const std::string& f : faults) all += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << faults.size() << " includes the layer table does not allow:" << all;
}

TEST(Tree, PlatformHeadersIncludeNoWindowOrPhysicsLibrary) {
    // The names are prefixes, so "bt" catches <btBulletDynamicsCommon.h>. Only angle-bracket
    // includes written directly in the header are seen.
    const std::regex library(R"(^\s*#\s*include\s*<(SDL|GL/|epoxy/|imgui|bt|Bullet|LinearMath))",
                             std::regex::multiline);
    std::vector<std::string> faults;
    for (const std::string& file : sourcesOf(treeLayers())) {
        // Source files may use these libraries, and so may detail/ headers, since refusal() keeps
        // those from being included outside their own package.
        if (!startsWith(file, "platform/") || !file.ends_with(".h") ||
            file.find("/detail/") != std::string::npos)
            continue;
        const std::string text = readFile(kRoot / file);
        if (std::regex_search(text, library)) faults.push_back(file);
    }
    EXPECT_TRUE(faults.empty()) << "platform headers including SDL, GL, ImGui or Bullet: " << faults.size()
                                << " (" << (faults.empty() ? "" : faults.front()) << "...)";
}

}  // namespace
