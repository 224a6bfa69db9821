// The advert handler against the simulated SDK: start-up, retries with their growing delays, the
// show rules, the return to the foreground, the reward callback, and the paid-impression reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "ads/ad_mediation_handler.h"
#include "app/runner/session.h"
#include "platform/analytics_service.h"
#include "platform/config.h"
#include "platform/device.h"
#include "platform/ui/ui.h"
#include "support/test_world.h"

using namespace engine;

namespace {

// Length of one simulated frame, in seconds. The checks on measured delays allow about one frame
// of error, because a retry can start only on a frame.
constexpr double kFrame = 0.05;

// Starts from the default behaviour and fixes the timings the tests do their sums with: the SDK is
// ready after 0.5 s and a load takes 1 s, so the first adverts are there at 1.5 s.
AdsSdkBehaviour testBehaviour() {
    AdsSdkBehaviour b = Config::defaults().adsSdk;
    b.initSeconds = 0.5;
    b.userConsent = true;
    for (auto& f : b.formats) f.loadSeconds = 1.0;
    b.networks = {{"Harbor Ads", 1}};
    b.fullscreenSeconds = 0;  // tests close adverts themselves
    b.rewardedWatchSeconds = 3;
    return b;
}

// Keeps the pause notices in the order they came and counts the rewards. It also serves as the
// owner that reward callbacks are bound to, which lets tests destroy the owner and see what
// becomes of the callback.
class Recorder : public Component {
  public:
    std::vector<bool> pauses;
    int rewards = 0;
    void OnApplicationPause(bool paused) override { pauses.push_back(paused); }
    void Reward() { ++rewards; }
};

// The build scope stays open until the function returns, so creating the object, adding the
// handler and applying the configuration all fall inside one scope.
AdMediationHandler& addHandler(TestWorld& w, const Config& config, const std::string& name = "Ads") {
    Engine::BuildScope scope(w.engine());
    AdMediationHandler& h = w.make(name).addComponent<AdMediationHandler>();
    h.applyConfiguration(config);
    return h;
}

class AdsTest : public ::testing::Test {
  protected:
    // The world has to be declared before sdk: members are initialised in declaration order, and
    // sdk is a reference fetched from this world's engine.
    TestWorld w{kFrame};
    AdsSdk& sdk = w.engine().service<AdsSdk>();
    Config config = Config::defaults();

    // Runs before the test body makes a handler, so start-up and the first loads already follow
    // the test timings. Tests that switch off the fill of a format do so after this and before
    // readyHandler().
    void SetUp() override { sdk.setBehaviour(testBehaviour()); }

    AdMediationHandler& makeHandler(const std::string& name = "Ads") { return addHandler(w, config, name); }
    // The handler made, started, the SDK ready and the first loads done.
    AdMediationHandler& readyHandler() {
        AdMediationHandler& h = makeHandler();
        // Start-up 0.5 s, first load 1 s and one frame to spare: 1.55 s in all. A format whose
        // fill is off has had its first failure by then.
        w.seconds(0.5 + 1.0 + kFrame);
        return h;
    }
    // Follows the same testAD switch as the handler. App-open loads are the exception: they use
    // config.ads.appOpenLoadId, whichever set is active.
    const AdUnitIdSet& active() const { return config.ads.testAD ? config.ads.test : config.ads.live; }

