// The simulated advert SDK: what it reports, when, and in which order; what a shown advert does
// to the application; how impressions are drawn; that handlers of a destroyed owner are skipped.
#include "platform/ads_sdk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/device.h"
#include "support/test_world.h"

using namespace engine;

namespace {

// Hears the application going to the background and back, and every advert event it is given.
class Listener : public Component {
  public:
    // Pauses and advert events share one list, so a test can compare their order with each other.
    std::vector<std::string> heard;
    void OnApplicationPause(bool paused) override { heard.push_back(paused ? "pause" : "resume"); }
    // Registers one handler for each kind, with this component as the owner, so the SDK stops
    // calling it once the component is destroyed. The handlers capture `this` and rely on that.
    void listen(AdsSdk& sdk, AdFormat f, std::initializer_list<AdEventKind> kinds) {
        for (AdEventKind k : kinds)
            sdk.addHandler(f, k, this, [this](const AdEvent& e) {
                // An entry is the event's name, followed by the error code for the two failures or
                // by the network for paid revenue, as in "revenue paid Harbor Ads".
                std::string s = adEventName(e.kind);
                if (e.kind == AdEventKind::LoadFailed || e.kind == AdEventKind::DisplayFailed)
                    s += " " + std::to_string(e.error.code);
                if (e.kind == AdEventKind::RevenuePaid) s += " " + e.impression.networkName;
                heard.push_back(s);
            });
    }
};

// `auto` makes this an std::initializer_list, the type listen() takes. Its array lives as long as
// the constant because both are at namespace scope.
constexpr auto kAllKinds = {AdEventKind::Loaded,        AdEventKind::LoadFailed, AdEventKind::Displayed,
                            AdEventKind::DisplayFailed, AdEventKind::Clicked,    AdEventKind::Hidden,
                            AdEventKind::Expanded,      AdEventKind::Collapsed,  AdEventKind::RewardReceived,
                            AdEventKind::RevenuePaid};

// Short, fixed timings that the waits in the tests are built on: 0.5 s to initialise and 1 s for a
// load, each of which is filled and earns 0.01. With a single network the name in a "revenue paid"
// entry is certain. Changing a number here means changing the waits too.
AdsSdkBehaviour quickBehaviour() {
    AdsSdkBehaviour b;
    b.initSeconds = 0.5;
    for (auto& f : b.formats) f = {true, 1.0, 0.01};
    b.networks = {{"Harbor Ads", 1}};
    b.rewardedWatchSeconds = 3;
    // With 0 a full-screen advert does not end by itself; it stays until the test calls
    // finishShown() or closeShown().
    b.fullscreenSeconds = 0;
    b.bannerRefreshSeconds = 30;
    return b;
}

class AdsSdkTest : public ::testing::Test {
  protected:
    // Declared first because the two references below are initialised from it. Frames last 0.1 s,
    // so waits such as 0.9 s and then 0.1 s end on either side of a one-second load.
    TestWorld w{0.1};
    AdsSdk& sdk = w.engine().service<AdsSdk>();
    Listener& listener = w.make("Listener").addComponent<Listener>();

