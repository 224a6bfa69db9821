// The layers hold: every `#include "..."` of the tree is one the layer table of
// docs/architecture.md allows, no `#include <...>` names a folder of the tree (the source root is
// a public include folder, so one would compile and step round the table), and no platform
// header pulls in SDL, OpenGL, ImGui or Bullet.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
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

struct Layer {
    std::string name;
    std::vector<std::string> folders;  // "state/", "platform/"
    std::vector<std::string> mayInclude;
    // For a layer of mayInclude written "game (only `state/pref_keys.h`)": the only headers (or
    // folders, ending in '/') of that layer this one may include.
    std::map<std::string, std::vector<std::string>> only;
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
    const std::regex row(R"(^\|\s*([a-z]+)\s*\|([^|]*)\|([^|]*)\|([^|]*)\|\s*$)");
    const std::regex quoted("`([^`]+)`");
    // A layer's name, with the list of its headers allowed when only some are.
    const std::regex allowed(R"(([a-z]+)(\s*\(only\s+([^)]*)\))?)");
    std::string line;
    while (std::getline(rows, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, row) || m[1] == "Layer") continue;
        Layer layer{m[1], split(m[2], quoted), {}, {}, split(m[4], quoted)};
        const std::string may = m[3];
        for (auto it = std::sregex_iterator(may.begin(), may.end(), allowed); it != std::sregex_iterator();
             ++it) {
            layer.mayInclude.push_back((*it)[1]);
            if ((*it)[2].matched) layer.only[(*it)[1]] = split((*it)[3], quoted);
        }
        layers.push_back(std::move(layer));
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
    const Layer* a = layerOf(layers, from);
    if (!a) return from + " is in no layer of the table";
    const Layer* b = layerOf(layers, to);
    if (!b) return from + " includes " + to + ", which is in no layer of the table";
    if (std::find(a->mayInclude.begin(), a->mayInclude.end(), b->name) == a->mayInclude.end())
        return from + " (" + a->name + ") includes " + to + " (" + b->name + ")";
    if (const auto only = a->only.find(b->name); only != a->only.end()) {
        const std::vector<std::string>& heads = only->second;
        const bool listed = std::any_of(heads.begin(), heads.end(), [&](const std::string& h) {
            return to == h || (h.ends_with("/") && startsWith(to, h));
        });
        if (!listed)
            return from + " (" + a->name + ") includes " + to + ", not one of the " + b->name + " headers " +
                   a->name + " may include";
    }
    for (const std::string& e : a->except)
        if (startsWith(to, e)) return from + " (" + a->name + ") includes " + to + ", under " + e;
    // A detail/ folder is private to the folder that holds it.
    if (const auto d = to.find("/detail/"); d != std::string::npos && !startsWith(from, to.substr(0, d + 1)))
        return from + " includes the private " + to;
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

std::vector<std::string> angledIncludes(const std::string& text) {
    static const std::regex inc(R"re(^\s*#\s*include\s*<([^>]+)>)re", std::regex::multiline);
    return split(text, inc);
}

// The include's first folder is one of the table's, or a folder at the root of the tree.
bool namesTreeFolder(const std::vector<Layer>& layers, const std::string& include) {
    if (layerOf(layers, include)) return true;
    const auto slash = include.find('/');
    return slash != std::string::npos && slash > 0 && fs::is_directory(kRoot / include.substr(0, slash));
}

// What is wrong with the includes of one file (`file` a path from the root, `text` its contents);
// `checked` counts the includes of the tree that were held against the table.
std::vector<std::string> includeFaults(const std::vector<Layer>& layers, const std::string& file,
                                       const std::string& text, int* checked = nullptr) {
    std::vector<std::string> faults;
    for (const std::string& inc : quotedIncludes(text)) {
        const std::optional<std::string> to = resolve(file, inc);
        if (!to) {
            // Written as a path of the tree, it must be one.
            if (layerOf(layers, inc)) faults.push_back(file + " includes " + inc + ", which does not exist");
            continue;
        }
        if (checked) ++*checked;
        if (auto why = refusal(layers, file, *to)) faults.push_back(*why);
    }
    for (const std::string& inc : angledIncludes(text))
        if (namesTreeFolder(layers, inc))
            faults.push_back(file + " includes <" + inc +
                             ">: a header of the tree is included in quotes, where the layer table sees it");
    return faults;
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
| render | `render/` | platform, game (only `state/keys.h` `state/shown/`), render | `platform/vehicle/` |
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

INSTANTIATE_TEST_SUITE_P(
    Cases, LayerRule,
    testing::Values(
        IncludeCase{"down", "gameplay/car.cpp", "platform/core/engine.h", true},
        IncludeCase{"sideways_in_a_layer", "gameplay/car.cpp", "state/coins.h", true},
        IncludeCase{"up", "platform/core/engine.cpp", "gameplay/car.h", false},
        IncludeCase{"into_the_window", "state/coins.cpp", "render/ui_input.h", false},
        IncludeCase{"an_excepted_package", "render/ui_input.cpp", "platform/vehicle/drive_button.h", false},
        IncludeCase{"beside_the_exception", "render/ui_input.cpp", "platform/ui/widget.h", true},
        IncludeCase{"a_folder_in_no_layer", "tools/x.cpp", "platform/log.h", false},
        IncludeCase{"into_a_folder_in_no_layer", "gameplay/car.cpp", "tools/x.h", false},
        IncludeCase{"private_inside_its_package", "platform/physics/world.cpp",
                    "platform/physics/detail/impl.h", true},
        IncludeCase{"private_from_outside", "platform/ui/canvas.cpp", "platform/physics/detail/impl.h",
                    false},
        IncludeCase{"a_listed_header", "render/window.cpp", "state/keys.h", true},
        IncludeCase{"under_a_listed_folder", "render/window.cpp", "state/shown/look.h", true},
        IncludeCase{"an_unlisted_header", "render/window.cpp", "state/coins.h", false},
        IncludeCase{"an_unlisted_folder", "render/window.cpp", "gameplay/car.h", false},
        IncludeCase{"a_name_that_starts_like_a_listed_one", "render/window.cpp", "state/keys.hpp", false},
        IncludeCase{"the_list_binds_only_its_own_layer", "render/window.cpp", "platform/log.h", true}),
    [](const testing::TestParamInfo<IncludeCase>& i) { return std::string(i.param.name); });

TEST(LayerTable, ReadsTheOnlyListOfALayerAsHeadersNotAsLayers) {
    const std::vector<Layer> layers = parseLayers(kSmallTable);
    ASSERT_EQ(layers.size(), 3u);
    const Layer& render = layers[2];
    EXPECT_EQ(render.mayInclude, (std::vector<std::string>{"platform", "game", "render"}));
    ASSERT_EQ(render.only.count("game"), 1u);
    EXPECT_EQ(render.only.at("game"), (std::vector<std::string>{"state/keys.h", "state/shown/"}));
    EXPECT_TRUE(layers[1].only.empty());
}

TEST(LayerTable, IsReadFromTheArchitectureDoc) {
    const std::vector<Layer>& layers = treeLayers();
    ASSERT_FALSE(layers.empty()) << "docs/architecture.md has no layer table between its markers";
    std::vector<std::string> names;
    for (const Layer& l : layers) names.push_back(l.name);
    EXPECT_EQ(names, (std::vector<std::string>{"platform", "game", "scenes", "render", "app", "tests"}));
    const Layer* game = layerOf(layers, "gameplay/game_manager.cpp");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->name, "game");
    // The window reads of the game only the stored display settings, what the map shows and the
    // action table.
    const Layer* render = layerOf(layers, "render/game_window.cpp");
    ASSERT_NE(render, nullptr);
    ASSERT_EQ(render->only.count("game"), 1u);
    EXPECT_EQ(render->only.at("game"),
              (std::vector<std::string>{"state/pref_keys.h", "gameplay/city_map.h", "state/action_table.h",
                                        "state/remap_request.h"}));
}

// ---- planted includes, checked as the tree's files are --------------------------------------------

struct PlantedCase {
    const char* name;
    const char* file;  // where the text is planted, from the root
    const char* text;
    int faults;
};

void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.name; }

