// GameManager: start-up of the gameplay scene and the switch between walking and driving. The
// status display is in game_manager_status.cpp, the phone, reset and wreck in
// game_manager_phone.cpp.
#include "gameplay/game_manager.h"

#include <algorithm>
#include <string>

#include "gameplay/dummy_car.h"
#include "gameplay/player_car.h"
#include "platform/character/third_person_camera.h"
#include "platform/character/walking_character.h"
#include "platform/core/error.h"
#include "platform/device.h"
#include "platform/graphics/animation.h"
#include "platform/graphics/animator.h"
#include "platform/graphics/camera.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "platform/random.h"
#include "platform/traffic/traffic_spawner.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/chase_camera.h"
#include "platform/vehicle/drive_button.h"
#include "platform/vehicle/vehicle_system.h"
#include "state/game_data.h"
#include "state/game_play_sound_manager.h"
#include "state/pref_keys.h"
#include "state/scene_refs.h"

using engine::GameObject;
using refs::show;
using Tessel::RacingGame::GamePlaySoundManager;

// Filled by the first Awake that finds it empty, and reset only when that same object is
// destroyed.
engine::Ref<GameManager> GameManager::instance;
// Static, so it outlasts the scene's manager: while it is true, startGameplayMusic returns at once
// on later visits.
bool GameManager::OnetimePlayerAmbience = false;

namespace {

// The parked-car draw takes ids 0..9: the showroom's ten cars.
constexpr int kParkedCarChoices = 10;
// The behaviour presets the driving-mode control switches between, and the one gameplay starts on.
constexpr int kStartPreset = 4;
// The same preset gameplay starts on, so choosing mode 1 brings back the starting behaviour.
constexpr int kModeOnePreset = 4;
constexpr int kModeZeroPreset = 3;
// Every third change to driving mode 0 shows an interstitial.
constexpr int kModeChangesPerAdvert = 3;
constexpr float kEngineOffDelay = 0.5f;  // seconds, scaled
constexpr float kStoppedDrag = 2.f;
// Warnings come on at or below these fills when a car is entered.
constexpr float kLowFuelOnEntry = 0.1f;
// The damage gauge counts condition left, so a low fill means a badly damaged car.
constexpr float kLowDamageOnEntry = 0.2f;

// Switches only the Canvas component; the object stays active, unlike with show().
void setCanvas(const engine::Ref<GameObject>& go, bool on) {
    if (GameObject* g = go.get())
        if (auto* c = g->getComponent<engine::Canvas>()) c->setEnabled(on);
}

}  // namespace

// ---- lifecycle ---------------------------------------------------------------------------------------

void GameManager::Awake() {
    // A second manager leaves the first in place, and its own OnDestroy then clears nothing.
    if (!instance) instance = this;
    // Start and applySteeringSetting use this pointer without a test, so it has to be filled here,
    // before they run.
    if (!VehicleSettings) VehicleSettings = &engine::Vehicles::settings();
}

void GameManager::OnDestroy() {
    if (instance.get() == this) instance.reset();
}

// Tests Instance before reading Ads, so a true result also means the caller may dereference
// GameData::Instance.
bool GameManager::showAds() const { return GameData::Instance && GameData::Instance->Ads; }

void GameManager::playClick() {
    if (GamePlaySoundManager* s = GamePlaySoundManager::instance.get())
        if (s->buttonClick) s->buttonClick->play();
}