    // Hands out pointers to the SDK's records, not copies, so a result has to be read before
    // clearRecords() is called. Name and format must both match exactly; calls without a format
    // are found with an empty one.
    std::vector<const AdsRecord*> find(const std::string& name, const std::string& format) const {
        std::vector<const AdsRecord*> out;
        for (const AdsRecord& r : sdk.records())
            if (r.name == name && r.format == format) out.push_back(&r);
        return out;
    }
    std::vector<std::string> analyticsNames() { return w.engine().service<AnalyticsService>().eventNames(); }
    // One frame brings the advert up, finishing it plays it to the end, which earns the reward of
    // a rewarded advert, and one more frame delivers the close and its callbacks. The ASSERT
    // leaves only this helper when it fails; the calling test goes on.
    void showAndFinish(AdFormat f, const std::function<void()>& show) {
        show();
        w.frames(1);
        ASSERT_EQ(sdk.shownFormat(), f);
        sdk.finishShown();
        w.frames(1);
    }
};

TEST(AdsStartUp, InitialisesAsksForConsentAndSetsUpEveryFormatInOrder) {
    const Config config = Config::defaults();
    struct Case {
        bool consent;
        int dialogs;
    };
    // Each case gets a world of its own, because start-up and the consent question have to be seen
    // from the beginning. Consent given beforehand means no dialog; consent missing means exactly
    // one.
    for (Case c : {Case{true, 0}, Case{false, 1}}) {
        TestWorld world{kFrame};
        AdsSdk& s = world.engine().service<AdsSdk>();
        AdsSdkBehaviour b = testBehaviour();
        b.userConsent = c.consent;
        s.setBehaviour(b);
        addHandler(world, config);
        world.frames(1);
        EXPECT_EQ(s.consentDialogsShown(), c.dialogs) << "consent " << c.consent;
        EXPECT_FALSE(s.isInitialized());
        // The SDK is still starting here. Dropping the records now makes the list below begin with
        // what the handler does once start-up completes.
        s.clearRecords();
        world.seconds(0.5);
        ASSERT_TRUE(s.isInitialized());
        std::vector<std::string> calls;
        // Keeps the requests and leaves out other kinds of record. The list is compared whole, so
        // an extra, missing or reordered request fails the test.
        for (const AdsRecord& r : s.records())
            if (r.kind == AdsRecord::Kind::Call) calls.push_back(r.name + " " + r.format + " " + r.adUnitId);
        // The expected ids come from the test set, so this test relies on the default
        // configuration having testAD on.
        const AdUnitIdSet& ids = config.ads.test;
        EXPECT_EQ(calls,
                  (std::vector<std::string>{
                      "load app_open " + config.ads.appOpenLoadId,
                      "is ready app_open " + ids.appOpen,
                      "load app_open " + config.ads.appOpenLoadId,  // still loading: one load in flight
                      "create banner " + ids.banner,
                      "set placement banner " + ids.banner,
                      "create mrec " + ids.mrec,
                      "set placement mrec " + ids.mrec,
                      "load interstitial " + ids.interstitial,
                      "load rewarded " + ids.rewarded,
                  }));
        EXPECT_EQ(s.viewAnchor(AdFormat::Banner, ids.banner), config.ads.bannerPosition);
        EXPECT_EQ(s.viewAnchor(AdFormat::MRec, ids.mrec), config.ads.mediumRectanglePosition);
        const auto lines = world.logLines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const log::Line& l) {
            return l.level == log::Level::Error && l.tag == "Ads" && l.text == "2";
        }));
        EXPECT_FALSE(s.viewShown(AdFormat::Banner, ids.banner)) << "the game shows the views, not the set-up";
    }
}

TEST(AdsStartUp, TestSetIsUsedForEveryReadinessAndShowAndTheLoadIdForAppOpenLoads) {
    for (bool testAD : {true, false}) {
        TestWorld world{kFrame};
        AdsSdk& s = world.engine().service<AdsSdk>();
        s.setBehaviour(testBehaviour());
        Config c = Config::defaults();
        c.ads.testAD = testAD;
        AdMediationHandler* h = &addHandler(world, c);
        // Two seconds cover the 0.5 s start-up and the 1 s loads, so the show requests that follow
        // find adverts ready.
        world.seconds(2);
        h->showingBanner();
        h->showingMRECBanner();
        h->ShowInterstitial();
        // A full-screen advert is brought up, finished and given a frame to close before the next
        // request, so the interstitial and the rewarded advert do not overlap.
        world.frames(1);
        s.finishShown();
        world.frames(1);
        h->ShowRewardedAd(RewardUserDelegate());
        world.frames(1);
        s.finishShown();
        world.frames(1);
        h->showAppOpen_IfReady();
        h->LoadAppOpen();
        const AdUnitIdSet& ids = testAD ? c.ads.test : c.ads.live;
        // The ids this run may use. An id of the other set is not among them, so a single mix-up
        // between test and live fails.
        const std::vector<std::string> own = {ids.banner, ids.mrec, ids.interstitial, ids.rewarded,
                                              ids.appOpen};
        int checked = 0;
        for (const AdsRecord& r : s.records()) {
            if (r.kind != AdsRecord::Kind::Call || r.adUnitId.empty()) continue;
            ++checked;
            // App-open is the one format with two ids: loads take the load id, while the readiness
            // check and the show take the id of the active set.
            if (r.format == "app_open" && r.name == "load") {
                EXPECT_EQ(r.adUnitId, c.ads.appOpenLoadId);
            } else {
                EXPECT_NE(std::find(own.begin(), own.end(), r.adUnitId), own.end())
                    << (testAD ? "test" : "live") << " run used " << r.adUnitId << " for " << r.name << " "
                    << r.format;
            }
        }
        // Guards against a loop that compared next to nothing. Start-up alone makes nine requests
        // with an id, so passing 12 takes the show requests as well.
        EXPECT_GT(checked, 12);
    }
}