    void SetUp() override { sdk.setBehaviour(quickBehaviour()); }
    // Waits exactly the initSeconds of quickBehaviour(). The ASSERT leaves only this helper when
    // it fails; the calling test carries on with the failure recorded.
    void initialise() {
        sdk.initialize();
        w.seconds(0.5);
        ASSERT_TRUE(sdk.isInitialized());
    }
    std::vector<std::string> recordNames() const {
        std::vector<std::string> out;
        for (const AdsRecord& r : sdk.records()) out.push_back(r.name);
        return out;
    }
};

// The count is read at 0, 0.4 and 0.5 s, so the callback has to arrive on the step that completes
// the latency. A second initialize() must not bring it again, even after a full second.
TEST_F(AdsSdkTest, ReadyCallbackComesAfterTheLatencyNeverInsideTheCall) {
    int calls = 0;
    sdk.setInitializedCallback(&listener, [&](const AdsSdkConfiguration&) { ++calls; });
    sdk.initialize();
    EXPECT_EQ(calls, 0);
    w.seconds(0.4);
    EXPECT_EQ(calls, 0);
    w.seconds(0.1);
    EXPECT_EQ(calls, 1);
    sdk.initialize();
    w.seconds(1);
    EXPECT_EQ(calls, 1) << "the SDK is initialised once";
}

TEST_F(AdsSdkTest, LoadsFinishOnTheUnscaledClockWithTheConfiguredFill) {
    initialise();
    listener.listen(sdk, AdFormat::Interstitial, kAllKinds);
    // Game time stands still for the rest of the test, so both loads can finish only on the
    // unscaled clock.
    Time::setTimeScale(0);
    sdk.load(AdFormat::Interstitial, "0a1b2c3d4e5f6071");
    EXPECT_FALSE(sdk.isReady(AdFormat::Interstitial, "0a1b2c3d4e5f6071"));
    // At 0.9 s the load of 1 s is still open; the next step completes it.
    w.seconds(0.9);
    EXPECT_TRUE(listener.heard.empty());
    w.seconds(0.1);
    EXPECT_EQ(listener.heard, std::vector<std::string>{"loaded"});
    EXPECT_TRUE(sdk.isReady(AdFormat::Interstitial, "0a1b2c3d4e5f6071"));
    EXPECT_FALSE(sdk.isReady(AdFormat::Interstitial, "ffffffffffffffff")) << "readiness is per unit";

    // From here on rewarded loads find no advert, and the failure takes the same second to arrive
    // as a success.
    sdk.setFill(AdFormat::Rewarded, false);
    listener.listen(sdk, AdFormat::Rewarded, kAllKinds);
    sdk.load(AdFormat::Rewarded, "1b2c3d4e5f607182");
    sdk.load(AdFormat::Rewarded, "1b2c3d4e5f607182");  // a second request while loading changes nothing
    w.seconds(1);
    EXPECT_EQ(listener.heard.back(), "load failed " + std::to_string(kAdErrorNoFill));
    // The newest entry is the failure, and it occurs once in the whole list, so two requests gave
    // one result.
    EXPECT_EQ(std::count(listener.heard.begin(), listener.heard.end(), listener.heard.back()), 1);
    EXPECT_FALSE(sdk.isReady(AdFormat::Rewarded, "1b2c3d4e5f607182"));
}

TEST_F(AdsSdkTest, RewardedAdvertWatchedToTheEndRunsThroughTheWholeSequence) {
    initialise();
    const std::string id = "1b2c3d4e5f607182";
    listener.listen(sdk, AdFormat::Rewarded, kAllKinds);
    sdk.load(AdFormat::Rewarded, id);
    w.seconds(1);
    // Drops the "loaded" entry so that the list compared below starts with the show call.
    listener.heard.clear();

    sdk.show(AdFormat::Rewarded, id, "menu");
    EXPECT_TRUE(listener.heard.empty()) << "nothing arrives inside the show call";
    EXPECT_FALSE(Application::isPaused());
    w.frames(1);
    EXPECT_TRUE(Application::isPaused()) << "a full-screen advert sends the game to the background";
    EXPECT_FALSE(sdk.isReady(AdFormat::Rewarded, id)) << "a shown advert is used up";
    // Ends the advert as if it had been watched to the end. The reward therefore comes although
    // only about 0.1 s of the 3 s watch time has passed.
    ASSERT_TRUE(sdk.finishShown());
    w.frames(1);
    EXPECT_FALSE(Application::isPaused());
    // The game is paused before "displayed" and resumed before "hidden", so a handler of "hidden"
    // already runs in a resumed game. The reward comes before both the resume and the closing.
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"pause", "displayed", "revenue paid Harbor Ads",
                                                        "reward received", "resume", "hidden"}));
    EXPECT_FALSE(sdk.shownFormat());
}

// Three ways out of a rewarded advert: closed after about 1 s of the 3 s, watched for the 3 s and
// then closed, and ended by itself. The second pays while the advert is still open and must not
// pay again on closing.
TEST_F(AdsSdkTest, RewardNeedsTheWatchTimeUnlessTheAdvertRunsToItsEnd) {
    initialise();
    const std::string id = "1b2c3d4e5f607182";
    listener.listen(sdk, AdFormat::Rewarded, {AdEventKind::RewardReceived, AdEventKind::Hidden});
    // Loads each time because showing uses the advert up. The single frame after show() puts it on
    // screen, and `seconds` is the watching time after that.
    auto showAndWatch = [&](double seconds) {
        listener.heard.clear();
        sdk.load(AdFormat::Rewarded, id);
        w.seconds(1);
        sdk.show(AdFormat::Rewarded, id);
        w.frames(1);
        if (seconds > 0) w.seconds(seconds);
    };
    showAndWatch(1);
    sdk.closeShown();
    w.frames(1);
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"pause", "resume", "hidden"}))
        << "closed early: no reward";

    showAndWatch(3);
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"pause", "reward received"}))
        << "earned while still shown";
    sdk.closeShown();
    w.frames(1);
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"pause", "reward received", "resume", "hidden"}));

    // The advert now ends after 2 s but asks for 30 s of watching, so the reward can come only
    // from its running to the end.
    AdsSdkBehaviour b = quickBehaviour();
    b.fullscreenSeconds = 2;
    b.rewardedWatchSeconds = 30;
    sdk.setBehaviour(b);
    showAndWatch(2);
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"pause", "reward received", "resume", "hidden"}))
        << "an advert that ends by itself was watched to its end";
}

