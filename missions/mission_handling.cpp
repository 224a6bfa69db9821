/*
 * Runs one mission at a time from offer to result, steered by flags that the steps hand on to each
 * other. Update counts up to an offer; the answer either drops it or starts a set-up routine,
 * which sets StartMission and so lets Update judge the mission each frame. A win or loss clears
 * StartMission and leaves Speed or Jump set, because endMission still needs to know which kind
 * ran. EnableMissions stays true from the offer until its refusal or endMission, which keeps a
 * second offer from starting. PopupOn halts Update while an offer or a result is on screen.
 */
#include "missions/mission_handling.h"

#include <fmt/format.h>

#include <cmath>

#include "gameplay/game_manager.h"
#include "platform/audio.h"
#include "platform/core/engine.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "platform/random.h"
#include "platform/ui/text.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/vehicle_system.h"
#include "state/game_data.h"
#include "state/game_play_sound_manager.h"
#include "state/pref_keys.h"
#include "state/scene_refs.h"

using refs::setText;
using refs::show;
using refs::showText;

engine::Ref<MissionHandling> MissionHandling::Instance;

namespace {

using engine::GameObject;

void logEvent(const char* name) {
    if (GameData::Instance) GameData::LogEvent(name);
}

// The sound manager's source, or nullptr when the manager or the source is missing.
engine::AudioSource* source(
    engine::Ref<engine::AudioSource> Tessel::RacingGame::GamePlaySoundManager::*which) {
    Tessel::RacingGame::GamePlaySoundManager* sound =
        Tessel::RacingGame::GamePlaySoundManager::instance.get();
    // The member pointer lets one helper fetch music, ring or jingle with both null checks in one
    // place; callers test the result before using it.
    return sound ? (sound->*which).get() : nullptr;
}

// Slow motion and the global sound pause of a result: only the music plays on, and the success
// jingle, which starts just before the pause and would otherwise be cut.
void resultSound() {
    // Callers start the jingle with ignoreListenerPause set before they come here, so this pause
    // passes it by.
    engine::AudioListener::setPause(true);
    if (engine::AudioSource* music = source(&Tessel::RacingGame::GamePlaySoundManager::backgroundMusic))
        music->ignoreListenerPause = true;
}

}  // namespace

void MissionHandling::OnEnable() {
    // The first controller enabled keeps the registration; a second one does not replace it while
    // it stands.
    if (!Instance) Instance = this;
}

void MissionHandling::OnDestroy() {
    // Only the registered controller clears the reference, so a duplicate's destruction leaves the
    // live one in place.
    if (Instance.get() == this) Instance.reset();
}

GameManager& MissionHandling::manager() {
    ENGINE_CHECK(Manager, "MissionHandling on '" + gameObject().path() + "' has no Manager set");
    return *Manager;
}

// Also the null guard for GameData: the advert calls below use GameData::Instance only after this
// has returned true.
bool MissionHandling::showAds() const { return GameData::Instance && GameData::Instance->Ads; }

std::string MissionHandling::Countdown(float secondsLeft) {
    // Negative time is shown as 00:00. Both parts are rounded down, so 59.9 s reads 00:59, and
    // minutes are not wrapped into hours: 3661 s reads 61:01.
    const float left = std::max(secondsLeft, 0.f);
    const int minutes = static_cast<int>(std::floor(left / 60.f));
    const int seconds = static_cast<int>(std::floor(std::fmod(left, 60.f)));
    return fmt::format("{:02}:{:02}", minutes, seconds);
}

void MissionHandling::Update() {
    GameManager& gm = manager();
    // With a blocking pop-up or no driven car nothing moves on: neither the offer timer nor a
    // mission's countdown loses or gains time.
    if (gm.PopupOn || !gm.CarScript) return;

    if (!gm.EnableMissions) {
        if (engine::Time::timeScale() > 0) ElapsedTime += engine::Time::deltaTime();
        if (ElapsedTime >= MissionShowTime) makeOffer();
    }
    if (StartMission) {
        // Repeated every frame of a running mission, so a button that something else shows again
        // is hidden at the next pass.
        show(gm.ExitBtn, false);
        show(gm.CarSwitch, false);
        const float dt = engine::Time::deltaTime();
        if (Speed) judgeSpeed(dt);
        // StartMission is read again because judgeSpeed may just have ended the mission; a
        // finished one must not be judged further in the same frame.
        if (Jump && StartMission) judgeJump(dt);
    }
}

