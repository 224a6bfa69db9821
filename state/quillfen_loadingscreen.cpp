#include "state/quillfen_loadingscreen.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/engine.h"
#include "state/game_data.h"

namespace Quillfen {
namespace {

bool inLaunchScene() { return engine::SceneManager::activeSceneIndex() == 0; }

AdMediationHandler* adverts() {
    GameData* data = GameData::Instance.get();
    return data ? data->Ads.get() : nullptr;
}

}  // namespace

engine::Ref<loadingscreen> loadingscreen::instance;

void loadingscreen::Awake() {
    if (!instance) instance = this;
}

void loadingscreen::Start() {
    if (!inLaunchScene() && adverts()) {
        GameData::Instance->ShowTopBanners();
        const int previous = GameData::Instance->PreviousScene;
        if (previous == 2 || previous == 3) GameData::Instance->ShowInterstetial();
    }
    startCoroutine(ShowPercentage());
}

engine::Routine loadingscreen::ShowPercentage() {
    onLaunchDealy = 0;
    if (!inLaunchScene() && adverts()) GameData::Instance->ShowMediumBanner();

    while (onLaunchDealy < delay) {
        onLaunchDealy += engine::Time::deltaTime();
        const float p = std::clamp(onLaunchDealy / delay, 0.f, 1.f) * 100.f;
        loadingBar->text = std::to_string(std::lround(p)) + "%";
        if (inLaunchScene()) {
            // The 4-second test follows the addition, so the show request also comes on the
            // count's last frame; a count shorter than 4 s never asks for it.
            if (adverts() && !onetimeLoadAppOpen) {
                onetimeLoadAppOpen = true;
                adverts()->LoadAppOpen();
            }
            if (onLaunchDealy >= kAppOpenAfterSeconds && adverts() && !OnetimeShowAppOpenAd) {
                OnetimeShowAppOpenAd = true;
                adverts()->ShowAppOpen();
            }
        }
        co_await engine::wait::frame();
    }

    if (!inLaunchScene() && adverts()) GameData::Instance->HideMediumBanner();
    // Without GameData nothing is loaded and the screen stays at 100%.
    if (GameData* data = GameData::Instance.get()) engine::SceneManager::loadScene(data->nextSceneName);
    loadingBar->text = "100%";
}

}  // namespace Quillfen