// Goes through the refusals in turn: shown before initialisation, shown before a load, and shown
// while another full-screen advert is open. Each show is followed by a frame because the failure
// is delivered later, not inside the call.
TEST_F(AdsSdkTest, ShowFailuresAreReportedAsDisplayFailed) {
    const std::string id = "0a1b2c3d4e5f6071";
    listener.listen(sdk, AdFormat::Interstitial, {AdEventKind::DisplayFailed, AdEventKind::Displayed});
    sdk.show(AdFormat::Interstitial, id);
    w.frames(1);
    initialise();
    sdk.show(AdFormat::Interstitial, id);
    w.frames(1);
    sdk.load(AdFormat::Interstitial, id);
    // Both formats must be loaded, or the app-open advert would fail for not being ready instead
    // of for the one already showing.
    sdk.load(AdFormat::AppOpen, id);
    w.seconds(1);
    sdk.show(AdFormat::Interstitial, id);
    sdk.show(AdFormat::AppOpen, id);
    w.frames(1);
    EXPECT_EQ(listener.heard,
              (std::vector<std::string>{"display failed " + std::to_string(kAdErrorNotInitialized),
                                        "display failed " + std::to_string(kAdErrorNotReady), "pause",
                                        "displayed"}));
    // The listener hears only interstitial events, so the refused app-open advert is looked up in
    // the SDK's own records. The reference is used before any further SDK call could add to them.
    const AdsRecord& last = sdk.records().back();
    EXPECT_EQ(last.name, "display failed");
    EXPECT_EQ(last.format, "app_open");
    EXPECT_NE(last.details.find(std::to_string(kAdErrorAlreadyShowing)), std::string::npos)
        << "one full-screen advert at a time";
}

// A view needs no load call: creating it starts the first load. An impression takes both a loaded
// advert and a visible view, and each loaded advert pays once.
TEST_F(AdsSdkTest, ShownViewPaysAnImpressionPerLoadedAdvert) {
    initialise();
    const std::string id = "3f9a1c7e5b2d4086";
    listener.listen(sdk, AdFormat::Banner, kAllKinds);
    sdk.createView(AdFormat::Banner, id, ScreenAnchor::BottomCenter);
    // The placement is a label for reporting. Even "top" leaves the view at its bottom anchor.
    sdk.setViewPlacement(AdFormat::Banner, id, "top");
    EXPECT_EQ(sdk.viewAnchor(AdFormat::Banner, id), ScreenAnchor::BottomCenter);
    w.seconds(1);
    EXPECT_EQ(listener.heard, std::vector<std::string>{"loaded"}) << "a hidden view pays nothing";
    sdk.showView(AdFormat::Banner, id);
    EXPECT_TRUE(sdk.viewShown(AdFormat::Banner, id));
    w.frames(1);
    EXPECT_EQ(listener.heard.back(), "revenue paid Harbor Ads");
    // Hiding and showing again keeps the advert that has already paid, so the count stays at one.
    sdk.hideView(AdFormat::Banner, id);
    sdk.showView(AdFormat::Banner, id);
    w.frames(1);
    EXPECT_EQ(std::count(listener.heard.begin(), listener.heard.end(), "revenue paid Harbor Ads"), 1)
        << "showing the same advert again is no new impression";
    // 30 s until the refresh and 1 s for the new load; the view is still visible, so the new
    // advert pays at once.
    w.seconds(31);
    EXPECT_EQ(std::count(listener.heard.begin(), listener.heard.end(), "revenue paid Harbor Ads"), 2)
        << "a shown view refreshes";
    ASSERT_TRUE(sdk.click(AdFormat::Banner));
    // Clicking a view expands it and it collapses again by itself, so the wait has to outlast the
    // expanded time before the last three entries are compared.
    w.seconds(1.1);
    EXPECT_EQ(std::vector<std::string>(listener.heard.end() - 3, listener.heard.end()),
              (std::vector<std::string>{"clicked", "expanded", "collapsed"}));
    EXPECT_FALSE(Application::isPaused()) << "a view never sends the game to the background";
}

