/*
 * Drives the advert SDK from launch on. The first handler to wake picks one set of unit
 * identifiers and starts the SDK; the views, event handlers and first loads follow only when the
 * SDK reports itself initialised. Interstitials and rewarded adverts then run in a loop: load,
 * show, and load again on close or failed display, with failed loads retried after a growing
 * pause. A rewarded request keeps its two callbacks in static members, and a flag decides at its
 * end whether the no-reward one runs. Paid impressions fan out to analytics and attribution.
 */
#include "ads/ad_mediation_handler.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/analytics_service.h"
#include "platform/config.h"
#include "platform/core/engine.h"
#include "platform/log.h"

using engine::AdEvent;
using engine::AdEventKind;
using engine::AdFormat;

// Set by the first handler to wake. Start and OnDestroy compare themselves with it, so a duplicate
// from a reloaded launch scene neither starts the SDK again nor clears the callbacks.
engine::Ref<AdMediationHandler> AdMediationHandler::Instance;
RewardUserDelegate AdMediationHandler::NotifyReward;
RewardUserDelegate AdMediationHandler::NotifyNoReward;
engine::NativePluginClass AdMediationHandler::_sdkPluginClass =
    engine::NativePluginClass::forName(std::string(engine::AdsSdk::kPluginClassName));

// An unbound callback runs as it is, and its exceptions reach whoever called it. A bound one runs
// only while its owner lives, and a standard exception it throws is reported against that owner
// instead of unwinding into the caller.
void RewardUserDelegate::operator()() const {
    if (!m_fn) return;
    if (!m_bound) {
        m_fn();
        return;
    }
    // The caller's scene may have gone since it asked for the advert: its reward goes nowhere.
    if (!m_owner) return;
    engine::Component* owner = m_owner.get();
    try {
        m_fn();
    } catch (const std::exception& e) {
        owner->engine().reportError(owner, "reward callback", e.what());
    }
}

// Has to run before Awake, which copies one of the two unit sets into ActiveUnitIds; a set changed
// afterwards is not picked up.
void AdMediationHandler::applyConfiguration(const engine::Config& config) {
    const auto ids = [](const engine::AdUnitIdSet& s) {
        // Filled by position, so the order must stay that of AdUnitId's fields: all five are
        // strings, and a swapped pair would still compile.
        return AdUnitId{s.banner, s.mrec, s.interstitial, s.rewarded, s.appOpen};
    };
    testAD = config.ads.testAD;
    bannerPosition = config.ads.bannerPosition;
    MediumRectanglePosition = config.ads.mediumRectanglePosition;
    LiveUnitIds = ids(config.ads.live);
    TestUnitIds = ids(config.ads.test);
}

engine::AdsSdk& AdMediationHandler::sdk() const { return engine().service<engine::AdsSdk>(); }

// Registers a member function for one event of one format. An event may have several handlers: a
// banner's RevenuePaid has three, of which one feeds analytics and one attribution.
void AdMediationHandler::on(AdFormat format, AdEventKind kind,
                            void (AdMediationHandler::*handler)(const AdEvent&)) {
    sdk().addHandler(format, kind, this, [this, handler](const AdEvent& e) { (this->*handler)(e); });
}

// ---- lifecycle -------------------------------------------------------------------------------------

void AdMediationHandler::Awake() {
    if (!Instance) {
        Instance = this;
    } else {
        // The launch scene can be loaded again; the first handler, its loads and its counters stay.
        engine().destroy(gameObject());
    }
    engine().dontDestroyOnLoad(gameObject());
    // Chosen once here. Loading and showing an interstitial or a rewarded advert both read this
    // copy, so the two calls name the same unit.
    ActiveUnitIds = testAD ? TestUnitIds : LiveUnitIds;
    // The SDK's callbacks (and the reward callbacks they run, which log events) arrive while the
    // engine is stepping its services, where a service cannot be made: make them now.
    engine().service<engine::AdsSdk>();
    engine().service<engine::AnalyticsService>();
    engine().service<engine::AttributionService>();
}

void AdMediationHandler::Start() {
    if (Instance.get() != this) return;
    engine::AdsSdk& s = sdk();
    // Set before initialize is called, so an answer that comes at once still finds it.
    s.setInitializedCallback(this, [this](const engine::AdsSdkConfiguration&) { OnSdkInitialized(); });
    s.initialize();
    if (!s.hasUserConsent()) _sdkPluginClass.callStatic(engine::AdsSdk::kConsentMethod);
}

