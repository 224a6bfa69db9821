/*
 * Connects the vehicle package's events to GameManager's driving state. While enabled, the
 * component holds four listeners: wheel starts fill in the wheel references that a nitro burst
 * enlarges, the nitro step drains or refills the reserve and mirrors it on the gauge, and brake
 * presses and releases switch lights and drag. A brake press also undoes what NosInput started, so
 * both sides share GameManager's camera tweens, wheels and particles.
 */
#include "gameplay/game_vehicle_hooks.h"

#include <algorithm>
#include <string_view>

#include "gameplay/game_manager.h"
#include "gameplay/player_car.h"
#include "platform/physics/physics.h"
#include "platform/tween.h"
#include "platform/ui/image.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/car_wheel.h"
#include "platform/vehicle/chase_camera.h"
#include "platform/vehicle/dashboard.h"
#include "platform/vehicle/drive_button.h"
#include "platform/vehicle/vehicle_system.h"
#include "state/tags_and_layers.h"

namespace {

// Controls are recognised by object name, so renaming either one in the scene disconnects it from
// both brake handlers.
bool brakeControl(const engine::DriveButton& b) {
    const std::string& n = b.gameObject().name;
    return n == "Brake" || n == "Handbrake";
}

// The driven car's own component, or nullptr while walking.
PlayerCar* drivenCar(GameManager& gm) {
    if (!gm.CarScript || !gm.PlayerCar) return nullptr;
    return gm.PlayerCar->getComponent<PlayerCar>();
}

}  // namespace

void GameVehicleHooks::OnEnable() {
    engine::VehicleHooks& h = engine::Vehicles::hooks();
    m_wheel = h.wheelStart.addListener([this](engine::CarWheel& w) { wheelStart(w); });
    m_nitro = h.nitroStep.addListener([this](engine::CarController& c, float dt) { nitroStep(c, dt); });
    m_pressed = h.controlPressed.addListener([this](engine::DriveButton& b) { controlPressed(b); });
    m_released = h.controlReleased.addListener([this](engine::DriveButton& b) { controlReleased(b); });
}

// Each handle goes back to the hook that issued it, since the listeners capture this component.
// Zeroing them leaves no stale handle, and OnEnable registers afresh.
void GameVehicleHooks::OnDisable() {
    engine::VehicleHooks& h = engine::Vehicles::hooks();
    h.wheelStart.removeListener(m_wheel);
    h.nitroStep.removeListener(m_nitro);
    h.controlPressed.removeListener(m_pressed);
    h.controlReleased.removeListener(m_released);
    m_wheel = m_nitro = m_pressed = m_released = 0;
}

void GameVehicleHooks::wheelStart(engine::CarWheel& wheel) {
    GameManager* gm = GameManager::instance.get();
    if (!gm) return;
    // Only the car the player drives: traffic cars start wheels too.
    engine::CarController* car = wheel.car();
    if (!car || !car->isPlayerVehicle()) return;
    engine::GameObject& go = wheel.gameObject();
    if (go.compareTag(tags::kLeftWheel))
        gm->CarWheelLeft = &go;
    else if (go.compareTag(tags::kRightWheel))
        gm->CarWheelRight = &go;
}

// Burns or refills, never both in one step. The floor is tested before subtracting, so a step can
// end slightly below it: 5.1 at a consumption of 10 over 0.02 s leaves 4.9.
void GameVehicleHooks::nitroStep(engine::CarController& car, float dt) {
    GameManager* gm = GameManager::instance.get();
    engine::Image* gauge = gm ? gm->NosFill.get() : nullptr;
    if (car.boostInput >= kNitroInput && car.throttleInput >= kNitroInput && car.nitroReserve > kNitroFloor) {
        car.nitroReserve -= car.nitroConsumption * dt;
        if (gauge) gauge->setFillAmount(car.nitroReserve / 100.f);
        car.timeSinceNitro = 0;
        car.playNitroSound();
        return;
    }
    // Burning zeroes the timer and other steps add to it, so refilling waits three seconds. It
    // runs at two thirds of the burn rate: a consumption of 15 gives back 10 per second. The cap
    // at 100 matters because NosInput accepts only a gauge of exactly 1.
    if (car.nitroReserve < 100.f && car.timeSinceNitro >= kRefillDelay) {
        car.nitroReserve = std::min(100.f, car.nitroReserve + (car.nitroConsumption / 1.5f) * dt);
        if (gauge) gauge->setFillAmount(car.nitroReserve / 100.f);
    }
    car.timeSinceNitro += dt;
    car.stopNitroSound();
}

void GameVehicleHooks::controlPressed(engine::DriveButton& control) {
    if (!brakeControl(control)) return;
    GameManager* gm = GameManager::instance.get();
    PlayerCar* car = gm ? drivenCar(*gm) : nullptr;
    if (!car) return;
    car->LightOn();
    engine::Vehicles::setBoostInput(0);

    // NosInput's two-second camera moves may still be running. They write the same distance and
    // height as the return below, so they have to stop first.
    gm->DistanceTween.kill();
    gm->HeightTween.kill();
    if (engine::ChaseCamera* cam = gm->VehicleCamera.get()) {
        const CamData& spec = engine::at(gm->CamSpecs, gm->CarId, "CamSpecs");
        engine::tween::to([cam] { return cam->distance; }, [cam](float d) { cam->distance = d; },
                          spec.DefaultCamDistance, 1.f)
            .setTarget(*cam);
        engine::tween::to([cam] { return cam->height; }, [cam](float h) { cam->height = h; },
                          spec.DefaultCamHeight, 1.f)
            .setTarget(*cam);
    }
    for (engine::GameObject* wheel : {gm->CarWheelLeft.get(), gm->CarWheelRight.get()}) {
        if (!wheel) continue;
        // An enlargement still in progress would compete with the shrink for the same scale.
        engine::tween::killAll(wheel->transform());
        engine::tween::scale(wheel->transform(), 1.f, 0.5f);
    }
    if (gm->nosParticles) gm->nosParticles->setActive(false);
    gm->WingsForNosOff();

    // Only the foot brake changes drag; the handbrake leaves it alone. Direction 1 gives 2, any
    // other value gives 0.01, so the heavy drag doesn't hold the car back then.
    if (control.gameObject().name == "Brake") {
        const int direction = dashboard ? dashboard->direction : gm->CarScript->direction;
        if (gm->rb) gm->rb->drag = direction == 1 ? kBrakeDrag : kRollingDrag;
    }
}

// Releasing either control restores rolling drag, whichever value the press had set.
void GameVehicleHooks::controlReleased(engine::DriveButton& control) {
    if (!brakeControl(control)) return;
    GameManager* gm = GameManager::instance.get();
    PlayerCar* car = gm ? drivenCar(*gm) : nullptr;
    if (!car) return;
    car->LightOff();
    if (gm->rb) gm->rb->drag = kRollingDrag;
}