TEST_F(AdsTest, FailedLoadsAreRetriedAfterDoublingDelaysOnTheScaledClockAndASuccessResetsThem) {
    // Switched off before the handler exists, so that even the first load fails and the count of
    // failures starts at the beginning.
    sdk.setFill(AdFormat::Interstitial, false);
    AdMediationHandler& h = readyHandler();
    // Each failure's retry, measured from the failure to the next load request.
    auto delays = [&]() {
        std::vector<double> out;
        const auto failed = find("load failed", "interstitial");
        const auto loads = find("load", "interstitial");
        // Pairs each failure with the first load after it. The small margin skips a load recorded
        // at the same instant, and a failure whose retry has not come yet adds nothing to the
        // list.
        for (const AdsRecord* f : failed)
            for (const AdsRecord* l : loads)
                if (l->time > f->time + 1e-9) {
                    out.push_back(l->time - f->time);
                    break;
                }
        return out;
    };
    // The delay doubles from 2 s up to 64 s and stays there, which is why 64 stands twice. The
    // waits add up to 190 s, and the seven failed loads of 1 s bring that to 197 s, well inside
    // the loop's bound of 400 s.
    const std::vector<double> expected = {2, 4, 8, 16, 32, 64, 64};
    // Up to the eighth request, which is still in flight.
    while (find("load", "interstitial").size() < 8 && w.engine().time().unscaledTime < 400) w.frames(1);
    std::vector<double> got = delays();
    ASSERT_EQ(got.size(), expected.size()) << "seven failures, seven retries";
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], kFrame + 1e-6) << "retry " << i + 1;
    // Counts failures in a row, not requests: eight loads were requested, and the last is still in
    // flight.
    EXPECT_EQ(h.retryAttempt, 7);

    // The eighth request fills: the counter goes back to 0.
    sdk.setFill(AdFormat::Interstitial, true);
    // One second is the length of the load in flight. It was requested while the fill was off and
    // still succeeds, so the outcome is settled when a load ends, not when it is requested.
    w.seconds(1);
    EXPECT_EQ(h.retryAttempt, 0);
    EXPECT_TRUE(sdk.isReady(AdFormat::Interstitial, active().interstitial));

    // Shown and closed: reloaded at once, and the next failure waits 2 s again.
    sdk.setFill(AdFormat::Interstitial, false);
    sdk.clearRecords();
    showAndFinish(AdFormat::Interstitial, [&] { h.ShowInterstitial(); });
    ASSERT_EQ(find("load", "interstitial").size(), 1u) << "the hidden advert is reloaded without delay";
    EXPECT_NEAR(find("load", "interstitial")[0]->time, find("hidden", "interstitial")[0]->time, 1e-9);
    // The reload fails after 1 s, its retry follows 2 s later, and the last half second is to
    // spare. That retry is then still loading, so the counter stands at 1.
    w.seconds(1 + 2 + 0.5);
    got = delays();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0], 2, kFrame + 1e-6);
    EXPECT_EQ(h.retryAttempt, 1);

    // The delays are game time: at half speed the next (4 s) retry takes 8 s.
    sdk.clearRecords();
    // The load in flight has about half a second left and then fails, the second failure in a row,
    // which asks for 4 s of game time. Records are stamped in unscaled time, so the gap between
    // them reads 8 s.
    Time::setTimeScale(0.5f);
    w.seconds(1 + 8 + 0.5);
    got = delays();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0], 8, 2 * kFrame + 1e-6);
}

TEST_F(AdsTest, RewardedLoadsHaveTheirOwnCounter) {
    sdk.setFill(AdFormat::Rewarded, false);
    AdMediationHandler& h = readyHandler();
    // The first load has already failed. Then come 2 s of waiting, a failed load of 1 s, 4 s of
    // waiting and another failed load, with half a second to spare: three failures in all.
    w.seconds(2 + 1 + 4 + 1 + 0.5);
    EXPECT_EQ(h.Reward_retryAttempt, 3);
    // Interstitials fill normally in this test, so a counter shared by the two formats would show
    // up here as a value other than 0.
    EXPECT_EQ(h.retryAttempt, 0);
    EXPECT_EQ(find("load failed", "rewarded").size(), 3u);
    sdk.setFill(AdFormat::Rewarded, true);
    // After the third failure the wait is 8 s, and the load that then succeeds takes 1 s.
    w.seconds(8 + 1);
    EXPECT_EQ(h.Reward_retryAttempt, 0);
}

TEST_F(AdsTest, FullScreenAdvertPausesTheApplicationAndTheResumeShowsNoAppOpen) {
    AdMediationHandler& h = readyHandler();
    Recorder& rec = w.make("Recorder").addComponent<Recorder>();
    w.frames(1);
    for (AdFormat f : {AdFormat::Interstitial, AdFormat::Rewarded}) {
        rec.pauses.clear();
        sdk.clearRecords();
        // Cleared by hand so that the check after the request can only see the value this show has
        // set.
        h.AdShowing = false;
        if (f == AdFormat::Interstitial)
            h.ShowInterstitial();
        else
            h.ShowRewardedAd(RewardUserDelegate(&rec, &Recorder::Reward));
        // Checked before a frame has run: the flag is set by the request itself, ahead of the
        // pause the advert causes. The resume reads it to tell the end of an advert from the
        // player's return.
        EXPECT_TRUE(h.AdShowing);
        w.frames(1);
        EXPECT_TRUE(Application::isPaused());
        EXPECT_EQ(rec.pauses, std::vector<bool>{true});
        sdk.closeShown();
        w.frames(1);
        EXPECT_FALSE(Application::isPaused());
        EXPECT_EQ(rec.pauses, (std::vector<bool>{true, false}));
        EXPECT_FALSE(h.AdShowing) << "cleared by the return to the foreground";
        EXPECT_TRUE(find("show", "app_open").empty()) << adFormatName(f);
    }
}