void AdMediationHandler::OnDestroy() {
    // Only at the end of the run; the callback must not reach into the next run's objects.
    if (Instance.get() == this) {
        NotifyReward = {};
        NotifyNoReward = {};
    }
}

// Runs the whole set-up once the SDK is ready. The app-open load is asked for before
// InitilializedAppOpenAD, which tries to show that advert straight away and asks again when it is
// not there yet.
void AdMediationHandler::OnSdkInitialized() {
    engine::log::error("Ads", "2");
    LoadAppOpen();
    InitilializedAppOpenAD();
    InitializeBannerAds();
    InitializeMRecAds();
    InitializeInterstitialAds();
    InitializeRewardedAds();
}

void AdMediationHandler::OnApplicationPause(bool paused) {
    if (paused) return;
    // Coming back from our own interstitial or rewarded advert is not a return from elsewhere.
    const bool wasShowing = AdShowing;
    // The flag excuses one return only. ShowInterstitial sets it, the return from that advert
    // clears it and shows nothing, and the next return from elsewhere shows the app-open advert.
    AdShowing = false;
    if (!wasShowing) ShowAppOpen();
}

// ---- set-up ----------------------------------------------------------------------------------------

void AdMediationHandler::InitializeBannerAds() {
    sdk().createView(AdFormat::Banner, ActiveUnitIds.bannerAdUnitId, bannerPosition);
    sdk().setViewPlacement(AdFormat::Banner, ActiveUnitIds.bannerAdUnitId, kPlacement);
    on(AdFormat::Banner, AdEventKind::Loaded, &AdMediationHandler::OnBannerAdLoadedEvent);
    on(AdFormat::Banner, AdEventKind::LoadFailed, &AdMediationHandler::OnBannerAdLoadFailedEvent);
    on(AdFormat::Banner, AdEventKind::Clicked, &AdMediationHandler::OnBannerAdClickedEvent);
    on(AdFormat::Banner, AdEventKind::RevenuePaid, &AdMediationHandler::OnBannerAdRevenuePaidEvent);
    on(AdFormat::Banner, AdEventKind::Expanded, &AdMediationHandler::OnBannerAdExpandedEvent);
    on(AdFormat::Banner, AdEventKind::Collapsed, &AdMediationHandler::OnBannerAdCollapsedEvent);
    on(AdFormat::Banner, AdEventKind::RevenuePaid, &AdMediationHandler::OnAdRevenuePaidEvent);
    on(AdFormat::Banner, AdEventKind::RevenuePaid,
       &AdMediationHandler::onBannerAdRevenuePaidEventAttribution);
}

void AdMediationHandler::InitializeMRecAds() {
    sdk().createView(AdFormat::MRec, ActiveUnitIds.mrecAdUnitId, MediumRectanglePosition);
    sdk().setViewPlacement(AdFormat::MRec, ActiveUnitIds.mrecAdUnitId, kPlacement);
    on(AdFormat::MRec, AdEventKind::Loaded, &AdMediationHandler::OnMRecAdLoadedEvent);
    on(AdFormat::MRec, AdEventKind::LoadFailed, &AdMediationHandler::OnMRecAdLoadFailedEvent);
    on(AdFormat::MRec, AdEventKind::Clicked, &AdMediationHandler::OnMRecAdClickedEvent);
    on(AdFormat::MRec, AdEventKind::RevenuePaid, &AdMediationHandler::OnMRecAdRevenuePaidEvent);
    on(AdFormat::MRec, AdEventKind::Expanded, &AdMediationHandler::OnMRecAdExpandedEvent);
    on(AdFormat::MRec, AdEventKind::Collapsed, &AdMediationHandler::OnMRecAdCollapsedEvent);
    on(AdFormat::MRec, AdEventKind::RevenuePaid, &AdMediationHandler::OnAdRevenuePaidEvent);
    on(AdFormat::MRec, AdEventKind::RevenuePaid,
       &AdMediationHandler::onMediumRectangleRevenuePaidEventAttribution);
}