void GameManager::Start() {
    if (showAds()) GameData::Instance->ShowTopBanners();

    // A plain write: the cars that start from now on take it; none drives yet.
    VehicleSettings->behaviorIndex = kStartPreset;

    // An index below zero, past the templates or on a blank slot falls back to car 0. With 8
    // templates, a selected 9 becomes 0.
    int selected = GameData::Instance ? GameData::Instance->SelectedCar : 0;
    if (selected < 0 || selected >= static_cast<int>(DummyCars.size()) || !DummyCars[selected]) {
        engine::log::warningf("Gameplay", "selected car {} has no parked template; car 0 stands instead",
                              selected);
        selected = 0;
    }
    // Written back before SpawnDummyVehicles runs, because its draws leave out the selected car as
    // GameData holds it.
    if (GameData::Instance) GameData::Instance->SelectedCar = selected;
    // Place 0 belongs to the selected car and places 1 to 4 to the drawn ones, so the scene needs
    // five positions.
    const GameObject& first = *engine::at(DummyCarPos, 0, "DummyCarPos");
    engine().instantiate(engine::at(DummyCars, selected, "DummyCars"), first.transform().position(),
                         first.transform().rotation());

    SpawnDummyVehicles();

    if (WingsParent) WingsDefaultValues = WingsParent->transform().localPosition();

    applyDeviceMemory();
    applySteeringSetting();
    startGameplayMusic();
}

// Device memory in MB picks the traffic count, its spawn radius and the cameras' view distance.
// 3000 fails the first test and passes the second, giving 3 vehicles, radius 250 and far clip 150.
// A limit belongs to the band below it, so 3800 gives the same, while 4201 keeps the values set at
// the top.
void GameManager::applyDeviceMemory() {
    const int memory = engine::Device::memoryMB();
    int vehicles = 10;
    float radius = 300.f, farClip = 350.f;
    if (memory <= 2200) {
        vehicles = 0, radius = 250.f, farClip = 130.f;
    } else if (memory <= 3800) {
        vehicles = 3, radius = 250.f, farClip = 150.f;
    } else if (memory <= 4200) {
        vehicles = 6, radius = 250.f, farClip = 250.f;
    } else {
        engine::log::info("Gameplay", "Morethan6GB");
    }
    if (TrafficSpawner) {
        TrafficSpawner->maxActiveVehicles = vehicles;
        TrafficSpawner->spawnRadius = radius;
    }
    if (CharacterCamComponent) CharacterCamComponent->farClipPlane = farClip;
    if (CarCamComponent) CarCamComponent->farClipPlane = farClip;
}

void GameManager::applySteeringSetting() {
    const int setting = prefkeys::ControlSetting.get();
    // The range test comes before the cast, so a stray stored number never becomes a steering
    // type; the current type then stays.
    if (setting >= 0 && setting <= 2)
        VehicleSettings->steeringType = static_cast<engine::SteeringInput>(setting);
}

void GameManager::startGameplayMusic() {
    if (OnetimePlayerAmbience) return;
    OnetimePlayerAmbience = true;
    GamePlaySoundManager* sound = GamePlaySoundManager::instance.get();
    if (!sound) return;
    // The old track is stopped before the reference is replaced, since afterwards backgroundMusic
    // no longer leads to it.
    if (sound->backgroundMusic) sound->backgroundMusic->stop();
    sound->backgroundMusic = sound->PlayerMusic;
    if (engine::AudioSource* music = sound->backgroundMusic.get()) {
        music->volume = prefkeys::BGM.get();
        music->play();
    }
}

// ---- parked cars -----------------------------------------------------------------------------------

namespace {
// Draws again until the number is not in `taken`. The callers exclude at most four of the ten ids,
// so at least six stay free and the loop can end. With {2, 5} taken, draws of 5, 2 and 7 return 7.
int drawExcluding(std::initializer_list<int> taken) {
    for (;;) {
        const int n = engine::Random::range(0, kParkedCarChoices);
        if (std::find(taken.begin(), taken.end(), n) == taken.end()) return n;
    }
}
int selectedCar() { return GameData::Instance ? GameData::Instance->SelectedCar : 0; }
}  // namespace

