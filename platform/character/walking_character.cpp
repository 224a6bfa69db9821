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
// A face whose normal points up less than this (about 50 degrees from level) is a wall; one
// steeper up is ground to walk on.
constexpr float kWallUp = 0.65f;
// Ledges lower than this the capsule's round bottom rides over by itself.
constexpr float kLowestStep = 0.04f;
// How far beyond where the step takes the capsule's edge a ledge is looked for.
constexpr float kStepLook = 0.05f;
// How fast it rises onto a ledge: a kerb in two physics steps.
constexpr float kClimbSpeed = 8.f;

}  // namespace

void WalkingCharacter::Awake() {
    m_body = getComponent<Rigidbody>();
    ENGINE_CHECK(m_body,
                 "a WalkingCharacter needs a Rigidbody on its own object: add one (with a CapsuleCollider)");
    // Free to turn, the body would take half of a wall's push as a lean and keep walking in.
    m_body->freezeRotation = true;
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
    const ActionMap& in = engine().input().actions();
    Vec2 k{in.value(actions::WalkRight) - in.value(actions::WalkLeft),
           in.value(actions::WalkForward) - in.value(actions::WalkBack)};
    const float m = std::sqrt(k.x * k.x + k.y * k.y);
    if (m < kStill) return {};
    const bool padStick = in.analog(actions::WalkRight) || in.analog(actions::WalkLeft) ||
                          in.analog(actions::WalkForward) || in.analog(actions::WalkBack);
    // A pad's stick walks as far as it is pushed, as the on-screen stick does; keys walk, or run
    // with the run key.
    if (padStick) return m > 1.f ? Vec2{k.x / m, k.y / m} : k;
    fromKeys = true;
    const float scale = in.held(actions::Run) ? 1.f : kKeyWalk;
    return {k.x / m * scale, k.y / m * scale};
}

void WalkingCharacter::feet(Vec3& bottom, float& radius, float& height) const {
    const Transform& tf = transform();
    if (const CapsuleCollider* cap = getComponent<CapsuleCollider>()) {
        radius = cap->radius;
        height = cap->height;
        bottom = tf.transformPoint(cap->center) - Vec3::up() * (0.5f * cap->height);
        return;
    }
    radius = 0.5f;
    height = 2.f;
    bottom = tf.position();
}

bool WalkingCharacter::checkGround() const {
    // From the middle of the capsule's lower cap straight down: the ground is under the feet when
    // the ray meets it within the cap's radius and the tolerance.
    Vec3 bottom;
    float radius, height;
    feet(bottom, radius, height);
    RaycastHit hit;
    return Physics::raycastIgnoring(body(), bottom + Vec3::up() * radius, Vec3::up() * -1.f,
                                    radius + groundTolerance, hit);
}

Vec3 WalkingCharacter::offWalls(Vec3 want) {
    Physics::contactsOf(body(), m_contacts);
    // Twice round: in a corner, leaving one wall can lead into the other.
    for (int pass = 0; pass < 2; ++pass) {
        for (const BodyContact& c : m_contacts) {
            const Vec3 n = c.contact.normal;
            if (std::fabs(n.y) >= kWallUp) continue;
            const Vec3 across = Vec3(n.x, 0, n.z).normalized();
            const float into = Vec3::dot(want, across);
            if (into < 0) want = want - across * into;
        }
    }
    return want;
}

bool WalkingCharacter::ledgeAhead(Vec3 across, float dt, float& top) const {
    const float speed = across.magnitude();
    if (stepHeight <= kLowestStep || speed <= 0) return false;
    const Vec3 dir = across * (1.f / speed);
    Vec3 bottom;
    float radius, height;
    feet(bottom, radius, height);
    const Rigidbody& rb = body();
    RaycastHit hit;
    // Where to look for the ledge's top: just beyond a steep face at the feet, or, with the feet
    // already above it, under the front of the round bottom.
    float look = 0.9f * radius;
    float face = -1;
    const Vec3 low = bottom + Vec3::up() * (0.5f * kLowestStep);
    if (Physics::raycastIgnoring(rb, low, dir, radius + speed * dt + kStepLook, hit) &&
        hit.normal.y < kWallUp) {
        face = hit.distance;
        look = face + kStepLook;
    }
    const Vec3 above = bottom + dir * look + Vec3::up() * (stepHeight + kStepLook);
    if (!Physics::raycastIgnoring(rb, above, Vec3::up() * -1.f, 2 * stepHeight + kStepLook, hit) ||
        hit.normal.y < kWallUp)
        return false;
    top = hit.point.y;
    const float rise = top - bottom.y;
    if (rise > stepHeight || rise < -kStepLook) return false;
    // Only a ledge above the ground under the middle of the feet.
    if (Physics::raycastIgnoring(rb, bottom + Vec3::up() * radius, Vec3::up() * -1.f, radius + stepHeight,
                                 hit) &&
        hit.point.y > top - kLowestStep)
        return false;
    // Not before the round bottom would meet the ledge's edge within this step.
    if (face >= 0) {
        const float under = radius - std::min(std::max(rise, 0.f), radius);
        if (face > std::sqrt(radius * radius - under * under) + speed * dt + kStepLook) return false;
    }
    // Room over the head to rise.
    return std::max(rise, 0.f) == 0 ||
           !Physics::raycastIgnoring(rb, bottom + Vec3::up() * height, Vec3::up(), rise + kStepLook, hit);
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
    const float viewYaw = viewFrom ? mathf::headingOf(viewFrom->transform().forward()) : 0.f;
    moveDirection = Quat::euler(0, viewYaw, 0) * Vec3(in.x, 0, in.y);

    const bool run = amount >= runThreshold;
    const float wantSpeed = amount > 0 ? (run ? runSpeed : walkSpeed) : 0.f;
    const Vec3 want = amount > 0 ? moveDirection.normalized() * wantSpeed : Vec3{};
    const Vec3 v = rb.velocity();
    // Feet push only on the ground; in the air the character steers a little and falls.
    const float push = acceleration * (grounded ? 1.f : 0.2f) * dt;
    Vec3 across = Vec3::moveTowards({v.x, 0, v.z}, want, push);
    float vy = v.y, top = 0;
    m_climbing = (grounded || m_climbing) && ledgeAhead(across, dt, top);
    if (m_climbing) {
        // Up to the ledge's top, and held there until the feet are over it: a round bottom let
        // fall on the way would come down on the edge.
        Vec3 bottom;
        float radius, height;
        feet(bottom, radius, height);
        vy = std::max(vy, std::min(kClimbSpeed, (top + 0.5f * kStepLook - bottom.y) / dt));
    } else {
        across = offWalls(across);
    }
    rb.setVelocity({across.x, vy, across.z});

    const float yaw = mathf::headingOf(transform().forward());
    const float turn = amount > 0 ? std::clamp(mathf::deltaAngle(yaw, mathf::headingOf(moveDirection)),
                                               -turnSpeed * dt, turnSpeed * dt)
                                  : 0.f;
    if (turn != 0) rb.moveRotation(Quat::euler(0, yaw + turn, 0));

    const float moving = std::sqrt(across.x * across.x + across.z * across.z);
    running = run && moving > 0.1f;
    walking = !run && moving > 0.1f;
}

void WalkingCharacter::Update() {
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
