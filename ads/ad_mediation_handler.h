// The one object through which the game talks to the advert SDK. It lives in the launch scene for
// the whole run: it picks the live or the test unit identifiers, starts the SDK and asks for
// consent, creates the banner and medium-rectangle views, keeps one interstitial and one rewarded
// advert loaded (retrying failed loads with a growing delay), shows adverts when asked, hands a
// rewarded advert's reward to the caller's callback, shows the app-open advert at launch and when
// the game comes back to the foreground, and reports every paid impression to analytics and to
// attribution.
//
// Callers: GameData's advert operations (banners, medium rectangle, interstitial); the menus, the
// showroom and the gameplay phone for rewarded adverts, each guarding its request with a one-shot
// flag that only its own callback clears; the launch loading screen for the app-open advert.
// A caller that gives a second callback hears when its request ends without a reward (no advert
// ready, the advert failed to show, or it closed unearned), so it can clear its guard.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ads_sdk.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"

namespace engine {
struct Config;
}

struct AdUnitId {
    std::string bannerAdUnitId;
    std::string mrecAdUnitId;
    std::string InterstitialadUnitId;
    std::string RewardadUnitId;
    std::string AppOpenAdUnitId;
};

// The reward callback of a rewarded advert: no arguments, no result. It is kept after the advert
// (a network may report the same reward twice), so it may outlive the scene of the caller that
// gave it. Bound to its caller's component, it turns into a no-op once that component is gone:
//   Ads->ShowRewardedAd(RewardUserDelegate(this, [this] { CashSucces(); }));
//   Ads->ShowRewardedAd(RewardUserDelegate(this, &MainMenu::CashSucces));
// An unbound one (a free function) always runs; it must not capture a scene object.
class RewardUserDelegate {
  public:
    RewardUserDelegate() = default;
    RewardUserDelegate(std::nullptr_t) {}
    explicit RewardUserDelegate(std::function<void()> fn) : m_fn(std::move(fn)) {}
    RewardUserDelegate(engine::Component* owner, std::function<void()> fn)
        : m_owner(owner), m_bound(true), m_fn(std::move(fn)) {}
    template <class T>
    requires std::is_base_of_v<engine::Component, T> RewardUserDelegate(T* owner, void (T::*method)())
        : RewardUserDelegate(owner, [owner, method] { (owner->*method)(); }) {}

    // Set, and its owner (if it has one) still alive.
    explicit operator bool() const { return m_fn && (!m_bound || m_owner); }
    // Runs it when it is live; a callback whose owner is gone does nothing.
    void operator()() const;
    // The component it is bound to, or empty.
    const engine::Ref<engine::Component>& owner() const { return m_owner; }

  private:
    engine::Ref<engine::Component> m_owner;
    bool m_bound = false;
    std::function<void()> m_fn;
};

class AdMediationHandler : public engine::Component {
  public:
    static engine::Ref<AdMediationHandler> Instance;
    bool testAD = false;
    engine::ScreenAnchor bannerPosition = engine::ScreenAnchor::TopLeft;
    engine::ScreenAnchor MediumRectanglePosition = engine::ScreenAnchor::TopLeft;
    AdUnitId LiveUnitIds;
    AdUnitId TestUnitIds;
    AdUnitId ActiveUnitIds;
    static RewardUserDelegate NotifyReward;
    // The request's "no reward" callback; runs at most once per request, then is dropped.
    static RewardUserDelegate NotifyNoReward;

  private:
    // Nothing sets it: the app-open advert has no expiry, and IsAdAvailable is false throughout.
    std::chrono::system_clock::time_point _expireTime = std::chrono::system_clock::time_point::min();

  public:
    bool AdShowing = false;

  private:
    static engine::NativePluginClass _sdkPluginClass;

  public:
    int retryAttempt = 0;
    int Reward_retryAttempt = 0;
    int banner_imppCount = 0;
    int rewarded_imppCount = 0;
    int appOpen_imppCount = 0;
    int interstitial_imppCount = 0;
    int MREC_imppCount = 0;

    // The placement name given with the banner, the MREC and every interstitial and rewarded show.
    static constexpr const char* kPlacement = "\u00abplacement\u00bb";

    // The designers' values from the configuration: testAD, the anchors and both unit sets.
    // Scene builders call it while building the launch scene.
    void applyConfiguration(const engine::Config& config);

    void Awake() override;
    void Start() override;
    void OnApplicationPause(bool paused) override;
    void OnDestroy() override;

