#include "state/loadingscreen.h"

#include <cmath>
#include <limits>
#include <string>

#include "platform/core/error.h"
#include "state/game_data.h"

engine::Ref<loadingscreen> loadingscreen::instance;
int loadingscreen::Counter = 0;

void loadingscreen::Awake() {
    if (!instance) instance = this;
}

void loadingscreen::Start() { startCoroutine(LoadAsyncScene()); }

void loadingscreen::BGSet() {
    BG->sprite = engine::at(BGs, Counter, "BGs")->sprite;
    BG->gameObject().setActive(true);
    Counter = Counter + 1 == 3 ? 0 : Counter + 1;
}

// An empty handle (a name no scene bears: the engine has logged it) never reports a finished load.
bool loadingscreen::loaded() const { return asyncLoad && asyncLoad.progress() >= kLoadedProgress; }

engine::Routine loadingscreen::LoadAsyncScene() {
    onLaunchDealy = 0;
    asyncLoad = engine::SceneManager::loadSceneAsync(GameData::Instance->nextSceneName);
    if (asyncLoad) asyncLoad.setAllowSceneActivation(false);

    bool allowed = false;
    while (onLaunchDealy < delay) {
        onLaunchDealy += engine::Time::deltaTime();
        // Not clamped: the last frame may show a little over 100.
        const float t = onLaunchDealy / delay;
        loadingFill->setFillAmount(t);
        const double percent = std::trunc(static_cast<double>(t) * 100.0);
        const double held = std::fmin(percent, std::numeric_limits<int>::max());
        loadingBar->text = "...." + std::to_string(static_cast<int>(held)) + "%";
        if (loaded() && delay <= onLaunchDealy) {
            asyncLoad.setAllowSceneActivation(true);
            allowed = true;
        }
        co_await engine::wait::frame();
    }

    // The load was slower than the minimum time: the screen holds its last text until it is in.
    if (!allowed && asyncLoad) {
        while (!loaded()) co_await engine::wait::frame();
        asyncLoad.setAllowSceneActivation(true);
    }
    bLoadDone = false;
}
