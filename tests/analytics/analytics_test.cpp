// Analytics and attribution start-up, the record files, and the attribution key staying secret
// through a whole session with adverts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ads/ad_mediation_handler.h"
#include "analytics/analytics_bootstrap.h"
#include "analytics/attribution_bootstrap.h"
#include "platform/analytics_service.h"
#include "platform/config.h"
#include "platform/device.h"
#include "support/scratch_dir.h"
#include "support/test_world.h"

using namespace engine;

namespace {

// Waits (really) for the worker thread, at most five seconds.
template <class Pred>
bool waitFor(Pred done) {
    // The limit is real time on the steady clock, so a change of the system clock cannot stretch
    // or cut it. The condition is tested before the deadline, so one that already holds returns at
    // once, without a sleep.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Level, tag and text must all match exactly. A check that a line is absent is therefore only as
// good as its wording: a changed text would pass it unnoticed, unless the same text is also
// expected somewhere.
bool hasLine(log::Level level, const std::string& tag, const std::string& text) {
    for (const log::Line& l : log::lines())
        if (l.level == level && l.tag == tag && l.text == text) return true;
    return false;
}

// A temporary data folder that both services write to for the length of one test.
class RecordFolder {
  public:
    // Made before the TestWorld in the tests that use it, so the folder is set before anything is
    // logged and outlives the world.
    RecordFolder() {
        m_path = scratch_dir::make("citydrive-analytics");
        setAnalyticsRecordFolder(m_path);
    }
    ~RecordFolder() {
        // The setting is cleared before the folder is deleted, so the services are no longer
        // pointed at a path that is going away.
        setAnalyticsRecordFolder({});
        std::filesystem::remove_all(m_path);
    }
    // A file that does not exist gives an empty list rather than an error, so callers check the
    // number of lines before they index them.
    std::vector<std::string> lines(const char* file) const {
        std::vector<std::string> out;
        std::ifstream in(m_path / file);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    std::string text(const char* file) const {
        std::string all;
        for (const std::string& l : lines(file)) all += l + "\n";
        return all;
    }

  private:
    std::filesystem::path m_path;
};

TEST(AnalyticsBootstrap, DependencyCheckCompletesOnAWorkerThreadAndTheComponentSeesIt) {
    TestWorld w;
    AnalyticsService& service = w.engine().service<AnalyticsService>();
    // The check is given 0.3 s, long enough for the single frame below to end while it is still
    // running.
    service.setBehaviour({DependencyStatus::Available, 0.3});
    AnalyticsBootstrap& b = w.make("Analytics").addComponent<AnalyticsBootstrap>();
    w.frames(1);
    EXPECT_FALSE(b.isAnalyticsInitialized) << "the check takes its time off the main thread";
    EXPECT_EQ(b.app.load(), nullptr);
    AnalyticsService::logEvent("vmtq_garage");  // nothing waits for the check

    // No frame runs during these waits, so the flag and the app pointer have to be set without the
    // main loop's help. The flag and the collection switch are waited for separately, so neither
    // is assumed to be visible as soon as the other is.
    ASSERT_TRUE(waitFor([&] { return b.isAnalyticsInitialized.load(); }));
    ASSERT_TRUE(waitFor([&] { return service.collectionEnabled(); }));
    EXPECT_NE(b.app.load(), nullptr);
    EXPECT_EQ(b.app.load(), service.defaultApp());
    // Asserted, not just expected, because the next check dereferences the optional.
    ASSERT_TRUE(service.lastCheckThread());
    EXPECT_NE(*service.lastCheckThread(), std::this_thread::get_id());
    EXPECT_TRUE(hasLine(log::Level::Info, "Analytics", "Local Analytics initialized successfully"));
    // Comparing the whole list shows that the event sent before the check finished was kept, and
    // kept once.
    EXPECT_EQ(service.eventNames(), std::vector<std::string>{"vmtq_garage"});
}

TEST(AnalyticsBootstrap, UnavailableDependenciesLogOneErrorAndEventsStillGoThrough) {
    for (DependencyStatus status :
         {DependencyStatus::Missing, DependencyStatus::UpdateRequired, DependencyStatus::Failed}) {
        // A new world for each status: the error count, the missing app and the event list below
        // are all checked as if nothing had run before.
        TestWorld w;
        AnalyticsService& service = w.engine().service<AnalyticsService>();
        service.setBehaviour({status, 0.0});
        AnalyticsBootstrap& b = w.make("Analytics").addComponent<AnalyticsBootstrap>();
        w.frames(1);
        // The thread id appears once the check has run. The component is destroyed only after
        // that, so this test covers the failure report, and the next one covers a component that
        // goes while the check is running.
        ASSERT_TRUE(waitFor([&] { return service.lastCheckThread().has_value(); }));
        w.engine().destroy(b.gameObject());
        w.frames(1);
        // The check's thread logs the failure just after it finishes; a loaded machine can run
        // the lines above first.
        const std::string line = std::string("Could not resolve all Local Analytics dependencies: ") +
                                 dependencyStatusName(status);
        EXPECT_TRUE(waitFor([&] { return hasLine(log::Level::Error, "Analytics", line); })) << line;
        // Counted only after the wait for the line, since an earlier count could find no error
        // yet.
        EXPECT_EQ(w.errorLines(), 1);
        EXPECT_EQ(service.defaultApp(), nullptr);
        EXPECT_FALSE(service.collectionEnabled());
        AnalyticsService::logEvent("vmtq_storeopen");
        EXPECT_EQ(service.eventNames(), std::vector<std::string>{"vmtq_storeopen"});
    }
}

// A slow check must not stall the frame that ends the launch scene, and its handler, finishing
// after the component has gone, still does the service's part (and, under the sanitizers, shows
// that it never touches the freed component).
TEST(AnalyticsBootstrap, DestroyedWhileTheCheckRunsNeitherWaitsNorLosesTheResult) {
    TestWorld w;
    AnalyticsService& service = w.engine().service<AnalyticsService>();
    // The 1 s delay sets the scale for the timing below: a destroy that joined the thread would
    // take nearly a second, well over the 0.5 s limit, while one that does not wait leaves a wide
    // margin for a slow machine.
    service.setBehaviour({DependencyStatus::Available, 1.0});
    GameObject& go = w.make("Analytics");
    go.addComponent<AnalyticsBootstrap>();
    w.frames(1);
    const auto before = std::chrono::steady_clock::now();
    w.engine().destroy(go);
    w.frames(1);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    EXPECT_LT(took, 0.5) << "the frame that ended the component waited for the 1 s check";
    // Without this the short time would prove little, as a check that had already finished would
    // leave nothing to wait for.
    EXPECT_FALSE(service.lastCheckThread()) << "the check was still running when the component went";

    ASSERT_TRUE(waitFor([&] { return service.collectionEnabled(); }));
    EXPECT_TRUE(hasLine(log::Level::Info, "Analytics", "Local Analytics initialized successfully"));
}

TEST(AttributionBootstrap, StartsTheServiceAndLogsWhatItReports) {
    struct Case {
        int initCode;
        int errorCode;
        std::string attributionLine;
    };
    // One case where both codes are zero and one where both are not. The second uses different
    // numbers, 3 for the initialisation and 7 for the attribution error, so a mix-up of the two
    // would show.
    const std::vector<Case> cases = {
        {0, 0, R"(attSuccessCallback ={"install_type":"organic","media_source":"none"})"},
        {3, 7, "errorCode = 7"},
    };
    for (const Case& c : cases) {
        TestWorld w;
        AttributionService& service = w.engine().service<AttributionService>();
        service.setBehaviour({0.3, c.initCode, c.errorCode});
        w.make("Attribution").addComponent<AttributionBootstrap>();
        w.frames(1);
        // Asserted because the lines below index the first two entries, whose order matters:
        // pre-init comes before init.
        ASSERT_GE(service.entries().size(), 2u);
        EXPECT_EQ(service.entries()[0].kind, "pre-init");
        EXPECT_EQ(service.entries()[1].kind, "init");
        const nlohmann::json init = nlohmann::json::parse(service.entries()[1].details);
        EXPECT_EQ(init["key_accepted"], true);
        EXPECT_EQ(init["debug"], false);
        EXPECT_EQ(init["logging"], true);
        EXPECT_EQ(init["gdpr_area"], false);
        EXPECT_EQ(init["coppa"], false);
        EXPECT_EQ(init["remote_config"], true);
        EXPECT_EQ(init["remote_merge_mode"], "default");
        EXPECT_TRUE(init["social_app_id"].is_null());
        // One frame is 1/60 s, well short of the 0.3 s delay, so no answer may be logged yet. The
        // same text is expected after the delay, which shows that this check looks for the right
        // words. The wording says "Success" for code 3 as well.
        EXPECT_FALSE(hasLine(log::Level::Info, "Attribution",
                             "initialization Success: " + std::to_string(c.initCode)));
        w.seconds(0.3);
        EXPECT_TRUE(hasLine(log::Level::Info, "Attribution",
                            "initialization Success: " + std::to_string(c.initCode)));
        EXPECT_TRUE(hasLine(log::Level::Info, "Attribution", c.attributionLine)) << c.attributionLine;
    }
}

// The answers come 8 s after start, long after the launch scene (and its component) has gone:
// both are still logged.
TEST(AttributionBootstrap, AnswersThatComeAfterTheComponentHasGoneAreStillLogged) {
    TestWorld w;
    AttributionService& service = w.engine().service<AttributionService>();
    // The component goes at 6 s and the world runs on to 9 s, so the answers due at 8 s arrive
    // about two seconds after it was destroyed.
    service.setBehaviour({8.0, 0, 0});
    GameObject& go = w.make("Attribution");
    go.addComponent<AttributionBootstrap>();
    w.seconds(6);
    w.engine().destroy(go);
    w.seconds(3);
    EXPECT_TRUE(hasLine(log::Level::Info, "Attribution", "initialization Success: 0"));
    EXPECT_TRUE(hasLine(log::Level::Info, "Attribution",
                        R"(attSuccessCallback ={"install_type":"organic","media_source":"none"})"));
}

TEST(AttributionBootstrap, InitCallbackLogsWhateverCodeItGets) {
    TestWorld w;
    w.make("Attribution").addComponent<AttributionBootstrap>();
    // The handler is static and is called directly, with no frame run and no wait for the
    // service's own answer.
    AttributionBootstrap::onInitCallback(3);
    EXPECT_TRUE(hasLine(log::Level::Info, "Attribution", "initialization Success: 3"));
}

TEST(AnalyticsRecords, EveryLineIsOneJsonObjectWithATimeStamp) {
    RecordFolder folder;
    {
        TestWorld w;
        // Three frames of 1/60 s put the run clock at 0.05 s, the value that both event lines must
        // carry in run_seconds.
        w.frames(3);
        AnalyticsService::logEvent("Velmo_eSelectedCar_0");
        AnalyticsService::logEvent("ad_impression",
                                   {{"ad_source", "Harbor Ads"}, {"value", 0.004}, {"currency", "USD"}});
        AdImpressionRecord r;
        r.adPlatform = "Harbor Ads";
        r.mediationPlatform = "citydrive-sim";
        r.adId = "0a1b2c3d4e5f6071";
        r.adType = 3;
        r.adEcpm = 4;
        r.currencyType = "USD";
        r.isRendered = true;
        w.engine().service<AttributionService>().recordAdImpression(r);
    }
    const std::regex stamp(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)");
    const auto analytics = folder.lines("analytics.jsonl");
    ASSERT_EQ(analytics.size(), 2u);
    // The ordered type keeps keys as they stand in the file. Plain nlohmann::json sorts them, so
    // the params would dump as ad_source, currency, value, and the order check below could not
    // work.
    std::vector<nlohmann::ordered_json> parsed;
    for (const std::string& l : analytics) {
        // The parser rejects anything after the first value, so a line holding two objects fails
        // here, as does an object broken over two lines.
        ASSERT_NO_THROW(parsed.push_back(nlohmann::ordered_json::parse(l))) << l;
        ASSERT_TRUE(parsed.back()["time"].is_string()) << l;
        EXPECT_TRUE(std::regex_match(parsed.back()["time"].get<std::string>(), stamp)) << l;
        EXPECT_NEAR(parsed.back()["run_seconds"].get<double>(), 3.0 / 60.0, 1e-6) << l;
    }
    EXPECT_EQ(parsed[0]["event"], "Velmo_eSelectedCar_0");
    EXPECT_FALSE(parsed[0].contains("params")) << "an event without parameters has none";
    EXPECT_EQ(parsed[1]["event"], "ad_impression");
    EXPECT_EQ(parsed[1]["params"].dump(), R"({"ad_source":"Harbor Ads","value":0.004,"currency":"USD"})")
        << "parameters keep their order and their types";

    const auto attribution = folder.lines("attribution.jsonl");
    ASSERT_EQ(attribution.size(), 1u);
    const auto a = nlohmann::ordered_json::parse(attribution[0]);
    EXPECT_TRUE(std::regex_match(a["time"].get<std::string>(), stamp));
    EXPECT_EQ(a["record"], "ad_impression");
    EXPECT_EQ(a["ad_platform"], "Harbor Ads");
    EXPECT_EQ(a["ad_id"], "0a1b2c3d4e5f6071");
    EXPECT_EQ(a["ad_type"], 3);
    EXPECT_EQ(a["ad_ecpm"], 4.0);
    EXPECT_EQ(a["is_rendered"], true);
}

TEST(AnalyticsRecords, EventsWithNoEngineRunningAreDropped) {
    // The test means nothing if an engine is still current, so that is ruled out first.
    ASSERT_EQ(Engine::currentOrNull(), nullptr);
    AnalyticsService::logEvent("vmtq_garage");  // GameData.LogEvent may run at shutdown
    TestWorld w;
    // The event must not be held back and handed to the next engine that starts.
    EXPECT_TRUE(w.engine().service<AnalyticsService>().eventNames().empty());
}

TEST(AttributionKey, NeverReachesTheLogOrAnyRecord) {
    const std::string key = "c0ffee00deadbeef";
    Config config = Config::defaults();
    config.analytics.attributionAppKey = Secret(key);
    config.adsSdk.fullscreenSeconds = 1;
    config.adsSdk.userConsent = false;
    Config::setCurrent(config);
    RecordFolder folder;
    // Declared outside the world's block, because the log lines and service records are copied
    // into it while the world lives and searched after it has gone.
    std::vector<std::string> haystack;
    {
        TestWorld w{0.05};
        // The services get the configuration, key included, before the components that start them
        // are added.
        config.handToServices(w.engine());
        {
            Engine::BuildScope scope(w.engine());
            GameObject& launch = w.make("Launch");
            launch.addComponent<AdMediationHandler>().applyConfiguration(config);
            launch.addComponent<AnalyticsBootstrap>();
            launch.addComponent<AttributionBootstrap>();
        }
        w.seconds(3);
        AdMediationHandler& h = *AdMediationHandler::Instance;
        h.showingBanner();
        h.ShowInterstitial();
        w.seconds(2);
        h.ShowRewardedAd(RewardUserDelegate());
        w.seconds(7);
        Application::setPaused(true);
        Application::setPaused(false);  // an app-open advert
        w.seconds(2);

        AttributionService& attribution = w.engine().service<AttributionService>();
        // Four matches the kinds of advert shown above: banner, interstitial, rewarded and
        // app-open. A session that showed fewer would leave places where the key might appear
        // unsearched.
        ASSERT_GE(attribution.impressions().size(), 4u) << "the session reached the attribution service";
        // Entry 1 is the init record, as the start-up test checks. A key that was never handed
        // over could not leak, and the search would pass for nothing.
        ASSERT_NE(attribution.entries()[1].details.find("\"key_accepted\":true"), std::string::npos)
            << "the key did reach the service";
        for (const log::Line& l : log::lines()) haystack.push_back(log::format(l));
        for (const AdsRecord& r : w.engine().service<AdsSdk>().records())
            haystack.push_back(r.name + "|" + r.format + "|" + r.adUnitId + "|" + r.details);
        // Only text parameters are collected: the key contains letters, so a numeric value cannot
        // hold it.
        for (const AnalyticsEvent& e : w.engine().service<AnalyticsService>().events()) {
            haystack.push_back(e.name);
            for (const AnalyticsParameter& p : e.parameters)
                if (const auto* s = std::get_if<std::string>(&p.value)) haystack.push_back(p.name + "=" + *s);
        }
        for (const AttributionEntry& e : attribution.entries()) haystack.push_back(e.kind + "|" + e.details);
    }
    haystack.push_back(folder.text("analytics.jsonl"));
    haystack.push_back(folder.text("attribution.jsonl"));
    Config::resetCurrent();
    // A lower bound on what was gathered, since the loop below would pass on an empty list.
    ASSERT_GT(haystack.size(), 50u);
    for (const std::string& s : haystack) EXPECT_EQ(s.find(key), std::string::npos) << s;
}

}  // namespace
