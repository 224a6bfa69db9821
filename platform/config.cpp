/*
 * Reads TOML settings text into a Config and refuses the whole of it at the first mistake, with
 * source, line and key in the message. loadFile fetches the text, loadText parses it, and Loader
 * walks the tables over a copy of the defaults. What may appear is held in schema(), chiefly a map
 * from dotted key to a reader that checks one value and stores it. One rule between fields, the
 * app-open unit, is checked after the walk. Loading changes nothing in use: setCurrent puts a
 * Config in the process-wide slot, and handToServices passes its behaviours to the engine's
 * services.
 */
#include "platform/config.h"

#include <fmt/format.h>
#include <toml++/toml.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <sstream>

#include "platform/device.h"
#include "platform/files.h"
#include "platform/log.h"

namespace engine {

// The base of each load and the first content of the current slot. The appOpenLoadId set here does
// not outlast a successful loadText: when the text leaves it out, it is replaced by the app-open
// unit of the set in use.
Config Config::defaults() {
    Config c;
    c.ads.testAD = true;
    c.ads.bannerPosition = ScreenAnchor::TopCenter;
    c.ads.mediumRectanglePosition = ScreenAnchor::BottomCenter;
    c.ads.live = {"3f9a1c7e5b2d4086", "8e21d4b09c7a3f15", "b7c4e1a93d5f0268", "51d8a2f6c0e3b947",
                  "e4a7093b6f1c2d58"};
    c.ads.test = {"0a1b2c3d4e5f6071", "1b2c3d4e5f607182", "2c3d4e5f60718293", "3d4e5f60718293a4",
                  "4e5f60718293a4b5"};
    c.ads.appOpenLoadId = "4e5f60718293a4b5";
    c.ads.mediationName = "Citydrive Simulated Mediation";
    c.ads.mediationShortName = "citydrive-sim";
    c.app.applicationId = "com.tessel.citydrive";
    c.app.privacyPolicyUrl = "https://tessel-games.example/citydrive/privacy";
    c.analytics.attributionAppKey = Secret("9dc33406de792e62");

    // The advert network's and the analytics stand-ins' defaults are their behaviours' own.
    return c;
}

namespace {

// ---- the schema ------------------------------------------------------------------------------------

// A field's reader: checks the node's type and value and stores it. Returns an empty string when
// the value is taken, otherwise what is wrong with it (the caller adds file, line and key).
using FieldReader = std::function<std::string(const toml::node&, Config&)>;

std::string typeName(const toml::node& n) {
    switch (n.type()) {
        case toml::node_type::string:
            return "a string";
        case toml::node_type::integer:
            return "an integer";
        case toml::node_type::floating_point:
            return "a number";
        case toml::node_type::boolean:
            return "a boolean";
        case toml::node_type::table:
            return "a table";
        case toml::node_type::array:
            return "an array";
        case toml::node_type::date:
        case toml::node_type::time:
        case toml::node_type::date_time:
            return "a date or time";
        default:
            return "nothing";
    }
}

// get maps a Config to a reference to the field, so the reader is tied to no one Config and can
// fill whichever the Loader passes. It is captured by value because the reader lives on in the
// schema after this call.
template <class Get>
FieldReader boolField(Get get) {
    return [get](const toml::node& n, Config& c) -> std::string {
        if (!n.is_boolean()) return "expected a boolean (true or false), found " + typeName(n);
        get(c) = *n.value<bool>();
        return {};
    };
}

template <class Get>
FieldReader secondsField(Get get) {
    return [get](const toml::node& n, Config& c) -> std::string {
        if (!n.is_number()) return "expected a number of seconds, found " + typeName(n);
        const double v = *n.value<double>();
        // TOML can write inf and nan. nan answers false to both comparisons and would slip through
        // without isfinite.
        if (!std::isfinite(v) || v < 0 || v > 3600) return "must be a number of seconds from 0 to 3600";
        get(c) = v;
        return {};
    };
}

template <class Get>
FieldReader usdField(Get get) {
    return [get](const toml::node& n, Config& c) -> std::string {
        if (!n.is_number()) return "expected an amount of US dollars, found " + typeName(n);
        const double v = *n.value<double>();
        if (!std::isfinite(v) || v < 0 || v > 1000) return "must be an amount of US dollars from 0 to 1000";
        get(c) = v;
        return {};
    };
}

// Both bounds are included. They must fit the field's type, since the cast after the check would
// otherwise change the value without a word; the seed, a uint32_t, uses 0 to 4294967295.
template <class Get>
FieldReader intField(Get get, std::int64_t lo, std::int64_t hi) {
    return [get, lo, hi](const toml::node& n, Config& c) -> std::string {
        if (!n.is_integer()) return "expected an integer, found " + typeName(n);
        const std::int64_t v = *n.value<std::int64_t>();
        if (v < lo || v > hi) return fmt::format("must be an integer from {} to {}", lo, hi);
        get(c) = static_cast<std::remove_reference_t<decltype(get(c))>>(v);
        return {};
    };
}

// Text checks that say what is wrong without repeating the value: identifiers and keys never
// reach the console.
using TextCheck = std::function<std::string(const std::string&)>;

template <class Get>
FieldReader textField(Get get, TextCheck check) {
    return [get, check](const toml::node& n, Config& c) -> std::string {
        if (!n.is_string()) return "expected a string, found " + typeName(n);
        const std::string v = *n.value<std::string>();
        if (std::string why = check(v); !why.empty()) return why;
        get(c) = v;
        return {};
    };
}

std::string hexCheck(const std::string& v) {
    return isHexIdentifier(v) ? std::string() : "must be 16 lowercase hexadecimal digits (0-9, a-f)";
}

std::string nameCheck(const std::string& v) {
    if (v.empty()) return "must not be empty";
    if (v.size() > 64) return "must be at most 64 characters";
    return {};
}

std::string anchorCheck(const std::string& v) {
    if (screenAnchorFromName(v)) return {};
    return "must be one of top-left, top-center, top-right, centered, center-left, center-right, "
           "bottom-left, bottom-center, bottom-right";
}

std::string urlCheck(const std::string& v) {
    // The same rule as the browser opener's, so an address that loads is one that opens.
    return isWebAddress(v) ? std::string()
                           : "must be an http:// or https:// address with a host and no spaces";
}

std::string applicationIdCheck(const std::string& v) {
    // A reverse-domain name such as com.example.game: letters, digits and underscores in parts
    // that start with a letter, at least two parts.
    int parts = 0;
    std::size_t start = 0;
    // The <= gives an empty last part its turn: for "com." start reaches 4, the size, and the
    // empty part is refused. An empty text is refused the same way in the first round.
    while (start <= v.size()) {
        std::size_t dot = v.find('.', start);
        // The last part ends at the end of the text; start then becomes size + 1 and the loop
        // stops. com.example.game is read as com, example and game, so parts = 3.
        if (dot == std::string::npos) dot = v.size();
        std::string_view part = std::string_view(v).substr(start, dot - start);
        if (part.empty() || !std::isalpha(static_cast<unsigned char>(part.front())))
            return "must be a reverse-domain name such as com.example.game";
        for (char ch : part)
            if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_')
                return "must be a reverse-domain name such as com.example.game";
        ++parts;
        start = dot + 1;
    }
    return parts >= 2 ? std::string() : "must be a reverse-domain name such as com.example.game";
}

// A key is a table or a field: isTable tells the walk when to go down a level, and fields what to
// do with a value. A new nested table has to be listed in tables, or its name is reported as an
// unknown key.
struct Schema {
    std::map<std::string, FieldReader, std::less<>> fields;
    std::vector<std::string> tables;  // tables that may appear (their keys are in `fields`)
    bool isTable(std::string_view path) const {
        for (const auto& t : tables)
            if (t == path) return true;
        return false;
    }
};

// Registers one set of unit identifiers under the given table. Two member pointers pick the
// target: set chooses live or test, member the unit inside it, so the key ads.live.banner writes
// c.ads.live.banner.
void addUnitSet(Schema& s, const std::string& table, AdUnitIdSet Config::Ads::*set) {
    s.tables.push_back(table);
    auto add = [&](const char* key, std::string AdUnitIdSet::*member) {
        s.fields[table + "." + key] =
            textField([set, member](Config& c) -> std::string& { return (c.ads.*set).*member; }, hexCheck);
    };
    add("banner", &AdUnitIdSet::banner);
    add("mrec", &AdUnitIdSet::mrec);
    add("interstitial", &AdUnitIdSet::interstitial);
    add("rewarded", &AdUnitIdSet::rewarded);
    add("app_open", &AdUnitIdSet::appOpen);
}

// Built once, on first use, and then shared by every load. ads.sdk.networks is not in it: that key
// holds a list of tables, and Loader::table handles it before looking at the schema.
const Schema& schema() {
    static const Schema table = [] {
        Schema s;
        s.tables = {"ads", "ads.sdk", "app", "analytics", "analytics.attribution"};
        s.fields["ads.test_ad"] = boolField([](Config& c) -> bool& { return c.ads.testAD; });
        auto anchor = [](ScreenAnchor Config::Ads::*m) {
            return [m](const toml::node& n, Config& c) -> std::string {
                if (!n.is_string()) return "expected a string, found " + typeName(n);
                const std::string v = *n.value<std::string>();
                auto a = screenAnchorFromName(v);
                // anchorCheck makes the same lookup, which has just failed, so it returns its
                // message here and not the empty string that would mean success.
                if (!a) return anchorCheck(v);
                c.ads.*m = *a;
                return {};
            };
        };
        s.fields["ads.banner_position"] = anchor(&Config::Ads::bannerPosition);
        s.fields["ads.mrec_position"] = anchor(&Config::Ads::mediumRectanglePosition);
        s.fields["ads.app_open_load_id"] =
            textField([](Config& c) -> std::string& { return c.ads.appOpenLoadId; }, hexCheck);
        s.fields["ads.mediation_name"] =
            textField([](Config& c) -> std::string& { return c.ads.mediationName; }, nameCheck);
        s.fields["ads.mediation_short_name"] =
            textField([](Config& c) -> std::string& { return c.ads.mediationShortName; }, nameCheck);
        addUnitSet(s, "ads.live", &Config::Ads::live);
        addUnitSet(s, "ads.test", &Config::Ads::test);

        s.fields["ads.sdk.init_seconds"] =
            secondsField([](Config& c) -> double& { return c.adsSdk.initSeconds; });
        s.fields["ads.sdk.user_consent"] = boolField([](Config& c) -> bool& { return c.adsSdk.userConsent; });
        s.fields["ads.sdk.consent_dialog_answer"] =
            boolField([](Config& c) -> bool& { return c.adsSdk.consentDialogAnswer; });
        s.fields["ads.sdk.rewarded_watch_seconds"] =
            secondsField([](Config& c) -> double& { return c.adsSdk.rewardedWatchSeconds; });
        s.fields["ads.sdk.fullscreen_seconds"] =
            secondsField([](Config& c) -> double& { return c.adsSdk.fullscreenSeconds; });
        s.fields["ads.sdk.banner_refresh_seconds"] =
            secondsField([](Config& c) -> double& { return c.adsSdk.bannerRefreshSeconds; });
        s.fields["ads.sdk.seed"] = intField([](Config& c) -> std::uint32_t& { return c.adsSdk.seed; }, 0,
                                            std::numeric_limits<std::uint32_t>::max());
        // Each advert format gets its own table with three keys, named by adFormatName. i is
        // copied into the readers, so each keeps writing its own entry of formats after the loop
        // has moved on.
        for (int i = 0; i < kAdFormatCount; ++i) {
            const std::string t = std::string("ads.sdk.") + adFormatName(static_cast<AdFormat>(i));
            s.tables.push_back(t);
            s.fields[t + ".fill"] = boolField([i](Config& c) -> bool& { return c.adsSdk.formats[i].fill; });
            s.fields[t + ".load_seconds"] =
                secondsField([i](Config& c) -> double& { return c.adsSdk.formats[i].loadSeconds; });
            s.fields[t + ".revenue_usd"] =
                usdField([i](Config& c) -> double& { return c.adsSdk.formats[i].revenueUsd; });
        }

        s.fields["app.application_id"] =
            textField([](Config& c) -> std::string& { return c.app.applicationId; }, applicationIdCheck);
        s.fields["app.privacy_policy_url"] =
            textField([](Config& c) -> std::string& { return c.app.privacyPolicyUrl; }, urlCheck);

        // The key is stored wrapped in Secret, which textField's plain string reference cannot do.
        // The message gives the rule and not the key.
        s.fields["analytics.attribution_app_key"] = [](const toml::node& n, Config& c) -> std::string {
            if (!n.is_string()) return "expected a string, found " + typeName(n);
            const std::string v = *n.value<std::string>();
            if (std::string why = hexCheck(v); !why.empty()) return why;
            c.analytics.attributionAppKey = Secret(v);
            return {};
        };
        s.fields["analytics.dependency_status"] = [](const toml::node& n, Config& c) -> std::string {
            if (!n.is_string()) return "expected a string, found " + typeName(n);
            auto st = dependencyStatusFromName(*n.value<std::string>());
            if (!st) return "must be one of Available, Missing, Disabled, UpdateRequired, Failed";
            c.analytics.service.dependencyStatus = *st;
            return {};
        };
        s.fields["analytics.dependency_check_seconds"] =
            secondsField([](Config& c) -> double& { return c.analytics.service.dependencyCheckSeconds; });
        s.fields["analytics.attribution.callback_seconds"] =
            secondsField([](Config& c) -> double& { return c.analytics.attribution.callbackSeconds; });
        s.fields["analytics.attribution.init_code"] =
            intField([](Config& c) -> int& { return c.analytics.attribution.initCode; }, -100000, 100000);
        s.fields["analytics.attribution.error_code"] = intField(
            [](Config& c) -> int& { return c.analytics.attribution.attributionErrorCode; }, -100000, 100000);
        return s;
    }();
    return table;
}

// ---- the walk ---------------------------------------------------------------------------------------

struct Loader {
    std::string source;
    // Starts as the defaults and is overwritten key by key, so a key left out keeps its default.
    // After a failure it may be half filled, and loadText drops it.
    Config config = Config::defaults();
    std::string error;

