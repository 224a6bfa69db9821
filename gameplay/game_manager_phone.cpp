// GameManager: the phone: calling a parked car to the player's side, and coins for a rewarded
// advert.
#include "gameplay/game_manager.h"
#include "platform/ads_sdk.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "state/economy.h"
#include "state/game_data.h"
#include "state/scene_refs.h"

using engine::GameObject;
using refs::show;

namespace {

constexpr float kSpawnDelay = 0.2f;      // seconds, scaled
constexpr float kRoomTestLength = 10.f;  // metres of free road a called car needs
constexpr int kPhoneReward = 100;

}  // namespace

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
