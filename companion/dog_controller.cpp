#include "companion/dog_controller.h"

#include "platform/audio.h"
#include "platform/graphics/animator.h"
#include "platform/physics/physics.h"
#include "state/game_data.h"

using engine::Quat;
using engine::Vec3;

namespace {

// The dog counts as at the ball when this close to the fetch spot, and as back beside the player
// when this close to the return spot.
constexpr float kPickUpDistance = 0.5f;
constexpr float kBackDistance = 0.1f;
// Below this player speed (m/s) the dog stands.
constexpr float kStandSpeed = 0.1f;
constexpr float kThrowWait = 0.5f;  // the character's throwing swing, game seconds
constexpr float kBarkWait = 0.15f;
constexpr float kBallAhead = 2;
constexpr float kBallAbove = 1;
constexpr float kThrowImpulse = 10;

}  // namespace

void lookAtKeeping(engine::Transform& t, Vec3 target) {
    const Vec3 d = target - t.position();
    const float length = d.magnitude();
    if (length < 1e-4f) return;
    // Straight above or below: no heading to take, and lookRotation would pick an arbitrary one.
    if (Vec3::cross(d / length, Vec3::up()).sqrMagnitude() < 1e-8f) return;
    t.setRotation(Quat::lookRotation(d, Vec3::up()));
}

void dogController::OnEnable() {
    isFollowingPlayer = true;
    isFetchingBall = false;
    nextBall = false;
    if (engine::GameObject* b = ball.get()) engine().destroy(*b);
    ball.reset();
}

void dogController::FixedUpdate() {
    if (!player) return;
    const float dt = engine::Time::fixedDeltaTime();
    if (isFollowingPlayer)
        follow(dt);
    else if (isFetchingBall)
        fetch(dt);
    else
        comeBack(dt);
}

void dogController::follow(float dt) {
    const engine::Transform& p = player->transform();
    const Vec3 spot = p.position() + p.forward() * forwardDistance + p.right() * distanceFromPlayer +
                      p.up() * upwardDistance;
    const Vec3 here = transform().position();
    const float k = engine::mathf::clamp01(followSpeed * dt);
    transform().setPositionAndRotation(here + (spot - here) * k, p.rotation());

    const engine::Rigidbody* body = player->getComponent<engine::Rigidbody>();
    const float s = body ? body->velocity().magnitude() : 0.f;
    // At exactly the threshold neither gait holds: the dog stands.
    if (s >= kStandSpeed && s < walkSpeedThreshold)
        gait(true, false);
    else
        gait(false, s > walkSpeedThreshold);
}

void dogController::fetch(float dt) {
    engine::GameObject* b = ball.get();
    if (!b) return;
    const Vec3 spot = b->transform().position() + Vec3::up() * upwardDistance;
    const Vec3 now = Vec3::moveTowards(transform().position(), spot, fetchSpeed * dt);
    transform().setPosition(now);
    gait(false, true);
    if (Vec3::distance(now, spot) < kPickUpDistance) {
        isFetchingBall = false;
        engine().destroy(*b);
        ball.reset();
        isFollowingPlayer = false;
    }
}

void dogController::comeBack(float dt) {
    const engine::Transform& p = player->transform();
    const Vec3 spot = p.position() + p.forward() * forwardDistance + Vec3::up() * upwardDistance;
    const Vec3 now = Vec3::moveTowards(transform().position(), spot, returnSpeed * dt);
    transform().setPosition(now);
    lookAtKeeping(transform(), p.position());
    gait(false, true);
    if (Vec3::distance(now, spot) <= kBackDistance) {
        nextBall = false;
        isFollowingPlayer = true;
        isFetchingBall = false;
        adShow = false;
    }
}

void dogController::gait(bool walking, bool running) {
    engine::Animator* a = dogAnimation.get();
    if (!a) return;
    a->setBool("IsRunning", running);
    a->setBool("IsWalking", walking);
}

void dogController::ballThrowing() {
    if (!nextBall && !ball) {
        // The routine's first step (the throw trigger, nextBall) runs before the advert is asked
        // for, so a request made while the advert shows already finds the throw under way.
        startCoroutine(ThrowBall());
        if (GameData* data = GameData::Instance.get(); data && data->Ads) data->ShowInterstetial();
    }
    adShow = true;
}

engine::Routine dogController::ThrowBall() {
    if (engine::Animator* a = playerAnim.get()) a->setTrigger("BallThrow");
    nextBall = true;
    co_await engine::wait::seconds(kThrowWait);
    if (engine::AudioSource* bark = dogSound.get()) bark->play();
    co_await engine::wait::seconds(kBarkWait);
    if (!player || !ballTemplate) co_return;
    const engine::Transform& p = player->transform();
    engine::GameObject& thrown = engine().instantiate(
        ballTemplate, p.position() + p.forward() * kBallAhead + Vec3::up() * kBallAbove, Quat::identity());
    ball = &thrown;
    if (auto* body = thrown.getComponent<engine::Rigidbody>())
        body->addForce(p.forward() * kThrowImpulse, engine::ForceMode::Impulse);
    isFollowingPlayer = false;
    isFetchingBall = true;
}
