#include "platform/character/walking_character.h"

#include <algorithm>
#include <cmath>

#include "platform/character/touch_stick.h"
#include "platform/core/engine.h"
#include "platform/core/error.h"
#include "platform/core/input.h"
#include "platform/graphics/animator.h"
#include "platform/physics/physics.h"

namespace engine {
namespace {

// Input shorter than this is no input at all.
constexpr float kStill = 0.05f;
// Keys walk; with Left Shift they run.
constexpr float kKeyWalk = 0.5f;
// The cosine of the lean (about a quarter of a degree) past which the body is stood up again.
constexpr float kUpright = 0.99999f;

float headingOf(Vec3 forward) { return std::atan2(forward.x, forward.z) * kRad2Deg; }

}  // namespace

void WalkingCharacter::Awake() {
    m_body = getComponent<Rigidbody>();
    ENGINE_CHECK(m_body,
                 "a WalkingCharacter needs a Rigidbody on its own object: add one (with a CapsuleCollider)");
    if (!animator) animator = gameObject().getComponentInChildren<Animator>(true);
}

Rigidbody& WalkingCharacter::body() const {
    ENGINE_CHECK(m_body,
                 "the walking character's Rigidbody is missing: it has not woken, or the body was removed");
    return *m_body;
}

Vec2 WalkingCharacter::gatherInput(bool& fromKeys) const {
    fromKeys = false;
    if (m_codeInput.x != 0 || m_codeInput.y != 0) return m_codeInput;
    if (const TouchStick* s = stick.get(); s && s->shown()) {
        Vec2 v = s->value();
        if (v.x != 0 || v.y != 0) return v;
    }
    if (!useKeyboard) return {};
    const Input& in = engine().input();
    auto held = [&in](Key a, Key b) { return (in.getKey(a) || in.getKey(b)) ? 1.f : 0.f; };
    Vec2 k{held(Key::Right, Key::D) - held(Key::Left, Key::A),
           held(Key::Up, Key::W) - held(Key::Down, Key::S)};
    const float m = std::sqrt(k.x * k.x + k.y * k.y);
    if (m < kStill) return {};
    fromKeys = true;
    const float scale = in.getKey(Key::LeftShift) ? 1.f : kKeyWalk;
    return {k.x / m * scale, k.y / m * scale};
}

bool WalkingCharacter::checkGround() const {
    const Rigidbody& rb = body();
    const Transform& tf = transform();
    // From the middle of the capsule's lower cap straight down: the ground is under the feet when
    // the ray meets it within the cap's radius and the tolerance.
    Vec3 from = tf.position() + Vec3::up() * 0.5f;
    float reach = 0.5f;
    if (const CapsuleCollider* cap = getComponent<CapsuleCollider>()) {
        from = tf.transformPoint(cap->center) + Vec3::up() * (cap->radius - 0.5f * cap->height);
        reach = cap->radius;
    }
    RaycastHit hit;
    return Physics::raycastIgnoring(rb, from, Vec3::up() * -1.f, reach + groundTolerance, hit);
}

void WalkingCharacter::FixedUpdate() {
    Rigidbody& rb = body();
    const float dt = Time::deltaTime();
    grounded = checkGround();
    if (rb.isKinematic) {
        moveDirection = {};
        walking = running = false;
        return;
    }

    bool fromKeys = false;
    Vec2 in = gatherInput(fromKeys);
    float amount = std::sqrt(in.x * in.x + in.y * in.y);
    if (amount > 1.f) {
        in = in * (1.f / amount);
        amount = 1.f;
    }
    if (amount < kStill) {
        in = {};
        amount = 0;
    }
    const float viewYaw = viewFrom ? headingOf(viewFrom->transform().forward()) : 0.f;
    moveDirection = Quat::euler(0, viewYaw, 0) * Vec3(in.x, 0, in.y);

    const bool run = amount >= runThreshold;
    const float wantSpeed = amount > 0 ? (run ? runSpeed : walkSpeed) : 0.f;
    const Vec3 want = amount > 0 ? moveDirection.normalized() * wantSpeed : Vec3{};
    const Vec3 v = rb.velocity();
    // Feet push only on the ground; in the air the character steers a little and falls.
    const float push = acceleration * (grounded ? 1.f : 0.2f) * dt;
    const Vec3 across = Vec3::moveTowards({v.x, 0, v.z}, want, push);
    rb.setVelocity({across.x, v.y, across.z});
    rb.setAngularVelocity({});

    const float yaw = headingOf(transform().forward());
    const float turn = amount > 0 ? std::clamp(mathf::deltaAngle(yaw, headingOf(moveDirection)),
                                               -turnSpeed * dt, turnSpeed * dt)
                                  : 0.f;
    if (turn != 0 || Vec3::dot(transform().up(), Vec3::up()) < kUpright)
        transform().setRotation(Quat::euler(0, yaw + turn, 0));

    const float moving = std::sqrt(across.x * across.x + across.z * across.z);
    running = run && moving > 0.1f;
    walking = !run && moving > 0.1f;
}

void WalkingCharacter::Update() {
    // The step's contacts may have leant the body a hair; it stands up straight again before the
    // next one (a move of the transform is a teleport of the body, so only when it leans).
    if (Vec3::dot(transform().up(), Vec3::up()) < kUpright)
        transform().setRotation(Quat::euler(0, headingOf(transform().forward()), 0));
    Animator* a = animator.get();
    if (!a || !a->isActiveAndEnabled()) return;
    const Rigidbody* rb = m_body.get();
    const Vec3 v = rb ? rb->velocity() : Vec3{};
    a->setBool("IsWalking", walking);
    a->setBool("IsRunning", running);
    a->setBool("IsGrounded", grounded);
    a->setFloat("Speed", std::sqrt(v.x * v.x + v.z * v.z));
}

}  // namespace engine