void AdMediationHandler::InitializeInterstitialAds() {
    on(AdFormat::Interstitial, AdEventKind::Loaded, &AdMediationHandler::OnInterstitialLoadedEvent);
    on(AdFormat::Interstitial, AdEventKind::LoadFailed, &AdMediationHandler::OnInterstitialLoadFailedEvent);
    on(AdFormat::Interstitial, AdEventKind::Displayed, &AdMediationHandler::OnInterstitialDisplayedEvent);
    on(AdFormat::Interstitial, AdEventKind::Clicked, &AdMediationHandler::OnInterstitialClickedEvent);
    on(AdFormat::Interstitial, AdEventKind::Hidden, &AdMediationHandler::OnInterstitialHiddenEvent);
    on(AdFormat::Interstitial, AdEventKind::DisplayFailed,
       &AdMediationHandler::OnInterstitialAdFailedToDisplayEvent);
    on(AdFormat::Interstitial, AdEventKind::RevenuePaid, &AdMediationHandler::OnAdRevenuePaidEvent);
    on(AdFormat::Interstitial, AdEventKind::RevenuePaid,
       &AdMediationHandler::onInterstitialRevenuePaidEventAttribution);
    // Asked for last, when the handlers are registered: a failure reported before then would not
    // reach scheduleRetry.
    LoadInterstitial();
}

// RewardReceived and Hidden work as a pair: the first marks the reward as earned, the second ends
// the request and reads that mark. DisplayFailed ends it too, and both endings load the next
// advert.
void AdMediationHandler::InitializeRewardedAds() {
    on(AdFormat::Rewarded, AdEventKind::Loaded, &AdMediationHandler::OnRewardedAdLoadedEvent);
    on(AdFormat::Rewarded, AdEventKind::LoadFailed, &AdMediationHandler::OnRewardedAdLoadFailedEvent);
    on(AdFormat::Rewarded, AdEventKind::Displayed, &AdMediationHandler::OnRewardedAdDisplayedEvent);
    on(AdFormat::Rewarded, AdEventKind::Clicked, &AdMediationHandler::OnRewardedAdClickedEvent);
    on(AdFormat::Rewarded, AdEventKind::RevenuePaid, &AdMediationHandler::OnRewardedAdRevenuePaidEvent);
    on(AdFormat::Rewarded, AdEventKind::Hidden, &AdMediationHandler::OnRewardedAdHiddenEvent);
    on(AdFormat::Rewarded, AdEventKind::DisplayFailed, &AdMediationHandler::OnRewardedAdFailedToDisplayEvent);
    on(AdFormat::Rewarded, AdEventKind::RewardReceived, &AdMediationHandler::OnRewardedAdReceivedRewardEvent);
    on(AdFormat::Rewarded, AdEventKind::RevenuePaid, &AdMediationHandler::OnAdRevenuePaidEvent);
    on(AdFormat::Rewarded, AdEventKind::RevenuePaid,
       &AdMediationHandler::OnRewardedAdRevenuePaidEventAttribution);
    LoadRewardedAd();
}

// Two handlers hang on Hidden, and only OnAppOpenDismissedEvent does anything: it loads the next
// advert. Both are registered before the launch show, so the close of that first advert is seen.
void AdMediationHandler::InitilializedAppOpenAD() {
    on(AdFormat::AppOpen, AdEventKind::Hidden, &AdMediationHandler::OnAppOpenDismissedEvent);
    on(AdFormat::AppOpen, AdEventKind::RevenuePaid, &AdMediationHandler::OnAdRevenuePaidEvent);
    on(AdFormat::AppOpen, AdEventKind::RevenuePaid,
       &AdMediationHandler::OnAppOpenRevenuePaidEventAttribution);
    on(AdFormat::AppOpen, AdEventKind::Loaded, &AdMediationHandler::OnAppOpenAdLoaded);
    on(AdFormat::AppOpen, AdEventKind::Displayed, &AdMediationHandler::OnAppOpenAdDisplayed);
    on(AdFormat::AppOpen, AdEventKind::Hidden, &AdMediationHandler::OnAppOpenAdClosed);
    showAppOpen_IfReady();
}

// ---- views -----------------------------------------------------------------------------------------

void AdMediationHandler::showingBanner() { sdk().showView(AdFormat::Banner, ActiveUnitIds.bannerAdUnitId); }
void AdMediationHandler::hidingBanner() { sdk().hideView(AdFormat::Banner, ActiveUnitIds.bannerAdUnitId); }
void AdMediationHandler::showingMRECBanner() { sdk().showView(AdFormat::MRec, ActiveUnitIds.mrecAdUnitId); }
void AdMediationHandler::hidingMRECBanner() { sdk().hideView(AdFormat::MRec, ActiveUnitIds.mrecAdUnitId); }

// ---- interstitial and rewarded ---------------------------------------------------------------------

