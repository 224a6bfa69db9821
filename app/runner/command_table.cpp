/*
 * Turns the words of a script line into an action. Each command has a name and an argument
 * pattern; the pattern is compiled into items, the words are matched against them into a map from
 * pattern word to given word, and the command's bind function reads that map through Args, which
 * checks numbers, keys, scenes and paths. Commands reach the table through extensions that are
 * registered first and asked for their commands when a table is built. A faulty script raises
 * ParseError, while a faulty command definition raises logic_error.
 */
#include "app/runner/command_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace citydrive::script {
namespace {

// ---- argument patterns ---------------------------------------------------------------------------

struct Item {
    enum class Kind { Placeholder, Literal, Choice, Group } kind;
    std::string text;                  // as written in the pattern
    std::vector<std::string> choices;  // Choice
    std::vector<Item> group;           // Group
};

// A word with at least one capital and no small letter, so BRAKE or X2 stands for a value. A word
// without letters, such as 60, is a literal.
bool isPlaceholder(std::string_view w) {
    bool upper = false;
    for (char c : w) {
        if (c >= 'a' && c <= 'z') return false;
        if (c >= 'A' && c <= 'Z') upper = true;
    }
    return upper;
}

// Brackets are words of their own even without blanks around them: "N [BRAKE]" gives N, [, BRAKE
// and ]. Runs of blanks give no empty words.
std::vector<std::string> splitWords(std::string_view s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == '[' || c == ']') {
            if (!cur.empty()) out.push_back(std::exchange(cur, {}));
            out.emplace_back(1, c);
        } else if (c == ' ') {
            if (!cur.empty()) out.push_back(std::exchange(cur, {}));
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// Compiles up to the end of the words or, inside a group, up to its closing bracket. The position
// is shared with the recursive call, so the outer level goes on right after the group.
std::vector<Item> compile(const std::vector<std::string>& words, std::size_t& i, bool inGroup,
                          const std::string& usage) {
    std::vector<Item> items;
    while (i < words.size()) {
        const std::string& w = words[i++];
        if (w == "]") {
            if (!inGroup) throw std::logic_error("pattern of '" + usage + "': ']' without '['");
            return items;
        }
        if (w == "[") {
            Item g{Item::Kind::Group, {}, {}, compile(words, i, true, usage)};
            // matchItems decides whether a group is present by its first item alone, so a choice
            // or a nested group is refused there. The empty test comes first, as front() needs an
            // element.
            if (g.group.empty() || (g.group.front().kind != Item::Kind::Literal &&
                                    g.group.front().kind != Item::Kind::Placeholder))
                throw std::logic_error("pattern of '" + usage +
                                       "': an optional group starts with a keyword or a placeholder");
            g.text = g.group.front().text;
            items.push_back(std::move(g));
            continue;
        }
        if (w.find('|') != std::string::npos) {
            Item c{Item::Kind::Choice, w, {}, {}};
            std::size_t start = 0;
            // Goes on while start equals the size, so an empty choice after a trailing bar is
            // kept. "on|off" gives "on" from 0 to 2, then "off" from 3 to 6, and stops with start
            // at 7.
            while (start <= w.size()) {
                std::size_t bar = w.find('|', start);
                if (bar == std::string::npos) bar = w.size();
                c.choices.push_back(w.substr(start, bar - start));
                start = bar + 1;
            }
            items.push_back(std::move(c));
            continue;
        }
        items.push_back({isPlaceholder(w) ? Item::Kind::Placeholder : Item::Kind::Literal, w, {}, {}});
    }
    if (inGroup) throw std::logic_error("pattern of '" + usage + "': '[' without ']'");
    return items;
}

std::vector<Item> compilePattern(const CommandSpec& spec) {
    std::vector<std::string> words = splitWords(spec.pattern);
    std::size_t i = 0;
    return compile(words, i, false, spec.usage());
}

// A group adds only its members' names: its own text is that of its first member and would
// otherwise count as a duplicate in add.
void collectNames(const std::vector<Item>& items, std::vector<std::string>& names) {
    for (const Item& it : items) {
        if (it.kind == Item::Kind::Group) {
            collectNames(it.group, names);
        } else {
            names.push_back(it.text);
        }
    }
}

// An outside word in a message: a word of a megabyte would otherwise become a message of one.
std::string quoteWord(const std::string& w) {
    constexpr std::size_t kShown = 60;
    if (w.size() <= kShown) return "'" + w + "'";
    // The cut moves back while the first byte left out is a continuation byte: with a two-byte
    // letter at bytes 59 and 60, it falls at 59.
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(w[cut]) & 0xc0) == 0x80)
        --cut;  // not inside a UTF-8 letter
    return "'" + w.substr(0, cut) + "...' (" + std::to_string(w.size()) + " bytes)";
}