TEST_F(AdsTest, ReturnToTheForegroundShowsTheAppOpenUnlessOurOwnAdvertWasUp) {
    AdMediationHandler& h = readyHandler();
    struct Case {
        bool adShowing;
        bool appOpenShown;
    };
    // The flag is set by hand in place of a real advert, which leaves it as the only difference
    // between the two cases.
    for (Case c : {Case{false, true}, Case{true, false}}) {
        sdk.clearRecords();
        h.AdShowing = c.adShowing;
        Application::setPaused(true);
        EXPECT_EQ(h.AdShowing, c.adShowing) << "going to the background changes nothing";
        EXPECT_TRUE(find("show", "app_open").empty());
        Application::setPaused(false);
        EXPECT_FALSE(h.AdShowing);
        const auto shows = find("show", "app_open");
        // Stops the test on a wrong count, since the lines below read the first element.
        ASSERT_EQ(shows.size(), c.appOpenShown ? 1u : 0u) << "AdShowing " << c.adShowing;
        if (c.appOpenShown) {
            EXPECT_EQ(shows[0]->adUnitId, active().appOpen);
            EXPECT_EQ(shows[0]->details, "") << "the app-open show carries no placement";
        }
        w.frames(1);
        // In the first case an app-open advert is now up and has to go before the next case. Its
        // dismissal resumes the application and so makes another show call, which clearRecords()
        // drops at the top of the loop.
        if (sdk.shownFormat()) {
            sdk.finishShown();
            w.frames(1);
        }
    }
}

TEST_F(AdsTest, AppOpenDismissalReloadsAndItsResumeCallsShowAppOpenAgain) {
    AdMediationHandler& h = readyHandler();
    EXPECT_EQ(sdk.shownFormat(), std::nullopt);
    h.showAppOpen_IfReady();
    w.frames(1);
    ASSERT_EQ(sdk.shownFormat(), AdFormat::AppOpen);
    EXPECT_FALSE(h.AdShowing) << "an app-open advert does not set AdShowing";
    // Cleared while the advert is up, so the counts below hold only what its dismissal causes.
    sdk.clearRecords();
    sdk.closeShown();
    w.frames(1);
    EXPECT_EQ(find("show", "app_open").size(), 1u) << "the resume after it calls ShowAppOpen at once";
    EXPECT_EQ(find("load", "app_open").size(), 1u) << "the dismissal reloads";
    EXPECT_EQ(find("load", "app_open")[0]->adUnitId, config.ads.appOpenLoadId);
    // The refusal arrives a frame after the request. The reload started by the dismissal needs 1
    // s, so nothing was there to display.
    w.frames(1);
    EXPECT_EQ(find("display failed", "app_open").size(), 1u)
        << "shown without a readiness check, while loading";
    EXPECT_FALSE(h.IsAdAvailable()) << "no expiry is ever set";
}

TEST_F(AdsTest, ShowRequestsForAdvertsThatAreNotReadyAreIgnored) {
    sdk.setFill(AdFormat::Interstitial, false);
    sdk.setFill(AdFormat::Rewarded, false);
    AdMediationHandler& h = readyHandler();
    Recorder& rec = w.make("Recorder").addComponent<Recorder>();
    bool earlier = false;
    // Planted in the shared callback slot before the requests. A refused request must leave the
    // slot alone, and calling the slot by hand further down shows which callback it holds.
    AdMediationHandler::NotifyReward = RewardUserDelegate(&rec, [&] { earlier = true; });
    h.ShowInterstitial();
    h.ShowRewardedAd(RewardUserDelegate(&rec, &Recorder::Reward));
    EXPECT_FALSE(h.AdShowing);
    EXPECT_TRUE(find("show", "interstitial").empty());
    EXPECT_TRUE(find("show", "rewarded").empty());
    AdMediationHandler::NotifyReward();
    EXPECT_TRUE(earlier) << "the callback stored earlier stays";
    EXPECT_EQ(rec.rewards, 0);
}