    // ---- what the game calls ---------------------------------------------------------------------
    void showingBanner();
    void hidingBanner();
    void showingMRECBanner();
    void hidingMRECBanner();
    void ShowInterstitial();
    void ShowRewardedAd(RewardUserDelegate callback);
    // As above; `noReward` runs at once when no advert is ready, and later when the advert fails
    // to show or is closed before it paid its reward.
    void ShowRewardedAd(RewardUserDelegate callback, RewardUserDelegate noReward);
    void LoadAppOpen();
    void ShowAppOpen();
    void showAppOpen_IfReady();
    bool IsAdAvailable() const;
    void WatchReward();
    void rewardDone();

    // ---- set-up, from the SDK-ready callback -----------------------------------------------------
    void InitializeBannerAds();
    void InitializeMRecAds();
    void InitializeInterstitialAds();
    void InitializeRewardedAds();
    void InitilializedAppOpenAD();

  private:
    engine::AdsSdk& sdk() const;
    void on(engine::AdFormat format, engine::AdEventKind kind,
            void (AdMediationHandler::*handler)(const engine::AdEvent&));
    void OnSdkInitialized();

    void LoadInterstitial();
    void LoadRewardedAd();
    engine::Routine DelayedLoad(float seconds, void (AdMediationHandler::*load)());
    void scheduleRetry(int& counter, void (AdMediationHandler::*load)());
    void endRewardedRequest();

    // The shown rewarded advert has paid its reward.
    bool m_rewardEarned = false;

    // Banner
    void OnBannerAdLoadedEvent(const engine::AdEvent&) {}
    void OnBannerAdLoadFailedEvent(const engine::AdEvent&) {}
    void OnBannerAdClickedEvent(const engine::AdEvent&) {}
    void OnBannerAdRevenuePaidEvent(const engine::AdEvent&) {}
    void OnBannerAdExpandedEvent(const engine::AdEvent&) {}
    void OnBannerAdCollapsedEvent(const engine::AdEvent&) {}
    void onBannerAdRevenuePaidEventAttribution(const engine::AdEvent& e);
    // MREC
    void OnMRecAdLoadedEvent(const engine::AdEvent&) {}
    void OnMRecAdLoadFailedEvent(const engine::AdEvent&) {}
    void OnMRecAdClickedEvent(const engine::AdEvent&) {}
    void OnMRecAdRevenuePaidEvent(const engine::AdEvent&) {}
    void OnMRecAdExpandedEvent(const engine::AdEvent&) {}
    void OnMRecAdCollapsedEvent(const engine::AdEvent&) {}
    void onMediumRectangleRevenuePaidEventAttribution(const engine::AdEvent& e);
    // Interstitial
    void OnInterstitialLoadedEvent(const engine::AdEvent& e);
    void OnInterstitialLoadFailedEvent(const engine::AdEvent& e);
    void OnInterstitialDisplayedEvent(const engine::AdEvent&) {}
    void OnInterstitialClickedEvent(const engine::AdEvent&) {}
    void OnInterstitialHiddenEvent(const engine::AdEvent& e);
    void OnInterstitialAdFailedToDisplayEvent(const engine::AdEvent& e);
    void onInterstitialRevenuePaidEventAttribution(const engine::AdEvent& e);
    // Rewarded
    void OnRewardedAdLoadedEvent(const engine::AdEvent& e);
    void OnRewardedAdLoadFailedEvent(const engine::AdEvent& e);
    void OnRewardedAdDisplayedEvent(const engine::AdEvent&) {}
    void OnRewardedAdClickedEvent(const engine::AdEvent&) {}
    void OnRewardedAdRevenuePaidEvent(const engine::AdEvent&) {}
    void OnRewardedAdHiddenEvent(const engine::AdEvent& e);
    void OnRewardedAdFailedToDisplayEvent(const engine::AdEvent& e);
    void OnRewardedAdReceivedRewardEvent(const engine::AdEvent& e);
    void OnRewardedAdRevenuePaidEventAttribution(const engine::AdEvent& e);
    // App-open
    void OnAppOpenDismissedEvent(const engine::AdEvent& e);
    void OnAppOpenAdLoaded(const engine::AdEvent&) {}
    void OnAppOpenAdDisplayed(const engine::AdEvent&) {}
    void OnAppOpenAdClosed(const engine::AdEvent&) {}
    void OnAppOpenRevenuePaidEventAttribution(const engine::AdEvent& e);
    // Every format
    void OnAdRevenuePaidEvent(const engine::AdEvent& e);
    void reportAttribution(const engine::AdEvent& e, const char* firstLine, const char* secondLine,
                           int adType, int& counter);
};