// Walks the items and the words together, with one position for all nesting levels. Once a group
// is entered, its plain items are required. Words left over are not an error here; parse reports
// them.
void matchItems(const std::vector<Item>& items, const std::vector<std::string>& words, std::size_t& pos,
                std::map<std::string, std::string, std::less<>>& out, const std::string& usage) {
    for (const Item& it : items) {
        if (it.kind == Item::Kind::Group) {
            // A keyword group is on when its keyword stands next; a positional one ("[BRAKE]") when
            // any word is left, so positional groups go last, in the order they are given.
            const bool positional = it.group.front().kind == Item::Kind::Placeholder;
            if (pos < words.size() && (positional || words[pos] == it.text))
                matchItems(it.group, words, pos, out, usage);
            continue;
        }
        if (pos >= words.size()) throw ParseError("missing " + it.text + " (usage: " + usage + ")");
        const std::string& w = words[pos];
        switch (it.kind) {
            case Item::Kind::Literal:
                if (w != it.text)
                    throw ParseError("expected " + quoteWord(it.text) + " where " + quoteWord(w) +
                                     " stands (usage: " + usage + ")");
                break;
            case Item::Kind::Choice:
                if (std::find(it.choices.begin(), it.choices.end(), w) == it.choices.end())
                    throw ParseError(quoteWord(w) + " is not one of " + it.text + " (usage: " + usage + ")");
                break;
            default:
                break;
        }
        // Keyed by the pattern's own text, so a choice is read back under its whole spelling, such
        // as "on|off". Keywords are stored too, which lets has() tell whether an optional group
        // was given.
        out[it.text] = w;
        ++pos;
    }
}

// For "did you mean": the edit distance between two short words.
std::size_t editDistance(std::string_view a, std::string_view b) {
    // Keeps one row of the usual table: row[j] is the distance from the first i letters of a to
    // the first j of b, and diag saves the value up and to the left before it is overwritten.
    // Swapped neighbours cost 2, so "frmaes" to "frames" is 2.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diag = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

std::string firstWord(const std::string& name) { return name.substr(0, name.find(' ')); }

// ---- extensions ----------------------------------------------------------------------------------

struct ExtensionEntry {
    std::string name;
    void (*addTo)(CommandTable&);
};

// A local static, since Extension objects in other files may be built before this file's globals;
// the first call creates the list, whoever makes it.
std::vector<ExtensionEntry>& extensions() {
    static std::vector<ExtensionEntry> list;
    return list;
}

}  // namespace

// ---- Args ----------------------------------------------------------------------------------------

const std::string& Args::text(std::string_view name) const {
    // A missing name is a mistake in the command and not in the script, hence logic_error. A word
    // from an optional group must be asked for with has() first.
    auto it = m_words.find(name);
    if (it == m_words.end())
        throw std::logic_error("the command reads '" + std::string(name) +
                               "', which its pattern does not give");
    return it->second;
}

bool Args::has(std::string_view name) const { return m_words.find(name) != m_words.end(); }

namespace {
// from_chars takes no leading plus, so one is removed here and a second refused. It stops at the
// first character it can't use, hence the end test that turns down "12abc", and it reads "inf" and
// "nan", which isfinite turns down.
bool parseDouble(std::string_view w, double& out) {
    if (!w.empty() && w.front() == '+') w.remove_prefix(1);
    if (w.empty() || w.front() == '+') return false;
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
    return ec == std::errc{} && end == w.data() + w.size() && std::isfinite(out);
}
bool parseLong(std::string_view w, long long& out) {
    if (!w.empty() && w.front() == '+') w.remove_prefix(1);
    if (w.empty() || w.front() == '+') return false;
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
    return ec == std::errc{} && end == w.data() + w.size();
}
}  // namespace

int Args::count(std::string_view name) const {
    const std::string& w = text(name);
    long long v = 0;
    // Parsed as long long and then checked, so 3000000000 is refused and not wrapped round.
    if (!parseLong(w, v) || v < 0 || v > std::numeric_limits<int>::max())
        throw ParseError("bad number " + quoteWord(w) + " for " + std::string(name) +
                         ": a whole number of 0 or more");
    return static_cast<int>(v);
}