    // The result is false in every case, so a caller can record the error and give up in one
    // statement, return fail(...). The text comes out like settings.toml:12: key 'ads.foo':
    // unknown key.
    bool fail(const toml::source_region& where, std::string_view key, std::string_view what) {
        error = fmt::format("{}:{}: key '{}': {}", source, where.begin.line, key, what);
        return false;
    }

    bool networks(const toml::node& node, const std::string& key) {
        const toml::array* arr = node.as_array();
        if (!arr || !arr->is_array_of_tables())
            return fail(node.source(), key,
                        "expected an array of tables ([[ads.sdk.networks]]), found " + typeName(node));
        if (arr->empty()) return fail(node.source(), key, "must list at least one network");
        // Filled aside and moved into the config only when the whole list has passed; it then
        // replaces the default networks and does not add to them.
        std::vector<AdNetwork> list;
        double total = 0;
        for (const toml::node& el : *arr) {
            const toml::table& t = *el.as_table();
            // The weight may be left out and then counts as 1. The name may not, and the flag
            // below keeps track of whether it was seen.
            AdNetwork net{"", 1};
            bool named = false;
            for (auto&& [k, v] : t) {
                const std::string sub = key + "." + std::string(k.str());
                if (k.str() == "name") {
                    if (!v.is_string())
                        return fail(v.source(), sub, "expected a string, found " + typeName(v));
                    net.name = *v.value<std::string>();
                    if (std::string why = nameCheck(net.name); !why.empty())
                        return fail(v.source(), sub, why);
                    named = true;
                } else if (k.str() == "weight") {
                    if (!v.is_number())
                        return fail(v.source(), sub, "expected a number, found " + typeName(v));
                    net.weight = *v.value<double>();
                    if (!std::isfinite(net.weight) || net.weight < 0)
                        return fail(v.source(), sub, "must be a number of at least 0");
                } else {
                    return fail(k.source(), sub, "unknown key (a network has a name and a weight)");
                }
            }
            if (!named) return fail(t.source(), key + ".name", "every network needs a name");
            total += net.weight;
            list.push_back(std::move(net));
        }
        // A single weight may be 0, but the sum may not: 0 and 0 is refused, 0 and 2 passes with a
        // total of 2.
        if (total <= 0)
            return fail(node.source(), key + ".weight", "at least one network needs a weight above 0");
        config.adsSdk.networks = std::move(list);
        return true;
    }

