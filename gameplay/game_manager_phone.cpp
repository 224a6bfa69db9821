// GameManager: the phone (calling a car, coins for a rewarded advert), the car reset, the wreck
// sequence, the speed-camera panel, the coin payment and the jump impulse.
#include "gameplay/game_manager.h"
#include "gameplay/player_car.h"
#include "platform/ads_sdk.h"
#include "platform/audio.h"
#include "platform/graphics/camera.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "platform/ui/button.h"
#include "platform/vehicle/car_controller.h"
#include "state/economy.h"
#include "state/game_data.h"
#include "state/game_play_sound_manager.h"
#include "state/scene_refs.h"

using engine::GameObject;
using refs::show;
using Tessel::RacingGame::GamePlaySoundManager;

namespace {

constexpr float kSpawnDelay = 0.2f;      // seconds, scaled
constexpr float kRoomTestLength = 10.f;  // metres of free road a called car needs
constexpr float kResetLock = 5.f;        // seconds, real time
constexpr int kResetsPerAdvert = 3;
constexpr float kWreckWait = 2.f;  // seconds, real time
constexpr float kStoppedDrag = 2.f;
constexpr int kPhoneReward = 100;

void click() {
    if (GamePlaySoundManager* s = GamePlaySoundManager::instance.get())
        if (s->buttonClick) s->buttonClick->play();
}

}  // namespace

// ---- phone -------------------------------------------------------------------------------------------

void GameManager::MobileOpen() {
    setWalkingControls(false);
    setCharacterFrozen(true);
    show(SpawnText, false);
    show(MobilePannel, true);
    show(MainMenuMobile, true);
}

void GameManager::MobilePanelClose() {
    setWalkingControls(true);
    setCharacterFrozen(false);
    if (showAds()) GameData::Instance->ShowInterstetial();
}

void GameManager::CarSelect(int carId) {
    CarSpawnID = carId;
    show(CarPickMobile, false);
    show(MainMenuMobile, true);
    show(MobilePannel, false);
    // A second call while the first waits replaces it: one called car at a time.
    if (m_spawnRoutine) stopCoroutine(m_spawnRoutine);
    m_spawnRoutine = startCoroutine(_SpawnDelay());
}

engine::Routine GameManager::_SpawnDelay() {
    if (SpawnCar) {
        engine().destroy(*SpawnCar);
        SpawnCar.reset();
    }
    show(CarEnter, false);
    co_await engine::wait::seconds(kSpawnDelay);

    const GameObject& probe = *RaycastPoint;
    const bool blocked = engine::Physics::raycast(probe.transform().position(), probe.transform().forward(),
                                                  kRoomTestLength, engine::kAllLayers);
    // The call is made from the phone while walking; a player who got into a car meanwhile gets
    // no car dropped beside the empty pavement.
    if (blocked || CarScript) {
        canSpawn = false;
        show(SpawnText, true);
    } else if (CarSpawnID < 0 || CarSpawnID >= static_cast<int>(DummyCars.size()) || !DummyCars[CarSpawnID]) {
        canSpawn = false;
        engine::log::warningf("Gameplay", "no parked template for car {}; nothing is called", CarSpawnID);
    } else {
        canSpawn = true;
        if (showAds()) GameData::Instance->ShowInterstetial();
        oneTimeCarPos = true;
        const engine::Transform& place = CarSpawnPos->transform();
        GameObject& car = engine().instantiate(DummyCars[CarSpawnID], place.position(), place.rotation(),
                                               &Character->transform());
        car.transform().setParent(nullptr, true);
        SpawnCar = &car;
    }
    setWalkingControls(true);
    setCharacterFrozen(false);
    m_spawnRoutine = {};
}

void GameManager::RewardOpenMobile() {
    show(MainMenuMobile, false);
    show(AdPopupMobile, true);
}