TEST_F(AdsTest, RewardCallbackRunsOnlyWhenEarnedAndAgainOnASecondRewardEvent) {
    AdMediationHandler& h = readyHandler();
    Recorder& rec = w.make("Recorder").addComponent<Recorder>();
    h.ShowRewardedAd(RewardUserDelegate(&rec, &Recorder::Reward));
    w.frames(1);
    // Closing, unlike finishing, ends the advert before its reward is earned.
    sdk.closeShown();
    w.frames(1);
    EXPECT_EQ(rec.rewards, 0) << "closed before the reward was earned";
    // One load from start-up and one from the close.
    EXPECT_EQ(find("load", "rewarded").size(), 2u) << "the hidden advert is reloaded";
    // Waits out the reload. Without it the next request would find no advert ready and be ignored.
    w.seconds(1);

    showAndFinish(AdFormat::Rewarded, [&] { h.ShowRewardedAd(RewardUserDelegate(&rec, &Recorder::Reward)); });
    EXPECT_EQ(rec.rewards, 1);
    // Delivers the same reward event once more without a new advert; the callback runs on the
    // following frame.
    ASSERT_TRUE(sdk.repeatLastReward());
    w.frames(1);
    EXPECT_EQ(rec.rewards, 2) << "the callback stays stored after it ran";
}

TEST_F(AdsTest, RewardCallbackWhoseOwnerHasGoneIsHarmless) {
    AdMediationHandler& h = readyHandler();
    GameObject& menu = w.make("Menu");
    Recorder& rec = menu.addComponent<Recorder>();
    // Points into the component, so it is valid only while the component lives. The local counter
    // seen outlives it and can be read after the owner has been destroyed.
    int* rewards = &rec.rewards;
    int seen = 0;
    showAndFinish(AdFormat::Rewarded, [&] {
        h.ShowRewardedAd(RewardUserDelegate(&rec, [&, rewards] {
            ++*rewards;  // would write into a freed component if it ran after the owner went
            ++seen;
        }));
    });
    EXPECT_EQ(seen, 1);
    w.engine().destroy(menu);
    w.frames(1);
    EXPECT_FALSE(AdMediationHandler::NotifyReward) << "a callback of a gone owner reads as empty";
    // The event is still delivered, but it meets an empty callback: the count stays at 1 and no
    // error is logged.
    ASSERT_TRUE(sdk.repeatLastReward());
    w.frames(1);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(w.engine().errorCount(), 0u);
}

TEST_F(AdsTest, ErrorInARewardCallbackIsLoggedAgainstItsOwner) {
    AdMediationHandler& h = readyHandler();
    GameObject& menu = w.make("Menu");
    Recorder& rec = menu.addComponent<Recorder>();
    showAndFinish(AdFormat::Rewarded,
                  [&] { h.ShowRewardedAd(RewardUserDelegate(&rec, [] { raise("no coin label"); })); });
    // The error must not escape from the frame that delivers the reward. It is counted once, and
    // the log names the owner's object, the kind of callback and the message.
    EXPECT_EQ(w.engine().errorCount(), 1u);
    EXPECT_TRUE(w.logged("error in Menu ("));
    EXPECT_TRUE(w.logged("reward callback"));
    EXPECT_TRUE(w.logged("no coin label"));
}

TEST_F(AdsTest, WatchRewardLogsRewardCompleted) {
    AdMediationHandler& h = readyHandler();
    // WatchReward takes no callback from its caller, so the log line is what shows that the reward
    // arrived.
    showAndFinish(AdFormat::Rewarded, [&] { h.WatchReward(); });
    const auto lines = w.logLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const log::Line& l) {
        return l.level == log::Level::Error && l.text == "rewardCompleted";
    }));
}

