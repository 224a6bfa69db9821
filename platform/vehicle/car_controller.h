// A drivable car: the component beside the Rigidbody at the root of a car template, with its
// wheels (CarWheel) as child objects.
//
// Each physics step it casts the wheels' rays, springs the body on them, turns the engine's
// torque through an automatic gearbox into the driven wheels, brakes, steers, and lets every tyre
// push on the body by the grip model (tyre_model.h). Nitro adds a push while it burns and uses up
// a reserve that refills after a pause.
//
// Inputs: throttle, brake, handbrake and boost 0..1, steer -1..1 (right positive). A controllable
// car that is the player's vehicle takes them from the player's controls every frame
// (VehicleSystem::playerInputs); otherwise whoever drives the car writes them.
//
// Driving backwards: the brake stops the car whichever way it rolls; once it stands, holding the
// brake a moment longer selects reverse and the brake then drives backwards. The throttle does the
// same the other way: it brakes a reversing car to a stop, then selects first gear.
#pragma once

#include <vector>

#include "platform/audio.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/physics/physics.h"
#include "platform/vehicle/tyre_model.h"
#include "platform/vehicle/vehicle_system.h"

namespace engine {

class CarWheel;
class Rigidbody;

class CarController : public Component {
  public:
    // ---- engine and gearbox ----------------------------------------------------------------------
    float maxEngineTorque = 320.f;  // newton metres at the curve's peak
    float idleRpm = 900.f;
    float maxRpm = 7000.f;
    float peakTorqueRpm = 4200.f;
    std::vector<float> gearRatios{3.2f, 2.1f, 1.5f, 1.15f, 0.92f};
    float reverseRatio = 3.3f;
    float finalDrive = 3.4f;
    float shiftUpRpm = 6300.f;
    float shiftDownRpm = 2600.f;
    float shiftTime = 0.15f;         // seconds without drive while a gear changes
    float maxSpeed = 210.f;          // km/h; the drive fades out towards it
    float maxReverseSpeed = 35.f;    // km/h
    float engineBrakeTorque = 60.f;  // newton metres at the wheels' gear, throttle released

    // ---- brakes and steering ---------------------------------------------------------------------
    float brakeTorque = 1500.f;      // newton metres per wheel at full brake (times its brakeShare)
    float handbrakeTorque = 5000.f;  // per rear wheel: enough to lock it
    bool antiLock = true;            // the foot brake stops short of locking a wheel
    float maxSteerAngle = 34.f;      // degrees at a standstill
    float minSteerAngle = 0.5f;      // degrees: full lock never gets smaller than this
    float wheelBase = 2.6f;          // metres, for the speed-sensitive steering
    // On/off steering (keys, buttons) is ramped: in at digitalSteerIn full inputs per second at a
    // standstill, falling to digitalSteerInFast at digitalSteerFastSpeed km/h and above; back to
    // centre (or across) at digitalSteerReturn, rising to digitalSteerReturnFast. A tap at speed
    // only leans the car, and letting go straightens it before it can wander.
    float digitalSteerIn = 5.f;
    float digitalSteerInFast = 1.6f;
    float digitalSteerReturn = 6.f;
    float digitalSteerReturnFast = 9.f;
    float digitalSteerFastSpeed = 120.f;
    // While the handbrake is pulled the lock may open this many times wider than the speed
    // allows, so the car can be thrown round a tight turn.
    float handbrakeSteerWidening = 4.f;
    // Seconds the car must stand with the pedal held before the brake selects reverse (or the
    // throttle first gear again): braking after a spin stops the car and goes no further.
    float reverseDelay = 0.35f;

    // ---- body ------------------------------------------------------------------------------------
    // Newtons per (m/s)², pressing the car onto the road; shared among the wheels and pressing
    // only through the ones that touch the ground, so none acts in the air.
    float downforce = 1.2f;
    float airDrag = 0.4f;  // newtons per (m/s)² against the motion: a falling car's terminal speed
    // Newtons per metre of difference between the two wheels of an axle: the bars keep the car
    // from leaning far in a corner and from leaving a ramp rolled over.
    float antiRoll = 9000.f;
    // In the air (no wheel on the ground) the car is brought level, pitch and roll, and their
    // turning is damped, as a driving game does so that it lands on its wheels; the heading is
    // left alone. Per second squared, and per second.
    float airLeveling = 3.f;
    float airDamping = 2.5f;
    float rollingResistance = 12.f;           // newton metres per wheel
    int wheelLayers = kDefaultRaycastLayers;  // the layers the wheels stand on