// Each draw excludes the numbers stored by the ones before it, so the four must be called in
// order, 1 to 4, for the cars to differ.
int GameManager::GetNumber1() { return CarNumber1 = drawExcluding({selectedCar()}); }
int GameManager::GetNumber2() { return CarNumber2 = drawExcluding({selectedCar(), CarNumber1}); }
int GameManager::GetNumber3() { return CarNumber3 = drawExcluding({selectedCar(), CarNumber1, CarNumber2}); }
int GameManager::GetNumber4() {
    return CarNumber4 = drawExcluding({selectedCar(), CarNumber1, CarNumber2, CarNumber3});
}

void GameManager::SpawnDummyVehicles() {
    // A braced list is evaluated from left to right, which gives the draws the order they depend
    // on.
    const int ids[4] = {GetNumber1(), GetNumber2(), GetNumber3(), GetNumber4()};
    for (int i = 0; i < 4; ++i) {
        // Shifted by one because place 0 already holds the selected car.
        const GameObject& place = *engine::at(DummyCarPos, i + 1, "DummyCarPos");
        const int id = ids[i];
        // A scene with fewer parked templates than the showroom has cars leaves that place empty.
        if (id >= static_cast<int>(DummyCars.size()) || !DummyCars[id]) {
            engine::log::warningf("Gameplay", "no parked template for car {}; place {} stays empty", id,
                                  i + 1);
            continue;
        }
        engine().instantiate(DummyCars[id], place.transform().position(), place.transform().rotation());
    }
}

// ---- switching -------------------------------------------------------------------------------------

bool GameManager::isDriving(const engine::CarController* car) const { return car && CarScript.get() == car; }

