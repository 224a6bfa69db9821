// The gameplay controller: the hub of the gameplay scene. One lives in the scene and every other
// gameplay object reaches it through `GameManager::instance`.
//
// The player is always either walking (the walking character shown and controlled) or driving
// (one drivable car, spawned on demand, controlled). Every car exists twice: a parked car
// (`DummyCar`) that stands in the world and keeps the car's fuel and condition, and a drivable
// twin spawned from `Cars` on entry and destroyed on exit, when the parked car comes back where
// the drivable one stood.
//
// Besides the switching it runs the status display (fuel, condition, speed, nitro, decorations,
// the fuel and damage pop-ups), the phone (calling a car, coins for an advert), the car reset, the
// wreck sequence, the speed-camera panel, the coin payment and the jump impulse. The missions,
// jumps, speed cameras, drifting and the dog read and write its fields directly.
//
// Clocks: the engine-off and car-call waits are scaled game time; the reset lock and the wreck
// wait are real time, so they run out while the game is paused or slowed; the pop-up fills run on
// real time too (they start at time scale 0 and 0.05).
//
// Every scene reference is set by the scene builder (scenes/gameplay_scene.cpp), which checks them
// when it builds; the operations here test only what may be empty in play (a driven car, the
// advert handler, the parked twin).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gameplay/cam_data.h"
#include "gameplay/shown_number.h"
#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"
#include "platform/event.h"
#include "platform/tween.h"

namespace engine {
class Animation;
class Button;
class Camera;
class Canvas;
class CarController;
class ChaseCamera;
class DriveButton;
class Image;
class Rigidbody;
class Text;
class TrafficSpawner;
struct VehicleSettings;
}  // namespace engine

class DummyCar;
class PlayerCar;

class GameManager : public engine::Component {
  public:
    // The registered controller of the live gameplay scene; empty outside it (cleared when its own
    // object is destroyed, so a reloaded scene's controller registers afresh).
    static engine::Ref<GameManager> instance;
    // The gameplay music has been started; survives scene loads. The paths that leave or reload
    // the gameplay scene clear it so that the next start-up starts the music again.
    static bool OnetimePlayerAmbience;

    // ---- control switching -----------------------------------------------------------------------
    engine::Ref<engine::GameObject> PlayerCar;    // the drivable twin; empty while walking
    engine::Ref<::DummyCar> DummyCar;             // the parked car whose volume the player is in
    engine::Ref<::DummyCar> DummyCarSwitch;       // the parked twin of the driven car
    engine::Ref<engine::GameObject> Character;    // the walking character
    engine::Ref<engine::GameObject> CharacterUI;  // the walking controls (their canvas)
    engine::Ref<engine::GameObject> CharacterCamera;
    engine::Ref<engine::CarController> CarScript;  // the driven car's controller; empty while walking
    engine::Ref<engine::ChaseCamera> VehicleCamera;
    engine::Ref<engine::GameObject> CarData;  // the driving-only interface group
    engine::Ref<engine::GameObject> Dog;
    // The vehicle package's global settings; an engine service, which outlives every object.
    engine::VehicleSettings* VehicleSettings = nullptr;
    std::vector<engine::Ref<engine::GameObject>> DummyCarPos;  // 5 places; [0] takes the chosen car
    engine::Ref<engine::GameObject> MoneyParticle;
    engine::Ref<engine::GameObject> MoneyAnim;
    std::vector<engine::Ref<engine::DriveButton>> VehicleButtons;
    engine::Ref<engine::GameObject> CarWheelLeft;  // the spawned car's tagged wheels
    engine::Ref<engine::GameObject> CarWheelRight;
    engine::Ref<engine::Rigidbody> rb;  // the driven car's body; empty while walking
    int CarSwitchCounter = 0;
    int CarNumber1 = 0;
    int CarNumber2 = 0;
    int CarNumber3 = 0;
    int CarNumber4 = 0;
    std::vector<engine::TemplatePtr> Cars;       // drivable templates by car id
    std::vector<engine::TemplatePtr> DummyCars;  // parked templates by car id
    std::vector<CamData> CamSpecs;               // chase-camera data by car id
    engine::Ref<engine::GameObject> CarEnter;
    engine::Ref<engine::GameObject> CarSwitch;
    engine::Ref<engine::GameObject> ExitBtn;
    int CarId = 0;
    engine::Ref<engine::TrafficSpawner> TrafficSpawner;
    engine::Ref<engine::Camera> CharacterCamComponent;
    engine::Ref<engine::Camera> CarCamComponent;
    bool CartoCar = false;

