/*
 * Follows the driven car through a jump. Update calls takeOff when the ground ray finds nothing,
 * fly on each frame in the air, and fly calls land once the ray hits again. takeOff records the
 * start point and moves the camera out, fly measures air time and distance and writes the texts,
 * and land brings the camera back, resets the measurements and starts _TextOff, which shows the
 * money effects and reports mission progress a second later. A listener on GameManager keeps
 * carBody current.
 */
#include "missions/jump_missions.h"

#include <fmt/format.h>

#include "gameplay/game_manager.h"
#include "missions/mission_handling.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/ui/text.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/chase_camera.h"
#include "state/scene_refs.h"

using refs::setText;
using refs::show;

engine::Ref<JumpMissions> JumpMissions::Instance;

namespace {

constexpr float kOutDistance = 10.5f;
constexpr float kOutHeight = 6.4f;
constexpr float kOutPitch = 40.f;
constexpr float kOutSeconds = 1.5f;
constexpr float kBackPitch = 5.2f;
constexpr float kBackSeconds = 1.f;

// The member pointer picks which camera value to animate, so one helper serves distance, height
// and pitch. Both callbacks go through a Ref: with the camera gone, reading gives 0 and writing
// does nothing.
engine::Tween camTween(engine::ChaseCamera& cam, float engine::ChaseCamera::*field, float to, float seconds) {
    engine::Ref<engine::ChaseCamera> ref(&cam);
    return engine::tween::to([ref, field] { return ref ? (*ref).*field : 0.f; },
                             [ref, field](float v) {
                                 if (engine::ChaseCamera* c = ref.get()) c->*field = v;
                             },
                             to, seconds)
        .setTarget(cam);
}

}  // namespace

void JumpMissions::Awake() {
    if (!Instance) Instance = this;
}

void JumpMissions::Start() {
    // The driven car's body comes and goes with the player.
    if (GameManager* gm = GameManager::instance.get()) {
        engine::Ref<JumpMissions> self(this);
        m_bodyListener = gm->WatchedBodyChanged.addListener([self](engine::Rigidbody* body, bool) {
            // Takes whatever body is announced, on entering and on leaving alike.
            if (JumpMissions* me = self.get()) me->carBody = body;
        });
        if (gm->rb) carBody = gm->rb;
    }
}

void JumpMissions::OnEnable() {
    // The texts are blanked only the first time; enabling again leaves them as they are.
    if (m_textsReset) return;
    m_textsReset = true;
    setText(TextJumpHeight, "");
    setText(TextJumpDistance, "");
}

void JumpMissions::OnDestroy() {
    if (Instance.get() == this) Instance.reset();
    if (GameManager* gm = GameManager::instance.get())
        if (m_bodyListener) gm->WatchedBodyChanged.removeListener(m_bodyListener);
}

bool JumpMissions::inAir() const {
    const engine::Rigidbody* body = carBody.get();
    // Without a body the car counts as grounded, so no jump can start.
    if (!body) return false;
    // A car's origin lies inside its hull, above its wheels; the ray starts a little higher still,
    // so a car pressed low by a hard landing is not read as airborne, and reaches as far below the
    // origin as ever.
    engine::RaycastHit hit;
    const engine::Vec3 from = body->transform().position() + engine::Vec3{0, kRayLift, 0};
    // The ray starts inside the car's hull, so the car's own body has to be ignored or it could
    // pass for ground.
    return !engine::Physics::raycastIgnoring(*body, from, {0, -1, 0}, kGroundRay + kRayLift, hit);
}

void JumpMissions::Update() {
    GameManager* gm = GameManager::instance.get();
    // While CanJump is true nothing is tracked, and a jump already under way stands still.
    if (!gm || !gm->CarScript || !carBody || CanJump) return;
    if (!isJumping && inAir()) takeOff();
    // Not an else: the frame that takes off also flies, so its time is counted in the jump.
    if (isJumping) fly();
}