TEST_F(AdsSdkTest, ImpressionsAreDrawnFromTheWeightedNetworksUnlessTheNextOneIsSet) {
    AdsSdkBehaviour b = quickBehaviour();
    // Weights 3, 1 and 0 give shares of three quarters, one quarter and nothing. Over 200 draws
    // that is about 150 and 50, so the limits of 120 and 20 below leave wide room. The fixed seed
    // keeps the draws the same from run to run.
    b.networks = {{"Harbor Ads", 3}, {"AdMob", 1}, {"Never", 0}};
    b.seed = 7;
    sdk.setBehaviour(b);
    initialise();
    listener.listen(sdk, AdFormat::Interstitial, {AdEventKind::RevenuePaid});
    // Keeps whole impressions, because the listener's text holds only the network's name and this
    // test also needs revenue, unit and placement.
    std::vector<AdImpression> seen;
    sdk.addHandler(AdFormat::Interstitial, AdEventKind::RevenuePaid, &listener,
                   [&](const AdEvent& e) { seen.push_back(e.impression); });
    const std::string id = "0a1b2c3d4e5f6071";
    // One full life of an advert: load, show, finish and close. Each step gets its time, since the
    // next show needs a fresh load and an empty screen.
    auto once = [&] {
        sdk.load(AdFormat::Interstitial, id);
        w.seconds(1);
        sdk.show(AdFormat::Interstitial, id, "p");
        w.frames(1);
        sdk.finishShown();
        w.frames(1);
    };
    // Applies to the next impression only. The space at the end of the name is deliberate: the
    // name has to come through unchanged.
    sdk.setNextImpression("Google AdMob ", 0.25);
    once();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].networkName, "Google AdMob ");
    EXPECT_DOUBLE_EQ(seen[0].revenue, 0.25);
    EXPECT_EQ(seen[0].formatName, "interstitial");
    EXPECT_EQ(seen[0].adUnitId, id);
    EXPECT_EQ(seen[0].placement, "p");
    for (int i = 0; i < 200; ++i) once();
    int harbor = 0, admob = 0;
    // Starts at 1 because entry 0 is the impression set by hand, which would spoil both the shares
    // and the revenue check.
    for (std::size_t i = 1; i < seen.size(); ++i) {
        harbor += seen[i].networkName == "Harbor Ads";
        admob += seen[i].networkName == "AdMob";
        EXPECT_DOUBLE_EQ(seen[i].revenue, 0.01) << "the configured revenue once the override is spent";
    }
    EXPECT_EQ(harbor + admob, 200) << "a network of weight 0 is never drawn";
    EXPECT_GT(harbor, 120);
    EXPECT_GT(admob, 20);
}

// Two listeners wait for the same load, one of them destroyed beforehand. The living one shows
// that the event was really sent, so a count of 0 means the dead owner's handler was skipped.
TEST_F(AdsSdkTest, HandlersOfADestroyedOwnerAreSkipped) {
    initialise();
    GameObject& go = w.make("Gone");
    Listener& gone = go.addComponent<Listener>();
    int calls = 0;
    sdk.addHandler(AdFormat::Interstitial, AdEventKind::Loaded, &gone, [&](const AdEvent&) { ++calls; });
    listener.listen(sdk, AdFormat::Interstitial, {AdEventKind::Loaded});
    w.engine().destroy(go);
    // Gives the destruction a frame to finish before the load starts.
    w.frames(1);
    sdk.load(AdFormat::Interstitial, "0a1b2c3d4e5f6071");
    w.seconds(1);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(listener.heard, std::vector<std::string>{"loaded"});
}

TEST_F(AdsSdkTest, AnErrorInAHandlerIsLoggedAndTheOtherHandlersStillRun) {
    initialise();
    // Registered before the listener's handler, so an error that escaped would keep the listener
    // from hearing the load.
    sdk.addHandler(AdFormat::Interstitial, AdEventKind::Loaded, &listener,
                   [](const AdEvent&) { raise("handler broke"); });
    listener.listen(sdk, AdFormat::Interstitial, {AdEventKind::Loaded});
    sdk.load(AdFormat::Interstitial, "0a1b2c3d4e5f6071");
    w.seconds(1);
    EXPECT_EQ(listener.heard, std::vector<std::string>{"loaded"});
    EXPECT_TRUE(w.logged("handler broke"));
    EXPECT_EQ(w.engine().errorCount(), 1u);
}

