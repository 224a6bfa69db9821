// The phone (calling a car, coins for an advert), the car reset, the wreck sequence and the
// speed-camera panel.
#include <gtest/gtest.h>

#include "gameplay/dummy_car.h"
#include "gameplay/game_manager.h"
#include "gameplay/player_car.h"
#include "gameplay_world.h"
#include "platform/ads_sdk.h"

using namespace gameplay_test;

namespace {

// Exercises the phone, the car reset, the wreck and the speed-camera panel through gm(), the game
// manager of a started scene. Most of these actions finish some time after the call, so the tests
// act, step the world for slightly more or less than the expected wait, and then look. Several set
// the time scale to 0 or 0.05 with PopupOn held, which separates waits on game time from waits on
// real time.
class PhoneResetWreckTest : public GameplayWorld {
  protected:
    // Puts a wall whose near face is `distance` metres along +x from the ray's start. The box is 1
    // m thick, so its centre goes half a metre further: for 9 the centre is at 9.5 and the face at
    // 9.
    GameObject& wallAhead(float distance) {
        // The room test looks along +x from 1 m above the character's feet.
        GameObject& wall = e().createObject("Wall");
        const Vec3 from = gm().RaycastPoint->transform().position();
        wall.transform().setPosition(from + Vec3{distance + 0.5f, 0, 0});
        wall.addComponent<engine::BoxCollider>().size = {1, 4, 6};
        // Passes the new position to the physics at once, so a ray cast before the next step
        // already meets the wall.
        engine::Physics::syncTransforms();
        return wall;
    }
    // Counts the dummy cars at the top level of the scene and takes off the five that stand there
    // without any call. A car marked for destruction may still be listed among the roots, so it is
    // left out; otherwise a replaced car could be counted beside its successor.
    int calledCars() {
        int n = 0;
        for (GameObject* r : e().roots())
            if (r->getComponent<DummyCar>() && !r->destroyPending()) ++n;
        return n - 5;
    }
};

TEST_F(PhoneResetWreckTest, TheCalledCarNeedsTenMetresOfRoomAndASecondCallReplacesTheFirst) {
    start();
    gm().MobileOpen();
    EXPECT_TRUE(gm().MobilePannel->activeSelf());
    EXPECT_TRUE(gm().Character->getComponent<engine::Rigidbody>()->isKinematic);
    EXPECT_FALSE(gm().CharacterUI->getComponent<engine::Canvas>()->enabled());

    gm().CarSelect(4);
    EXPECT_FALSE(gm().MobilePannel->activeSelf());
    // CarSelect() closes the phone at once, but the car comes only after a short wait on game
    // time.
    w.seconds(0.3);
    ASSERT_TRUE(gm().SpawnCar);
    EXPECT_TRUE(gm().canSpawn);
    EXPECT_EQ(gm().SpawnCar->getComponent<DummyCar>()->id, 4);
    // Being a root object is also what lets calledCars() find it.
    EXPECT_EQ(gm().SpawnCar->transform().parent(), nullptr) << "detached, it stays where it was placed";
    EXPECT_LT(Vec3::distance(gm().SpawnCar->transform().position(), gm().CarSpawnPos->transform().position()),
              0.1f);
    EXPECT_FALSE(gm().Character->getComponent<engine::Rigidbody>()->isKinematic);
    EXPECT_TRUE(gm().CharacterUI->getComponent<engine::Canvas>()->enabled());
    EXPECT_EQ(calledCars(), 1);

    // A wall 9 m ahead: no room. The first called car is gone all the same.
    GameObject& wall = wallAhead(9);
    w.frames(2);
    gm().CarSelect(2);
    w.seconds(0.3);
    EXPECT_FALSE(gm().canSpawn);
    // The earlier car is removed even though no new one can be placed, so the failed call leaves
    // the player with none.
    EXPECT_FALSE(gm().SpawnCar);
    EXPECT_TRUE(gm().SpawnText->activeSelf());
    EXPECT_EQ(calledCars(), 0);

    // At 11 m there is room.
    wall.transform().setPosition(gm().RaycastPoint->transform().position() + Vec3{11.5f, 0, 0});
    w.frames(2);
    gm().CarSelect(2);
    w.seconds(0.3);
    EXPECT_TRUE(gm().canSpawn);
    EXPECT_EQ(calledCars(), 1);
}

TEST_F(PhoneResetWreckTest, TheCarCallWaitsOnGameTime) {
    start();
    gm().CarSelect(1);
    // Time is stopped only after the call has been made and is waiting, so the second that follows
    // passes without bringing the wait any nearer its end.
    w.frames(2);
    engine::Time::setTimeScale(0);
    gm().PopupOn = true;  // holds the stop, as the fuel pop-up does
    w.seconds(1);
    EXPECT_FALSE(gm().SpawnCar);
    // With the hold released the keeper returns the scale to 1 and the pending call finishes by
    // itself, with no second CarSelect().
    gm().PopupOn = false;
    w.seconds(0.3);
    EXPECT_TRUE(gm().SpawnCar);
}

TEST_F(PhoneResetWreckTest, PhoneCoinsNeedAReadyAdvertPayOnceAndAnUnearnedCloseFreesTheGuard) {
    start();
    GameData::Instance->Ads = &handler(0.05);
    gm().RewardOpenMobile();
    EXPECT_TRUE(gm().AdPopupMobile->activeSelf());
    gm().ShowRewardMobile();
    EXPECT_FALSE(GameData::Instance->ShowRewardAd) << "no advert loaded yet: the guard stays free";
    // Gives the advert time to load; the same request that was refused above is then accepted and
    // takes the guard.
    w.seconds(3);
    auto& sdk = e().service<engine::AdsSdk>();
    const int coins = Tessel::RacingGame::Economy::instance->GetCoins();

    gm().ShowRewardMobile();
    ASSERT_TRUE(GameData::Instance->ShowRewardAd);
    w.frames(2);
    // Closes the advert without a reward, so the coins must stay as they were while the guard is
    // still given back.
    ASSERT_TRUE(sdk.closeShown());
    w.seconds(1);
    EXPECT_FALSE(GameData::Instance->ShowRewardAd) << "closed unearned: the phone can ask again";
    EXPECT_EQ(Tessel::RacingGame::Economy::instance->GetCoins(), coins);

    // The first advert has been used up, so another needs time to load before the next request.
    w.seconds(3);
    gm().ShowRewardMobile();
    ASSERT_TRUE(GameData::Instance->ShowRewardAd);
    w.frames(2);
    ASSERT_TRUE(sdk.finishShown());
    w.seconds(1);
    // Delivers the same reward a second time. The balance must rise by 100 in all, not 200.
    sdk.repeatLastReward();
    w.seconds(1);
    EXPECT_EQ(Tessel::RacingGame::Economy::instance->GetCoins(), coins + 100);
    EXPECT_FALSE(GameData::Instance->ShowRewardAd);
    EXPECT_TRUE(gm().RewardPannelMobile->activeSelf());
}

TEST_F(PhoneResetWreckTest, ThreeResetsShowOneInterstitialAndTheLockRunsOnRealTime) {
    start();
    GameData::Instance->Ads = &handler(0.05);
    w.seconds(2);
    // A baseline, so that only the checks made by the resets below are counted.
    const int before = calls("is ready", "interstitial");
    for (int i = 1; i <= 3; ++i) {
        gm().CarReset();
        EXPECT_TRUE(gm().AllowReset);
        EXPECT_FALSE(gm().CarResetBtn->interactable);
        // If this ignored call were counted, round one would use counts 1 and 2, and the
        // interstitial would come in round two instead of round three.
        gm().CarReset();  // ignored while it runs
        EXPECT_EQ(calls("is ready", "interstitial"), before + (i == 3 ? 1 : 0));
        engine::Time::setTimeScale(0);
        // Keeps the keeper from restoring the scale, so game time stands still for the whole 5.1 s
        // and only a real-time wait can release the lock.
        gm().PopupOn = true;
        w.seconds(5.1);
        gm().PopupOn = false;
        EXPECT_FALSE(gm().AllowReset) << "five seconds of real time, whatever the time scale";
        EXPECT_TRUE(gm().CarResetBtn->interactable);
    }
    // The third reset both asks for the interstitial and puts the count back to zero.
    EXPECT_EQ(gm().ResetCounter, 0);
}

TEST_F(PhoneResetWreckTest, AResetMovesTheCarToTheFirstFreeResetPlace) {
    start();
    enter(2);
    PlayerCar& car = *gm().PlayerCar->getComponent<PlayerCar>();
    // Something stands to the left: the probe towards it is blocked, the right one is free.
    GameObject& block = e().createObject("Block");
    block.transform().setPosition(gm().PlayerCar->transform().position() + Vec3{-3.5f, 1, 0});
    block.addComponent<engine::BoxCollider>().size = {1, 3, 3};
    w.frames(2);
    // Copied before the reset, because the car moves during it and a place that travels with the
    // car would then give another x.
    const Vec3 right = car.ResetPositions[1]->transform().position();
    gm().CarReset();
    w.seconds(0.5);
    ASSERT_TRUE(car.ResetPos);
    EXPECT_EQ(car.ResetPos.get(), car.ResetPositions[1].get());
    EXPECT_LT(std::abs(gm().PlayerCar->transform().position().x - right.x), 0.3f);
    // The probes are needed only for the search, so all four must be switched off again once a
    // place is chosen.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(gm().PlayerCar->find("ResetProbe" + std::to_string(i))->activeSelf());
}

TEST_F(PhoneResetWreckTest, WithEveryProbeBlockedTheCarStaysAndKeepsItsLastResetPlace) {
    start();
    enter(2);
    PlayerCar& car = *gm().PlayerCar->getComponent<PlayerCar>();
    const Vec3 at = gm().PlayerCar->transform().position();
    // One block for each direction the probes look in: 3.5 m to either side and 4.5 m behind and
    // ahead. They stand clear of the car itself, so it is not pushed away.
    for (Vec3 d : {Vec3{-3.5f, 1, 0}, Vec3{3.5f, 1, 0}, Vec3{0, 1, -4.5f}, Vec3{0, 1, 4.5f}}) {
        GameObject& block = e().createObject("Block");
        block.transform().setPosition(at + d);
        block.addComponent<engine::BoxCollider>().size = {1.2f, 3, 1.2f};
    }
    w.frames(2);
    // Set to the fourth place by hand, so that finding it unchanged shows that a failed search
    // neither clears nor replaces the last good place.
    car.ResetPos = car.ResetPositions[3];
    gm().CarReset();
    w.seconds(0.5);
    EXPECT_EQ(car.ResetPos.get(), car.ResetPositions[3].get());
    EXPECT_LT(Vec3::distance(gm().PlayerCar->transform().position(), at), 0.3f);
}

TEST_F(PhoneResetWreckTest, AWreckFreezesTheWalkerReloadsAfterTwoRealSecondsAndReleasesTheSound) {
    start();
    auto& sound = *Tessel::RacingGame::GamePlaySoundManager::instance;
    EXPECT_EQ(sound.backgroundMusic.get(), sound.PlayerMusic.get()) << "the gameplay music started";
    EXPECT_TRUE(GameManager::OnetimePlayerAmbience);
    sound.MobileRing->play();
    // The ring, the sound pause, the slow time and the pop-up hold are all set up first, so that
    // the later checks show the wreck itself releasing them. At a scale of 0.05 two real seconds
    // are only 0.1 s of game time, so a reload on the game clock would come far too late.
    engine::AudioListener::setPause(true);
    engine::Time::setTimeScale(0.05f);
    gm().PopupOn = true;

    gm().WastedFunction();
    // A second wreck signal while the first sequence is running; everything below must hold in
    // spite of it.
    gm().WastedFunction();
    w.frames(1);
    auto& body = *gm().Character->getComponent<engine::Rigidbody>();
    EXPECT_TRUE(body.isKinematic);
    EXPECT_FALSE(body.useGravity);
    EXPECT_TRUE(gm().WastedPanelChar->activeSelf());
    EXPECT_TRUE(gm().CharacterCamera->getComponent<engine::WaterDistortionEffect>()->enabled());
    EXPECT_TRUE(gm().CharacterCamera->getComponent<engine::ColorClampEffect>()->enabled());
    const int gameplayIndex = e().activeSceneIndex();
    // Looks at 1.9 s and again at 2.1 s, on either side of the two-second reload.
    w.seconds(1.9);
    EXPECT_EQ(e().activeSceneName(), "GamePlay");
    w.seconds(0.2);
    EXPECT_EQ(e().activeSceneName(), "Loading");
    EXPECT_EQ(GameData::Instance->nextSceneName, "GamePlay");
    EXPECT_EQ(GameData::Instance->PreviousScene, gameplayIndex);
    EXPECT_EQ(engine::Time::timeScale(), 1.f);
    EXPECT_FALSE(engine::AudioListener::paused());
    EXPECT_FALSE(sound.MobileRing->isPlaying());
    // This flag was true once the gameplay music had started. It is cleared on the way out, and
    // the music does start again when the scene returns.
    EXPECT_FALSE(GameManager::OnetimePlayerAmbience);
    EXPECT_EQ(sound.backgroundMusic.get(), sound.MainMenuBG.get());

    // Back in the scene the gameplay music starts again.
    boot("GamePlay");
    w.frames(2);
    EXPECT_EQ(sound.backgroundMusic.get(), sound.PlayerMusic.get());
    EXPECT_TRUE(sound.PlayerMusic->isPlaying());
}

TEST_F(PhoneResetWreckTest, DrivingIntoWaterWrecksTheCarOnce) {
    start();
    enter(1);
    GameObject& water = e().createObject("Water");
    water.tag = "Water";
    // The volume reaches from 0 to 1.5 in height and from 50 to 70 along z, so the car is inside
    // at z = 60 and well outside at z = 100.
    water.transform().setPosition({0, 0.75f, 60});
    auto& box = water.addComponent<engine::BoxCollider>();
    box.isTrigger = true;
    box.size = {20, 1.5f, 20};
    gm().PlayerCar->transform().setPosition({0, 0.6f, 60});
    w.frames(3);
    EXPECT_TRUE(gm().WastedPanelCar->activeSelf());
    EXPECT_FALSE(gm().CarScript->engineRunning);
    EXPECT_FLOAT_EQ(gm().rb->drag, 2.f);
    EXPECT_TRUE(gm().VehicleCamera->getComponent<engine::WaterDistortionEffect>()->enabled());
    // Takes the car out and back in, which gives a second entry into the water while the wreck is
    // already under way.
    gm().PlayerCar->transform().setPosition({0, 0.6f, 100});
    w.frames(3);
    gm().PlayerCar->transform().setPosition({0, 0.6f, 60});
    w.seconds(2.2);
    EXPECT_EQ(e().activeSceneName(), "Loading");
}

TEST_F(PhoneResetWreckTest, TheSpeedCameraPanelPausesSoundButTheMusicAndItsCloseRestoresTime) {
    start();
    auto& sound = *Tessel::RacingGame::GamePlaySoundManager::instance;
    gm().PopupOn = true;
    engine::Time::setTimeScale(0.05f);
    gm().SpeedCameraUI();
    EXPECT_TRUE(gm().SpeedPanel->activeSelf());
    EXPECT_TRUE(engine::AudioListener::paused());
    EXPECT_TRUE(sound.backgroundMusic->ignoreListenerPause);
    gm().SpeedCameraUIOFF();
    EXPECT_FALSE(gm().SpeedPanel->activeSelf());
    // Closing hides the panel straight away but keeps the hold for the moment; it is dropped
    // within the next two frames, together with the sound pause and the slow time.
    EXPECT_TRUE(gm().PopupOn);
    w.frames(2);
    EXPECT_FALSE(gm().PopupOn);
    EXPECT_FALSE(engine::AudioListener::paused());
    EXPECT_EQ(engine::Time::timeScale(), 1.f);
}

TEST_F(PhoneResetWreckTest, CoinsAndTheJumpImpulse) {
    start();
    const int coins = Tessel::RacingGame::Economy::instance->GetCoins();
    gm().AddCoins();
    EXPECT_EQ(Tessel::RacingGame::Economy::instance->GetCoins(), coins + 50);
    gm().CarJump();  // walking: nothing to push
    EXPECT_EQ(e().errorCount(), 0u);
    enter(1);
    // Lets the car settle on its wheels, so that its vertical speed is close to zero before the
    // jump.
    w.seconds(1);
    gm().CarJump();
    // An impulse of 10 changes the speed by 10 divided by the mass; a mass of 4 would give 2.5
    // m/s. It is read before any further frame, so gravity has not yet taken anything off.
    EXPECT_NEAR(gm().rb->velocity().y, 10.f / gm().rb->mass, 0.01f);
}

}  // namespace

