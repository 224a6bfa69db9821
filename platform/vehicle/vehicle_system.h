// The vehicle package's shared state: the global settings (behaviour presets, steering input
// type), the player's vehicle, the player's driving inputs from every source, the places where
// the game adds its own behaviour, and the spawn operation.
//
// One VehicleSystem exists per engine (an engine service); game code reaches it through the
// static facade `Vehicles`. The player's vehicle is the one car the player drives: its
// controller takes the player's inputs when it is controllable, and the hooks run for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/ref.h"
#include "platform/event.h"

namespace engine {

class CarController;
class CarWheel;
class DriveButton;
class SteeringWheelControl;

// How a car handles: applied to every car's controller at once by Vehicles::applyBehavior, and
// to each new car when it starts.
struct BehaviorPreset {
    std::string name;
    // The sideways acceleration (m/s²) that full steering asks for at speed: the speed sensitivity
    // of the steering. Higher values let the wheels turn further at speed.
    float steerGripTarget = 8.f;
    float steerSpeed = 4.f;  // how fast the wheels follow the steering input, full locks per second
    float forwardGrip = 1.f;
    float frontGrip = 1.f;  // sideways grip of the front tyres
    float rearGrip = 1.f;   // and of the rear ones
    // Share of the rear sideways grip left while the handbrake is pulled.
    float handbrakeGrip = 0.5f;
    float slideGrip = 0.75f;  // share of the peak grip a sliding tyre keeps (TyreCurve::slideGrip)
    // 0..1: how much drive torque is cut while a driven wheel spins past its peak.
    float tractionControl = 0.f;
    // 0..1: how strongly a yaw beyond what the steering asks for is damped.
    float stability = 0.f;
    // 0..1: how much the front wheels steer into a slide by themselves.
    float counterSteer = 0.f;
    // Degrees of slide past which the yaw that would carry the car further round is taken out;
    // 0 lets a slide become a spin.
    float driftAngleLimit = 0.f;
    float angularDrag = 0.05f;
};

enum class SteeringInput { Buttons = 0, Tilt = 1, SteeringWheel = 2 };

struct VehicleSettings {
    // Index into `behaviors` of the preset new cars take. A plain write does not touch cars that
    // already drive; Vehicles::applyBehavior does.
    int behaviorIndex = 0;
    std::vector<BehaviorPreset> behaviors = defaultBehaviors();
    SteeringInput steeringType = SteeringInput::Buttons;
    // Tilt steering: full lock at this sideways device acceleration (g).
    float tiltFullLock = 0.45f;
    // Below this sideways acceleration (g) a tilted phone steers straight.
    float tiltDeadZone = 0.03f;

    // 0 Balanced, 1 Sport, 2 Arcade, 3 Grip (planted, forgiving) and 4 Drift (a loose rear that
    // steps out under power or the handbrake and holds a slide).
    static std::vector<BehaviorPreset> defaultBehaviors();
};

// The player's inputs as the controller reads them. Throttle, brake and handbrake 0..1; steer
// -1 (left) .. 1 (right).
struct DriveInputs {
    float throttle = 0;
    float brake = 0;
    float steer = 0;
    float handbrake = 0;
    // The steering came only from on/off controls (keys, pad buttons, on-screen buttons): the
    // car ramps it in and back to centre itself (CarController's digital steering rates).
    bool steerDigital = false;
};

// The places where the game adds its own behaviour to the package. Listeners run in the order
// they were added; an exception escaping one is logged and the next still runs.
struct VehicleHooks {
    // When each wheel of a car starts, before the package's own wheel set-up.
    Event<CarWheel&> wheelStart;
    // Every physics step of the player's vehicle, with the step length. While any listener is
    // registered, the listeners keep the nitro reserve, its gauge and its sounds in place of the
    // package's own rule (CarController::nitroStep); the push of a burning nitro stays the
    // package's.
    Event<CarController&, float> nitroStep;
    // Every frame of the player's vehicle's controller (the drift detector lives here).
    Event<CarController&> driftStep;
    // A finger goes down on an on-screen driving control, after the control has marked itself
    // pressed; and comes up from it, after it has marked itself released.
    Event<DriveButton&> controlPressed;
    Event<DriveButton&> controlReleased;
};

// What a script asks of the player's car (`drive`); held until changed.
struct ScriptDrive {
    DriveInputs inputs{};
    bool active = false;
};

class VehicleSystem : public Subsystem {
  public:
    explicit VehicleSystem(Engine& engine);
    // A nitro burst does not outlive its scene.
    void sceneUnloading() override { boostInput = 0; }

    VehicleSettings settings;
    VehicleHooks hooks;
    // The shared boost input of the player's controls (0..1): the nitro control and the nitro key
    // set it on press and release; the game may set it too. It stays as last written.
    float boostInput = 0;
    ScriptDrive scriptDrive;

    // ---- the player's vehicle ------------------------------------------------------------------
    Ref<CarController> playerVehicle() const { return m_player; }
    // Makes `car` the player's vehicle (nullptr: none). The previous one keeps driving, no longer
    // controllable.
    void setPlayerVehicle(CarController* car, bool controllable = true);

    // ---- behaviour ------------------------------------------------------------------------------
    // Sets the selected preset and applies it to every car in the scene. A bad index raises.
    void applyBehavior(int index);
    const BehaviorPreset& selectedBehavior() const;

    // ---- spawning -------------------------------------------------------------------------------
    // A new car from `carTemplate` at the position and rotation. Raises when the template makes no
    // CarController on its root object.
    CarController& spawn(const TemplatePtr& carTemplate, Vec3 position, Quat rotation, bool registerAsPlayer,
                         bool controllable, bool engineRunning);

    // ---- inputs ---------------------------------------------------------------------------------
    // The player's inputs this frame: the keyboard, the on-screen controls of the selected
    // steering type, the device tilt, and a script's drive. Read once per frame (key presses and
    // releases are frame events), the same answer after.
    const DriveInputs& playerInputs();

    // Internal: the on-screen controls' OnEnable / OnDisable, the controllers' lists.
    void add(DriveButton& b);
    void remove(DriveButton& b);
    void add(SteeringWheelControl& w);
    void remove(SteeringWheelControl& w);
    void add(CarController& c);
    void remove(CarController& c);
    const std::vector<DriveButton*>& buttons() const { return m_buttons; }
    const std::vector<CarController*>& cars() const { return m_cars; }

  private:
    Engine& m_engine;
    Ref<CarController> m_player;
    std::vector<DriveButton*> m_buttons;
    std::vector<SteeringWheelControl*> m_wheels;
    std::vector<CarController*> m_cars;
    DriveInputs m_inputs;
    std::uint64_t m_inputsFrame = ~std::uint64_t{0};
};

// Game-facing calls on the current engine's vehicle package.
struct Vehicles {
    static VehicleSystem& system() { return Engine::current().service<VehicleSystem>(); }
    static VehicleSettings& settings() { return system().settings; }
    static VehicleHooks& hooks() { return system().hooks; }
    static Ref<CarController> playerVehicle() { return system().playerVehicle(); }
    static void applyBehavior(int index) { system().applyBehavior(index); }
    static CarController& spawn(const TemplatePtr& carTemplate, Vec3 position, Quat rotation,
                                bool registerAsPlayer, bool controllable, bool engineRunning) {
        return system().spawn(carTemplate, position, rotation, registerAsPlayer, controllable, engineRunning);
    }
    static float boostInput() { return system().boostInput; }
    static void setBoostInput(float v) { system().boostInput = v; }
};

}  // namespace engine