void GameManager::ShowRewardMobile() {
    if (!showAds() || GameData::Instance->ShowRewardAd) return;
    AdMediationHandler& ads = *GameData::Instance->Ads;
    engine::AdsSdk& sdk = engine().service<engine::AdsSdk>();
    // The guard is taken only for an advert that will show: the handler does nothing (and never
    // calls back) when none is ready, which would leave the phone's coins dead for the run.
    if (!sdk.isReady(engine::AdFormat::Rewarded, ads.ActiveUnitIds.RewardadUnitId)) return;
    if (m_rewardClosedListener == 0) {
        // The reward comes before the close; a close that finds the request still pending was
        // unearned (closed early or failed to show), and frees the guard.
        auto unearned = [this](const engine::AdEvent&) {
            if (!m_phoneRewardPending) return;
            m_phoneRewardPending = false;
            if (GameData::Instance) GameData::Instance->ShowRewardAd = false;
        };
        sdk.addHandler(engine::AdFormat::Rewarded, engine::AdEventKind::Hidden, this, unearned);
        sdk.addHandler(engine::AdFormat::Rewarded, engine::AdEventKind::DisplayFailed, this, unearned);
        m_rewardClosedListener = 1;
    }
    GameData::Instance->ShowRewardAd = true;
    m_phoneRewardPending = true;
    ads.ShowRewardedAd(RewardUserDelegate(this, [this] { CashRewardSuccessMobile(); }));
}

void GameManager::CashRewardSuccessMobile() {
    // A network that reports the same reward twice pays once.
    if (!m_phoneRewardPending) return;
    m_phoneRewardPending = false;
    show(AdPopupMobile, false);
    show(RewardPannelMobile, true);
    if (auto* wallet = Tessel::RacingGame::Economy::instance.get()) wallet->AddCoins(kPhoneReward);
    if (GameData::Instance) GameData::Instance->ShowRewardAd = false;
}

// ---- reset -------------------------------------------------------------------------------------------

void GameManager::CarReset() {
    if (AllowReset) return;
    AllowReset = true;
    if (CarResetBtn) CarResetBtn->interactable = false;
    startCoroutine(_ResetDelay());
}

engine::Routine GameManager::_ResetDelay() {
    if (++ResetCounter >= kResetsPerAdvert) {
        ResetCounter = 0;
        if (showAds()) GameData::Instance->ShowInterstetial();
    }
    if (CarScript)
        if (auto* car = CarScript->getComponent<::PlayerCar>()) {
            if (car->LeftResetChecker)
                car->LeftResetChecker->setActive(true);
            else
                engine::log::warning("Gameplay", "the driven car has no reset probes; it stays where it is");
        }
    co_await engine::wait::realtime(kResetLock);
    AllowReset = false;
    if (CarResetBtn) CarResetBtn->interactable = true;
}

// ---- wreck -------------------------------------------------------------------------------------------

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
        click();
        data->LoadScene(data->scene.GamePlay);
        if (showAds()) data->ShowInterstetial();
    } else {
        click();
        engine::SceneManager::loadScene(engine::SceneManager::activeSceneIndex());
    }
}

// ---- coins, speed camera, jump --------------------------------------------------------------------------

void GameManager::AddCoins() {
    if (auto* wallet = Tessel::RacingGame::Economy::instance.get())
        wallet->AddCoins(Tessel::RacingGame::Economy::kCoinReward);
}

void GameManager::SpeedCameraUI() {
    DisableInputs();
    show(SpeedPanel, true);
    if (showAds()) GameData::Instance->ShowMediumBanner();
    engine::AudioListener::setPause(true);
    if (GamePlaySoundManager* s = GamePlaySoundManager::instance.get())
        if (s->backgroundMusic) s->backgroundMusic->ignoreListenerPause = true;
}

void GameManager::SpeedCameraUIOFF() { startCoroutine(_SpeedCameraOFFDelay()); }

engine::Routine GameManager::_SpeedCameraOFFDelay() {
    if (showAds()) {
        GameData::Instance->HideMediumBanner();
        GameData::Instance->ShowInterstetial();
    }
    show(SpeedPanel, false);
    click();
    co_await engine::wait::frame();
    engine::AudioListener::setPause(false);
    engine::Time::setTimeScale(1);
    PopupOn = false;
}

void GameManager::CarJump() {
    if (!CarScript || !rb) return;
    rb->addForce(engine::Vec3::up() * JumpForce, engine::ForceMode::Impulse);
}