namespace {

// Checks two delayed effects whose reason has gone by the time they fall due: a called car after
// the player has started driving, and the nitro decoration after the player has left the car.
TEST_F(PhoneResetWreckTest, ACallAndANitroBurstLeftBehindActOnNothingElse) {
    start();
    // The call is made on foot; a player who got into a car meanwhile gets no car beside the road.
    walkTo(1);
    gm().CarSelect(6);
    // The switch to driving falls inside the call's wait, so the call has to look at the player's
    // state again when it ends, not only when it is made.
    gm().ControlSwitch(true);
    w.seconds(0.4);
    EXPECT_FALSE(gm().SpawnCar);
    EXPECT_EQ(calledCars(), 0);

    // A burst whose car is parked before the wheels have grown shows no decoration afterwards.
    gm().NosFill->setFillAmount(1);
    // Starts only because the gauge was just filled; anything less than full is refused.
    gm().NosInput();
    w.frames(5);
    gm().PlayerCar->transform().setPosition({0, 0.6f, -40});
    w.frames(3);
    // Five frames and then three are well short of the wheel tween, so the player leaves while it
    // is still running. The 1.2 s that follow go past the point where its end would have shown a
    // wing.
    gm().ControlSwitch(false);
    w.seconds(1.2);
    for (auto& wing : gm().Wings) EXPECT_FALSE(wing->activeSelf());
    EXPECT_EQ(engine::Vehicles::boostInput(), 0.f);
    EXPECT_EQ(e().errorCount(), 0u);
}

}  // namespace