void GameManager::ControlSwitch(bool Enter) {
    if (!Enter) {
        show(CarEnter, false);
        show(ExitBtn, false);
        CartoCar = false;
        ::PlayerCar* car = CarScript ? CarScript->getComponent<::PlayerCar>() : nullptr;
        if (!car) return;  // walking already: nothing to leave
        car->CheckForExit();
        if (!car->riderPos) {
            // Both doors blocked: the player stays in, and the control comes back to try again.
            show(ExitBtn, true);
            return;
        }
        WastedPanel = WastedPanelChar;
        if (CharacterCamComponent) WastedCamera = &CharacterCamComponent->gameObject();
        car->leftRaycastchecker = false;
        car->rightRaycastchecker = false;
        if (VehicleCamera) VehicleCamera->gameObject().setActive(false);
        show(CarData, false);
        // The player steps out facing the way the car faced, and the walking camera looks that way
        // too (it keeps its own heading), so walking on goes where the drive was going.
        const float heading =
            engine::mathf::headingOf(car->transform().forward(), Character->transform().eulerAngles().y);
        Character->transform().setPositionAndRotation(car->riderPos->transform().position(),
                                                      engine::Quat::euler(0, heading, 0));
        if (auto* follow =
                CharacterCamera ? CharacterCamera->getComponent<engine::ThirdPersonCamera>() : nullptr)
            follow->yaw = heading;
        // The walk that led to the car is over: the character steps out standing.
        if (auto* body = Character->getComponent<engine::Rigidbody>()) body->setVelocity({0, 0, 0});
        Character->setActive(true);
        show(CharacterCamera, true);
        setCanvas(CharacterUI, true);
        if (TrafficSpawner) TrafficSpawner->transform().setPosition({0, 0, 0});
        show(ExitBtn, false);
        closeSpeedPanelOnFoot();
        SetupWalking();
        CarEnterForSpeed = false;
        WatchedBodyChanged.invoke(nullptr, false);
        rb.reset();
        return;
    }

    // One car per press: a second request in the same frame (two controls, a key and a tap) is
    // the same press.
    const std::uint64_t frame = engine::Time::frameCount();
    if (frame == m_enterFrame) return;
    ::DummyCar* parked = DummyCar.get();
    if (!parked || !parked->gameObject().activeInHierarchy()) {
        engine::log::warning("Gameplay", "no parked car to get into");
        return;
    }
    m_enterFrame = frame;

    if (showAds()) GameData::Instance->ShowInterstetial();
    if (CartoCar || CarScript) {
        CartoCar = false;
        if (CarScript) CarSwitchFunction();
    }
    WastedPanel = WastedPanelCar;
    if (CarCamComponent) WastedCamera = &CarCamComponent->gameObject();
    show(CarEnter, false);
    show(CarSwitch, false);
    show(ExitBtn, true);
    DummyCarSwitch = parked;
    CarId = parked->id;
    if (FuelbarPng) FuelbarPng->setFillAmount(parked->FuelAmount);
    if (DamagebarPng) DamagebarPng->setFillAmount(parked->DamageAmount);
    const float fuel = FuelbarPng ? FuelbarPng->fillAmount() : parked->FuelAmount;
    const float condition = DamagebarPng ? DamagebarPng->fillAmount() : parked->DamageAmount;
    const bool stalled = fuel <= 0 || condition <= 0;

    if (lowFuelAnim) lowFuelAnim->setEnabled(fuel <= kLowFuelOnEntry);
    if (fuel > kLowFuelOnEntry) onetimeFuelAnimPlay = false;
    if (lowDamageAnim) lowDamageAnim->setEnabled(condition <= kLowDamageOnEntry);
    if (condition > kLowDamageOnEntry) onetimeDamageAnimPlay = false;

    setCanvas(CharacterUI, false);
    show(CharacterCamera, false);
    Character->setActive(false);
    show(CarData, true);
    if (TrafficSpawner) TrafficSpawner->mainCamera = CarCamComponent;

    GameObject& parkedObject = parked->gameObject();
    parkedObject.setActive(false);
    engine::CarController& car =
        engine::Vehicles::spawn(engine::at(Cars, CarId, "Cars"), parkedObject.transform().position(),
                                parkedObject.transform().rotation(), true, true, true);
    CarScript = &car;
    PlayerCar = &car.gameObject();

    if (VehicleCamera) {
        VehicleCamera->gameObject().setActive(true);
        const CamData& cam = engine::at(CamSpecs, CarId, "CamSpecs");
        VehicleCamera->distance = cam.DefaultCamDistance;
        VehicleCamera->height = cam.DefaultCamHeight;
    }
    engine::Rigidbody* body = PlayerCar->getComponent<engine::Rigidbody>();
    WatchedBodyChanged.invoke(body, true);
    show(Dog, false);
    CarEnterForSpeed = true;
    rb = body;
    // After the car is in place, so the routine holds the car it was started for.
    if (stalled) EngineOff();
}

// Swaps the driven car for its parked twin, both when the player gets out and when another car is
// taken. With no car driven it does nothing, so SetupWalking may call it at any time.
void GameManager::parkDrivenCar() {
    engine::CarController* car = CarScript.get();
    if (!car) return;
    GameObject& carObject = car->gameObject();
    // Copied before the car is destroyed, because the twin is placed with these values further
    // down.
    const engine::Vec3 position = carObject.transform().position();
    const engine::Quat rotation = carObject.transform().rotation();
    if (auto* pc = carObject.getComponent<::PlayerCar>()) {
        pc->leftRaycastchecker = false;
        pc->rightRaycastchecker = false;
        pc->riderPos.reset();
    }
    NosOff();
    // A burst ends with its car, even one that burnt nothing yet (NosOff leaves a full gauge
    // alone): the next car must not start on a held boost.
    engine::Vehicles::setBoostInput(0);
    show(nosParticles, false);
    WingsForNosOff();
    // Hidden at once, so its body leaves the world before the parked twin comes back in its place.
    carObject.setActive(false);
    engine().destroy(carObject);
    // Clearing this also makes isDriving false for the old car, so an _EngineOff still waiting on
    // it ends without effect.
    CarScript.reset();
    PlayerCar.reset();
    CarWheelLeft.reset();
    CarWheelRight.reset();
    if (::DummyCar* twin = DummyCarSwitch.get()) {
        twin->transform().setPositionAndRotation(position, rotation);
        twin->gameObject().setActive(true);
        // Saves the amounts held by the twin itself, so they must be up to date before the car is
        // parked.
        twin->StoreState();
    }
}

