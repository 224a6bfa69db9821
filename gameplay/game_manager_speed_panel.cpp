// GameManager: the speed panel a correct speed-camera capture opens, and its close.
#include "gameplay/game_manager.h"
#include "platform/audio.h"
#include "state/game_data.h"
#include "state/game_play_sound_manager.h"
#include "state/scene_refs.h"

using refs::show;
using Tessel::RacingGame::GamePlaySoundManager;

void GameManager::SpeedCameraUI() {
    DisableInputs();
    show(SpeedPanel, true);
    if (showAds()) GameData::Instance->ShowMediumBanner();
    engine::AudioListener::setPause(true);
    // Pausing the listener silences the scene, and exempting the background music keeps it playing
    // behind the panel.
    if (GamePlaySoundManager* s = GamePlaySoundManager::instance.get())
        if (s->backgroundMusic) s->backgroundMusic->ignoreListenerPause = true;
}

void GameManager::SpeedCameraUIOFF() { startCoroutine(_SpeedCameraOFFDelay()); }

// The banner goes and the interstitial is requested while the panel is still up. Sound and the
// clock come back one frame after the panel is hidden, and PopupOn is cleared last, which lets
// Update run the fuel and speed display again.
engine::Routine GameManager::_SpeedCameraOFFDelay() {
    if (showAds()) {
        GameData::Instance->HideMediumBanner();
        GameData::Instance->ShowInterstetial();
    }
    show(SpeedPanel, false);
    playClick();
    co_await engine::wait::frame();
    engine::AudioListener::setPause(false);
    engine::Time::setTimeScale(1);
    PopupOn = false;
}

// Closes at once, with no frame wait, click or interstitial. When the panel isn't shown it returns
// first, so the pause, time scale and PopupOn stay untouched.
void GameManager::closeSpeedPanelOnFoot() {
    if (!refs::isShown(SpeedPanel)) return;
    if (showAds()) GameData::Instance->HideMediumBanner();
    show(SpeedPanel, false);
    engine::AudioListener::setPause(false);
    engine::Time::setTimeScale(1);
    PopupOn = false;
}