TEST_F(AdsSdkTest, ConsentDialogIsAStaticPluginMethodCalledByName) {
    AdsSdkBehaviour b = quickBehaviour();
    // The user starts without consent and will agree when asked, so a change to true can come only
    // from the dialog.
    b.userConsent = false;
    b.consentDialogAnswer = true;
    sdk.setBehaviour(b);
    EXPECT_FALSE(sdk.hasUserConsent());
    const NativePluginClass plugin = NativePluginClass::forName(std::string(AdsSdk::kPluginClassName));
    // A method name the class does not know gives false and a log entry, and no dialog opens. An
    // unknown class name below gives false as well.
    EXPECT_FALSE(plugin.callStatic("showConsentDialogue"));
    EXPECT_TRUE(w.logged("has no static method showConsentDialogue"));
    EXPECT_EQ(sdk.consentDialogsShown(), 0);
    EXPECT_FALSE(NativePluginClass::forName("other.Class").callStatic(AdsSdk::kConsentMethod));
    // True means that the method was found and called; it is not the user's answer, which arrives
    // a frame later.
    EXPECT_TRUE(plugin.callStatic(AdsSdk::kConsentMethod));
    EXPECT_EQ(sdk.consentDialogsShown(), 1);
    EXPECT_FALSE(sdk.hasUserConsent()) << "the user answers on a later frame";
    w.frames(1);
    EXPECT_TRUE(sdk.hasUserConsent());
}

TEST_F(AdsSdkTest, RecordsNameTheCallTheFormatAndTheUnitInOrder) {
    initialise();
    // Drops the records of the initialisation so that index 0 is the load call.
    sdk.clearRecords();
    sdk.load(AdFormat::AppOpen, "4e5f60718293a4b5");
    // Asking for readiness is recorded too, with the answer in `details`. Asking before and after
    // the load gives one record of each answer.
    sdk.isReady(AdFormat::AppOpen, "4e5f60718293a4b5");
    w.seconds(1);
    sdk.isReady(AdFormat::AppOpen, "4e5f60718293a4b5");
    EXPECT_EQ(recordNames(), (std::vector<std::string>{"load", "is ready", "loaded", "is ready"}));
    const auto& r = sdk.records();
    EXPECT_EQ(r[0].kind, AdsRecord::Kind::Call);
    EXPECT_EQ(r[2].kind, AdsRecord::Kind::Event);
    EXPECT_EQ(r[1].details, "not ready");
    EXPECT_EQ(r[3].details, "ready");
    for (const auto& rec : r) {
        EXPECT_EQ(rec.format, "app_open");
        EXPECT_EQ(rec.adUnitId, "4e5f60718293a4b5");
    }
    // The load takes 1 s and events arrive on frames, so the gap may be off by one step of 0.1 s.
    // The tiny extra allows for rounding.
    EXPECT_NEAR(r[2].time - r[0].time, 1.0, 0.1 + 1e-9);
}

TEST(AdNames, FormatsAndAnchorsRoundTripThroughTheirNames) {
    // The loops cast plain numbers, so they need enumerators that run on from 0. The anchor loop
    // ends at BottomRight; an anchor added after it would not be checked.
    for (int i = 0; i < kAdFormatCount; ++i)
        EXPECT_EQ(adFormatFromName(adFormatName(static_cast<AdFormat>(i))), static_cast<AdFormat>(i));
    for (int i = 0; i <= static_cast<int>(ScreenAnchor::BottomRight); ++i)
        EXPECT_EQ(screenAnchorFromName(screenAnchorName(static_cast<ScreenAnchor>(i))),
                  static_cast<ScreenAnchor>(i));
    // Names must match exactly, capitals included, and an unknown one gives an empty result
    // instead of a default.
    EXPECT_FALSE(adFormatFromName("Banner"));
    EXPECT_FALSE(screenAnchorFromName("top"));
    // A value-initialised anchor is 0, so TopLeft has to keep that number to stay the default.
    EXPECT_EQ(static_cast<int>(ScreenAnchor{}), static_cast<int>(ScreenAnchor::TopLeft));
}

}  // namespace