void AdMediationHandler::LoadInterstitial() {
    sdk().load(AdFormat::Interstitial, ActiveUnitIds.InterstitialadUnitId);
}
void AdMediationHandler::LoadRewardedAd() { sdk().load(AdFormat::Rewarded, ActiveUnitIds.RewardadUnitId); }

// Takes its arguments by value, because the coroutine's frame lives on after scheduleRetry has
// returned.
engine::Routine AdMediationHandler::DelayedLoad(float seconds, void (AdMediationHandler::*load)()) {
    co_await engine::wait::seconds(seconds);
    (this->*load)();
}

// Waits two to the power of the failures in a row, capped at the sixth: 2 s after the first, 4 s
// after the second, 64 s from the sixth on. The counter goes up before the power is taken, so the
// shortest wait is 2 s and not 1 s.
void AdMediationHandler::scheduleRetry(int& counter, void (AdMediationHandler::*load)()) {
    ++counter;
    const double delay = std::pow(2.0, std::min(6, counter));
    startCoroutine(DelayedLoad(static_cast<float>(delay), load));
}

void AdMediationHandler::ShowInterstitial() {
    if (!sdk().isReady(AdFormat::Interstitial, ActiveUnitIds.InterstitialadUnitId)) return;
    // Raised before show, so that a pause and resume caused by the advert itself already find it
    // set.
    AdShowing = true;
    sdk().show(AdFormat::Interstitial, ActiveUnitIds.InterstitialadUnitId, kPlacement);
}

void AdMediationHandler::ShowRewardedAd(RewardUserDelegate callback) {
    ShowRewardedAd(std::move(callback), nullptr);
}

// When nothing is ready, noReward runs at once and the stored callbacks stay those of the request
// before. Only a request that goes on to show replaces them and clears the earned mark, and it
// does so before show, as events may follow at once.
void AdMediationHandler::ShowRewardedAd(RewardUserDelegate callback, RewardUserDelegate noReward) {
    if (!sdk().isReady(AdFormat::Rewarded, ActiveUnitIds.RewardadUnitId)) {
        if (noReward) noReward();
        return;
    }
    NotifyReward = std::move(callback);
    NotifyNoReward = std::move(noReward);
    m_rewardEarned = false;
    AdShowing = true;
    sdk().show(AdFormat::Rewarded, ActiveUnitIds.RewardadUnitId, kPlacement);
}

// Closes the request that was shown. The callback is moved out and the member emptied before the
// call, so a callback that starts a new request can store its own without having it wiped, and a
// second closing event finds nothing to run. NotifyReward is left alone.
void AdMediationHandler::endRewardedRequest() {
    RewardUserDelegate noReward = std::move(NotifyNoReward);
    NotifyNoReward = {};
    if (!m_rewardEarned && noReward) noReward();
}

void AdMediationHandler::WatchReward() {
    ShowRewardedAd(RewardUserDelegate(this, &AdMediationHandler::rewardDone));
}

void AdMediationHandler::rewardDone() { engine::log::error("Ads", "rewardCompleted"); }

// A success ends the run of failures: the next failure waits 2 s again.
void AdMediationHandler::OnInterstitialLoadedEvent(const AdEvent&) { retryAttempt = 0; }
void AdMediationHandler::OnInterstitialLoadFailedEvent(const AdEvent&) {
    scheduleRetry(retryAttempt, &AdMediationHandler::LoadInterstitial);
}
void AdMediationHandler::OnInterstitialHiddenEvent(const AdEvent&) { LoadInterstitial(); }
void AdMediationHandler::OnInterstitialAdFailedToDisplayEvent(const AdEvent&) { LoadInterstitial(); }

void AdMediationHandler::OnRewardedAdLoadedEvent(const AdEvent&) { Reward_retryAttempt = 0; }
void AdMediationHandler::OnRewardedAdLoadFailedEvent(const AdEvent&) {
    scheduleRetry(Reward_retryAttempt, &AdMediationHandler::LoadRewardedAd);
}
// The request is ended first, while m_rewardEarned still speaks of the advert that has just
// closed; then the next one is loaded.
void AdMediationHandler::OnRewardedAdHiddenEvent(const AdEvent&) {
    endRewardedRequest();
    LoadRewardedAd();
}
void AdMediationHandler::OnRewardedAdFailedToDisplayEvent(const AdEvent&) {
    // An advert that did not show has earned nothing, so the mark is cleared and a live no-reward
    // callback is sure to run.
    m_rewardEarned = false;
    endRewardedRequest();
    LoadRewardedAd();
}