    // ---- grip ------------------------------------------------------------------------------------
    TyreCurve tyre{};
    // This car's tyres: scales the preset's forward and sideways grip, so cars of one preset
    // still hold the road differently (1 is the preset as given).
    float tyreGrip = 1.f;
    // When set, the selected behaviour preset replaces the grip and steering values below as
    // the car starts.
    bool useBehaviorPreset = true;
    BehaviorPreset behavior{};

    // ---- nitro -----------------------------------------------------------------------------------
    float nitroForce = 6000.f;              // newtons, pushing forwards while nitro burns
    float nitroSpeedBonus = 40.f;           // km/h added to maxSpeed while it burns
    float nitroReserve = 100.f;             // 0..100
    float nitroConsumption = 25.f;          // reserve per second while burning
    float nitroRegeneration = 25.f / 1.5f;  // reserve per second while refilling
    float nitroRegenerationDelay = 3.f;     // seconds after the last burn before it refills
    float timeSinceNitro = 0;               // seconds since nitro last burned (scaled time)
    Ref<AudioSource> nitroSound;            // loops while nitro burns; may be empty
    Ref<AudioSource> blowOffSound;          // plays one of the blow-off clips as a burn ends
    std::vector<AudioClipPtr> blowOffClips;

    // ---- inputs ----------------------------------------------------------------------------------
    float throttleInput = 0;
    float brakeInput = 0;
    float steerInput = 0;
    float handbrakeInput = 0;
    float boostInput = 0;
    // The player's controls drive this car while it is the player's vehicle.
    bool controllable = false;
    bool engineRunning = true;

    // ---- state, read by the game and the dashboard --------------------------------------------------
    float speed = 0;  // km/h, the body's whole speed
    float engineRpm = 0;
    int gear = 1;          // 1.. forwards, -1 reverse
    int direction = 1;     // 1 driving forwards, -1 backwards (reverse selected)
    float steerAngle = 0;  // degrees the front wheels are turned, positive right

    void startEngine() { engineRunning = true; }
    void stopEngine() { engineRunning = false; }
    void setEngine(bool on) { engineRunning = on; }

    Rigidbody& rigidbody() const;
    // The wheels that have started, in the order they did. The list is the car's own, refilled at
    // each call (so a frame asking for it makes no new list): copy it to keep it.
    const std::vector<CarWheel*>& wheels() const;
    // Mean of the rear wheels' sideways slip (0 without rear wheels): the drift measure.
    float rearSidewaysSlip() const;
    float forwardSpeed() const;  // m/s along the car's heading, negative backwards
    bool isPlayerVehicle() const;
    // True while nitro pushes: boost and throttle held at 0.8 or more, reserve above 5, engine on.
    bool nitroBurning() const;
    // Copies a preset's values into `behavior` and the car's body.
    void applyBehavior(const BehaviorPreset& preset);

    // The package's own nitro rule, run each physics step of a car unless the game's nitro hooks
    // take its place (VehicleHooks::nitroStep): while burning, the reserve falls at the consumption
    // rate and the nitro sound plays; otherwise it refills at the regeneration rate from the delay
    // after the last burn, and the end of a burn stops the sound and plays a blow-off.
    void nitroStep(float dt);
    // The parts of the nitro rule, for hooks that keep their own.
    void playNitroSound();
    // Stops the nitro sound if it plays; then plays a random blow-off clip. True if it was playing.
    bool stopNitroSound();

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void FixedUpdate() override;
    void Update() override;

  private:
    friend class CarWheel;
    void addWheel(CarWheel& w);
    void removeWheel(CarWheel& w);
    void readPlayerInputs();
    void updateGearbox(float dt, float wheelRpm, float roadRpm);
    float engineTorqueAt(float rpm) const;
    float steerLimit(float speedMs) const;
    void shapeDigitalSteer(float dt);
    void stepWheel(CarWheel& w, float dt, float driveTorque, float massShare);
    void applyStability(float dt);
    void levelInTheAir(float dt);
    void checkBodyOrigin();
    void poseWheels(float dt);

    Ref<Rigidbody> m_body;
    std::vector<Ref<CarWheel>> m_wheels;
    mutable std::vector<CarWheel*> m_wheelList;
    float m_shiftTimer = 0;
    bool m_reverse = false;
    float m_standTimer = 0;       // seconds standing with the pedal that changes direction held
    bool m_digitalSteer = false;  // this step's steering is the player's on/off steering
    float m_digitalSteerTarget = 0;
};

}  // namespace engine
