// Commands that set or show stored state: preferences, the device clock, the dump line.
#include <ostream>
#include <variant>

#include "app/runner/command_table.h"
#include "app/runner/session.h"
#include "platform/clock.h"

namespace citydrive::script {
namespace {

using PrefValue = engine::PrefsStore::Value;

// The alternative held in `value` carries the preference's type from the parsed line to the store,
// so no separate type field is needed.
struct PrefWrite {
    std::string key;
    PrefValue value;
};

}  // namespace

static void addStateCommands(CommandTable& t) {
    t.add(command(
        "pref", "int|float|string KEY VALUE", "writes a preference, as game code would (committed at once)",
        [](const Args& a) {
            return PrefWrite{a.text("KEY"), a.prefValue("int|float|string", "VALUE")};
        },
        [](Session& s, const PrefWrite& w) {
            engine::PrefsStore& p = s.prefs();
            bool saved = std::visit(
                [&](const auto& v) {
                    using V = std::decay_t<decltype(v)>;
                    // `v` is a const reference, so V has to be decayed before it can match int or
                    // float. The branch is chosen at compile time for each alternative: a held int
                    // 5 goes to setInt, a float to setFloat, and whatever is left to setString.
                    if constexpr (std::is_same_v<V, int>)
                        return p.setInt(w.key, v);
                    else if constexpr (std::is_same_v<V, float>)
                        return p.setFloat(w.key, v);
                    else
                        return p.setString(w.key, v);
                },
                w.value);
            // The setters report failure by returning false, so without this test a script would
            // carry on with a value that was never stored.
            if (!saved) throw CommandError("the preference " + w.key + " could not be saved (see the log)");
        }));

    t.add(command(
        "pref delete", "KEY", "removes a preference", [](const Args& a) { return a.text("KEY"); },
        [](Session& s, const std::string& key) {
            if (!s.prefs().deleteKey(key))
                throw CommandError("the preference " + key + " could not be deleted (see the log)");
        }));

    t.add(command(
        "clock", "+HOURS", "moves the device clock by HOURS (fractions and negative values too)",
        [](const Args& a) { return a.number("+HOURS"); },
        [](Session& s, double hours) { s.engine().service<engine::DeviceClock>().shift(hours); }));

    t.add(command(
        "dump", "", "prints the game's state as one JSON line on stdout", [](const Args&) {},
        [](Session& s) {
            // The inner dump() builds the JSON and the outer one prints it. Indent -1 keeps it on
            // one line, `false` leaves non-ASCII text as UTF-8, and `replace` substitutes invalid
            // bytes where the default handler would throw. std::endl flushes, so a program reading
            // the pipe gets the line at once.
            s.out() << s.dump().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
        }));
}

const Extension stateCommands("state", &addStateCommands);

}  // namespace citydrive::script