TEST_F(AdsTest, PaidImpressionsGoToAnalyticsUnlessAdMobAndAlwaysToAttribution) {
    AdMediationHandler& h = readyHandler();
    AnalyticsService& analytics = w.engine().service<AnalyticsService>();
    AttributionService& attribution = w.engine().service<AttributionService>();
    struct Case {
        const char* network;
        bool analytics;
    };
    // The names are compared exactly and with regard to case. "Google AdMob" is kept from
    // analytics with no trailing space or with one, but with two it passes, and so does "admob" in
    // lower case.
    const Case cases[] = {{"AdMob", false},         {"Google AdMob", false}, {"Google AdMob ", false},
                          {"Google AdMob  ", true}, {"admob", true},         {"Harbor Ads", true}};
    int count = 0;
    for (const Case& c : cases) {
        // Both services are emptied for each case, so the counts below belong to a single
        // impression.
        analytics.clearEvents();
        attribution.clearEntries();
        sdk.setNextImpression(c.network, 0.0025);
        showAndFinish(AdFormat::Interstitial, [&] { h.ShowInterstitial(); });
        ++count;
        // Gives the closed interstitial its 1 s to reload; otherwise the next case's request would
        // be ignored and report no impression.
        w.seconds(1);  // reloaded

        const auto events = analytics.events();
        if (c.analytics) {
            ASSERT_EQ(events.size(), 2u) << c.network;
            EXPECT_EQ(events[0].name, "impressionCall");
            EXPECT_TRUE(events[0].parameters.empty());
            EXPECT_EQ(events[1].name, "ad_impression");
            std::vector<std::string> names;
            for (const auto& p : events[1].parameters) names.push_back(p.name);
            EXPECT_EQ(names, (std::vector<std::string>{"ad_platform", "ad_source", "ad_unit_name",
                                                       "ad_format", "value", "currency"}));
            // std::get throws if the parameter holds another type, so this checks that the value
            // is text as well as what it says.
            auto text = [&](int i) { return std::get<std::string>(events[1].parameters[i].value); };
            EXPECT_EQ(text(0), config.ads.mediationName);
            EXPECT_EQ(text(1), c.network);
            EXPECT_EQ(text(2), active().interstitial);
            EXPECT_EQ(text(3), "interstitial");
            EXPECT_DOUBLE_EQ(std::get<double>(events[1].parameters[4].value), 0.0025);
            EXPECT_EQ(text(5), "USD");
        } else {
            EXPECT_TRUE(events.empty()) << c.network;
        }
        const auto records = attribution.impressions();
        ASSERT_EQ(records.size(), 1u) << c.network << ": attribution hears of every network";
        const std::string& d = records[0].details;
        // The quotes on both sides make the match exact, so the trailing spaces in some of the
        // names must arrive unchanged.
        EXPECT_NE(d.find(std::string("\"ad_platform\":\"") + c.network + "\""), std::string::npos) << d;
        EXPECT_NE(d.find("\"mediation_platform\":\"" + config.ads.mediationShortName + "\""),
                  std::string::npos)
            << d;
        EXPECT_NE(d.find("\"ad_id\":\"" + active().interstitial + "\""), std::string::npos) << d;
        EXPECT_NE(d.find("\"ad_type\":3"), std::string::npos) << d;
        // Revenue per thousand impressions: 0.0025 * 1000 = 2.5.
        EXPECT_NE(d.find("\"ad_ecpm\":2.5"), std::string::npos) << d;
        EXPECT_NE(d.find("\"currency_type\":\"USD\""), std::string::npos) << d;
        EXPECT_NE(d.find("\"is_rendered\":true"), std::string::npos) << d;
        EXPECT_EQ(d.find("ad_appid"), std::string::npos) << d;
        // The log line ends in the handler's running count, which goes on across the cases, from 1
        // to 6.
        EXPECT_TRUE(w.logged("Interstitial ad record an impression" + std::to_string(count))) << c.network;
    }
    EXPECT_EQ(h.interstitial_imppCount, count);
}

TEST_F(AdsTest, EachFormatReportsItsImpressionsUnderItsOwnCodeAndLines) {
    AdMediationHandler& h = readyHandler();
    AttributionService& attribution = w.engine().service<AttributionService>();
    struct Case {
        AdFormat format;
        int adType;
        const char* first;
        const char* second;
        // A pointer to member, so that one loop can read a different counter of the handler in
        // each case.
        int AdMediationHandler::*counter;
    };
    const Case cases[] = {
        {AdFormat::Banner, 5, "Banner ad revenue paid", "Banner ad record an impression",
         &AdMediationHandler::banner_imppCount},
        {AdFormat::MRec, 10, "Medium Rectangle ad revenue paid", "Medium Rectangle ad record an impression",
         &AdMediationHandler::MREC_imppCount},
        {AdFormat::Interstitial, 3, "Interstitial ad revenue paid", "Interstitial ad record an impression",
         &AdMediationHandler::interstitial_imppCount},
        {AdFormat::Rewarded, 1, "Rewarded ad revenue paid", "Rewarded ad record an impression",
         &AdMediationHandler::rewarded_imppCount},
        {AdFormat::AppOpen, 0, "AppOpen ad revenue paid", "AppOpen ad record an impression",
         &AdMediationHandler::appOpen_imppCount},
    };
    for (const Case& c : cases) {
        attribution.clearEntries();
        // Emptied so that the comparison at the end of the case sees this format's two lines and
        // nothing from the one before.
        log::clearLines();
        switch (c.format) {
            case AdFormat::Banner:
                h.showingBanner();
                break;
            case AdFormat::MRec:
                h.showingMRECBanner();
                break;
            case AdFormat::Interstitial:
                h.ShowInterstitial();
                break;
            case AdFormat::Rewarded:
                h.ShowRewardedAd(RewardUserDelegate());
                break;
            case AdFormat::AppOpen:
                h.ShowAppOpen();
                break;
        }
        w.frames(1);
        // Banner and medium rectangle are views, not full-screen adverts, so for them nothing is
        // up here and there is nothing to finish.
        if (sdk.shownFormat()) {
            sdk.finishShown();
            w.frames(1);
        }
        // Both views are hidden after every case, whichever format it was, so neither stays up
        // during the cases that follow.
        h.hidingBanner();
        h.hidingMRECBanner();
        EXPECT_EQ(h.*c.counter, 1) << adFormatName(c.format);
        const auto records = attribution.impressions();
        ASSERT_EQ(records.size(), 1u) << adFormatName(c.format);
        // The comma ends the number: without it, the code 1 of a rewarded advert would also match
        // 10.
        EXPECT_NE(records[0].details.find("\"ad_type\":" + std::to_string(c.adType) + ","),
                  std::string::npos);
        std::vector<std::string> lines;
        for (const log::Line& l : log::lines())
            if (l.tag == "Ads" && l.level == log::Level::Info) lines.push_back(l.text);
        // The whole list is compared: the revenue line comes first, then the impression line
        // ending in 1, the format's first impression.
        EXPECT_EQ(lines, (std::vector<std::string>{c.first, std::string(c.second) + "1"}));
        w.seconds(1.1);  // full-screen formats reload
    }
}