int Args::integer(std::string_view name) const {
    const std::string& w = text(name);
    long long v = 0;
    if (!parseLong(w, v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw ParseError("bad number " + quoteWord(w) + " for " + std::string(name) +
                         ": a 32-bit whole number");
    return static_cast<int>(v);
}

double Args::number(std::string_view name) const {
    const std::string& w = text(name);
    double v = 0;
    if (!parseDouble(w, v)) throw ParseError("bad number " + quoteWord(w) + " for " + std::string(name));
    if (std::fabs(v) > kLargestNumber)
        throw ParseError("bad number " + quoteWord(w) + " for " + std::string(name) +
                         ": at most 1000000 either way");
    return v;
}

double Args::seconds(std::string_view name) const {
    const std::string& w = text(name);
    double v = 0;
    if (!parseDouble(w, v) || v < 0 || v > kLongestSeconds)
        throw ParseError("bad number " + quoteWord(w) + " for " + std::string(name) +
                         ": seconds, from 0 to 1000000");
    return v;
}

// Checks the form only, not whether such an object exists. The empty test must come first, since
// front() and back() need a character.
std::string Args::path(std::string_view name) const {
    const std::string& w = text(name);
    bool bad = w.empty() || w.front() == '/' || w.back() == '/' || w.find("//") != std::string::npos;
    if (bad)
        throw ParseError("malformed path " + quoteWord(w) + " for " + std::string(name) +
                         ": object names separated by single slashes, as in Canvas/PausePanel/Resume");
    return w;
}

engine::Key Args::key(std::string_view name) const {
    const std::string& w = text(name);
    engine::Key k{};
    if (engine::keyFromName(w, k)) return k;
    std::string known = "Back";
    for (int i = 0; i < static_cast<int>(engine::Key::Count); ++i)
        known += ", " + std::string(engine::keyName(static_cast<engine::Key>(i)));
    throw ParseError("unknown key " + quoteWord(w) + " for " + std::string(name) + " (keys: " + known + ")");
}

std::string Args::scene(std::string_view name) const {
    const std::string& w = text(name);
    const auto& names = m_context->sceneNames;
    if (std::find(names.begin(), names.end(), w) != names.end()) return w;
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
    throw ParseError("no scene is named " + quoteWord(w) + " (scenes: " + list + ")");
}

engine::PrefsStore::Value Args::prefValue(std::string_view typeName, std::string_view valueName) const {
    const std::string& type = text(typeName);
    if (type == "int") return integer(valueName);
    if (type == "float") {
        // Any float may be stored; a double beyond a float's range has no float to become.
        const std::string& w = text(valueName);
        double v = 0;
        if (!parseDouble(w, v) || std::fabs(v) > std::numeric_limits<float>::max())
            throw ParseError("bad number " + quoteWord(w) + " for " + std::string(valueName) +
                             ": a float, at most 3.4e38 either way");
        return static_cast<float>(v);
    }
    return text(valueName);
}

// ---- CommandTable --------------------------------------------------------------------------------

void CommandTable::add(CommandSpec spec) {
    // Everything is checked before the push at the end, so a refused command leaves the table as
    // it was, and pattern mistakes show up here and not when a script uses the command.
    if (spec.name.empty() || !spec.bind)
        throw std::logic_error("a script command needs a name and a parse function");
    for (const CommandSpec& c : m_commands)
        if (c.name == spec.name)
            throw std::logic_error("script command '" + spec.name + "' is defined twice");
    std::vector<std::string> names;
    collectNames(compilePattern(spec), names);  // also checks the pattern's brackets
    // Pattern words are the keys under which matchItems stores the given words, so with "N [to N]"
    // the second would overwrite the first. Sorting brings equal names together.
    std::sort(names.begin(), names.end());
    if (std::adjacent_find(names.begin(), names.end()) != names.end())
        throw std::logic_error("pattern of '" + spec.usage() + "' names a word twice");
    m_commands.push_back(std::move(spec));
}

void CommandTable::addDumpSection(std::string key, DumpSection section) {
    if (!section) throw std::logic_error("dump section '" + key + "' has no producer");
    if (!m_sections.emplace(key, std::move(section)).second)
        throw std::logic_error("dump section '" + key + "' is defined twice");
}

// The longest name that begins the line wins: with commands "expect" and "expect text", the line
// "expect text A" gives the second and nameWords 2. Without a match it returns null and nameWords
// stays 0.
const CommandSpec* CommandTable::find(const std::vector<std::string>& words, std::size_t& nameWords) const {
    const CommandSpec* best = nullptr;
    nameWords = 0;
    for (const CommandSpec& c : m_commands) {
        std::vector<std::string> parts = splitWords(c.name);
        if (parts.size() > words.size() || parts.size() <= nameWords) continue;
        if (std::equal(parts.begin(), parts.end(), words.begin())) {
            best = &c;
            nameWords = parts.size();
        }
    }
    return best;
}

Action CommandTable::parse(const std::vector<std::string>& words, const ParseContext& context) const {
    if (words.empty()) throw ParseError("empty command");
    std::size_t nameWords = 0;
    const CommandSpec* spec = find(words, nameWords);
    if (!spec) {
        // A family such as "expect ..." gets its members listed; a lone typo gets the closest name.
        std::vector<std::string> family;
        for (const CommandSpec& c : m_commands)
            if (c.name.size() > words[0].size() && c.name.starts_with(words[0] + " "))
                family.push_back(c.name);
        std::string shown = words[0];
        if (words.size() > 1 && !family.empty()) shown.append(" ").append(words[1]);
        std::string msg = "unknown command " + quoteWord(shown);
        if (!family.empty()) {
            msg += "; " + words[0] + " is followed by one of:";
            for (const std::string& f : family) msg.append(" ").append(f, words[0].size() + 1).append(",");
            msg.pop_back();
        } else {
            // Only a near miss is worth naming: "frmaes" for frames, not "fly" for key.
            std::string nearest;
            // Allows a third of the word's length, at least 1, and the comparison is strict:
            // "frmaes" has 6 letters and starts at 3, so distance 2 passes; "fly" starts at 2, so
            // "key" at distance 2 does not.
            std::size_t bestDistance = std::max<std::size_t>(1, words[0].size() / 3) + 1;
            for (const CommandSpec& c : m_commands) {
                std::size_t d = editDistance(words[0], firstWord(c.name));
                if (d < bestDistance) {
                    bestDistance = d;
                    nearest = firstWord(c.name);
                }
            }
            if (!nearest.empty()) msg += " (did you mean '" + nearest + "'?)";
        }
        throw ParseError(msg);
    }
    std::vector<std::string> rest(words.begin() + static_cast<std::ptrdiff_t>(nameWords), words.end());
    std::map<std::string, std::string, std::less<>> matched;
    std::size_t pos = 0;
    matchItems(compilePattern(*spec), rest, pos, matched, spec->usage());
    // A mistyped optional keyword can end up here: its group is skipped and the word is left over.
    if (pos < rest.size())
        throw ParseError("unexpected " + quoteWord(rest[pos]) +
                         " after the last argument (usage: " + spec->usage() + ")");
    return spec->bind(Args(std::move(matched), context));
}

namespace {

bool isCore(const std::string& name) {
    return std::find(std::begin(kCoreExtensions), std::end(kCoreExtensions), name) !=
           std::end(kCoreExtensions);
}

}  // namespace

CommandTable CommandTable::builtIn() {
    CommandTable t;
    // Follows the order of kCoreExtensions and not that of registration, which depends on the
    // order in which static objects are built. A core extension that did not register is an error
    // at once, not a command missing later.
    for (std::string_view core : kCoreExtensions) {
        bool found = false;
        for (const ExtensionEntry& e : extensions()) {
            if (e.name != core) continue;
            e.addTo(t);
            found = true;
        }
        if (!found)
            throw std::logic_error("the runner's core extension '" + std::string(core) + "' is not linked");
    }
    return t;
}

const CommandTable& CommandTable::standard() {
    // Built on the first call and kept, so an extension registered later is not in it. The others
    // are sorted by name after the core ones, because registration order across files is not
    // fixed; a clash of command names is then reported the same way on every run.
    static const CommandTable table = [] {
        CommandTable t = builtIn();
        std::vector<ExtensionEntry> list;
        for (const ExtensionEntry& e : extensions())
            if (!isCore(e.name)) list.push_back(e);
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        for (const ExtensionEntry& e : list) e.addTo(t);
        return t;
    }();
    return table;
}

// Only notes the function, which is called when a table is built, so the constructor can run
// during static initialisation without touching any table.
Extension::Extension(std::string name, void (*addTo)(CommandTable&)) {
    extensions().push_back({std::move(name), addTo});
}

}  // namespace citydrive::script
