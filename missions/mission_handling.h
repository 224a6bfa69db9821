// The mission controller of the gameplay scene. While the player drives with no blocking pop-up,
// it counts `MissionShowTime` seconds of game time, then offers one of six missions in a ringing,
// slow-motion pop-up: three speed missions (reach `GameManager::MissionSpeed[i]` km/h within
// `MissionTimes[i]` s) and three jump missions (make `Jumps[i - 3]` jumps within 120, 240 or 300 s).
// An accepted mission is prepared behind a black screen with the car frozen, judged every frame,
// and ends in a win or a lose panel whose closing restarts the offer timer.
//
// It drives the mission fields of `GameManager`; the jump measurement counts landings into it
// through `JumpProgress`, and the speed-camera pop-up reads `GameManager::MissionRunning` and
// `MissionPopupActive` to stay out of a running mission's way.
//
// Clocks: the offer timer, the countdowns and the set-up waits are scaled game time (a blocking
// pop-up stops a countdown where it stands); the win panel's 2.2 s wait is real time, because the
// game runs at 0.05 when it starts.
#pragma once

#include <string>

#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"

class GameManager;

class MissionHandling : public engine::Component {
  public:
    // The registered controller of the live gameplay scene; cleared when its own object goes, so
    // a reloaded scene's controller registers afresh.
    static engine::Ref<MissionHandling> Instance;

    float MissionShowTime = 60;  // seconds of game time between an answered offer and the next
    float timer = 0;             // seconds left of the running speed mission
    float ElapsedTime = 0;       // seconds of game time since the last offer was answered
    engine::Ref<GameManager> Manager;
    float acceptTimer = 0;
    bool acceptActive = false;
    bool StartMission = false;  // a countdown runs
    engine::Ref<engine::GameObject> WinPannel;
    engine::Ref<engine::GameObject> SpeedWinPopup;
    engine::Ref<engine::GameObject> JumpWinPopup;
    engine::Ref<engine::GameObject> LostPanel;
    bool Jump = false;  // the offered or running mission is a jump mission
    bool Speed = false;
    int JumpCount = 0;          // jumps still to make
    int tempMissionNumber = 0;  // the offered mission, 0..5
    float JumpTime = 0;         // seconds left of the running jump mission

    void OnEnable() override;
    void OnDestroy() override;
    void Update() override;

    void AcceptMission();
    void DenyMission();
    void DenyCarExit();
    void MissionSuccess();
    void MissionFailed();
    void SpeedMissionActive();
    void JumpMissionActive();
    void JumpProgress();

    // Makes the offer of mission `index` at once, as the offer timer would with that draw (for
    // scripted sessions and tests; an index outside the six is refused with a warning).
    void Offer(int index);

    // An offer stands, made and not yet answered.
    bool offerOpen() const { return m_offerOpen; }

    // "{0:00}:{1:00}": whole minutes and whole seconds, two digits at least (125.4 s is 02:05).
    static std::string Countdown(float secondsLeft);

    static constexpr int kMissionCount = 6;
    static constexpr float kOfferTimeScale = 0.05f;
    static constexpr float kOfferMusicVolume = 0.2f;
    static constexpr float kWinPanelDelay = 2.2f;  // seconds, real time
    static constexpr float kFrozenDrag = 2.f;
    static constexpr float kDrivingDrag = 0.01f;
    static constexpr float kJumpMissionSeconds[3] = {120, 240, 300};

  private:
    engine::Routine _SpeedDelay();
    engine::Routine _jumpDelay();
    engine::Routine _WinPopupDelay();

    void makeOffer();
    void makeOffer(int index);
    void closeOffer();
    void judgeSpeed(float dt);
    void judgeJump(float dt);
    void winSpeed();
    void winJump();
    void lose();
    void endMission(bool won);
    void freezeCar();
    void releaseCar();
    void liftOfferSound();
    bool showAds() const;
    GameManager& manager();

    int tempSpeedMissionNumber = 0;
    int tempJumpMissionNumber = 0;
    // The offer pop-up stands (made and not yet answered): a second press of its buttons, once
    // it has closed, finds nothing to answer.
    bool m_offerOpen = false;
};