void MissionHandling::makeOffer() {
    GameManager& gm = manager();
    // ElapsedTime is left as it is, so with an empty table the draw is simply tried again on the
    // next frame.
    if (gm.Missions.empty()) return;
    makeOffer(engine::Random::range(0, static_cast<int>(gm.Missions.size())));
}

void MissionHandling::Offer(int index) {
    GameManager& gm = manager();
    // The timer's path is already barred by EnableMissions in Update; a direct call needs the test
    // here, or it would overwrite the index and the Speed and Jump flags of the mission in
    // progress.
    if (index < 0 || index >= static_cast<int>(gm.Missions.size()) || m_offerOpen || gm.EnableMissions) {
        engine::log::warningf(
            "Missions", "no offer of mission {}: out of the table, or an offer or mission is open", index);
        return;
    }
    makeOffer(index);
}

void MissionHandling::makeOffer(int index) {
    GameManager& gm = manager();
    tempMissionNumber = index;
    // Indices 0 to 2 are speed missions and 3 to 5 jump missions, so for a valid index exactly one
    // of the two flags is set.
    Speed = tempMissionNumber < 3;
    Jump = tempMissionNumber > 2;
    gm.PopupOn = true;
    gm.DisableInputs();
    // The music is only ever turned down: a saved volume of 0.5 drops to 0.2, while one of 0.1
    // stays. liftOfferSound reads the saved value again to restore it.
    if (prefkeys::BGM.get() > kOfferMusicVolume)
        if (engine::AudioSource* music = source(&Tessel::RacingGame::GamePlaySoundManager::backgroundMusic))
            music->volume = kOfferMusicVolume;
    engine::AudioSource* ring = source(&Tessel::RacingGame::GamePlaySoundManager::MobileRing);
    if (ring) ring->play();
    engine::AudioListener::setPause(true);
    if (engine::AudioSource* music = source(&Tessel::RacingGame::GamePlaySoundManager::backgroundMusic))
        music->ignoreListenerPause = true;
    // The listener is paused by now; without this exemption the ring would fall silent with the
    // rest of the game.
    if (ring) ring->ignoreListenerPause = true;
    engine::Time::setTimeScale(kOfferTimeScale);
    gm.EnableMissions = true;
    show(gm.MissionUI, true);
    showText(engine::at(gm.Missions, tempMissionNumber, "Missions"), true);
    gm.MissionPopupActive = true;
    m_offerOpen = true;
    logEvent("vmtq_mission_popup_on");
}

// The part that accepting, refusing and leaving the car share. EnableMissions, PopupOn and the
// Speed and Jump flags are left to the caller, since an accepted mission still needs some of them.
void MissionHandling::closeOffer() {
    GameManager& gm = manager();
    m_offerOpen = false;
    engine::Time::setTimeScale(1);
    // Zeroed at the answer, not at the mission's end. Update does not count while EnableMissions
    // is set, so the full wait begins once the mission is over.
    ElapsedTime = 0;
    acceptTimer = 6;
    acceptActive = false;
    show(gm.MissionUI, false);
    // tempMissionNumber is a public field, so it is checked against the table before it is used as
    // an index.
    if (tempMissionNumber >= 0 && tempMissionNumber < static_cast<int>(gm.Missions.size()))
        showText(gm.Missions[tempMissionNumber], false);
    setText(gm.MissionAcceptTime, "");
}

void MissionHandling::liftOfferSound() {
    engine::AudioListener::setPause(false);
    if (engine::AudioSource* ring = source(&Tessel::RacingGame::GamePlaySoundManager::MobileRing))
        ring->stop();
    if (engine::AudioSource* music = source(&Tessel::RacingGame::GamePlaySoundManager::backgroundMusic))
        music->volume = prefkeys::BGM.get();
}