void AdMediationHandler::OnRewardedAdReceivedRewardEvent(const AdEvent&) {
    // Set even when the reward callback's owner has gone: the advert did pay, so its close must
    // not count as unearned.
    m_rewardEarned = true;
    // Kept after the call: the same advert's second reward event calls it again.
    if (NotifyReward) NotifyReward();
}

// ---- app-open --------------------------------------------------------------------------------------

void AdMediationHandler::LoadAppOpen() {
    sdk().load(AdFormat::AppOpen, engine::Config::current().ads.appOpenLoadId);
}

void AdMediationHandler::ShowAppOpen() { sdk().show(AdFormat::AppOpen, ActiveUnitIds.AppOpenAdUnitId); }

// Does one or the other: an advert that arrives from this load is not shown by itself, but waits
// for a later ShowAppOpen.
void AdMediationHandler::showAppOpen_IfReady() {
    if (sdk().isReady(AdFormat::AppOpen, ActiveUnitIds.AppOpenAdUnitId))
        ShowAppOpen();
    else
        LoadAppOpen();
}

bool AdMediationHandler::IsAdAvailable() const {
    return sdk().isReady(AdFormat::AppOpen, ActiveUnitIds.AppOpenAdUnitId) &&
           std::chrono::system_clock::now() < _expireTime;
}

void AdMediationHandler::OnAppOpenDismissedEvent(const AdEvent&) { LoadAppOpen(); }

// ---- paid impressions ------------------------------------------------------------------------------

void AdMediationHandler::OnAdRevenuePaidEvent(const AdEvent& e) {
    const std::string& network = e.impression.networkName;
    // This network's impressions reach analytics by their own way; counting them here would count
    // them twice. Attribution still gets them.
    if (network == "Google AdMob" || network == "Google AdMob " || network == "AdMob") return;
    engine::AnalyticsService::logEvent("impressionCall");
    engine::AnalyticsService::logEvent("ad_impression",
                                       {{"ad_platform", engine::Config::current().ads.mediationName},
                                        {"ad_source", network},
                                        {"ad_unit_name", e.impression.adUnitId},
                                        {"ad_format", e.impression.formatName},
                                        {"value", e.impression.revenue},
                                        {"currency", "USD"}});
}

// Shared by the five formats, each passing its own log texts, type number and counter. The counter
// comes by reference, so the total lives in the format's own member, and the number is joined
// straight to the second line: the third banner logs "Banner ad record an impression3".
void AdMediationHandler::reportAttribution(const AdEvent& e, const char* firstLine, const char* secondLine,
                                           int adType, int& counter) {
    ++counter;
    engine::log::info("Ads", firstLine);
    engine::log::info("Ads", std::string(secondLine) + std::to_string(counter));
    engine::AdImpressionRecord r;
    r.adPlatform = e.impression.networkName;
    r.mediationPlatform = engine::Config::current().ads.mediationShortName;
    r.adId = e.adUnitId;
    r.adType = adType;
    // Revenue is for one impression and eCPM for a thousand: 0.002 becomes 2.0.
    r.adEcpm = e.impression.revenue * 1000.0;
    r.currencyType = "USD";
    r.isRendered = true;
    engine().service<engine::AttributionService>().recordAdImpression(r);
}

void AdMediationHandler::onBannerAdRevenuePaidEventAttribution(const AdEvent& e) {
    reportAttribution(e, "Banner ad revenue paid", "Banner ad record an impression", 5, banner_imppCount);
}
void AdMediationHandler::OnRewardedAdRevenuePaidEventAttribution(const AdEvent& e) {
    reportAttribution(e, "Rewarded ad revenue paid", "Rewarded ad record an impression", 1,
                      rewarded_imppCount);
}
void AdMediationHandler::OnAppOpenRevenuePaidEventAttribution(const AdEvent& e) {
    reportAttribution(e, "AppOpen ad revenue paid", "AppOpen ad record an impression", 0, appOpen_imppCount);
}
void AdMediationHandler::onInterstitialRevenuePaidEventAttribution(const AdEvent& e) {
    reportAttribution(e, "Interstitial ad revenue paid", "Interstitial ad record an impression", 3,
                      interstitial_imppCount);
}
void AdMediationHandler::onMediumRectangleRevenuePaidEventAttribution(const AdEvent& e) {
    reportAttribution(e, "Medium Rectangle ad revenue paid", "Medium Rectangle ad record an impression", 10,
                      MREC_imppCount);
}
