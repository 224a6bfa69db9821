// GameManager: the status display while driving (fuel, speed, the end of a nitro burst), the nitro
// burst, the decorations, and the fuel and damage pop-ups with their outcomes.
#include <cmath>

#include "fmt/format.h"
#include "gameplay/dummy_car.h"
#include "gameplay/game_manager.h"
#include "platform/graphics/animation.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "platform/random.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/chase_camera.h"
#include "platform/vehicle/vehicle_system.h"
#include "state/game_data.h"
#include "state/scene_refs.h"

using engine::GameObject;
using refs::show;

namespace {

constexpr float kMovingSpeed = 5.f;      // m/s: a car slower than this burns no fuel
constexpr float kLowFuel = 0.1f;         // the low-fuel warning comes on below this fill
constexpr float kNitroEndReserve = 8.f;  // a burst ends when the reserve is down to this
constexpr float kStoppedDrag = 2.f;
constexpr float kRollingDrag = 0.01f;
constexpr float kPopupFillSeconds = 3.f;  // the pop-ups' fill before their continue control
constexpr float kNitroWheelScale = 2.f;
constexpr float kNitroCamDistance = 9.f;
constexpr float kNitroCamHeight = 3.f;
constexpr float kFuelGrid = 20000.f;  // a fuel tick is three of these

}  // namespace

void GameManager::Update() {
    engine::CarController* car = CarScript.get();
    if (!car || PopupOn) return;

    if (FuelbarPng && FuelbarPng->fillAmount() > 0 && rb && rb->velocity().magnitude() > kMovingSpeed) {
        // The tank is tuned in 1/60 s ticks of game time, so it lasts as long at any frame rate;
        // at time scale 0 no game time passes and nothing burns.
        if (engine::Time::timeScale() > 0) {
            m_fuelClock += engine::Time::deltaTime();
            const int ticks = static_cast<int>(std::floor((m_fuelClock + 1e-6f) / kFuelTick));
            if (ticks > 0) {
                m_fuelClock -= static_cast<float>(ticks) * kFuelTick;
                // On a grid of 1/20000 (a third of a tick), so 6000 ticks from full come to
                // exactly 0.1 and 6667 empty the tank, whatever the float error of the sum.
                const float units =
                    std::round(FuelbarPng->fillAmount() * kFuelGrid) - 3.f * static_cast<float>(ticks);
                FuelbarPng->setFillAmount(units / kFuelGrid);
            }
            if (FuelbarPng->fillAmount() < kLowFuel && !onetimeFuelAnimPlay) {
                onetimeFuelAnimPlay = true;
                if (lowFuelAnim) lowFuelAnim->setEnabled(true);
            }
        }
        if (DummyCarSwitch) DummyCarSwitch->FuelAmount = FuelbarPng->fillAmount();
        if (FuelbarPng->fillAmount() <= 0 && !onetimefuelwarning) openFuelPopup();
    }

    if (car->nitroReserve <= kNitroEndReserve) {
        engine::Vehicles::setBoostInput(0);
        endNitroEffects(0.5f);
    }

    const float speed = car->speed;
    m_speedShown.set(CarSpeed, ShownNumber::wholeKey(speed),
                     [speed] { return fmt::format("{:.0f}", speed); });
    show(SpeedZero1, speed <= 9.9f);
    show(SpeedZero2, speed <= 99.9f);
}

void GameManager::openFuelPopup() {
    onetimefuelwarning = true;
    if (CarScript) {
        if (rb) rb->drag = kStoppedDrag;
        CarScript->stopEngine();
    }
    PopupOn = true;
    show(PopupPanel, true);
    show(AdPopupFuel, true);
    engine::Time::setTimeScale(0);
    if (FuelFillPng) {
        FuelFillPng->setFillAmount(0);
        show(ContinueFuel, false);
        // On real time: the game clock stands still under this pop-up.
        engine::tween::fill(*FuelFillPng, 1, kPopupFillSeconds).setUpdate(true).onComplete([this] {
            show(ContinueFuel, true);
        });
    }
    if (showAds()) GameData::Instance->ShowMediumBanner();
}

void GameManager::OpenDamagePopup() {
    PopupOn = true;
    show(PopupPanel, true);
    show(AdPopupDamage, true);
    if (DamageFillPng) {
        DamageFillPng->setFillAmount(0);
        show(ContinueDamage, false);
        // On real time: at the wreck's slow motion the game clock would take a minute.
        engine::tween::fill(*DamageFillPng, 1, kPopupFillSeconds).setUpdate(true).onComplete([this] {
            show(ContinueDamage, true);
        });
    }
    if (showAds()) GameData::Instance->ShowMediumBanner();
}