void MissionHandling::AcceptMission() {
    GameManager& gm = manager();
    if (!m_offerOpen) return;
    // Comes before the set-up routines because it puts the time scale back to 1: their waits run
    // on game time, and 2 s at a scale of 0.05 would last 40 real seconds.
    closeOffer();
    show(gm.ExitBtn, false);
    show(gm.CarSwitch, false);
    // Update runs again from here but judges nothing until the set-up routine sets StartMission.
    // EnableMissions and MissionPopupActive stay set until endMission.
    gm.PopupOn = false;
    if (showAds()) GameData::Instance->ShowInterstetial();
    if (Speed) {
        startCoroutine(_SpeedDelay());
        logEvent("vmtq_speedmissionstart");
    }
    if (Jump) {
        startCoroutine(_jumpDelay());
        logEvent("vmtq_jumpmissionstart");
    }
    liftOfferSound();
}

void MissionHandling::DenyMission() {
    GameManager& gm = manager();
    // As with Accept, only an offer that stands is answered: a second press, or one once the
    // mission runs, would end the mission's flags and log a second refusal.
    if (!m_offerOpen) return;
    closeOffer();
    // Lets Update count towards the next offer again, from the zero that closeOffer left.
    gm.EnableMissions = false;
    gm.MissionPopupActive = false;
    Jump = false;
    Speed = false;
    if (showAds()) GameData::Instance->ShowInterstetial();
    logEvent("vmtq_mission_deny");
    engine::AudioListener::setPause(false);
    gm.PopupOn = false;
    if (engine::AudioSource* ring = source(&Tessel::RacingGame::GamePlaySoundManager::MobileRing))
        ring->stop();
    if (engine::AudioSource* music = source(&Tessel::RacingGame::GamePlaySoundManager::backgroundMusic))
        music->volume = prefkeys::BGM.get();
}

void MissionHandling::DenyCarExit() {
    GameManager& gm = manager();
    // Getting out answers an open offer without a word: no event and no advert. The offer's sound
    // goes with it, or the ring would play on over a silenced game for the rest of the scene.
    // As with Accept and Refuse, only an offer that stands is answered: called on a get-out while
    // a mission is set up, runs or shows its result, it cleared that mission's flags, and its
    // countdown and banner stayed on screen with nothing judging them.
    if (!m_offerOpen) return;
    closeOffer();
    gm.EnableMissions = false;
    gm.MissionPopupActive = false;
    Jump = false;
    Speed = false;
    // The offer timer still stands until the player is in a car again, since Update also requires
    // CarScript.
    gm.PopupOn = false;
    liftOfferSound();
}

void MissionHandling::freezeCar() {
    GameManager& gm = manager();
    if (gm.CarScript) {
        // Higher drag slows the body while the engine is off. The black screen below appears even
        // when there is no car to freeze.
        if (gm.rb) gm.rb->drag = kFrozenDrag;
        gm.CarScript->engineRunning = false;
    }
    show(gm.BlackScreen, true);
}

void MissionHandling::releaseCar() {
    GameManager& gm = manager();
    if (gm.CarScript) {
        // Sets the fixed driving value; the drag the body had before freezeCar is not remembered.
        if (gm.rb) gm.rb->drag = kDrivingDrag;
        gm.CarScript->engineRunning = true;
    }
    show(gm.BlackScreen, false);
}

void MissionHandling::SpeedMissionActive() {
    GameManager& gm = manager();
    // Only the speed mission that was offered can be set up: its index reads the speed tables.
    if (!Speed || tempMissionNumber < 0 || tempMissionNumber >= 3 ||
        tempMissionNumber >= static_cast<int>(gm.MissionTimes.size()) ||
        tempMissionNumber >= static_cast<int>(gm.MissionSpeed.size())) {
        engine::log::warningf("Missions", "no speed mission offered (mission {}); set-up skipped",
                              tempMissionNumber);
        return;
    }
    startCoroutine(_SpeedDelay());
}

void MissionHandling::JumpMissionActive() {
    GameManager& gm = manager();
    // Jumps holds jump missions only, so its index is the mission's minus 3: mission 4 reads
    // Jumps[1] and needs at least two entries.
    if (!Jump || tempMissionNumber < 3 || tempMissionNumber >= kMissionCount ||
        tempMissionNumber - 3 >= static_cast<int>(gm.Jumps.size())) {
        engine::log::warningf("Missions", "no jump mission offered (mission {}); set-up skipped",
                              tempMissionNumber);
        return;
    }
    startCoroutine(_jumpDelay());
}

