#include "platform/vehicle/car_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/core/error.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "platform/random.h"
#include "platform/vehicle/car_wheel.h"

namespace engine {
namespace {

constexpr float kMsToKmh = 3.6f;
constexpr float kRadPerSecToRpm = 60.f / (2.f * kPi);
// Below this speed (m/s) the slips are measured against it: at a standstill a slip ratio or angle
// of a moving-away-from-rest wheel would otherwise be infinite.
constexpr float kSlipReferenceFloor = 2.f;
// Share of what the bump stop took that it gives back as the wheel extends again.
constexpr float kBumpStopReturn = 0.15f;
// Fastest (m/s) a wheel carried past its bump stop's limit is eased back out.
constexpr float kPushOutSpeed = 1.f;
// Forwards speed (m/s) under which the brake selects reverse and the throttle first gear.
constexpr float kStandstill = 0.8f;
// Share of a tyre's peak forward grip the anti-lock brakes ask for.
constexpr float kAntiLockShare = 0.95f;
// What is left of the pedal's torque on a wheel that has begun to lock.
constexpr float kAntiLockRelease = 0.3f;
// Sub-steps of a wheel's spin per physics step.
constexpr int kWheelSubsteps = 5;
// The engine's drive fades out over this share of maxRpm below the limiter.
constexpr float kLimiterBand = 0.06f;
// Degrees of body slide before the counter-steer help begins.
constexpr float kCounterSteerStart = 4.f;
// How quickly the drift help takes out a yaw that carries a slide past its limit, per second.
constexpr float kDriftHoldRate = 12.f;
// How quickly the stability help takes out a yaw beyond what the steering asks, per second.
constexpr float kStabilityRate = 4.f;

VehicleSystem& vehicles(const Component& c) { return c.engine().service<VehicleSystem>(); }

}  // namespace

// ---- set-up -------------------------------------------------------------------------------------

void CarController::Awake() {
    m_body = getComponent<Rigidbody>();
    ENGINE_CHECK(m_body, "a CarController needs a Rigidbody on its own object: add one in the car template");
}

void CarController::Start() {
    if (useBehaviorPreset) applyBehavior(vehicles(*this).selectedBehavior());
    checkBodyOrigin();
}

// Game code casts rays down from a car's position (the jump measure, the reset probes) and
// places cars by it, so the body's origin must lie inside its hull, above where its wheels touch
// the ground. A car template that breaks this is reported when the car starts.
void CarController::checkBodyOrigin() {
    const Rigidbody* rb = m_body.get();
    if (!rb) return;
    const Vec3 origin = transform().position();
    bool inside = false;
    for (Collider* c : gameObject().getComponentsInChildren<Collider>(false)) {
        if (c->isTrigger || c->attachedRigidbody() != rb) continue;
        Vec3 lo, hi;
        c->bounds(lo, hi);
        if (origin.x >= lo.x && origin.x <= hi.x && origin.y >= lo.y && origin.y <= hi.y &&
            origin.z >= lo.z && origin.z <= hi.z)
            inside = true;
    }
    if (!inside)
        log::errorf("Vehicle",
                    "{}: the body's origin is outside its hull: put the root inside the car's body",
                    gameObject().path());
    // Where each wheel meets a flat road at rest, in the car's space: its lowest point with the
    // spring extended, raised by the spring's share of the weight. A few centimetres of margin
    // keep a ray from the origin clear of the road on a bump.
    // The wheels may not have started yet: they are read from the car's objects.
    const std::vector<CarWheel*> wheels = gameObject().getComponentsInChildren<CarWheel>(false);
    const float perWheel = rb->mass * 9.81f / static_cast<float>(std::max<std::size_t>(wheels.size(), 1));
    for (const CarWheel* w : wheels) {
        const float sag = std::min(perWheel / std::max(w->spring, 1.f), w->suspensionDistance);
        if (w->mountPosition().y - w->radius + sag > -0.05f)
            log::errorf("Vehicle",
                        "{}: the body's origin is below where wheel {} touches the ground: a ray cast down "
                        "from it would start under the road",
                        gameObject().path(), w->gameObject().name);
    }
}

void CarController::OnEnable() { vehicles(*this).add(*this); }
void CarController::OnDisable() { vehicles(*this).remove(*this); }

void CarController::applyBehavior(const BehaviorPreset& preset) {
    behavior = preset;
    tyre.slideGrip = preset.slideGrip;
    if (Rigidbody* rb = m_body.get()) rb->angularDrag = preset.angularDrag;
}

Rigidbody& CarController::rigidbody() const {
    ENGINE_CHECK(m_body,
                 "the car's Rigidbody is missing: the CarController has not woken, or its body was removed");
    return *m_body;
}

void CarController::addWheel(CarWheel& w) {
    for (const Ref<CarWheel>& r : m_wheels)
        if (r.get() == &w) return;
    m_wheels.emplace_back(&w);
}

void CarController::removeWheel(CarWheel& w) {
    std::erase_if(m_wheels, [&w](const Ref<CarWheel>& r) { return r.get() == &w || !r; });
}

const std::vector<CarWheel*>& CarController::wheels() const {
    m_wheelList.clear();
    for (const Ref<CarWheel>& r : m_wheels)
        if (CarWheel* w = r.get()) m_wheelList.push_back(w);
    return m_wheelList;
}

float CarController::rearSidewaysSlip() const {
    float sum = 0;
    int n = 0;
    for (const Ref<CarWheel>& r : m_wheels) {
        const CarWheel* w = r.get();
        if (!w || w->front) continue;
        sum += w->sidewaysSlip;
        ++n;
    }
    return n ? sum / static_cast<float>(n) : 0.f;
}

float CarController::forwardSpeed() const {
    const Rigidbody* rb = m_body.get();
    return rb ? Vec3::dot(rb->velocity(), transform().forward()) : 0.f;
}

bool CarController::isPlayerVehicle() const { return vehicles(*this).playerVehicle().get() == this; }

bool CarController::nitroBurning() const {
    return engineRunning && !m_reverse && boostInput >= 0.8f && throttleInput >= 0.8f && nitroReserve > 5.f;
}

// ---- nitro --------------------------------------------------------------------------------------

void CarController::playNitroSound() {
    if (AudioSource* s = nitroSound.get(); s && !s->isPlaying()) s->play();
}

bool CarController::stopNitroSound() {
    AudioSource* s = nitroSound.get();
    if (!s || !s->isPlaying()) return false;
    s->stop();
    if (AudioSource* b = blowOffSound.get(); b && !blowOffClips.empty()) {
        b->clip =
            blowOffClips[static_cast<std::size_t>(Random::range(0, static_cast<int>(blowOffClips.size())))];
        b->play();
    }
    return true;
}

void CarController::nitroStep(float dt) {
    if (nitroBurning()) {
        nitroReserve = std::max(0.f, nitroReserve - nitroConsumption * dt);
        timeSinceNitro = 0;
        playNitroSound();
        return;
    }
    if (nitroReserve < 100.f && timeSinceNitro >= nitroRegenerationDelay)
        nitroReserve = std::min(100.f, nitroReserve + nitroRegeneration * dt);
    timeSinceNitro += dt;
    stopNitroSound();
}

// ---- inputs, engine and gearbox -------------------------------------------------------------------

void CarController::readPlayerInputs() {
    VehicleSystem& v = vehicles(*this);
    const DriveInputs& in = v.playerInputs();
    throttleInput = in.throttle;
    brakeInput = in.brake;
    m_digitalSteer = in.steerDigital;
    if (m_digitalSteer)
        m_digitalSteerTarget = in.steer;
    else
        steerInput = in.steer;
    handbrakeInput = in.handbrake;
    boostInput = v.boostInput;
}

float CarController::engineTorqueAt(float rpm) const {
    // A broad curve: six tenths of the peak just off idle, the peak at peakTorqueRpm, seven tenths
    // at the limiter.
    if (rpm <= peakTorqueRpm)
        return maxEngineTorque * (0.6f + 0.4f * std::clamp(rpm / peakTorqueRpm, 0.f, 1.f));
    const float t = std::clamp((rpm - peakTorqueRpm) / std::max(maxRpm - peakTorqueRpm, 1.f), 0.f, 1.f);
    return maxEngineTorque * (1.f - 0.3f * t);
}

void CarController::shapeDigitalSteer(float dt) {
    const float t = std::clamp(speed / std::max(digitalSteerFastSpeed, 1.f), 0.f, 1.f);
    const float in = mathf::lerp(digitalSteerIn, digitalSteerInFast, t);
    const float back = mathf::lerp(digitalSteerReturn, digitalSteerReturnFast, t);
    const float target = std::clamp(m_digitalSteerTarget, -1.f, 1.f);
    // Away from centre on the side already held is a ramp in; towards centre, or across it, the
    // quicker return.
    const bool outwards = std::fabs(target) > std::fabs(steerInput) && target * steerInput >= 0;
    steerInput = mathf::moveTowards(steerInput, target, (outwards ? in : back) * dt);
}

void CarController::updateGearbox(float dt, float wheelRpm, float roadRpm) {
    const float vf = forwardSpeed();
    // The pedal that would drive the other way first brakes; only standing still with it held
    // for reverseDelay does the direction change.
    const bool standing = std::fabs(vf) < kStandstill;
    const bool wantsBack = !m_reverse && brakeInput > 0.1f && throttleInput < 0.1f;
    const bool wantsForward = m_reverse && throttleInput > 0.1f && brakeInput < 0.1f;
    m_standTimer = (standing && (wantsBack || wantsForward)) ? m_standTimer + dt : 0.f;
    if (m_standTimer >= reverseDelay) {
        m_standTimer = 0;
        m_reverse = wantsBack;
        if (!m_reverse) gear = 1;
    }
    if (m_reverse) {
        gear = -1;
    } else {
        gear = std::clamp(gear, 1, std::max(1, static_cast<int>(gearRatios.size())));
    }
    direction = m_reverse ? -1 : 1;

    m_shiftTimer = std::max(0.f, m_shiftTimer - dt);
    const float ratio =
        (m_reverse ? reverseRatio : at(gearRatios, gear - 1, "the car's gear ratios")) * finalDrive;
    engineRpm = std::clamp(wheelRpm * ratio, idleRpm, maxRpm);
    if (m_reverse || m_shiftTimer > 0) return;
    // Gears follow the road speed, not the wheels: a spinning wheel must not shift up.
    const float shiftRpm = roadRpm * ratio;
    if (shiftRpm >= shiftUpRpm && gear < static_cast<int>(gearRatios.size()) && throttleInput > 0.1f) {
        ++gear;
        m_shiftTimer = shiftTime;
    } else if (shiftRpm <= shiftDownRpm && gear > 1) {
        --gear;
        m_shiftTimer = shiftTime;
    }
}

float CarController::steerLimit(float speedMs) const {
    // Full lock at speed asks the tyres for about steerGripTarget of sideways acceleration, so the
    // same thumb movement that parks the car only leans it on the motorway.
    const float v2 = speedMs * speedMs;
    if (v2 < 1e-3f) return maxSteerAngle;
    const float widen = 1.f + (handbrakeSteerWidening - 1.f) * std::clamp(handbrakeInput, 0.f, 1.f);
    const float grip = std::atan(wheelBase * behavior.steerGripTarget * widen / v2) * kRad2Deg;
    return std::clamp(grip, minSteerAngle, maxSteerAngle);
}

// ---- the physics step ---------------------------------------------------------------------------

void CarController::FixedUpdate() {
    Rigidbody& rb = rigidbody();
    const float dt = Time::deltaTime();
    if (dt <= 0) return;
    VehicleSystem& sys = vehicles(*this);
    const bool player = sys.playerVehicle().get() == this;
    if (controllable && player) {
        readPlayerInputs();
        if (m_digitalSteer) shapeDigitalSteer(dt);
    }

    if (player && sys.hooks.nitroStep.listenerCount() > 0) {
        sys.hooks.nitroStep.invoke(*this, dt);
    } else {
        nitroStep(dt);
    }

    const Transform& tf = transform();
    const Vec3 up = tf.up();
    const Vec3 fwd = tf.forward();
    const Vec3 v = rb.velocity();
    const float vf = Vec3::dot(v, fwd);
    speed = v.magnitude() * kMsToKmh;

    // Steering, with the speed sensitivity and the preset's help into a slide.
    // The lock follows the body's whole speed: measured along the heading it would fall as the car
    // slides, widen the lock and feed the slide until the car spins.
    float target = std::clamp(steerInput, -1.f, 1.f) * steerLimit(v.magnitude());
    if (behavior.counterSteer > 0 && std::fabs(vf) > 5.f) {
        // Only a real slide: the few degrees a car drifts wide in any corner are left alone.
        const float slide = std::atan2(Vec3::dot(v, tf.right()), std::fabs(vf)) * kRad2Deg;
        const float beyond = std::fabs(slide) - kCounterSteerStart;
        if (beyond > 0) target += behavior.counterSteer * std::copysign(beyond, slide);
    }
    target = std::clamp(target, -maxSteerAngle, maxSteerAngle);
    steerAngle = mathf::moveTowards(steerAngle, target, behavior.steerSpeed * maxSteerAngle * dt);

    // Engine and gearbox: the driven wheels set the engine speed.
    float wheelOmega = 0;
    float radius = 0;
    int powered = 0;
    for (const Ref<CarWheel>& r : m_wheels) {
        if (const CarWheel* w = r.get(); w && w->powered) {
            wheelOmega += std::fabs(w->angularVelocity);
            radius += w->radius;
            ++powered;
        }
    }
    if (powered) {
        wheelOmega /= static_cast<float>(powered);
        radius /= static_cast<float>(powered);
    }
    const float roadOmega = radius > 0 ? std::fabs(vf) / radius : 0.f;
    updateGearbox(dt, wheelOmega * kRadPerSecToRpm, roadOmega * kRadPerSecToRpm);

    const float driveIn = std::clamp(m_reverse ? brakeInput : throttleInput, 0.f, 1.f);
    float driveTorque = 0;
    if (engineRunning && powered && m_shiftTimer <= 0) {
        const float ratio =
            (m_reverse ? -reverseRatio : gearRatios[static_cast<std::size_t>(gear - 1)]) * finalDrive;
        const float top = m_reverse ? maxReverseSpeed : maxSpeed + (nitroBurning() ? nitroSpeedBonus : 0.f);
        const float fade = std::clamp(1.f - std::pow(speed / std::max(top, 1.f), 4.f), 0.f, 1.f);
        const float limiter = std::clamp((maxRpm - engineRpm) / (kLimiterBand * maxRpm), 0.f, 1.f);
        // The handbrake declutches: the rear wheels it locks are not driven round against it.
        const float clutch = 1.f - std::clamp(handbrakeInput, 0.f, 1.f);
        driveTorque = driveIn * engineTorqueAt(engineRpm) * ratio * fade * limiter * clutch;
        if (behavior.tractionControl > 0) {
            // The slide counts as well as the spin: in a corner the tyre has less left for the drive,
            // and a driven wheel pushed past its combined peak lets the tail come round.
            float worst = 0;
            for (const Ref<CarWheel>& r : m_wheels) {
                const CarWheel* w = r.get();
                if (!w || !w->powered || !w->grounded) continue;
                const float x = w->slipRatio / tyre.peakSlipRatio;
                const float y = w->slipAngle / tyre.peakSlipAngle;
                worst = std::max(worst, std::sqrt(x * x + y * y) - 1.f);
            }
            driveTorque *= 1.f - behavior.tractionControl * std::clamp(worst * 2.f, 0.f, 1.f);
        }
        driveTorque /= static_cast<float>(powered);
    }

    // Suspension first: the loads it finds share the body's mass out among the tyres.
    float totalLoad = 0;
    int grounded = 0;
    const float cornerMass = rb.mass / static_cast<float>(std::max<std::size_t>(m_wheels.size(), 1));
    for (const Ref<CarWheel>& r : m_wheels) {
        CarWheel* w = r.get();
        if (!w) continue;
        const Vec3 origin = tf.transformPoint(w->m_mount) + up * w->suspensionDistance;
        const float reach = w->suspensionDistance + w->radius;
        RaycastHit hit;
        if (!Physics::raycastIgnoring(rb, origin, up * -1.f, reach, hit, wheelLayers)) {
            w->grounded = false;
            w->compression = 0;
            w->load = 0;
            continue;
        }
        w->grounded = true;
        w->contactPoint = hit.point;
        w->contactNormal = hit.normal;
        w->compression = reach - hit.distance;
        // The ground may move too (a traffic car's roof, a ramp on a body).
        w->m_groundVelocity = hit.rigidbody ? hit.rigidbody->getPointVelocity(hit.point) : Vec3{};
        const Vec3 pv = rb.getPointVelocity(hit.point) - w->m_groundVelocity;
        // How fast the road comes up towards the wheel along the car's up: on a slope driven onto
        // at speed this is the climb, not only the body's own fall.
        const float closing = -Vec3::dot(pv, hit.normal) / std::max(Vec3::dot(up, hit.normal), 0.3f);
        const float x = w->compression;
        float force = w->spring * std::min(x, w->suspensionDistance);
        const float limit = w->suspensionDistance + w->bumpStopLimit;
        // The stop's force is never more than at its limit: a step that carried the wheel past it
        // (a fall from high up) is taken out below, not by a spring flung from deep inside.
        if (const float b = std::min(x, limit) - (w->suspensionDistance - w->bumpStopRange); b > 0) {
            const float stop = w->bumpStopStiffness * b + w->bumpStopProgression * b * b;
            force += closing > 0 ? stop : stop * kBumpStopReturn;
        }
        // A landing closes the spring by a good part of its travel within one step, so the forces
        // are held to what the step can follow: spring, stop and damper together never do more
        // than stop the corner's closing (the spring alone may, holding the car up), and the
        // damper never more than stops an extension.
        const float stopping = cornerMass * std::fabs(closing) / dt;
        if (closing > 0)
            force += std::min(w->damper * closing, std::max(0.f, stopping - force));
        else
            force += std::max(w->reboundDamper * closing, -stopping);
        // A closing that would carry the wheel past the stop's limit is stopped there; one already
        // past it (a step that carried it through) is eased back out at a walking pace, as a
        // contact would, so a hard landing is absorbed and never throws the car back up.
        const float room = limit - x;
        const float allowed = room >= 0 ? room / dt : -std::min(kPushOutSpeed, -room / dt);
        force = std::max(force, cornerMass * (closing - allowed) / dt);
        w->load = std::max(0.f, force);
        totalLoad += w->load;
        ++grounded;
    }
    // The anti-roll bars: each axle's two wheels (front, rear; left and right by their mounts).
    for (const bool axleFront : {true, false}) {
        CarWheel* left = nullptr;
        CarWheel* right = nullptr;
        for (const Ref<CarWheel>& r : m_wheels) {
            CarWheel* w = r.get();
            if (!w || w->front != axleFront) continue;
            (w->mountPosition().x < 0 ? left : right) = w;
        }
        if (!left || !right || antiRoll <= 0) continue;
        const float bar = antiRoll * (left->compression - right->compression);
        if (left->grounded) left->load = std::max(0.f, left->load + bar);
        if (right->grounded) right->load = std::max(0.f, right->load - bar);
    }
    totalLoad = 0;
    for (const Ref<CarWheel>& r : m_wheels) {
        CarWheel* w = r.get();
        if (!w || !w->grounded) continue;
        totalLoad += w->load;
        rb.addForceAtPosition(up * w->load, w->contactPoint);
        // Downforce presses through the wheels on the ground only.
        if (downforce > 0)
            rb.addForceAtPosition(up * (-downforce * v.sqrMagnitude() / static_cast<float>(m_wheels.size())),
                                  w->contactPoint);
    }

    for (const Ref<CarWheel>& r : m_wheels) {
        CarWheel* w = r.get();
        if (!w) continue;
        const float share = totalLoad > 0 ? rb.mass * w->load / totalLoad : 0.f;
        stepWheel(*w, dt, w->powered ? driveTorque : 0.f, share);
    }

    if (nitroBurning()) rb.addForce(fwd * nitroForce);
    if (airDrag > 0) rb.addForce(v * (-airDrag * v.magnitude()));
    if (grounded == 0)
        levelInTheAir(dt);
    else
        applyStability(dt);
}

void CarController::levelInTheAir(float dt) {
    if (airLeveling <= 0 && airDamping <= 0) return;
    Rigidbody& rb = rigidbody();
    const Vec3 up = transform().up();
    const Vec3 w = rb.angularVelocity();
    // Pitch and roll only: the turn about the car's own up axis (its heading) is kept.
    const Vec3 tilt = w - up * Vec3::dot(w, up);
    const Vec3 toLevel = Vec3::cross(up, Vec3::up());
    rb.setAngularVelocity(w - tilt * std::min(1.f, airDamping * dt) + toLevel * (airLeveling * dt));
}

void CarController::stepWheel(CarWheel& w, float dt, float driveTorque, float massShare) {
    Rigidbody& rb = rigidbody();
    const Transform& tf = transform();
    const float r = std::max(w.radius, 0.05f);
    const float inertia = std::max(0.5f * w.mass * r * r, 0.05f);
    w.steerAngle = w.front ? steerAngle : 0.f;

    const float brakeIn = std::clamp(m_reverse ? throttleInput : brakeInput, 0.f, 1.f);
    const float handbrake = w.front ? 0.f : std::clamp(handbrakeInput, 0.f, 1.f);
    float drag = rollingResistance;
    if (w.powered && engineRunning) {
        const float driveIn = m_reverse ? brakeInput : throttleInput;
        drag += engineBrakeTorque * (1.f - std::clamp(driveIn, 0.f, 1.f));
    }
    float footBrake = brakeIn * brakeTorque * w.brakeShare;
    if (antiLock && w.grounded && footBrake > 0) {
        // Anti-lock: the pedal never asks more of a wheel than its tyre gives back at its peak, and
        // lets go of one that has started to lock, so a braking car stops shortest and still
        // steers. The handbrake is meant to lock.
        const float peak = kAntiLockShare * r * w.load * behavior.forwardGrip * tyreGrip;
        footBrake = std::clamp(peak - drag, 0.f, footBrake);
        if (w.slipRatio < -tyre.peakSlipRatio) footBrake *= kAntiLockRelease;
    }
    const float brake = footBrake + drag + handbrake * handbrakeTorque;

    if (!w.grounded) {
        const float next = w.angularVelocity + dt * driveTorque / inertia;
        const float stop = dt * brake / inertia;
        w.angularVelocity = std::fabs(next) <= stop ? 0.f : next - std::copysign(stop, next);
        w.slipRatio = 0;
        w.slipAngle = 0;
        w.sidewaysSlip = 0;
        return;
    }

    const Vec3 n = w.contactNormal;
    const Vec3 heading = Quat::angleAxis(w.steerAngle, tf.up()) * tf.forward();
    const Vec3 f = (heading - n * Vec3::dot(heading, n)).normalized();
    const Vec3 s = Vec3::cross(n, f);
    const Vec3 v = rb.getPointVelocity(w.contactPoint) - w.m_groundVelocity;
    const float vx = Vec3::dot(v, f);
    const float vy = Vec3::dot(v, s);
    const float ref = std::max(std::fabs(vx), kSlipReferenceFloor);
    const float alpha = std::atan2(vy, ref);

    const float forwardGrip = behavior.forwardGrip * tyreGrip;
    float sideGrip = (w.front ? behavior.frontGrip : behavior.rearGrip) * tyreGrip;
    if (handbrake > 0) sideGrip *= 1.f + (behavior.handbrakeGrip - 1.f) * handbrake;

    auto longitudinal = [&](float omega) {
        return tyreForce(tyre, (omega * r - vx) / ref, alpha, w.load, forwardGrip, sideGrip).longitudinal;
    };
    // The road's grip is far stiffer than one physics step can follow, so the wheel's spin is
    // stepped in short sub-steps, each solving for the spin the grip allows (implicitly) rather
    // than overshooting it. The tyre alone only ever pulls the wheel towards rolling freely, never
    // past it; the engine and the brakes act on top.
    const float h = dt / static_cast<float>(kWheelSubsteps);
    const float rolling = vx / r;
    const float eps = 0.02f * ref / r;
    float omega = w.angularVelocity;
    for (int i = 0; i < kWheelSubsteps; ++i) {
        const float f0 = longitudinal(omega);
        const float slope = std::fabs(longitudinal(omega + eps) - longitudinal(omega - eps)) / (2.f * eps);
        const float denom = inertia + h * slope * r;
        float next = omega - h * r * f0 / denom;
        if ((omega - rolling) * (next - rolling) < 0) next = rolling;
        next += h * driveTorque / denom;
        const float stop = h * brake / denom;
        omega = std::fabs(next) <= stop ? 0.f : next - std::copysign(stop, next);
    }
    w.angularVelocity = omega;

    const float slipVelocity = omega * r - vx;
    w.slipRatio = slipVelocity / ref;
    w.slipAngle = alpha;
    w.sidewaysSlip = vy / std::max(std::sqrt(vx * vx + vy * vy), CarWheel::kSlipSpeedFloor);

    const TyreForce tf2 = tyreForce(tyre, w.slipRatio, alpha, w.load, forwardGrip, sideGrip);
    // No tyre can push harder than it takes to stop its own slide within the step: that is the
    // grip's limit at low speed, where the slip curves are steepest.
    const float capX = massShare * std::fabs(slipVelocity) / dt;
    const float capY = massShare * std::fabs(vy) / dt;
    const float fx = std::clamp(tf2.longitudinal, -capX, capX);
    const float fy = std::clamp(tf2.lateral, -capY, capY);
    rb.addForceAtPosition(f * fx + s * fy, w.contactPoint);
}

void CarController::applyStability(float dt) {
    Rigidbody& rb = rigidbody();
    const Vec3 up = transform().up();
    const Vec3 w = rb.angularVelocity();
    const float yaw = Vec3::dot(w, up);
    if (behavior.driftAngleLimit > 0) {
        // A slide past the limit angle that the yaw would carry further is held back, so a drift
        // stays a drift instead of turning into a spin.
        const Vec3 v = rb.velocity();
        const float vf = Vec3::dot(v, transform().forward());
        if (v.sqrMagnitude() > 25.f) {
            const float slide = std::atan2(Vec3::dot(v, transform().right()), vf) * kRad2Deg;
            const float over = (std::fabs(slide) - behavior.driftAngleLimit) / behavior.driftAngleLimit;
            if (over > 0 && slide * yaw < 0) {
                const float cut = yaw * std::min(1.f, kDriftHoldRate * over * dt);
                rb.setAngularVelocity(w - up * cut);
                return;
            }
        }
    }
    if (behavior.stability <= 0) return;
    const float asked = forwardSpeed() * std::tan(steerAngle * kDeg2Rad) / std::max(wheelBase, 0.5f);
    // Only the part of the yaw beyond what the steering asks for is taken out.
    float excess = 0;
    if (yaw * asked < 0)
        excess = yaw;
    else if (std::fabs(yaw) > std::fabs(asked))
        excess = yaw - asked;
    if (excess == 0) return;
    // A pulled handbrake asks for the tail to come round: the help stands back while it is held,
    // or it would take out the very yaw the player pulled it for.
    const float help = behavior.stability * (1.f - std::clamp(handbrakeInput, 0.f, 1.f));
    const float cut = excess * std::min(1.f, help * kStabilityRate * dt);
    rb.setAngularVelocity(w - up * cut);
}

// ---- the frame ----------------------------------------------------------------------------------

void CarController::Update() {
    VehicleSystem& sys = vehicles(*this);
    const bool player = sys.playerVehicle().get() == this;
    if (controllable && player) readPlayerInputs();
    if (const Rigidbody* rb = m_body.get()) speed = rb->velocity().magnitude() * kMsToKmh;
    if (player) sys.hooks.driftStep.invoke(*this);
    poseWheels(Time::deltaTime());
}

void CarController::poseWheels(float dt) {
    const Transform& tf = transform();
    const Quat carRotation = tf.rotation();
    // The wheels' objects are only drawn (the rays start from the mounts): with no window, they
    // keep their place and only the spin is counted on.
    const bool drawn = !Application::isHeadless();
    for (const Ref<CarWheel>& r : m_wheels) {
        CarWheel* w = r.get();
        if (!w) continue;
        const float lift = w->grounded ? std::min(w->compression, w->suspensionDistance) : 0.f;
        w->m_spin = std::fmod(w->m_spin + w->angularVelocity * dt * kRad2Deg, 360.f);
        if (drawn)
            w->transform().setPositionAndRotation(
                tf.transformPoint(w->m_mount + Vec3::up() * lift),
                carRotation * Quat::euler(0, w->front ? steerAngle : 0.f, 0) * Quat::euler(w->m_spin, 0, 0));
    }
}

}  // namespace engine