void GameManager::StoreDrivenCar() {
    // Needed only while a car is driven; on parking, parkDrivenCar has already stored the state.
    if (CarScript && DummyCarSwitch) DummyCarSwitch->StoreState();
}

// Parks the old car but leaves the cameras and the dog alone, because ControlSwitch goes on to set
// them for the next car.
void GameManager::CarSwitchFunction() {
    parkDrivenCar();
    UnpressCarBtn();
}

// Besides parking the car, hands the traffic back to the walking camera and shows the dog that
// getting in had hidden.
void GameManager::SetupWalking() {
    parkDrivenCar();
    if (TrafficSpawner) TrafficSpawner->mainCamera = CharacterCamComponent;
    show(Dog, true);
    UnpressCarBtn();
}

void GameManager::EngineOff() { startCoroutine(_EngineOff(CarScript)); }

engine::Routine GameManager::_EngineOff(engine::Ref<engine::CarController> car) {
    co_await engine::wait::seconds(kEngineOffDelay);
    // Only the car the routine was started for, and only while it is still the one driven.
    if (!isDriving(car.get())) co_return;
    // rb belongs to the car just checked; the added drag slows it once the engine no longer drives
    // it.
    if (rb) rb->drag = kStoppedDrag;
    car->stopEngine();
}

void GameManager::CarDrivingModeChange(int index) { startCoroutine(_DrivingModeChange(index)); }

// Index 1 and 0 each apply a preset; another index changes none but still enables the vehicle
// canvas.
engine::Routine GameManager::_DrivingModeChange(int index) {
    if (index == 1) {
        engine::Vehicles::applyBehavior(kModeOnePreset);
    } else if (index == 0) {
        // The first and second changes to mode 0 only count; the third resets the counter and asks
        // for the advert. The count runs on without adverts too.
        if (++CarSwitchCounter >= kModeChangesPerAdvert) {
            CarSwitchCounter = 0;
            if (showAds()) GameData::Instance->ShowInterstetial();
        }
        engine::Vehicles::applyBehavior(kModeZeroPreset);
    }
    if (VehicleCanvas) VehicleCanvas->setEnabled(true);
    engine::log::info("Gameplay", "Changed");
    // Nothing follows this wait, but it is the only co_await here and so what makes the function a
    // coroutine.
    co_await engine::wait::frame();
}

// Releases the buttons' input state only; UnpressCarBtn resets how they look.
void GameManager::DisableInputs() {
    for (auto& b : VehicleButtons)
        if (b) b->pressed = false;
}

// Resets the look of the buttons and leaves `pressed` as it is. Blank slots and buttons without an
// image are allowed for.
void GameManager::UnpressCarBtn() {
    for (auto& b : VehicleButtons) {
        if (!b) continue;
        if (engine::Image* img = b->image.get()) {
            img->color = engine::Color::black();
            engine::tween::color(*img, engine::Color::white(), 0);
        }
        show(b->pressedIndicator, false);
    }
}

// ---- shared by the phone and the pop-ups -----------------------------------------------------------

void GameManager::setWalkingControls(bool on) { setCanvas(CharacterUI, on); }

// A kinematic body is not moved by forces or gravity, and a disabled Animator stops the animation,
// so both are needed to hold the character still. Passing false undoes both.
void GameManager::setCharacterFrozen(bool frozen) {
    if (!Character) return;
    if (auto* body = Character->getComponent<engine::Rigidbody>()) body->isKinematic = frozen;
    if (auto* anim = Character->getComponentInChildren<engine::Animator>(true)) anim->setEnabled(!frozen);
}