engine::Routine MissionHandling::_SpeedDelay() {
    freezeCar();
    co_await engine::wait::seconds(2);
    GameManager& gm = manager();
    show(gm.CountDownBG, true);
    tempSpeedMissionNumber = tempMissionNumber;
    // Must be loaded before StartMission is set: judgeSpeed treats less than 1 s as lost, so a
    // timer still at 0 would lose the mission on its first frame.
    timer = engine::at(gm.MissionTimes, tempMissionNumber, "MissionTimes");
    setText(gm.ObjectiveText, engine::at(gm.Missions, tempMissionNumber, "Missions")->text);
    show(gm.ObjectivePannel, true);
    showText(gm.ObjectiveText, true);
    StartMission = true;
    releaseCar();
}

engine::Routine MissionHandling::_jumpDelay() {
    freezeCar();
    co_await engine::wait::seconds(1);
    GameManager& gm = manager();
    // Without a driven car or a start place the move is skipped, and the mission starts from where
    // the car stands.
    if (gm.CarScript && gm.PlayerCar && gm.CarJumpSpawnPos) {
        engine::Transform& car = gm.PlayerCar->transform();
        car.setPositionAndRotation(gm.CarJumpSpawnPos->transform().position(),
                                   gm.CarJumpSpawnPos->transform().rotation());
        // The physics hears of the move at once: the body is put at the start, not carried across
        // the city towards it by the next step.
        engine::Physics::syncTransforms();
    }
    setText(gm.ObjectiveText, engine::at(gm.Missions, tempMissionNumber, "Missions")->text);
    show(gm.ObjectivePannel, true);
    showText(gm.ObjectiveText, true);
    // The second wait keeps the screen black and the engine off for another second after the move.
    co_await engine::wait::seconds(1);
    // No wait follows in this routine, so Update cannot run between this flag and the filling of
    // JumpCount and JumpTime below.
    StartMission = true;
    releaseCar();
    gm.JumpMissionRunning = true;
    show(gm.JumpCountBG, true);
    show(gm.JumpMissionTimeBG, true);
    // Mission 4 gives slot 1: the target is Jumps[1] and the time limit 240 s.
    const int slot = tempMissionNumber - 3;
    if (slot >= 0 && slot < 3) {
        JumpCount = engine::at(gm.Jumps, slot, "Jumps");
        JumpTime = kJumpMissionSeconds[slot];
        tempJumpMissionNumber = slot;
    }
}

void MissionHandling::judgeSpeed(float dt) {
    GameManager& gm = manager();
    timer -= dt;
    const std::string shown = Countdown(timer);
    // Lost as soon as the clock would read 00:00, which happens below 1 s and not at 0. This test
    // comes before the speed test, so reaching the target in that same frame no longer wins.
    if (timer < 1) {
        tempSpeedMissionNumber = 0;
        lose();
        return;
    }
    float kmh = 0;
    if (engine::Ref<engine::CarController> car = engine::Vehicles::playerVehicle()) kmh = car->speed;
    // The fraction is dropped and the sign ignored: 99.9 km/h counts as 99, and reversing at -80
    // counts as 80. With no player vehicle the speed is 0.
    const int speed = std::abs(static_cast<int>(kmh));
    gm.MissionRunning = true;
    if (speed >= engine::at(gm.MissionSpeed, tempSpeedMissionNumber, "MissionSpeed")) winSpeed();
    setText(gm.CountDown, shown);
}

void MissionHandling::judgeJump(float dt) {
    GameManager& gm = manager();
    JumpTime -= dt;
    // Time is tested before the count, so a last jump that is counted after time has run out does
    // not win. Unlike the speed mission, this one runs down to 0.
    if (JumpTime > 0) {
        gm.MissionRunning = true;
        // JumpProgress has no lower limit, so the count can pass below 0; testing for exactly 0
        // could miss the win.
        if (JumpCount <= 0) {
            winJump();
        } else {
            setText(gm.JumpMissionTime, Countdown(JumpTime));
            setText(gm.JumpCount, std::to_string(JumpCount));
        }
    } else {
        tempJumpMissionNumber = 0;
        lose();
    }
}