    // ---- status display --------------------------------------------------------------------------
    engine::Ref<engine::Image> FuelbarPng;  // fuel left, 0..1
    engine::Ref<engine::GameObject> ContinueFuel;
    engine::Ref<engine::Image> FuelFillPng;  // the fuel pop-up's 3-second fill
    engine::Ref<engine::Animation> lowFuelAnim;
    bool onetimeFuelAnimPlay = false;
    bool onetimefuelwarning = false;
    engine::Ref<engine::Image> DamagebarPng;  // condition left: 1 intact, 0 wrecked
    engine::Ref<engine::GameObject> ContinueDamage;
    engine::Ref<engine::Image> DamageFillPng;
    engine::Ref<engine::Animation> lowDamageAnim;
    bool onetimeDamageAnimPlay = false;
    // A blocking pop-up is open: the status display, collision damage and the time-scale keeper
    // stand aside until its outcome clears it.
    bool PopupOn = false;
    engine::Ref<engine::Image> RpmFill;  // written by the dashboard, not here
    engine::Ref<engine::Text> CarSpeed;
    engine::Ref<engine::GameObject> SpeedZero1;
    engine::Ref<engine::GameObject> SpeedZero2;
    engine::Ref<engine::GameObject> PopupPanel;
    engine::Ref<engine::GameObject> AdPopupFuel;
    engine::Ref<engine::GameObject> AdPopupDamage;
    engine::Ref<engine::Canvas> VehicleCanvas;
    engine::Ref<engine::GameObject> WastedPanel;  // one of the next two, as the state is
    engine::Ref<engine::GameObject> WastedPanelChar;
    engine::Ref<engine::GameObject> WastedPanelCar;
    engine::Ref<engine::GameObject> WastedCamera;
    engine::Ref<engine::Image> NosFill;  // nitro reserve / 100
    engine::Ref<engine::GameObject> nosParticles;
    bool NosPressing = false;
    engine::Tween DistanceTween;
    engine::Tween HeightTween;

    // ---- phone -----------------------------------------------------------------------------------
    engine::Ref<engine::GameObject> MobilePannel;
    engine::Ref<engine::GameObject> MainMenuMobile;
    engine::Ref<engine::GameObject> CarPickMobile;
    int CarSpawnID = 0;
    engine::Ref<engine::GameObject> CarSpawnPos;  // beside the walking character
    engine::Ref<engine::GameObject> AdPopupMobile;
    engine::Ref<engine::GameObject> RewardPannelMobile;
    bool oneTimeCarPos = false;
    bool canSpawn = false;
    engine::Ref<engine::GameObject> SpawnCar;      // the parked car last called; empty when none
    engine::Ref<engine::GameObject> RaycastPoint;  // origin and direction of the room test
    engine::Ref<engine::GameObject> SpawnText;

    // ---- reset -----------------------------------------------------------------------------------
    engine::Ref<engine::Button> CarResetBtn;
    bool AllowReset = false;  // a reset is running
    int ResetCounter = 0;

    bool CarEnterForSpeed = false;  // true while driving; the dog reads it

    // ---- speed camera ----------------------------------------------------------------------------
    engine::Ref<engine::GameObject> SpeedPanel;
    bool CorrectSpeed = false;
    engine::Ref<engine::Text> CurrentSpeed;
    engine::Ref<engine::GameObject> speedCheckObject;
    engine::Ref<engine::Text> speedCheckText;

    float JumpForce = 10.f;

    // ---- missions (driven by MissionHandling) ----------------------------------------------------
    engine::Ref<engine::GameObject> MissionUI;
    std::vector<engine::Ref<engine::Text>> Missions;  // 0..2 speed, 3..5 jump
    bool EnableMissions = false;
    engine::Ref<engine::Text> MissionAcceptTime;
    engine::Ref<engine::Text> CountDown;
    engine::Ref<engine::GameObject> CountDownBG;
    std::vector<int> MissionSpeed;    // km/h, speed missions 0..2
    std::vector<float> MissionTimes;  // seconds, speed missions 0..2
    engine::Ref<engine::GameObject> ObjectivePannel;
    engine::Ref<engine::Text> ObjectiveText;
    bool MissionRunning = false;
    engine::Ref<engine::GameObject> BlackScreen;
    bool MissionPopupActive = false;
    engine::Ref<engine::GameObject> CarJumpSpawnPos;
    bool OnetimeJump = false;
    engine::Ref<engine::Text> JumpCount;
    engine::Ref<engine::GameObject> JumpCountBG;
    std::vector<int> Jumps;  // jumps required by jump missions 3..5
    engine::Ref<engine::GameObject> JumpMissionTimeBG;
    engine::Ref<engine::Text> JumpMissionTime;
    bool JumpMissionRunning = false;

