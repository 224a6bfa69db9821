// One wheel of a drivable car: a child object of the car whose controller it serves. The wheel
// casts a ray down from its mount, carries its corner of the car on a spring and damper, and
// turns and steers its own object so the wheel drawn on it rolls.
//
// The wheel's object sits, in the template, where the wheel's centre is with the spring fully
// extended; at rest the car settles onto its springs below that. The controller moves the object
// up and down with the suspension and turns it; nothing else should set its position or rotation
// (its scale is free: the game enlarges wheels during a nitro burst).
#pragma once

#include "platform/core/math.h"
#include "platform/core/object.h"

namespace engine {

class CarController;
class Collider;

class CarWheel : public Component {
  public:
    // ---- the template's settings -----------------------------------------------------------------
    float radius = 0.34f;              // metres
    float suspensionDistance = 0.25f;  // spring travel, metres
    float spring = 32000.f;            // newtons per metre of compression
    float damper = 4500.f;             // newtons per metre per second, compressing
    // Extending: stiffer than compressing, as a driving game tunes it, so a landing does not
    // throw the car back up.
    float reboundDamper = 7000.f;
    // The bump stop: a rubber stop over the last bumpStopRange metres of the travel and past it,
    // stiffening with the square of how far it is pressed, and giving back only a small share of
    // what it takes. However hard the landing, the wheel never goes more than bumpStopLimit
    // metres past its travel (keep that short of where the body would reach the ground).
    float bumpStopRange = 0.08f;
    float bumpStopStiffness = 150000.f;  // newtons per metre as it is first met
    float bumpStopProgression = 1.5e6f;  // newtons per square metre on top
    float bumpStopLimit = 0.02f;
    float mass = 20.f;       // kilograms: the wheel's spin inertia
    bool front = true;       // front wheels steer; the others take the handbrake
    bool powered = false;    // the engine drives it
    float brakeShare = 1.f;  // share of the car's brake torque on this wheel

    // ---- state, written by the controller each physics step --------------------------------------
    bool grounded = false;
    float compression = 0;      // metres of spring travel in use, 0 fully extended
    float load = 0;             // newtons the wheel carries
    float angularVelocity = 0;  // radians per second, positive rolling forwards
    float slipRatio = 0;        // see TyreCurve; positive when spinning, -1 locked
    float slipAngle = 0;        // radians
    // Sideways slide of the contact patch: its sideways speed over its whole speed across the
    // ground, the latter held at no less than kSlipSpeedFloor. Signed: positive sliding to the
    // wheel's right. About the sine of the angle between the wheel and its path at speed: 0 when
    // rolling true, 0.25 at some 14 degrees, 1 sliding fully sideways.
    float sidewaysSlip = 0;
    Vec3 contactPoint{};
    Vec3 contactNormal = Vec3::up();
    float steerAngle = 0;  // degrees, positive to the right
    // Metres per second below which the sideways slip is measured against the floor, so a car
    // creeping at walking pace does not read as sliding.
    static constexpr float kSlipSpeedFloor = 3.f;

    // The car this wheel belongs to; nullptr before Awake or when the wheel has no car above it.
    CarController* car() const { return m_car.get(); }
    // Where the wheel hangs on the car (the car's local space), as the template placed it.
    Vec3 mountPosition() const { return m_mount; }
    float spinAngle() const { return m_spin; }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    friend class CarController;
    Ref<CarController> m_car;
    Vec3 m_mount{};
    Vec3 m_groundVelocity{};  // of the body under the wheel, at the contact
    float m_spin = 0;         // degrees, for the drawn wheel
};

}  // namespace engine
