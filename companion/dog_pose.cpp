/*
 * Rebuilds the whole pose each frame from two animator bools and the controller's state: first the
 * standing timer and the sit decision, then legs, body, tail and mouth ball. Only the leg phase,
 * the tail phase and the standing time build up from frame to frame. A missing joint is skipped
 * alone, so the rest still move.
 */
#include "companion/dog_pose.h"

#include <cmath>

#include "companion/dog_controller.h"
#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/graphics/animator.h"

using engine::Quat;

namespace {

struct Gait {
    float stepsPerSecond;
    float swingDegrees;
};
constexpr Gait kWalk{2.f, 25.f};
constexpr Gait kRun{3.6f, 45.f};
constexpr float kWagPerSecond = 2.5f, kWagFastPerSecond = 5.f, kWagDegrees = 30.f;
// Sitting: the hind legs fold forward under the body, which tips back on them.
constexpr float kSitHindDegrees = -70.f, kSitBodyDegrees = -22.f;

}  // namespace

void DogPose::Update() {
    const float dt = engine::Time::deltaTime();
    const engine::Animator* a = animator.get();
    const bool walking = a && a->getBool("IsWalking");
    const bool running = a && a->getBool("IsRunning");
    const dogController* d = dog.get();
    const bool following = !d || d->following();

    // One frame of either gait resets the timer. With sitAfter at 0.6 and frames of 0.02 s, the
    // dog sits after about 30 still frames.
    m_standing = (walking || running) ? 0.f : m_standing + dt;
    m_sitting = following && m_standing >= sitAfter;

    const Gait* g = running ? &kRun : walking ? &kWalk : nullptr;
    // Wrapping at a full turn keeps the phase small and so precise. At a walk, a 0.1 s frame
    // advances it by 0.2 of a turn; standing leaves it as it is.
    if (g) m_phase = std::fmod(m_phase + dt * g->stepsPerSecond * 2 * engine::kPi, 2 * engine::kPi);
    const float swing = g ? std::sin(m_phase) * g->swingDegrees : 0.f;
    for (std::size_t i = 0; i < legs.size(); ++i) {
        engine::GameObject* leg = legs[i].get();
        if (!leg) continue;
        // Diagonal pairs step together, as a trotting dog's legs do.
        const float sign = (i == 0 || i == 3) ? 1.f : -1.f;
        const bool hind = i >= 2;
        const float angle = m_sitting ? (hind ? kSitHindDegrees : 0.f) : swing * sign;
        leg->transform().setLocalRotation(Quat::euler(angle, 0, 0));
    }
    if (engine::GameObject* b = body.get())
        b->transform().setLocalRotation(Quat::euler(m_sitting ? kSitBodyDegrees : 0.f, 0, 0));

    // The tail has its own phase, so it keeps wagging while the dog stands or sits.
    const bool eager = running || (d && !d->following());
    m_wag = std::fmod(m_wag + dt * (eager ? kWagFastPerSecond : kWagPerSecond) * 2 * engine::kPi,
                      2 * engine::kPi);
    if (engine::GameObject* t = tail.get())
        t->transform().setLocalRotation(Quat::euler(35.f, std::sin(m_wag) * kWagDegrees, 0));

    if (engine::GameObject* m = mouthBall.get()) {
        const bool carrying = d && d->returning();
        if (m->activeSelf() != carrying) m->setActive(carrying);
    }
}
