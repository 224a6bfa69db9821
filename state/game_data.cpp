/*
 * Carries state across scene loads and passes scene, advert and analytics requests on to the
 * platform. Awake has to run before others go through Instance. LoadScene stores the wanted name
 * first and then loads the loading scene, which reads it back. The advert calls look at Ads each
 * time and do nothing while it is empty.
 */
#include "state/game_data.h"

#include "platform/analytics_service.h"
#include "platform/core/engine.h"
#include "platform/device.h"
#include "state/pref_keys.h"

engine::Ref<GameData> GameData::Instance;
std::string GameData::economy = prefkeys::Bucks.key();

void GameData::Awake() {
    if (!Instance) {
        Instance = this;
        engine().dontDestroyOnLoad(gameObject());
    } else {
        // The first one carries the run's state; a later copy never replaces it.
        engine().destroy(gameObject());
    }
    // The branch above does not return, so a later copy applies these two settings again as well.
    prefkeys::loadInterstitialAD.set(5);
    engine::Screen::sleepTimeout = engine::Screen::NeverSleep;
}

void GameData::LoadScene(const std::string& NextSceneName) {
    nextSceneName = NextSceneName;
    engine::SceneManager::loadScene(scene.LoadingScene);
}

void GameData::LogEvent(const std::string& Log) { engine::AnalyticsService::logEvent(Log); }

void GameData::ShowTopBanners() {
    if (AdMediationHandler* ads = Ads.get()) ads->showingBanner();
}

void GameData::HideTopBanners() {
    if (AdMediationHandler* ads = Ads.get()) ads->hidingBanner();
}

void GameData::ShowMediumBanner() { startCoroutine(_BannerDelay()); }

void GameData::HideMediumBanner() {
    if (AdMediationHandler* ads = Ads.get()) {
        ads->hidingMRECBanner();
        ads->showingBanner();
    }
}

void GameData::ShowInterstetial() {
    if (AdMediationHandler* ads = Ads.get()) ads->ShowInterstitial();
}

engine::Routine GameData::_BannerDelay() {
    if (!Ads) co_return;
    // Unscaled, so it comes on the next frame even at time scale 0 (the pause menu).
    co_await engine::wait::realtime(0);
    Ads->showingMRECBanner();
}
