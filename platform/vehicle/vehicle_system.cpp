/*
 * Gathers the driving state that cars and on-screen controls share: handling presets, the player's
 * car, and one merged set of driving inputs per frame. Controls and cars register themselves in
 * plain pointer lists; playerInputs walks the buttons and wheels, applyBehavior walks the cars.
 * Pedals from several sources combine by taking the largest, while steering is summed and then
 * clamped. The nitro input sits apart in boostInput, which keeps its last written value between
 * frames.
 */
#include "platform/vehicle/vehicle_system.h"

#include <algorithm>
#include <cmath>

#include "platform/core/error.h"
#include "platform/core/input.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/drive_button.h"
#include "platform/vehicle/steering_wheel_control.h"

namespace engine {

// Presets are chosen by position, so reordering them changes what a stored behaviorIndex means. A
// field not set here keeps its BehaviorPreset default: Balanced steers with steerGripTarget 8, and
// Drift has tractionControl and stability at 0.
std::vector<BehaviorPreset> VehicleSettings::defaultBehaviors() {
    std::vector<BehaviorPreset> p(5);
    p[0].name = "Balanced";
    p[0].rearGrip = 1.15f;
    p[0].tractionControl = 0.6f;
    p[0].stability = 0.6f;
    p[0].angularDrag = 0.2f;
    p[0].handbrakeGrip = 0.4f;  // planted, but a pulled handbrake still swings the tail round

    p[1].name = "Sport";
    p[1].steerGripTarget = 9.f;
    p[1].steerSpeed = 5.f;
    p[1].forwardGrip = 1.1f;
    p[1].frontGrip = 1.1f;
    p[1].rearGrip = 1.2f;
    p[1].slideGrip = 0.8f;
    p[1].tractionControl = 0.5f;
    p[1].stability = 0.4f;
    p[1].angularDrag = 0.15f;

    p[2].name = "Arcade";
    p[2].steerGripTarget = 10.f;
    p[2].steerSpeed = 6.f;
    p[2].forwardGrip = 1.2f;
    p[2].frontGrip = 1.2f;
    p[2].rearGrip = 1.25f;
    p[2].handbrakeGrip = 0.6f;
    p[2].slideGrip = 0.85f;
    p[2].tractionControl = 0.6f;
    p[2].stability = 0.6f;
    p[2].counterSteer = 0.2f;
    p[2].angularDrag = 0.5f;

    p[3].name = "Grip";
    p[3].steerGripTarget = 8.5f;
    p[3].steerSpeed = 5.f;
    p[3].forwardGrip = 1.15f;
    p[3].frontGrip = 1.15f;
    p[3].rearGrip = 1.3f;
    p[3].handbrakeGrip = 0.55f;
    p[3].slideGrip = 0.85f;
    p[3].tractionControl = 0.5f;
    p[3].stability = 0.5f;
    p[3].angularDrag = 0.3f;

    p[4].name = "Drift";
    p[4].steerGripTarget = 12.f;
    p[4].steerSpeed = 5.f;
    p[4].forwardGrip = 1.f;
    p[4].frontGrip = 1.05f;
    // The one preset with less sideways grip at the rear than at the front (0.97 against 1.05), so
    // the tail lets go first.
    p[4].rearGrip = 0.97f;
    p[4].handbrakeGrip = 0.35f;
    p[4].slideGrip = 0.55f;
    p[4].counterSteer = 0.5f;
    p[4].driftAngleLimit = 35.f;
    return p;
}

VehicleSystem::VehicleSystem(Engine& engine) : m_engine(engine) {}

void VehicleSystem::setPlayerVehicle(CarController* car, bool controllable) {
    if (CarController* old = m_player.get(); old && old != car) old->controllable = false;
    m_player = car;
    if (car) car->controllable = controllable;
}

const BehaviorPreset& VehicleSystem::selectedBehavior() const {
    return at(settings.behaviors, settings.behaviorIndex, "the vehicle behaviour presets");
}

void VehicleSystem::applyBehavior(int index) {
    // Looked up before anything is written, so a bad index raises with the old selection still in
    // place.
    const BehaviorPreset& preset = at(settings.behaviors, index, "the vehicle behaviour presets");
    settings.behaviorIndex = index;
    // The loop runs over the live list, so a car's applyBehavior must not register or unregister
    // cars.
    for (CarController* c : m_cars)
        if (c->useBehaviorPreset) c->applyBehavior(preset);
}

CarController& VehicleSystem::spawn(const TemplatePtr& carTemplate, Vec3 position, Quat rotation,
                                    bool registerAsPlayer, bool controllable, bool engineRunning) {
    ENGINE_CHECK(carTemplate,
                 "spawning a car from an empty template: set the car template on the scene object");
    GameObject& go = m_engine.instantiate(carTemplate, position, rotation);
    CarController* car = go.getComponent<CarController>();
    // The template's root can be checked only once instantiated, so the failed copy is destroyed
    // before raising rather than left in the scene.
    if (!car) {
        m_engine.destroy(go);
        raise("the template '" + carTemplate->name +
              "' has no CarController on its root object: it is not a car");
    }
    car->engineRunning = engineRunning;
    car->controllable = controllable;
    if (registerAsPlayer) setPlayerVehicle(car, controllable);
    return *car;
}

const DriveInputs& VehicleSystem::playerInputs() {
    const std::uint64_t frame = m_engine.time().frameCount;
    // The first call in a frame fixes the answer: a scriptDrive change made after it shows from
    // the next frame. The stamp starts at the largest 64-bit value, so frame 0 is still read.
    if (frame == m_inputsFrame) return m_inputs;
    m_inputsFrame = frame;

    // The player's actions (keys and pad), as the table in place binds them.
    const ActionMap& in = m_engine.input().actions();
    DriveInputs d;
    d.throttle = in.value(actions::Throttle);
    d.brake = in.value(actions::Brake);
    d.handbrake = in.value(actions::Handbrake);
    float steer = in.value(actions::SteerRight) - in.value(actions::SteerLeft);
    bool analogSteer = in.analog(actions::SteerRight) || in.analog(actions::SteerLeft);
    if (in.pressed(actions::Boost)) boostInput = 1;
    // Tested after the press, so a tap that begins and ends within one frame leaves the boost off.
    if (in.released(actions::Boost)) boostInput = 0;

    // A pad trigger at 0.4 and a fully held Gas button give throttle 1, not 1.4. Nitro has no
    // branch because the button writes boostInput itself.
    for (const DriveButton* b : m_buttons) {
        if (!b->pressed) continue;
        const std::string_view role = b->role();
        if (role == "Gas")
            d.throttle = std::max(d.throttle, b->pressure);
        else if (role == "Brake")
            d.brake = std::max(d.brake, b->pressure);
        else if (role == "Handbrake")
            d.handbrake = std::max(d.handbrake, b->pressure);
        else if (settings.steeringType == SteeringInput::Buttons && role == "Left")
            steer -= 1;
        else if (settings.steeringType == SteeringInput::Buttons && role == "Right")
            steer += 1;
    }

    if (settings.steeringType == SteeringInput::Tilt) {
        const float x = m_engine.input().acceleration().x;
        // Measured from the edge of the dead zone, so steering grows from zero without a jump.
        // With the defaults the span is 0.42, and a tilt of -0.24 gives (0.24 - 0.03) / 0.42 =
        // 0.5, hence -0.5. The floor keeps the division valid when full lock does not exceed the
        // dead zone.
        const float span = std::max(settings.tiltFullLock - settings.tiltDeadZone, 1e-3f);
        if (std::fabs(x) > settings.tiltDeadZone) {
            steer += std::copysign(std::min((std::fabs(x) - settings.tiltDeadZone) / span, 1.f), x);
            analogSteer = true;
        }
    } else if (settings.steeringType == SteeringInput::SteeringWheel) {
        for (const SteeringWheelControl* w : m_wheels) {
            if (!w->shown()) continue;
            steer += w->value();
            analogSteer = analogSteer || w->value() != 0;
            // The first shown wheel in registration order steers; further ones are ignored.
            break;
        }
    }

    // A script adds to the player's inputs instead of replacing them: it can raise a pedal but not
    // ease one the player holds.
    if (scriptDrive.active) {
        d.throttle = std::max(d.throttle, scriptDrive.inputs.throttle);
        d.brake = std::max(d.brake, scriptDrive.inputs.brake);
        d.handbrake = std::max(d.handbrake, scriptDrive.inputs.handbrake);
        steer += scriptDrive.inputs.steer;
        analogSteer = analogSteer || scriptDrive.inputs.steer != 0;
    }
    // Clamped after the sum so opposing sources offset each other: a left key (-1) with a tilt of
    // 0.5 gives -0.5.
    d.steer = std::clamp(steer, -1.f, 1.f);
    // One analog source marks the whole sum as analog, even with a key held too.
    d.steerDigital = !analogSteer;
    m_inputs = d;
    return m_inputs;
}

// Adding twice keeps one entry, so an on-screen steering button cannot count double. The list does
// not own its entries: each must be removed before it is destroyed.
void VehicleSystem::add(DriveButton& b) {
    if (std::find(m_buttons.begin(), m_buttons.end(), &b) == m_buttons.end()) m_buttons.push_back(&b);
}
void VehicleSystem::remove(DriveButton& b) { std::erase(m_buttons, &b); }
void VehicleSystem::add(SteeringWheelControl& w) {
    if (std::find(m_wheels.begin(), m_wheels.end(), &w) == m_wheels.end()) m_wheels.push_back(&w);
}
void VehicleSystem::remove(SteeringWheelControl& w) { std::erase(m_wheels, &w); }
void VehicleSystem::add(CarController& c) {
    if (std::find(m_cars.begin(), m_cars.end(), &c) == m_cars.end()) m_cars.push_back(&c);
}
void VehicleSystem::remove(CarController& c) { std::erase(m_cars, &c); }

}  // namespace engine