void JumpMissions::takeOff() {
    // Update has already checked the manager and the body, so they are used here without a test.
    GameManager& gm = *GameManager::instance;
    isJumping = true;
    startPosition = carBody->transform().position();
    maxHeight = startPosition.y;
    gm.WingsForNosOff();
    if (gm.CarScript)
        if (engine::ChaseCamera* cam = gm.VehicleCamera.get()) {
            DistanceTween = camTween(*cam, &engine::ChaseCamera::distance, kOutDistance, kOutSeconds);
            HeightTween = camTween(*cam, &engine::ChaseCamera::height, kOutHeight, kOutSeconds);
            PitchAngleTween = camTween(*cam, &engine::ChaseCamera::pitchAngle, kOutPitch, kOutSeconds);
        }
}

void JumpMissions::fly() {
    GameManager& gm = *GameManager::instance;
    const engine::Vec3 p = carBody->transform().position();
    if (p.y > maxHeight) maxHeight = p.y;
    gm.WingsForNosOff();
    AirTime += engine::Time::deltaTime();
    setText(TextJumpHeight, fmt::format("Jump Air Time: {:.1f}s", AirTime));
    // Height is left out, so only ground distance counts: 6 m along x and 8 m along z show as
    // "10.0m".
    const float dx = p.x - startPosition.x;
    const float dz = p.z - startPosition.z;
    jumpDistance = std::sqrt(dx * dx + dz * dz);
    setText(TextJumpDistance, fmt::format("Jump Distance: {:.1f}m", jumpDistance));
    // Hidden again on every frame of the jump, so the button stays off even if it is shown
    // elsewhere meanwhile.
    show(gm.ExitBtn, false);
    show(gm.CarSwitch, false);
    // Comes after the texts are written, so they keep the final figures when land zeroes the
    // fields.
    if (!inAir()) land();
}

void JumpMissions::land() {
    GameManager& gm = *GameManager::instance;
    // A jump shorter than kOutSeconds lands with the outward tweens still running; they are
    // stopped first, or they would write the same camera values as the return tweens.
    if (DistanceTween && HeightTween && PitchAngleTween) {
        DistanceTween.kill();
        HeightTween.kill();
        PitchAngleTween.kill();
    }
    gm.WingsForNosOff();
    if (gm.CarScript)
        if (engine::ChaseCamera* cam = gm.VehicleCamera.get()) {
            // Distance and height return to values kept per car, found by CarId, while the pitch
            // is the same for every car.
            const CamData& spec = engine::at(gm.CamSpecs, gm.CarId, "CamSpecs");
            camTween(*cam, &engine::ChaseCamera::distance, spec.DefaultCamDistance, kBackSeconds);
            camTween(*cam, &engine::ChaseCamera::height, spec.DefaultCamHeight, kBackSeconds);
            camTween(*cam, &engine::ChaseCamera::pitchAngle, kBackPitch, kBackSeconds);
        }
    isJumping = false;
    MissionHandling* missions = MissionHandling::Instance.get();
    // During a mission the exit button stays hidden after landing.
    if (!missions || !missions->StartMission) show(gm.ExitBtn, true);
    maxHeight = 0;
    jumpDistance = 0;
    AirTime = 0;
    startCoroutine(_TextOff());
}

engine::Routine JumpMissions::_TextOff() {
    if (GameManager* gm = GameManager::instance.get()) {
        show(gm->MoneyAnim, true);
        show(gm->MoneyParticle, true);
    }
    // Leaves the jump's final figures readable for a second before they are cleared.
    co_await engine::wait::seconds(1);
    // Looked up only after the wait, because the mission handling may have gone in the meantime.
    if (MissionHandling* missions = MissionHandling::Instance.get()) missions->JumpProgress();
    setText(TextJumpHeight, "");
    setText(TextJumpDistance, "");
}

void JumpMissions::StuntsOn() {
    for (const auto& s : Stunts) show(s, true);
}

void JumpMissions::StuntsOff() {
    for (const auto& s : Stunts) show(s, false);
}