class PlantedInclude : public testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedInclude, IsFoundByTheTreeCheck) {
    const PlantedCase& c = GetParam();
    const std::vector<std::string> faults = includeFaults(treeLayers(), c.file, c.text);
    std::string all;
    for (const std::string& f : faults) all += "\n  " + f;
    EXPECT_EQ(static_cast<int>(faults.size()), c.faults) << c.text << "gave:" << all;
}

// The texts are written with the directive after a quote, so this file's own lines are not read as
// includes by the tree check.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedInclude,
    testing::Values(PlantedCase{"the_window_in_angle_brackets", "gameplay/planted.cpp",
                                "#include <render/ui_input.h>\n", 1},
                    PlantedCase{"an_allowed_header_in_angle_brackets", "gameplay/planted.cpp",
                                "#include <platform/core/engine.h>\n", 1},
                    PlantedCase{"a_root_folder_outside_the_table", "gameplay/planted.cpp",
                                "  #  include <tools/x.h>\n", 1},
                    PlantedCase{"libraries_in_angle_brackets", "render/planted.cpp",
                                "#include <fmt/format.h>\n#include <gtest/gtest.h>\n#include <vector>\n", 0},
                    PlantedCase{"the_window_quoted", "gameplay/planted.cpp",
                                "#include \"render/ui_input.h\"\n", 1},
                    PlantedCase{"the_window_reads_the_display_settings", "render/planted.cpp",
                                "#include \"state/pref_keys.h\"\n#include \"platform/ui/ui.h\"\n", 0},
                    PlantedCase{"the_window_reads_the_game_state", "render/planted.cpp",
                                "#include \"state/game_data.h\"\n", 1},
                    PlantedCase{"the_window_reads_the_gameplay", "render/planted.cpp",
                                "#include \"gameplay/game_manager.h\"\n#include \"state/economy.h\"\n", 2}),
    [](const testing::TestParamInfo<PlantedCase>& i) { return std::string(i.param.name); });

// ---- the tree --------------------------------------------------------------------------------------

TEST(Tree, EveryIncludeIsOneTheLayerTableAllows) {
    const std::vector<Layer>& layers = treeLayers();
    ASSERT_FALSE(layers.empty());
    std::vector<std::string> faults;
    int checked = 0;
    for (const std::string& file : sourcesOf(layers)) {
        const std::vector<std::string> found = includeFaults(layers, file, readFile(kRoot / file), &checked);
        faults.insert(faults.end(), found.begin(), found.end());
    }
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