void MissionHandling::winSpeed() {
    GameManager& gm = manager();
    tempSpeedMissionNumber = 0;
    // Stops the judging, so the win is handled once. Speed stays set for _WinPopupDelay and
    // endMission.
    StartMission = false;
    engine::Time::setTimeScale(kOfferTimeScale);
    if (engine::AudioSource* jingle = source(&Tessel::RacingGame::GamePlaySoundManager::MissionSuccess)) {
        // Set before resultSound pauses the listener, so the jingle is heard through the pause.
        jingle->ignoreListenerPause = true;
        jingle->play();
    }
    startCoroutine(_WinPopupDelay());
    resultSound();
    gm.PopupOn = true;
}

void MissionHandling::winJump() {
    GameManager& gm = manager();
    tempJumpMissionNumber = 0;
    StartMission = false;
    engine::log::info("Missions", "MissionPass");
    if (engine::AudioSource* jingle = source(&Tessel::RacingGame::GamePlaySoundManager::MissionSuccess)) {
        jingle->ignoreListenerPause = true;
        jingle->play();
    }
    engine::Time::setTimeScale(kOfferTimeScale);
    startCoroutine(_WinPopupDelay());
    resultSound();
    gm.PopupOn = true;
}

// Unlike a win, the panel shows at once with no routine in between. Speed or Jump stays set so
// that endMission can clear the matching display when the panel is closed.
void MissionHandling::lose() {
    GameManager& gm = manager();
    StartMission = false;
    engine::Time::setTimeScale(kOfferTimeScale);
    gm.DisableInputs();
    show(LostPanel, true);
    resultSound();
    gm.PopupOn = true;
    if (showAds()) GameData::Instance->ShowMediumBanner();
}

engine::Routine MissionHandling::_WinPopupDelay() {
    GameManager& gm = manager();
    gm.DisableInputs();
    if (Speed) {
        // Only a speed win shows the coin animation here. It also runs on real time, so slow
        // motion does not stretch it.
        show(gm.MoneyAnim, true);
        show(gm.MoneyParticle, true);
        // On game time these 2.2 s would take 44 s at the result's time scale of 0.05.
        co_await engine::wait::realtime(kWinPanelDelay);
        show(WinPannel, true);
        show(SpeedWinPopup, true);
        if (showAds()) GameData::Instance->ShowMediumBanner();
    } else if (Jump) {
        co_await engine::wait::realtime(kWinPanelDelay);
        show(WinPannel, true);
        show(JumpWinPopup, true);
        if (showAds()) GameData::Instance->ShowMediumBanner();
    }
}

// Undoes what set-up and result left on screen and in the flags. The kind of mission is read from
// Speed and Jump first, so they may be cleared only after both blocks.
void MissionHandling::endMission(bool won) {
    GameManager& gm = manager();
    show(gm.ExitBtn, true);
    if (Speed) {
        show(gm.CountDownBG, false);
        timer = 0;
        logEvent(won ? "vmtq_speedmissionsuccess" : "vmtq_speedmissionfailed");
    }
    if (Jump) {
        gm.JumpMissionRunning = false;
        show(gm.JumpCountBG, false);
        show(gm.JumpMissionTimeBG, false);
        JumpCount = 0;
        logEvent(won ? "vmtq_jumpmissionsuccess" : "vmtq_jumpmissionfailed");
    }
    setText(gm.ObjectiveText, "");
    show(gm.ObjectivePannel, false);
    showText(gm.ObjectiveText, false);
    if (won) {
        show(WinPannel, false);
        show(SpeedWinPopup, false);
        show(JumpWinPopup, false);
    } else {
        show(LostPanel, false);
    }
    if (showAds()) GameData::Instance->ShowInterstetial();
    // Reopens the offer timer, which starts from the zero set when the offer was answered.
    gm.EnableMissions = false;
    gm.MissionRunning = false;
    gm.MissionPopupActive = false;
    Jump = false;
    Speed = false;
    engine::Time::setTimeScale(1);
    if (showAds()) GameData::Instance->HideMediumBanner();
    engine::AudioListener::setPause(false);
    // Update takes up its work again only now, after the mission flags are cleared and the time
    // scale is back at 1.
    gm.PopupOn = false;
}

void MissionHandling::MissionSuccess() { endMission(true); }

void MissionHandling::MissionFailed() { endMission(false); }

void MissionHandling::JumpProgress() {
    // Only counts and refreshes the display; the win itself is found by judgeJump on a later
    // Update. The count goes down even when Manager is not set.
    --JumpCount;
    if (Manager) setText(Manager->JumpCount, std::to_string(JumpCount));
}