    // ---- decorations -----------------------------------------------------------------------------
    engine::Ref<engine::GameObject> WingsParent;
    std::vector<engine::Ref<engine::GameObject>> Wings;
    engine::Vec3 WingsDefaultValues{};
    engine::Vec3 WingsJumpValues{};
    engine::Vec3 WingsNosValues{};

    // Raised when the driven car's body changes hands: on entry with the car's body and `true`
    // (the drift-point system and the jump measurement both watch it), on exit with nullptr and
    // `false` (only the jump measurement lets go). The scoring controllers listen from their own
    // scene objects.
    engine::Event<engine::Rigidbody*, bool> WatchedBodyChanged;

    // ---- start-up and switching ------------------------------------------------------------------
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    int GetNumber1();
    int GetNumber2();
    int GetNumber3();
    int GetNumber4();
    void SpawnDummyVehicles();
    void ControlSwitch(bool Enter);
    void CarSwitchFunction();
    void SetupWalking();
    void EngineOff();
    void CarDrivingModeChange(int index);
    void DisableInputs();
    void UnpressCarBtn();

    // ---- status display --------------------------------------------------------------------------
    void NosInput();
    void NosOff();
    void WingsForNosOn();
    void WingsForNosOff();
    void DriftWingsOn();
    void DriftWingsOff();
    void FuelSuccess();
    void DamageSuccess();

    // ---- phone, reset, wreck, speed camera, coins, jump -----------------------------------------
    void MobileOpen();
    void CarSelect(int CarId);
    void MobilePanelClose();
    void RewardOpenMobile();
    void ShowRewardMobile();
    void CarReset();
    void WastedFunction();
    void AddCoins();
    void SpeedCameraUI();
    void SpeedCameraUIOFF();
    void CarJump();

    // The wrecked-car pop-up, shared by collision damage and by the player car's own wreck (and
    // opened the way the fuel pop-up is); its fill runs on real time.
    void OpenDamagePopup();
    // The driven car is `car` (not walking, not another car driven since).
    bool isDriving(const engine::CarController* car) const;
    // The driven car's tank and condition into the preferences, before gameplay is left.
    void StoreDrivenCar();
    // A wreck is running: the scene is about to reload.
    bool wrecking() const { return m_wrecking; }
    // Before the gameplay scene is left (home, restart, wreck): the global sound pause lifted and
    // the phone ring stopped.
    static void releaseSceneSound();

    // Fuel burned per 1/60 s of game time: the design's per-frame figure at 60 frames a second.
    static constexpr float kFuelPerTick = 0.00015f;
    static constexpr float kFuelTick = 1.f / 60.f;

  private:
    void CashRewardSuccessMobile();
    engine::Routine _EngineOff(engine::Ref<engine::CarController> car);
    engine::Routine _DrivingModeChange(int index);
    engine::Routine _SpawnDelay();
    engine::Routine _ResetDelay();
    engine::Routine _WastedDelay();
    engine::Routine _SpeedCameraOFFDelay();
    // The speed panel is the driver's: getting out closes it, with its slow motion and sound pause.
    void closeSpeedPanelOnFoot();

    void applyDeviceMemory();
    void applySteeringSetting();
    void startGameplayMusic();
    void parkDrivenCar();
    void openFuelPopup();
    void endNitroEffects(float wheelSeconds);
    void setWalkingControls(bool on);
    void setCharacterFrozen(bool frozen);
    bool showAds() const;
    // The button click, when the sound manager and its click source exist.
    static void playClick();

    int NosWingsNumber = 0;
    int DriftWingnumber = 0;

    // Game time not yet burned as fuel, seconds (less than one fuel tick).
    float m_fuelClock = 0;
    ShownNumber m_speedShown;
    // The frame of the last entry: a second enter request in the same frame is dropped.
    std::uint64_t m_enterFrame = ~std::uint64_t{0};
    bool m_wrecking = false;
    bool m_wingsWarned = false;
    // The phone's reward request is in flight from this controller.
    bool m_phoneRewardPending = false;
    // Listener ids on the advert handler's rewarded-advert outcome.
    std::uint64_t m_rewardClosedListener = 0;
    engine::RoutineHandle m_spawnRoutine;
};
