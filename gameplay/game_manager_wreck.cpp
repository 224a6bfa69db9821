// GameManager: the wreck: the wasted screen over the stopped car or the frozen walker, then the
// gameplay scene loaded again.
#include "gameplay/game_manager.h"
#include "platform/audio.h"
#include "platform/graphics/camera.h"
#include "platform/physics/physics.h"
#include "platform/vehicle/car_controller.h"
#include "state/game_data.h"
#include "state/game_play_sound_manager.h"
#include "state/scene_refs.h"

using refs::show;
using Tessel::RacingGame::GamePlaySoundManager;

namespace {

constexpr float kWreckWait = 2.f;  // seconds, real time
constexpr float kStoppedDrag = 2.f;

}  // namespace

void GameManager::WastedFunction() {
    // The first wreck reloads the scene; a second one meanwhile (water met twice) changes nothing.
    if (m_wrecking) return;
    m_wrecking = true;
    startCoroutine(_WastedDelay());
}

void GameManager::releaseSceneSound() {
    // Nothing of the gameplay's sound outlives it: the next scene starts unmuted and the phone
    // ring of an open offer does not follow the player into the menus.
    engine::AudioListener::setPause(false);
    if (GamePlaySoundManager* s = GamePlaySoundManager::instance.get())
        if (s->MobileRing) s->MobileRing->stop();
}

engine::Routine GameManager::_WastedDelay() {
    DisableInputs();
    if (WastedCamera) {
        if (auto* water = WastedCamera->getComponent<engine::WaterDistortionEffect>())
            water->setEnabled(true);
        if (auto* clamp = WastedCamera->getComponent<engine::ColorClampEffect>()) clamp->setEnabled(true);
    }
    if (CarScript) {
        if (rb) rb->drag = kStoppedDrag;
        CarScript->stopEngine();
    } else if (Character) {
        if (auto* body = Character->getComponent<engine::Rigidbody>()) {
            body->useGravity = false;
            body->isKinematic = true;
        }
    }
    show(WastedPanel, true);
    co_await engine::wait::realtime(kWreckWait);

    if (showAds()) GameData::Instance->HideMediumBanner();
    OnetimePlayerAmbience = false;
    if (GamePlaySoundManager* s = GamePlaySoundManager::instance.get()) {
        if (s->backgroundMusic) s->backgroundMusic->pause();
        s->backgroundMusic = s->MainMenuBG;
        if (s->backgroundMusic) s->backgroundMusic->play();
    }
    releaseSceneSound();
    engine::Time::setTimeScale(1);
    if (GameData* data = GameData::Instance.get()) {
        data->PreviousScene = engine::SceneManager::activeSceneIndex();
        playClick();
        data->LoadScene(data->scene.GamePlay);
        if (showAds()) data->ShowInterstetial();
    } else {
        playClick();
        engine::SceneManager::loadScene(engine::SceneManager::activeSceneIndex());
    }
}
