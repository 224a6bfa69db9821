// Commands that play the advert network and the player in front of an advert: whether a format
// fills, watching or closing the advert that is up, tapping it, and what the next impression pays.
// The `ads` dump section (dump_services.cpp) shows what came of them.
#include <fmt/format.h>

#include <string>

#include "app/runner/command_table.h"
#include "app/runner/session.h"
#include "platform/ads_sdk.h"

namespace citydrive::script {
namespace {

// Turns each script line about adverts into one call on the engine's advert service. The parse
// functions check the words early, using format() for an advert format, and hand a plain value to
// the run function, which fetches the service through sdk(). Finishing, closing, clicking and
// repeating a reward need something to act on: the service answers false when there is nothing,
// and that becomes a CommandError. Setting the fill or the next impression has no such check.
engine::AdFormat format(const Args& a) {
    const std::string& w = a.text("FORMAT");
    // An unknown name falls through to the throw, so the script is refused before its first frame.
    // The list in the message is written by hand and must follow any change of formats.
    if (auto f = engine::adFormatFromName(w)) return *f;
    throw ParseError("unknown advert format '" + w +
                     "' (formats: banner, mrec, interstitial, rewarded, app_open)");
}

engine::AdsSdk& sdk(Session& s) { return s.engine().service<engine::AdsSdk>(); }

// Used for the error text of `ads click`, where it tells a wrong format from no full-screen advert
// at all ("none").
std::string shownName(Session& s) {
    auto f = sdk(s).shownFormat();
    return f ? engine::adFormatName(*f) : "none";
}

struct Fill {
    engine::AdFormat format;
    bool fill;
};

struct Impression {
    std::string network;
    double usd;
};

void addAdsCommands(CommandTable& t) {
    t.add(command(
        "ads fill", "FORMAT yes|no",
        "whether the advert network fills the loads of FORMAT (banner, mrec, interstitial, rewarded, "
        "app_open) that "
        "finish from now on",
        [](const Args& a) {
            // The pattern admits only these two words, so whatever is not "yes" is "no".
            return Fill{format(a), a.text("yes|no") == "yes"};
        },
        [](Session& s, const Fill& f) { sdk(s).setFill(f.format, f.fill); }));

    t.add(command(
        "ads finish", "",
        "the player watches the full-screen advert that is up to its end (a rewarded one pays); it closes at "
        "the end of the next frame",
        [](const Args&) {},
        [](Session& s) {
            if (!sdk(s).finishShown()) throw CommandError("ads finish: no full-screen advert is up");
        }));

    t.add(command(
        "ads close", "",
        "the player closes the full-screen advert that is up early (a rewarded one pays only if watched long "
        "enough)",
        [](const Args&) {},
        [](Session& s) {
            if (!sdk(s).closeShown()) throw CommandError("ads close: no full-screen advert is up");
        }));

    t.add(command(
        "ads click", "FORMAT", "the player taps the shown advert of FORMAT",
        [](const Args& a) { return format(a); },
        [](Session& s, engine::AdFormat f) {
            if (!sdk(s).click(f))
                throw CommandError(fmt::format("ads click: no {} advert is shown (full-screen advert up: {})",
                                               engine::adFormatName(f), shownName(s)));
        }));

    t.add(command(
        "ads revenue", "NETWORK USD",
        "the next paid impression, of any format, comes from NETWORK and pays USD dollars",
        [](const Args& a) {
            // The pattern accepts any word for NETWORK, so an empty one has to be refused here.
            if (a.text("NETWORK").empty()) throw ParseError("ads revenue: the network name is empty");
            const double usd = a.number("USD");
            // number() lets negatives through, so -0.5 is stopped here, while 0 is a valid
            // payment.
            if (usd < 0)
                throw ParseError("bad amount '" + a.text("USD") + "' for USD: US dollars, 0 or more");
            return Impression{a.text("NETWORK"), usd};
        },
        [](Session& s, const Impression& i) { sdk(s).setNextImpression(i.network, i.usd); }));

    t.add(command(
        "ads reward again", "", "the network reports the last rewarded advert's reward a second time",
        [](const Args&) {},
        [](Session& s) {
            // Needs an earlier rewarded advert that paid; without one the service has nothing to
            // repeat.
            if (!sdk(s).repeatLastReward())
                throw CommandError("ads reward again: no rewarded advert has paid yet");
        }));
}

// Constructing this object is what registers the commands; they come after the core ones, in name
// order.
const Extension adsCommands("ads", &addAdsCommands);

}  // namespace
}  // namespace citydrive::script
