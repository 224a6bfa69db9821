/*
 * Rewrites the time scale each frame from flags that GameplayUI and GameManager set.
 */
#include "gameplay/time_pause.h"

#include "gameplay/game_manager.h"
#include "gameplay/gameplay_ui.h"
#include "platform/core/engine.h"

engine::Ref<TimePause> TimePause::Instance;

void TimePause::Awake() {
    if (!Instance) Instance = this;
}

void TimePause::OnDestroy() {
    if (Instance.get() == this) Instance.reset();
}

void TimePause::Update() {
    if (AllowPause) {
        // With AllowPause set but PauseActive false, the scale stays as it is.
        if (GameplayUI::Instance && GameplayUI::Instance->PauseActive) engine::Time::setTimeScale(0);
        return;
    }
    if (GameManager::instance && GameManager::instance->PopupOn) return;
    engine::Time::setTimeScale(1);
}
