// The assertions of a script. Each failure says what was expected and what was found.
#include <fmt/format.h>

#include <cmath>
#include <variant>

#include "app/runner/command_table.h"
#include "app/runner/session.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/ui/input_field.h"
#include "platform/ui/text.h"

namespace citydrive::script {
namespace {

using PrefValue = engine::PrefsStore::Value;

// The type name leads the value because a preference is compared by type as well: a message can
// then read `holds int 1, not string "1"`, where the bare values would look alike.
std::string describeValue(const PrefValue& v) {
    return std::visit(
        [](const auto& x) -> std::string {
            using V = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<V, int>)
                return fmt::format("int {}", x);
            else if constexpr (std::is_same_v<V, float>)
                return fmt::format("float {}", x);
            else
                return fmt::format("string \"{}\"", x);
        },
        v);
}

// Stored floats went through single precision; a few units in the last place is the same value.
bool sameFloat(float a, float b) { return std::fabs(a - b) <= 1e-6f * std::max(1.f, std::fabs(b)); }

// Equal means the same type and the same value. Only floats get a margin, which grows with the
// wanted value: 1e-6 up to a wanted 1, about 0.001 for a wanted 1000.
bool sameValue(const PrefValue& found, const PrefValue& want) {
    // Differing types end the comparison here, so an int 1 does not match a float 1. The
    // std::get<float> on the next line relies on it, as it throws when `want` holds another type.
    if (found.index() != want.index()) return false;
    if (const float* f = std::get_if<float>(&found)) return sameFloat(*f, std::get<float>(want));
    return found == want;
}

// The result points into `entries`, or is nullptr when no entry has the key. It is good only while
// that vector lives unchanged, so both callers hold the list in a local variable until their
// message is built.
const engine::PrefsStore::Entry* findEntry(const std::vector<engine::PrefsStore::Entry>& entries,
                                           const std::string& key) {
    for (const auto& e : entries)
        if (e.key == key) return &e;
    return nullptr;
}

// The search runs over the formatted line, so level, tag and text can all match. An empty result
// stands for no match, and both callers test for exactly that.
std::string lineContaining(const std::string& needle) {
    for (const engine::log::Line& l : engine::log::lines()) {
        std::string f = engine::log::format(l);
        if (f.find(needle) != std::string::npos) return f;
    }
    return {};
}

struct TextExpect {
    std::string path;
    std::string text;
};

struct PrefExpect {
    std::string key;
    PrefValue value;
};

}  // namespace