TEST_F(AdsTest, HandlerIsSingleAndSurvivesSceneLoads) {
    Engine& e = w.engine();
    // Both scenes build a handler, as when a scene that carries one is loaded while the first
    // handler is still alive.
    e.registerScene({"Launch", [this](Engine&) { makeHandler(); }});
    e.registerScene({"Menu", [this](Engine&) { makeHandler("SecondAds"); }});
    ASSERT_TRUE(e.loadSceneNow("Launch"));
    w.seconds(0.5 + 1.0 + kFrame);
    AdMediationHandler* first = AdMediationHandler::Instance.get();
    ASSERT_NE(first, nullptr);
    // A mark that a fresh handler would not carry. Finding 4 after the load shows that the same
    // object, with its state, is still in place.
    first->interstitial_imppCount = 4;
    // Cleared after the first start-up, so an initialize record found later could only come from
    // the second handler.
    sdk.clearRecords();
    e.loadScene("Menu");
    w.frames(2);
    EXPECT_EQ(AdMediationHandler::Instance.get(), first);
    EXPECT_EQ(first->interstitial_imppCount, 4);
    EXPECT_EQ(e.find("SecondAds"), nullptr) << "the second handler destroyed its own object";
    EXPECT_NE(e.find("Ads"), nullptr);
    EXPECT_TRUE(find("initialize", "").empty()) << "the SDK is started once";
    first->ShowInterstitial();
    w.frames(1);
    EXPECT_EQ(sdk.shownFormat(), AdFormat::Interstitial) << "the first handler still works after the load";
}

// ---- script commands ---------------------------------------------------------------------------------

int g_scriptRewards = 0;

// The one scene of the script tests. Its buttons are reached by path, such as "press
// Canvas/Reward", and look the handler up when pressed. The rewards go to a global counter because
// neither this function nor the listeners capture anything; a test that reads the counter sets it
// to 0 first.
void buildAdsScene(Engine& e) {
    AdMediationHandler& h = e.createObject("Ads").addComponent<AdMediationHandler>();
    h.applyConfiguration(Config::current());
    GameObject& canvas = e.createObject("Canvas");
    canvas.addComponent<Canvas>();
    e.createObject("Interstitial", &canvas.transform()).addComponent<Button>().onClick.addListener([] {
        AdMediationHandler::Instance->ShowInterstitial();
    });
    e.createObject("Reward", &canvas.transform()).addComponent<Button>().onClick.addListener([] {
        AdMediationHandler::Instance->ShowRewardedAd(RewardUserDelegate([] { ++g_scriptRewards; }));
    });
}

class AdsScript : public ::testing::Test {
  protected:
    std::ostringstream out, err;
    std::unique_ptr<citydrive::Session> session;

    // Boots a new session, gives its SDK the test timings, then parses and runs the script. The
    // session is a member and so outlives the call. The output streams are members too and are not
    // emptied between runs.
    citydrive::RunResult run(const std::string& source) {
        citydrive::SessionConfig cfg;
        cfg.registerScenes = [](Engine& e) { e.registerScene({"Launch", &buildAdsScene}); };
        cfg.out = &out;
        cfg.err = &err;
        session = std::make_unique<citydrive::Session>(cfg);
        EXPECT_TRUE(session->boot());
        // Set before the script starts, so "seconds 2" at the top of a script is enough for the
        // 0.5 s start-up and the 1 s loads.
        session->engine().service<AdsSdk>().setBehaviour(testBehaviour());
        auto parsed = session->parse(source, "ads.txt");
        // The first error is read only when parsing failed, since a successful parse may have none
        // to index.
        EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.errors[0]);
        return session->run(parsed);
    }
    // Parses the last line of the output, so dump has to be the script's final output and stand on
    // one line. Trailing newlines are cut first. With no newline left, rfind returns npos, and
    // npos + 1 wraps to 0, which takes the whole text.
    nlohmann::json dump() const {
        std::string text = out.str();
        text = text.substr(0, text.find_last_not_of('\n') + 1);
        return nlohmann::json::parse(text.substr(text.rfind('\n') + 1));
    }
};