// The camera, the wheels and the decorations back as they are outside a burst.
void GameManager::endNitroEffects(float wheelSeconds) {
    if (CarWheelLeft) engine::tween::scale(CarWheelLeft->transform(), 1.f, wheelSeconds);
    if (CarWheelRight) engine::tween::scale(CarWheelRight->transform(), 1.f, wheelSeconds);
    if (engine::ChaseCamera* cam = VehicleCamera.get()) {
        const CamData& spec = engine::at(CamSpecs, CarId, "CamSpecs");
        engine::tween::to([cam] { return cam->distance; }, [cam](float d) { cam->distance = d; },
                          spec.DefaultCamDistance, 1.f)
            .setTarget(*cam);
        engine::tween::to([cam] { return cam->height; }, [cam](float h) { cam->height = h; },
                          spec.DefaultCamHeight, 1.f)
            .setTarget(*cam);
    }
    show(nosParticles, false);
    WingsForNosOff();
}

void GameManager::NosInput() {
    if (!NosFill || NosFill->fillAmount() != 1.f) return;
    // A burst belongs to a driven car; the control is on the driving interface only.
    engine::Ref<engine::CarController> car = CarScript;
    if (!car) return;
    WingsForNosOff();
    engine::Vehicles::setBoostInput(1);
    show(nosParticles, true);
    if (CarWheelLeft) {
        engine::tween::scale(CarWheelLeft->transform(), kNitroWheelScale, 1.f).onComplete([this, car] {
            if (!isDriving(car.get())) return;
            if (WingsParent) WingsParent->transform().setLocalPosition(WingsNosValues);
            WingsForNosOn();
        });
    }
    if (CarWheelRight) engine::tween::scale(CarWheelRight->transform(), kNitroWheelScale, 1.f);
    if (engine::ChaseCamera* cam = VehicleCamera.get()) {
        DistanceTween = engine::tween::to([cam] { return cam->distance; },
                                          [cam](float d) { cam->distance = d; }, kNitroCamDistance, 2.f)
                            .setTarget(*cam);
        HeightTween = engine::tween::to([cam] { return cam->height; }, [cam](float h) { cam->height = h; },
                                        kNitroCamHeight, 2.f)
                          .setTarget(*cam);
    }
}

void GameManager::NosOff() {
    if (!NosFill || NosFill->fillAmount() >= 1.f) return;
    NosFill->setFillAmount(1);
    engine::Vehicles::setBoostInput(0);
    show(nosParticles, false);
}

namespace {
// A random decoration index; -1 (with one log line per scene) when there are none.
int pickWing(const std::vector<engine::Ref<GameObject>>& wings, bool& warned) {
    if (wings.empty()) {
        if (!warned) engine::log::warning("Gameplay", "no decorations in Wings; nitro and drift show none");
        warned = true;
        return -1;
    }
    return engine::Random::range(0, static_cast<int>(wings.size()));
}
}  // namespace

void GameManager::WingsForNosOn() {
    const int i = pickWing(Wings, m_wingsWarned);
    if (i < 0) return;
    NosWingsNumber = i;
    show(Wings[i], true);
}

void GameManager::WingsForNosOff() {
    if (WingsParent) WingsParent->transform().setLocalPosition(WingsDefaultValues);
    if (NosWingsNumber >= 0 && NosWingsNumber < static_cast<int>(Wings.size()))
        show(Wings[NosWingsNumber], false);
}

void GameManager::DriftWingsOn() {
    const int i = pickWing(Wings, m_wingsWarned);
    if (i < 0) return;
    DriftWingnumber = i;
    show(Wings[i], true);
}

void GameManager::DriftWingsOff() {
    if (DriftWingnumber >= 0 && DriftWingnumber < static_cast<int>(Wings.size()))
        show(Wings[DriftWingnumber], false);
}

void GameManager::FuelSuccess() {
    if (showAds()) {
        GameData::Instance->ShowInterstetial();
        GameData::Instance->HideMediumBanner();
    }
    engine::Time::setTimeScale(1);
    show(PopupPanel, false);
    show(AdPopupFuel, false);
    if (FuelbarPng) FuelbarPng->setFillAmount(1);
    if (DummyCarSwitch) DummyCarSwitch->FuelAmount = 1;
    if (CarScript) {
        CarScript->startEngine();
        if (rb) rb->drag = kRollingDrag;
    }
    if (FuelFillPng) {
        engine::tween::killAll(*FuelFillPng);
        FuelFillPng->setFillAmount(0);
    }
    show(ContinueFuel, false);
    PopupOn = false;
    onetimeFuelAnimPlay = false;
    onetimefuelwarning = false;
    if (lowFuelAnim) lowFuelAnim->setEnabled(false);
}

void GameManager::DamageSuccess() {
    if (showAds()) {
        GameData::Instance->ShowInterstetial();
        GameData::Instance->HideMediumBanner();
    }
    engine::Time::setTimeScale(1);
    show(PopupPanel, false);
    show(AdPopupDamage, false);
    if (DamagebarPng) DamagebarPng->setFillAmount(1);
    if (DummyCarSwitch) DummyCarSwitch->DamageAmount = 1;
    if (CarScript) {
        CarScript->startEngine();
        if (rb) rb->drag = kRollingDrag;
    }
    if (DamageFillPng) {
        engine::tween::killAll(*DamageFillPng);
        DamageFillPng->setFillAmount(0);
    }
    show(ContinueDamage, false);
    onetimeDamageAnimPlay = false;
    PopupOn = false;
    if (lowDamageAnim) lowDamageAnim->setEnabled(false);
}
