// Assertions on what the outside services' stand-ins saw: the analytics events and the advert
// SDK's calls and events. They read the same records as the `events` and `ads` dump sections.
#include <fmt/format.h>

#include <string>

#include "app/runner/command_table.h"
#include "app/runner/session.h"
#include "platform/ads_sdk.h"
#include "platform/analytics_service.h"

namespace citydrive::script {
namespace {

// A count of 0 or more is an exact number, and 0 is a real demand for none; that is why "at least
// one" needs a negative value.
struct EventExpect {
    std::string name;
    int count = -1;  // -1: at least one
};

// A missing analytics service counts as no events: expect event then fails, and expect noevent
// passes.
int eventCount(Session& s, const std::string& name) {
    const auto* analytics = s.engine().findService<engine::AnalyticsService>();
    if (!analytics) return 0;
    int n = 0;
    // The comparison is a bool and adds 1 for each event of that name and 0 for the others.
    for (const engine::AnalyticsEvent& e : analytics->events()) n += e.name == name;
    return n;
}

// Shared by expect ad and expect noad. call picks which kind of record is counted, calls made to
// the SDK or events from it.
struct AdExpect {
    bool call = true;
    std::string name;
    std::string format;  // "any" matches every format
    int count = -1;
};

// Counts the records that agree in kind, name and format together. As with analytics, a missing
// SDK gives 0, so expect noad holds without one.
int adCount(Session& s, const AdExpect& x) {
    const auto* sdk = s.engine().findService<engine::AdsSdk>();
    if (!sdk) return 0;
    int n = 0;
    // Kind is part of the match because a call and an event could bear the same name and must not
    // be added together.
    const auto kind = x.call ? engine::AdsRecord::Kind::Call : engine::AdsRecord::Kind::Event;
    for (const engine::AdsRecord& r : sdk->records())
        n += r.kind == kind && r.name == x.name && (x.format == "any" || r.format == x.format);
    return n;
}

// The one place where a count is judged, for all four commands. With want -1, found 3 passes and
// found 0 fails; with want 2, found 3 fails; with want 0, only found 0 passes.
void check(int found, int want, const std::string& what) {
    if (want < 0 ? found > 0 : found == want) return;
    throw ExpectFailure(want < 0 ? fmt::format("expected {} at least once, found none", what)
                                 : fmt::format("expected {} {} time(s), found {}", what, want, found));
}

void addServiceExpects(CommandTable& t) {
    t.add(command(
        "expect event", "NAME [count N]",
        "the analytics service received the event NAME (at least once, or exactly N times)",
        [](const Args& a) {
            // Without the word count the -1 is passed on, and check reads it as at least once.
            return EventExpect{a.text("NAME"), a.has("count") ? a.count("N") : -1};
        },
        [](Session& s, const EventExpect& x) { check(eventCount(s, x.name), x.count, "event " + x.name); }));
    t.add(command(
        "expect noevent", "NAME", "the analytics service has not received the event NAME",
        [](const Args& a) { return a.text("NAME"); },
        [](Session& s, const std::string& name) { check(eventCount(s, name), 0, "event " + name); }));
    t.add(command(
        "expect ad", "call|event NAME FORMAT [count N]",
        "the advert SDK saw the call or event NAME (quote names with spaces: \"revenue paid\") for FORMAT "
        "(banner, mrec, interstitial, rewarded, app_open, or any), at least once or exactly N times",
        [](const Args& a) {
            // The argument is one of two words, so anything that is not "call" means an event.
            return AdExpect{a.text("call|event") == "call", a.text("NAME"), a.text("FORMAT"),
                            a.has("count") ? a.count("N") : -1};
        },
        [](Session& s, const AdExpect& x) {
            check(adCount(s, x), x.count,
                  fmt::format("advert {} '{}' for {}", x.call ? "call" : "event", x.name, x.format));
        }));
    t.add(command(
        "expect noad", "call|event NAME FORMAT",
        "the advert SDK has not seen the call or event NAME for FORMAT",
        [](const Args& a) {
            return AdExpect{a.text("call|event") == "call", a.text("NAME"), a.text("FORMAT"), 0};
        },
        [](Session& s, const AdExpect& x) {
            // The wanted number is 0, so one matching record is enough to fail; with the format
            // any, a record of whatever format will do it.
            check(adCount(s, x), 0,
                  fmt::format("advert {} '{}' for {}", x.call ? "call" : "event", x.name, x.format));
        }));
}

const Extension serviceExpects("service expects", &addServiceExpects);

}  // namespace
}  // namespace citydrive::script