// In each entry the first function works on the words alone, before any frame runs, and the second
// meets the running game. A mistake in the script belongs in the first as a ParseError; a state
// that does not hold belongs in the second as an ExpectFailure.
static void addExpectCommands(CommandTable& t) {
    t.add(command(
        "expect shown", "PATH", "the object at PATH is shown (it and all its parents are active)",
        [](const Args& a) { return a.path("PATH"); },
        [](Session& s, const std::string& path) {
            if (!s.engine().find(path)) throw ExpectFailure(path + " is " + s.describe(path));
        }));

    t.add(command(
        "expect hidden", "PATH", "an object is at PATH and it is hidden (it or a parent is inactive)",
        [](const Args& a) { return a.path("PATH"); },
        [](Session& s, const std::string& path) {
            std::string state = s.describe(path);
            // This leans on the wording of Session::describe: a hidden object's description has to
            // begin with this word, and whatever follows it serves only the message.
            if (!state.starts_with("hidden")) throw ExpectFailure(path + " is " + state);
        }));

    t.add(command(
        "expect absent", "PATH", "no object, shown or hidden, is at PATH",
        [](const Args& a) { return a.path("PATH"); },
        [](Session& s, const std::string& path) {
            // findAny rather than find: an object that is merely hidden must fail this check too.
            if (s.engine().findAny(path)) throw ExpectFailure(path + " is " + s.describe(path));
        }));

    t.add(command(
        "expect text", "PATH TEXT", "the shown Text (or InputField) at PATH reads TEXT exactly",
        [](const Args& a) {
            return TextExpect{a.path("PATH"), a.text("TEXT")};
        },
        [](Session& s, const TextExpect& e) {
            engine::GameObject* go = s.engine().find(e.path);
            if (!go) throw ExpectFailure(e.path + " is " + s.describe(e.path));
            std::string found;
            // A Text is looked for first, and once one is there it alone decides: if it is not
            // shown, the check fails without a look at an InputField on the same object.
            if (const engine::Text* label = go->getComponent<engine::Text>()) {
                // find has vouched for the object only; the component or its canvas can still be
                // disabled, and then the player sees no text to compare.
                if (!label->shown())
                    throw ExpectFailure(e.path +
                                        ": its Text is not shown (disabled, or on a disabled canvas)");
                found = label->text;
            } else if (const engine::InputField* f = go->getComponent<engine::InputField>()) {
                if (!f->shown())
                    throw ExpectFailure(e.path +
                                        ": its InputField is not shown (disabled, or on a disabled canvas)");
                found = f->text();
            } else {
                throw ExpectFailure(e.path + " has no Text or InputField");
            }
            if (found != e.text) throw ExpectFailure(e.path + " reads \"" + found + "\"");
        }));

    t.add(command(
        "expect quit", "", "the game has asked to quit (Application::quit)", [](const Args&) {},
        [](Session& s) {
            if (!s.quit()) throw ExpectFailure("the game has not asked to quit");
        }));

    t.add(command(
        "expect pref", "int|float|string KEY VALUE", "the preference KEY holds VALUE, of that type",
        [](const Args& a) {
            // The type word decides how VALUE is read: in `expect pref int coins 50` the 50
            // becomes an int, in `expect pref string coins 50` a string, and the two do not match
            // each other.
            return PrefExpect{a.text("KEY"), a.prefValue("int|float|string", "VALUE")};
        },
        [](Session& s, const PrefExpect& e) {
            const auto entries = s.prefs().entries();
            const engine::PrefsStore::Entry* found = findEntry(entries, e.key);
            if (!found) throw ExpectFailure("the preference " + e.key + " is not set");
            if (!sameValue(found->value, e.value))
                throw ExpectFailure("the preference " + e.key + " holds " + describeValue(found->value) +
                                    ", not " + describeValue(e.value));
        }));

    t.add(command(
        "expect nopref", "KEY", "the preference KEY is not set", [](const Args& a) { return a.text("KEY"); },
        [](Session& s, const std::string& key) {
            const auto entries = s.prefs().entries();
            if (const engine::PrefsStore::Entry* found = findEntry(entries, key))
                throw ExpectFailure("the preference " + key + " holds " + describeValue(found->value));
        }));

    t.add(command(
        "expect timescale", "V", "the time scale is V",
        [](const Args& a) {
            // The engine keeps the time scale within 0..100: a value outside could never hold.
            const double v = a.number("V");
            if (v < 0 || v > 100) throw ParseError("time scale " + a.text("V") + " is outside 0..100");
            return static_cast<float>(v);
        },
        [](Session& s, float v) {
            float found = s.engine().time().timeScale;
            if (!sameFloat(found, v)) throw ExpectFailure(fmt::format("the time scale is {}", found));
        }));

    t.add(command(
        "expect scene", "NAME", "the active scene is NAME", [](const Args& a) { return a.scene("NAME"); },
        [](Session& s, const std::string& name) {
            const std::string& found = s.engine().activeSceneName();
            if (found != name) throw ExpectFailure("the active scene is '" + found + "'");
        }));

    t.add(command(
        "expect log", "TEXT", "some log line so far contains TEXT (its level, tag or text)",
        [](const Args& a) { return a.text("TEXT"); },
        [](Session& s, const std::string& needle) {
            if (lineContaining(needle).empty())
                throw ExpectFailure(fmt::format("none of the {} log lines contains \"{}\"",
                                                engine::log::lines().size(), needle));
        }));

    t.add(command(
        "expect nolog", "TEXT", "no log line so far contains TEXT",
        [](const Args& a) { return a.text("TEXT"); },
        [](Session& s, const std::string& needle) {
            std::string line = lineContaining(needle);
            if (!line.empty()) throw ExpectFailure("a log line contains it: " + line);
        }));

    t.add(command(
        "allow error", "TEXT",
        "error-level log lines that contain TEXT are part of the game's design: expect errors does not count "
        "them",
        [](const Args& a) {
            if (a.text("TEXT").empty())
                throw ParseError("allow error needs a text: an empty one would allow every error");
            return a.text("TEXT");
        },
        [](Session& s, const std::string& needle) { s.allowError(needle); }));

    t.add(command(
        "expect errors", "N",
        "exactly N error-level log lines so far, less the allowed ones (expect errors 0: none)",
        [](const Args& a) { return a.count("N"); },
        [](Session& s, int n) {
            const std::vector<std::string> found = s.unexpectedErrors();
            // The count must match exactly, so fewer errors than N fail as well: with N 2 and none
            // found, the message reads "0 error lines so far:" and lists nothing.
            if (static_cast<int>(found.size()) == n) return;
            std::string list;
            for (std::size_t i = 0; i < found.size() && i < 5; ++i) list += "\n    " + found[i];
            // Five lines at most go into the message: 7 errors give five of them and then the
            // dots, 5 errors give five and no dots.
            if (found.size() > 5) list += "\n    ...";
            throw ExpectFailure(fmt::format("{} error lines so far:{}", found.size(), list));
        }));
}

// Construction only registers the function; addExpectCommands runs when the table is built. The
// name has to stay the one listed in kCoreExtensions, which counts these commands among the core
// ones.
const Extension expectCommands("expect", &addExpectCommands);

}  // namespace citydrive::script