    // Goes down through the tables, building dotted keys from the prefix: sdk inside ads becomes
    // ads.sdk. It stops at the first error. toml++ keeps the keys of a table sorted, so that is
    // the first by key and not always the first by line.
    bool table(const toml::table& tbl, const std::string& prefix) {
        for (auto&& [k, v] : tbl) {
            const std::string key =
                prefix.empty() ? std::string(k.str()) : prefix + "." + std::string(k.str());
            const Schema& s = schema();
            if (key == "ads.sdk.networks") {
                if (!networks(v, key)) return false;
                continue;
            }
            if (s.isTable(key)) {
                if (!v.is_table()) return fail(v.source(), key, "expected a table, found " + typeName(v));
                if (!table(*v.as_table(), key)) return false;
                continue;
            }
            auto f = s.fields.find(key);
            // A misspelt key is an error and is not skipped, so it cannot leave a default in force
            // unnoticed.
            if (f == s.fields.end()) return fail(k.source(), key, "unknown key");
            if (std::string why = f->second(v, config); !why.empty()) return fail(v.source(), key, why);
        }
        return true;
    }
};

// toml++ says what is wrong and where, but not which key; the key is read off the lines, with the
// table header above it.
std::string keyAtLine(std::string_view text, std::size_t line) {
    std::string header;
    std::istringstream in{std::string(text)};
    std::string l;
    for (std::size_t n = 1; std::getline(in, l) && n <= line; ++n) {
        std::size_t a = l.find_first_not_of(" \t");
        if (a == std::string::npos || l[a] == '#') continue;
        if (l[a] == '[') {
            // Skips both brackets of an array header, so [[ads.sdk.networks]] gives
            // ads.sdk.networks. e is the closing bracket or the start of a comment; for [] it does
            // not lie past b, and the name is empty.
            std::size_t b = l.find_first_not_of("[ \t", a);
            std::size_t e = l.find_first_of("]#", a);
            std::string h = b != std::string::npos && (e == std::string::npos || e > b)
                                ? l.substr(b, e == std::string::npos ? e : e - b)
                                : "";
            while (!h.empty() && (h.back() == ' ' || h.back() == '\t')) h.pop_back();
            // The error is in the header itself, so its own name is the answer and not that of the
            // table before it.
            if (n == line) return h.empty() ? "(table header)" : h;
            header = h;
            continue;
        }
        if (n != line) continue;
        std::size_t eq = l.find('=');
        std::string k = l.substr(a, eq == std::string::npos ? std::string::npos : eq - a);
        while (!k.empty() && (k.back() == ' ' || k.back() == '\t')) k.pop_back();
        if (k.empty()) return header.empty() ? "(none)" : header;
        return header.empty() ? k : header + "." + k;
    }
    // Reached when the line is blank, a comment or past the end of the text.
    return header.empty() ? "(none)" : header;
}

}  // namespace

// Three stages, each able to refuse: the syntax, the walk over keys and values, and the app-open
// rule. That rule needs the final test_ad and both unit sets, so it has to come last.
ConfigLoadResult Config::loadText(std::string_view text, std::string_view sourceName) {
    Loader loader;
    loader.source = std::string(sourceName);
    toml::table doc;
    try {
        doc = toml::parse(text, sourceName);
    } catch (const toml::parse_error& e) {
        const std::size_t line = e.source().begin.line;
        // The parser's description quotes the text it met, line breaks and all.
        return ConfigLoadResult{
            std::nullopt, log::escaped(fmt::format("{}:{}: key '{}': syntax error: {}", sourceName, line,
                                                   keyAtLine(text, line), e.description()))};
    }
    // A quoted key may hold line breaks or control characters, so the message is escaped before it
    // leaves.
    if (!loader.table(doc, "")) return ConfigLoadResult{std::nullopt, log::escaped(loader.error)};
    // The app-open advert is loaded under app_open_load_id and checked and shown under the set's
    // app_open: two different units and it never appears. Left out, the load identifier follows
    // the set in use; named, it must be that set's unit.
    Config& c = loader.config;
    const char* setKey = c.ads.testAD ? "ads.test.app_open" : "ads.live.app_open";
    const std::string& unit = c.ads.testAD ? c.ads.test.appOpen : c.ads.live.appOpen;
    // The parsed document is asked and not the config, where a default looks the same as a value
    // from the text.
    if (const toml::node* named = doc.at_path("ads.app_open_load_id").node(); !named) {
        c.ads.appOpenLoadId = unit;
    } else if (c.ads.appOpenLoadId != unit) {
        // A text that sets test_ad = false but still names the test set's unit ends here when the
        // live set has a different one, since the live unit is then the one compared.
        return ConfigLoadResult{
            std::nullopt,
            fmt::format("{}:{}: key 'ads.app_open_load_id': names another unit than '{}', the app-open unit "
                        "of the set that test_ad = {} selects, so the app-open advert would load one unit "
                        "and show another; name the same unit in both",
                        sourceName, named->source().begin.line, setKey, c.ads.testAD)};
    }
    loader.config.source = std::filesystem::path(sourceName);
    return ConfigLoadResult{std::move(loader.config), {}};
}

ConfigLoadResult Config::loadFile(const std::filesystem::path& file) {
    // A configuration is a page of settings: a megabyte is far beyond any, and keeps a name such
    // as /dev/zero from being read for ever. A folder, a device or a pipe is refused with its
    // reason, as is every read error (a stream would pass a folder for an empty file).
    constexpr std::size_t kLargestConfigBytes = std::size_t{1} << 20;
    files::ReadResult read = files::readRegularFile(file, kLargestConfigBytes);
    if (!read.text)
        return ConfigLoadResult{std::nullopt, fmt::format("{}: cannot read the configuration file: {}",
                                                          log::escaped(file.string()), read.error)};
    ConfigLoadResult r = loadText(*read.text, file.string());
    if (r.config) r.config->source = file;
    return r;
}

namespace {
// Made on first use, so current() gives the defaults until setCurrent is called, even for code
// that runs before main.
Config& currentSlot() {
    static Config c = Config::defaults();
    return c;
}
}  // namespace

// This is a reference to the slot itself: setCurrent and resetCurrent assign into it, so a
// reference held across them shows the new values.
const Config& Config::current() { return currentSlot(); }
void Config::setCurrent(Config config) { currentSlot() = std::move(config); }
void Config::resetCurrent() { currentSlot() = defaults(); }

// Takes the values from this object and not from current(). setCurrent and resetCurrent do not
// call it, so a change of the slot reaches the services only when this is called on the new
// config.
void Config::handToServices(Engine& engine) const {
    engine.service<AdsSdk>().setBehaviour(adsSdk);
    engine.service<AnalyticsService>().setBehaviour(analytics.service);
    engine.service<AttributionService>().setBehaviour(analytics.attribution);
}

}  // namespace engine