TEST_F(AdsScript, CommandsPlayTheNetworkAndThePlayerAndTheDumpShowsTheResult) {
    g_scriptRewards = 0;
    // The rewarded fill is switched off after the advert has loaded, so the advert can still be
    // shown and only the reload after its close fails. The last 1.5 s cover that 1 s load but not
    // the retry 2 s later, hence exactly one failure.
    const auto r = run(R"(seconds 2
ads revenue "Google AdMob" 0.5
press Canvas/Interstitial
frames 1
ads finish
frames 1
ads fill rewarded no
press Canvas/Reward
frames 1
ads close
frames 1
seconds 1.5
dump
)");
    ASSERT_EQ(r.exitCode, citydrive::kExitOk) << err.str();
    EXPECT_EQ(g_scriptRewards, 0) << "closed early";
    const nlohmann::json d = dump();
    std::vector<std::string> playerCalls;
    int rewardedLoadFailures = 0;
    for (const auto& rec : d["ads"]) {
        // rfind with position 0 can match only at the start, so this picks the records whose name
        // begins with "player".
        if (rec["name"].get<std::string>().rfind("player", 0) == 0)
            playerCalls.push_back(rec["name"].get<std::string>() + " " + rec["format"].get<std::string>());
        if (rec["name"] == "load failed" && rec["format"] == "rewarded") ++rewardedLoadFailures;
    }
    EXPECT_EQ(playerCalls,
              (std::vector<std::string>{"player watches to the end interstitial", "player closes rewarded"}));
    EXPECT_EQ(rewardedLoadFailures, 1) << "the reload after the close did not fill";
    // Needed because the loop below would pass just as well if it found no matching entry.
    bool admobAttributed = false;
    for (const auto& rec : d["attribution"])
        if (rec["kind"] == "ad_impression" && rec["details"]["ad_platform"] == "Google AdMob") {
            admobAttributed = true;
            // 0.5 for one impression makes 500 per thousand.
            EXPECT_DOUBLE_EQ(rec["details"]["ad_ecpm"].get<double>(), 500.0);
        }
    EXPECT_TRUE(admobAttributed);
    for (const auto& ev : d["events"])
        if (ev["name"] == "ad_impression") {
            EXPECT_NE(ev["params"]["ad_source"], "Google AdMob");
        }
}

TEST_F(AdsScript, RewardedAdvertWatchedThroughAScriptPaysTwiceOnARepeatedReward) {
    g_scriptRewards = 0;
    const auto r =
        run("seconds 2\npress Canvas/Reward\nframes 1\nads finish\nframes 1\nads reward again\nframes 1\n");
    ASSERT_EQ(r.exitCode, citydrive::kExitOk) << err.str();
    // One reward for watching to the end and one for the repeated event.
    EXPECT_EQ(g_scriptRewards, 2);
}

TEST_F(AdsScript, BadLinesAreRefusedBeforeTheRunAndMissingAdvertsFailTheCommand) {
    // Used for parsing alone and not booted, so these lines are refused without a scene or an SDK
    // at work.
    citydrive::SessionConfig cfg;
    cfg.registerScenes = [](Engine& e) { e.registerScene({"Launch", &buildAdsScene}); };
    citydrive::Session s(cfg);
    // One fault a line: an unknown format, a word that is neither yes nor no, a negative amount,
    // an amount that is not a number, another unknown format, and a word too many.
    for (const char* line : {"ads fill video yes", "ads fill banner maybe", "ads revenue AdMob -1",
                             "ads revenue AdMob lots", "ads click popup", "ads finish now"}) {
        auto parsed = s.parse(line, "bad.txt");
        ASSERT_FALSE(parsed.ok()) << line;
        // The message has to begin with the source's name and the line, which is 1 for a script of
        // one line.
        EXPECT_EQ(parsed.errors[0].rfind("bad.txt:1: ", 0), 0u) << parsed.errors[0];
    }
    // These parse correctly but need something that is not there: no advert is up, no banner is
    // shown and no reward has been given. The failure therefore comes from running the command.
    for (const char* line : {"ads finish", "ads close", "ads click banner", "ads reward again"}) {
        const auto r = run(std::string("seconds 2\n") + line + "\n");
        EXPECT_EQ(r.exitCode, citydrive::kExitCommandFailed) << line;
        // The error text piles up over the four runs, but none of the commands is contained in
        // another, so a match belongs to its own command.
        EXPECT_NE(err.str().find(line), std::string::npos) << err.str();
    }
}

}  // namespace
