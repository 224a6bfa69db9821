// Rigidbody: the game-facing calls on one simulated body. State that the world keeps (the pose as
// the world sees it, pending moves) goes through PhysicsWorld; the rest is the btRigidBody itself.
#include "platform/physics/detail/world_impl.h"
#include "platform/physics/physics.h"

namespace engine {

namespace {

// The pointer is the one ensureBody stored for the component, so it is null until a body has been
// made and again after destroyBody. The getters below test for that and answer with zeros instead
// of making a body.
btRigidBody* bodyOf(const Rigidbody& rb) { return static_cast<btRigidBody*>(rb.backendBody()); }

// The world's entry of a body that is in the world and stands where its object stands (game code
// has not moved the object since the world placed it), else nullptr: such a body can be read and
// pushed as it is, without asking the world.
inline const BodyEntry* liveEntry(const btRigidBody* b) {
    const auto* e =
        b ? static_cast<const BodyEntry*>(static_cast<const Handle*>(b->getUserPointer())) : nullptr;
    return e && e->inWorld && chainSignature(*e->transform, nullptr) == e->signature ? e : nullptr;
}

// The way to a body through the world, out of line, so that the common case below costs the
// caller no call (and no spilling of the force it holds).
[[gnu::noinline]] btRigidBody& placedForForces(Rigidbody& rb) {
    return *static_cast<btRigidBody*>(rb.engine().service<PhysicsWorld>().ensureBody(rb));
}

// The body to push, as the world's ensureBody gives it. A car calls several of these a step: when
// the body is live (above) and the component's kind and mass are the ones it was given, it is
// used as it is.
inline btRigidBody& forcedBody(Rigidbody& rb) {
    btRigidBody* b = bodyOf(rb);
    if (const BodyEntry* e = liveEntry(b);
        e && rb.isKinematic == e->kinematic && (e->kinematic || rb.mass == e->mass)) [[likely]]
        return *b;
    return placedForForces(rb);
}

// Bullet's activate, left out when it would change nothing: a car pushes its body several times
// a step, and each activate is a call into Bullet.
inline void wake(btRigidBody& b) {
    if (b.getActivationState() != ACTIVE_TAG || b.getDeactivationTime() != 0) b.activate(true);
}

// Kinematic bodies (mass 0 to Bullet) take no forces.
bool takesForces(const btRigidBody& b) { return !b.isStaticOrKinematicObject(); }

// Bullet keeps only the inverse mass: 0.25 gives 4 back. A body with inverse mass 0 yields 0 here
// instead of dividing by zero.
float massOf(const btRigidBody& b) { return b.getInvMass() > 0 ? 1.f / b.getInvMass() : 0.f; }

// The world inertia tensor, for torques given as angular accelerations or velocity changes. An
// axis that Bullet locks (inverse inertia 0) stays locked.
btVector3 inertiaTimes(const btRigidBody& b, const btVector3& w) {
    // The inertia is diagonal only in the body's own axes, so the vector is turned into them,
    // scaled there and turned back. Dividing by the inverse inertia multiplies by the inertia:
    // with 0.5 on an axis, an acceleration of 3 asks for a torque of 6, which Bullet turns into 3
    // again.
    const btMatrix3x3& r = b.getWorldTransform().getBasis();
    btVector3 local = w * r;  // r^T * w
    const btVector3& inv = b.getInvInertiaDiagLocal();
    for (int i = 0; i < 3; ++i) local[i] = inv[i] > 0 ? local[i] / inv[i] : 0;
    return r * local;
}

}  // namespace

void Rigidbody::OnEnable() { engine().service<PhysicsWorld>().enableBody(*this); }

void Rigidbody::OnDisable() {
    // At teardown the world service may already be gone, so it is looked up with findService and a
    // null result is skipped.
    if (auto* w = engine().findService<PhysicsWorld>()) w->disableBody(*this);
}

void Rigidbody::OnDestroy() {
    if (auto* w = engine().findService<PhysicsWorld>()) w->destroyBody(*this);
}

Rigidbody::~Rigidbody() {
    // Covers a component that is deleted with its body still there. After a normal OnDestroy there
    // is nothing left to do, and destroyBody returns early when it finds no entry.
    if (m_body)
        if (auto* w = engine().findService<PhysicsWorld>()) w->destroyBody(*this);
}

Vec3 Rigidbody::velocity() const {
    const btRigidBody* b = bodyOf(*this);
    return b ? fromBt(b->getLinearVelocity()) : Vec3{};
}

void Rigidbody::setVelocity(Vec3 v) {
    // ensureBody makes the body if there is none yet, so a velocity can be given before the
    // component is enabled. It also takes over a changed mass or kind first.
    auto& b = *static_cast<btRigidBody*>(engine().service<PhysicsWorld>().ensureBody(*this));
    b.setLinearVelocity(toBt(v));
    // Setting zero does not wake a sleeping body.
    if (v.sqrMagnitude() > 0) b.activate(true);
}

Vec3 Rigidbody::angularVelocity() const {
    const btRigidBody* b = bodyOf(*this);
    return b ? fromBt(b->getAngularVelocity()) : Vec3{};
}

void Rigidbody::setAngularVelocity(Vec3 w) {
    auto& b = *static_cast<btRigidBody*>(engine().service<PhysicsWorld>().ensureBody(*this));
    b.setAngularVelocity(toBt(w));
    if (w.sqrMagnitude() > 0) b.activate(true);
}

Vec3 Rigidbody::position() const {
    // The body's own frame, when it has one: its origin is the object's unless the centre of mass
    // was moved off it.
    const btRigidBody* b = bodyOf(*this);
    if (const BodyEntry* e = liveEntry(b)) {
        const btTransform& tr = b->getWorldTransform();
        if (e->com == Vec3{}) return fromBt(tr.getOrigin());
        return fromBt(tr.getOrigin()) - fromBt(tr.getRotation()) * e->com;
    }
    Vec3 p;
    Quat q;
    engine().service<PhysicsWorld>().bodyPose(*this, p, q);
    return p;
}

Quat Rigidbody::rotation() const {
    const btRigidBody* b = bodyOf(*this);
    if (liveEntry(b)) return fromBt(b->getWorldTransform().getRotation());
    Vec3 p;
    Quat q;
    engine().service<PhysicsWorld>().bodyPose(*this, p, q);
    return q;
}

// Only notes the target. syncBody applies it before the next step, and a later call before then
// replaces it.
void Rigidbody::movePosition(Vec3 p) { engine().service<PhysicsWorld>().moveBody(*this, &p, nullptr); }

void Rigidbody::moveRotation(Quat q) {
    Quat n = q.normalized();
    engine().service<PhysicsWorld>().moveBody(*this, nullptr, &n);
}

void Rigidbody::addForce(const Vec3& f, ForceMode mode) {
    auto& b = forcedBody(*this);
    if (!takesForces(b) || f.sqrMagnitude() == 0) return;
    const btVector3 v = toBt(f);
    switch (mode) {
        case ForceMode::Force:
            b.applyCentralForce(v);
            break;
        case ForceMode::Acceleration:
            b.applyCentralForce(v * massOf(b));
            break;
        case ForceMode::Impulse:
            b.applyCentralImpulse(v);
            break;
        case ForceMode::VelocityChange:
            b.setLinearVelocity(b.getLinearVelocity() + v);
            break;
    }
    wake(b);
}

void Rigidbody::addRelativeForce(Vec3 localF, ForceMode mode) { addForce(rotation() * localF, mode); }

void Rigidbody::addForceAtPosition(const Vec3& f, const Vec3& worldPoint, ForceMode mode) {
    auto& b = forcedBody(*this);
    if (!takesForces(b) || f.sqrMagnitude() == 0) return;
    const btVector3 v = toBt(f);
    const btVector3 rel = toBt(worldPoint) - b.getCenterOfMassPosition();
    switch (mode) {
        case ForceMode::Force:
            b.applyForce(v, rel);
            break;
        case ForceMode::Acceleration:
            b.applyForce(v * massOf(b), rel);
            break;
        case ForceMode::Impulse:
            b.applyImpulse(v, rel);
            break;
        case ForceMode::VelocityChange:
            b.applyImpulse(v * massOf(b), rel);
            break;
    }
    wake(b);
}

void Rigidbody::addTorque(const Vec3& t, ForceMode mode) {
    auto& b = forcedBody(*this);
    if (!takesForces(b) || t.sqrMagnitude() == 0) return;
    const btVector3 v = toBt(t);
    switch (mode) {
        case ForceMode::Force:
            b.applyTorque(v);
            break;
        case ForceMode::Acceleration:
            b.applyTorque(inertiaTimes(b, v));
            break;
        case ForceMode::Impulse:
            b.applyTorqueImpulse(v);
            break;
        case ForceMode::VelocityChange:
            b.applyTorqueImpulse(inertiaTimes(b, v));
            break;
    }
    wake(b);
}

void Rigidbody::addRelativeTorque(Vec3 localT, ForceMode mode) { addTorque(rotation() * localT, mode); }

Vec3 Rigidbody::getPointVelocity(Vec3 worldPoint) const {
    if (!bodyOf(*this)) return {};
    const auto* b = static_cast<const btRigidBody*>(engine().service<PhysicsWorld>().placedBody(*this));
    return fromBt(b->getVelocityInLocalPoint(toBt(worldPoint) - b->getCenterOfMassPosition()));
}

void Rigidbody::sleep() {
    auto& b = *static_cast<btRigidBody*>(engine().service<PhysicsWorld>().ensureBody(*this));
    if (!takesForces(b)) return;
    b.setLinearVelocity(btVector3(0, 0, 0));
    b.setAngularVelocity(btVector3(0, 0, 0));
    // Forces gathered since the last step would otherwise still act if the body were woken before
    // the next one.
    b.clearForces();
    b.setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::wakeUp() {
    if (btRigidBody* b = bodyOf(*this)) b->activate(true);
}

bool Rigidbody::isSleeping() const {
    const btRigidBody* b = bodyOf(*this);
    // A body that Bullet is only about to put to sleep still counts as awake.
    return b && b->getActivationState() == ISLAND_SLEEPING;
}

}  // namespace engine
