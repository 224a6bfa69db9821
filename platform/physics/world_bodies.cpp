// Bodies and their objects kept in step: a Rigidbody's btRigidBody is made, filled from the
// component's fields, shaped from its solid colliders, moved where game code moved the object
// before a step, and written back to the object after it.
#include <algorithm>

#include "platform/physics/detail/world_impl.h"

namespace engine {

// Starts at the collider's own object and climbs, so the nearest body wins. A Rigidbody that is
// disabled or has no entry is passed over, and the search goes on to the one above. Null means the
// collider belongs to no body.
BodyEntry* PhysicsWorld::Impl::findBodyFor(const ColliderEntry& e) const {
    for (Transform* t = &e.collider->transform(); t; t = t->parent()) {
        if (Rigidbody* rb = t->gameObject().getComponent<Rigidbody>()) {
            BodyEntry* b = entryOf(*rb);
            if (b && b->inWorld) return b;
        }
    }
    return nullptr;
}

BodyEntry& PhysicsWorld::Impl::ensureBody(Rigidbody& rb) {
    if (BodyEntry* b = entryOf(rb)) return *b;
    auto owned = std::make_unique<BodyEntry>();
    BodyEntry& b = *owned;
    b.type = HandleType::Body;
    b.owner = &b;
    b.world = this;
    b.rb = &rb;
    b.transform = &rb.transform();
    b.compound = std::make_unique<btCompoundShape>(false, 0);
    btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, b.compound.get());
    b.body = std::make_unique<btRigidBody>(info);
    b.body->setUserPointer(static_cast<Handle*>(&b));
    // Gravity, damping and sleep are ours: useGravity per body, drag after the step.
    b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b.body->setDamping(0, 0);
    b.body->setSleepingThresholds(0.1f, 0.1f);
    b.mass = rb.mass;
    b.gravity = rb.useGravity;
    b.com = rb.centerOfMass;
    applyFreezeRotation(b, rb.freezeRotation);
    setKinematicFlags(b, rb.isKinematic);
    updateMass(b);
    readPose(b);
    const btTransform tr = bodyFrame(b.position, b.rotation, b.com);
    b.body->setWorldTransform(tr);
    b.body->setInterpolationWorldTransform(tr);
    b.ownIndex = bodyStore.size();
    bodyStore.push_back(std::move(owned));
    bodySlot(rb) = b.body.get();
    return b;
}

void PhysicsWorld::Impl::readPose(BodyEntry& b) {
    const Transform& t = *b.transform;
    b.position = t.position();
    b.rotation = t.rotation();
    b.scale = t.lossyScale();
    b.signature = chainSignature(t, nullptr);
    settlePose(b);
}

void PhysicsWorld::Impl::settlePose(BodyEntry& b) {
    // With the previous and the stepped pose equal, showBetweenSteps has nothing to blend and
    // leaves the object where it stands.
    b.prevPosition = b.stepPosition = b.position;
    b.prevRotation = b.stepRotation = b.rotation;
    b.shown = false;
}

// Changes flags and state only. For a body already in the world use setKinematic, which also
// registers it anew.
void PhysicsWorld::Impl::setKinematicFlags(BodyEntry& b, bool on) {
    btRigidBody& body = *b.body;
    b.kinematic = on;
    b.kind = on ? Kind::Kinematic : Kind::Dynamic;
    int flags = body.getCollisionFlags();
    // Either way the body starts still: a kinematic one's velocity was only that of its moves.
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
    if (on) {
        body.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        // Bullet works out a kinematic body's velocity only while it is not asleep, so it must
        // never fall asleep.
        body.forceActivationState(DISABLE_DEACTIVATION);
        // That velocity is the way from the interpolation transform to the current one. Starting
        // with both equal gives none until the first move.
        body.setInterpolationWorldTransform(body.getWorldTransform());
    } else {
        body.setCollisionFlags(flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        // Has to be forced: a plain activate() cannot take a body out of DISABLE_DEACTIVATION.
        body.forceActivationState(ACTIVE_TAG);
        body.activate(true);
    }
    // Each part carries a copy of its body's kind, which has to change along with it.
    for (ColliderEntry* t : b.triggers) t->kind = b.kind;
    for (ColliderEntry* s : b.solids) s->kind = b.kind;
}

void PhysicsWorld::Impl::setKinematic(BodyEntry& b, bool on) {
    // Bullet sorts a body into its list of moving ones when it is added, by flags that the mass
    // also sets. So the body is taken out, changed, and only then put back.
    if (b.inWorld) world.removeRigidBody(b.body.get());
    setKinematicFlags(b, on);
    updateMass(b);
    if (b.inWorld) {
        // The world's own Filter decides which pairs may meet and reads neither this group nor
        // this mask.
        world.addRigidBody(b.body.get(), 1, -1);
        for (ColliderEntry* t : b.triggers) refreshProxy(t->object.get());
    }
}

void PhysicsWorld::Impl::updateMass(BodyEntry& b) {
    btRigidBody& body = *b.body;
    if (b.kinematic) {
        body.setMassProps(0, btVector3(0, 0, 0));
    } else {
        // Mass 0 would make the body static to Bullet, so a zero or negative field counts as
        // 0.0001.
        const float m = std::max(b.mass, 1e-4f);
        btVector3 inertia(0, 0, 0);
        if (!b.solids.empty()) body.getCollisionShape()->calculateLocalInertia(m, inertia);
        if (!(inertia.x() > 0 && inertia.y() > 0 && inertia.z() > 0)) {
            // No solid part (or a concave one): the inertia of a 1 m ball of that mass.
            inertia.setValue(0.1f * m, 0.1f * m, 0.1f * m);
        }
        // In the fallback, 10 kg gives 2/5 · 10 · 0.5² = 1 on each axis.
        body.setMassProps(m, inertia);
    }
    // Bullet caches the inverse inertia in world axes, and setMassProps does not refresh it.
    body.updateInertiaTensor();
    // Bullet stores gravity as a force, mass times acceleration. Left over from 1 kg, it would
    // pull a 2 kg body at half the rate, so each change of mass sets it again.
    applyGravity(b);
}

void PhysicsWorld::Impl::applyGravity(BodyEntry& b) {
    b.body->setGravity(b.gravity && !b.kinematic ? toBt(gravityValue) : btVector3(0, 0, 0));
}

void PhysicsWorld::Impl::applyFreezeRotation(BodyEntry& b, bool on) {
    b.freezeRotation = on;
    // Bullet's angular factor scales what the solver and torques do to the spin; 0 leaves it
    // to game code alone.
    b.body->setAngularFactor(on ? 0.f : 1.f);
    // Spin left from before would go on, as the solver could no longer slow it.
    if (on) b.body->setAngularVelocity(btVector3(0, 0, 0));
}

void PhysicsWorld::Impl::rebuildShape(BodyEntry& b) {
    // Held to the end of the function, because the body may point at the old compound until
    // setCollisionShape below.
    std::unique_ptr<btCompoundShape> old = std::move(b.compound);
    b.layers = 0;
    for (ColliderEntry* s : b.solids) {
        s->local = localPoseOf(*s, b);
        // One bit per layer in use: solids on layers 0 and 3 give 1 | 8 = 9. setMatrix tests this
        // mask to find the bodies a change concerns.
        b.layers |= 1u << s->layer;
    }
    for (ColliderEntry* t : b.triggers) t->local = localPoseOf(*t, b);
    btCollisionShape* shape;
    b.compound = std::make_unique<btCompoundShape>(false, static_cast<int>(b.solids.size()));
    // A lone solid that sits right in the body's frame is used directly, without a compound around
    // it.
    if (b.solids.size() == 1 && nearlyIdentity(b.solids.front()->local)) {
        shape = b.solids.front()->shape.get();
    } else {
        for (ColliderEntry* s : b.solids) b.compound->addChildShape(s->local, s->shape.get());
        shape = b.compound.get();
    }
    b.body->setCollisionShape(shape);
    // After the new shape is set, since the inertia is computed from it.
    updateMass(b);
    if (b.inWorld) {
        // New proxy: the pair filter sees the new layers, and cached child algorithms go.
        world.updateSingleAabb(b.body.get());
        refreshProxy(b.body.get());
    }
}

void PhysicsWorld::Impl::enableBody(Rigidbody& rb) {
    BodyEntry& b = ensureBody(rb);
    if (b.inWorld) return;
    b.mass = rb.mass;
    b.gravity = rb.useGravity;
    b.com = rb.centerOfMass;
    if (rb.isKinematic != b.kinematic) setKinematicFlags(b, rb.isKinematic);
    readPose(b);
    const btTransform tr = bodyFrame(b.position, b.rotation, b.com);
    b.body->setWorldTransform(tr);
    b.body->setInterpolationWorldTransform(tr);
    if (!b.kinematic) b.body->activate(true);
    world.addRigidBody(b.body.get(), 1, -1);
    b.inWorld = true;
    b.slot = bodies.size();
    bodies.push_back(&b);
    // Colliders already enabled below this body now belong to it.
    joining.clear();
    collectEnabledColliders(*b.transform, joining);
    for (ColliderEntry* e : joining) {
        if (e->body == &b || findBodyFor(*e) != &b) continue;
        detach(*e);
        attach(*e, false);
    }
    joining.clear();
    rebuildShape(b);
    for (ColliderEntry* t : b.triggers) placeAttachedTrigger(*t);
}

// Fills the gap with the last body, so nothing is shifted but the order is not kept. Removing the
// first of A, B, C leaves C, B, with C's slot now 0. If the body is the last one, it is written
// onto itself and dropped.
void PhysicsWorld::Impl::removeFromBodyList(BodyEntry& b) {
    BodyEntry* last = bodies.back();
    bodies[b.slot] = last;
    last->slot = b.slot;
    bodies.pop_back();
}

void PhysicsWorld::Impl::disableBody(Rigidbody& rb) {
    BodyEntry* b = entryOf(rb);
    if (!b || !b->inWorld) return;
    world.removeRigidBody(b->body.get());
    b->inWorld = false;
    removeFromBodyList(*b);
    leaving.assign(b->solids.begin(), b->solids.end());
    leaving.insert(leaving.end(), b->triggers.begin(), b->triggers.end());
    for (ColliderEntry* e : leaving) detach(*e);
    // What was part of this body is static now, or part of the next body up.
    for (ColliderEntry* e : leaving) attach(*e, true);
    leaving.clear();
}

void PhysicsWorld::Impl::collectEnabledColliders(Transform& t, std::vector<ColliderEntry*>& out) const {
    GameObject& go = t.gameObject();
    if (!go.activeInHierarchy()) return;
    for (const auto& comp : go.components())
        if (auto* c = dynamic_cast<Collider*>(comp.get()))
            if (ColliderEntry* e = entryOf(*c); e && e->enabled) out.push_back(e);
    for (Transform* child : t.children()) collectEnabledColliders(*child, out);
}

void PhysicsWorld::Impl::destroyBody(Rigidbody& rb) {
    BodyEntry* b = entryOf(rb);
    if (!b) return;
    if (b->inWorld) {
        world.removeRigidBody(b->body.get());
        b->inWorld = false;
        removeFromBodyList(*b);
    }
    // Parts still here (a body torn down without OnDisable) are placed again at the next step.
    for (auto* list : {&b->solids, &b->triggers}) {
        for (ColliderEntry* e : *list) {
            if (e->object && e->object->getBroadphaseHandle()) world.removeCollisionObject(e->object.get());
            e->object.reset();
            // pushChanges places again only colliders with no body, object or cluster, so the
            // links to this body must go first.
            e->body = nullptr;
            e->owner = nullptr;
            reattach.push_back(e);
        }
        list->clear();
    }
    bodySlot(rb) = nullptr;
    b->body->setCollisionShape(nullptr);
    // Read before the entry is freed. The last entry moves into this place and learns its new
    // index; `b` is gone afterwards.
    const std::size_t i = b->ownIndex;
    bodyStore[i] = std::move(bodyStore.back());
    bodyStore[i]->ownIndex = i;
    bodyStore.pop_back();
}

void PhysicsWorld::Impl::syncBody(BodyEntry& b) {
    Rigidbody& rb = *b.rb;
    if (rb.isKinematic != b.kinematic) setKinematic(b, rb.isKinematic);
    if (!b.kinematic && rb.mass != b.mass) {
        b.mass = rb.mass;
        updateMass(b);
    }
    if (rb.useGravity != b.gravity) {
        b.gravity = rb.useGravity;
        applyGravity(b);
        if (b.gravity) b.body->activate(true);
    }
    if (rb.freezeRotation != b.freezeRotation) applyFreezeRotation(b, rb.freezeRotation);
    bool rebuild = false, place = false;
    if (rb.centerOfMass != b.com) {
        b.com = rb.centerOfMass;
        rebuild = place = true;
    }
    const Transform& t = *b.transform;
    const std::uint64_t sig = chainSignature(t, nullptr);
    if (sig != b.signature) {
        b.signature = sig;
        const Vec3 s = t.lossyScale();
        if (s != b.scale) {
            b.scale = s;
            for (auto* list : {&b.solids, &b.triggers})
                for (ColliderEntry* e : *list) applyScale(*e, e->collider->transform().lossyScale());
            rebuild = true;
        }
        const Vec3 p = t.position();
        const Quat q = t.rotation();
        if (p != b.position || q != b.rotation) {
            b.position = p;
            b.rotation = q;
            place = true;
        }
    }
    for (auto* list : {&b.solids, &b.triggers}) {
        for (ColliderEntry* e : *list) rebuild |= syncPart(*e, b);
    }
    if (rebuild) rebuildShape(b);
    btRigidBody& body = *b.body;
    if (place) {
        // Game code moved the object: the body is put there, keeping its velocity, and shown
        // there from the next frame on rather than sliding from where it was.
        settlePose(b);
        const btTransform tr = bodyFrame(b.position, b.rotation, b.com);
        body.setWorldTransform(tr);
        body.setInterpolationWorldTransform(tr);
        if (!b.kinematic) body.activate(true);
    }
    if (b.movePending || b.rotatePending) {
        const btTransform& cur = body.getWorldTransform();
        const Quat q = b.rotatePending ? b.rotateTarget : fromBt(cur.getRotation());
        const Vec3 p =
            b.movePending ? b.moveTarget : fromBt(cur.getOrigin()) - fromBt(cur.getRotation()) * b.com;
        const btTransform tr = bodyFrame(p, q, b.com);
        body.setWorldTransform(tr);
        // A kinematic body sweeps to its target: Bullet gives it the velocity of the move.
        if (!b.kinematic) {
            body.setInterpolationWorldTransform(tr);
            body.activate(true);
        }
        b.movePending = b.rotatePending = false;
        b.movedThisStep = true;
    }
    for (ColliderEntry* tr : b.triggers) placeAttachedTrigger(*tr);
    b.preVelocity = body.getLinearVelocity();
    b.preAngular = body.getAngularVelocity();
    b.preCenter = body.getCenterOfMassPosition();
}

void PhysicsWorld::Impl::placeIfMoved(BodyEntry& b) {
    if (b.inWorld && chainSignature(*b.transform, nullptr) != b.signature) syncBody(b);
}

bool PhysicsWorld::Impl::syncPart(ColliderEntry& e, BodyEntry& b) {
    Collider& c = *e.collider;
    bool rebuild = false;
    // The collider's own settings tell the world when they are set; its object's layer and the
    // transforms between it and the body do not, and are looked at every step.
    const bool settings = e.settingsSet;
    e.settingsSet = false;
    if (settings && c.isTrigger != e.isTrigger) {
        changed.push_back(&e);
        return false;
    }
    const int layer = e.transform->gameObject().layer();
    if (layer != e.layer) {
        e.layer = layer;
        e.layers = 1u << layer;
        if (e.object) refreshProxy(e.object.get());
        rebuild = !e.object;
    }
    if (settings && c.center != e.center) {
        e.center = c.center;
        rebuild = true;
    }
    if (settings && e.shapeKind != ShapeKind::Fixed && dimsOf(e) != e.dims)
        rebuild |= reshape(e) && !e.object;
    if (e.transform != b.transform) {
        const Transform& ct = *e.transform;
        const std::uint64_t sig = chainSignature(ct, b.transform);
        if (sig != e.signature) {
            e.signature = sig;
            if (!ct.isChildOf(*b.transform) || findBodyFor(e) != &b) {
                changed.push_back(&e);
                return false;
            }
            applyScale(e, ct.lossyScale());
            rebuild = true;
        }
    }
    if (rebuild && e.object) {
        e.local = localPoseOf(e, b);
        return false;
    }
    return rebuild;
}

void PhysicsWorld::Impl::writeBack(BodyEntry& b) {
    const btTransform& tr = b.body->getWorldTransform();
    const Quat q = fromBt(tr.getRotation());
    Transform& t = *b.transform;
    // Most bodies keep their centre of mass at their origin: no turn of it to take off.
    t.setPositionAndRotation(b.com == Vec3{} ? fromBt(tr.getOrigin()) : fromBt(tr.getOrigin()) - q * b.com,
                             q);
    b.position = t.position();
    b.rotation = t.rotation();
    b.signature = chainSignature(t, nullptr);
    b.stepPosition = b.position;
    b.stepRotation = b.rotation;
    b.shown = false;
    b.movedThisStep = false;
}

void PhysicsWorld::Impl::restoreStepped() {
    for (BodyEntry* b : bodies) {
        if (!b->shown) continue;
        b->shown = false;
        Transform& t = *b->transform;
        if (chainSignature(t, nullptr) != b->signature) continue;  // placed by game code
        // As the step left it, bit for bit: the rotation was read back from the transform.
        t.setPositionAndUnitRotation(b->stepPosition, b->stepRotation);
        b->position = t.position();
        b->rotation = t.rotation();
        b->signature = chainSignature(t, nullptr);
    }
}

void PhysicsWorld::Impl::showBetweenSteps(float alpha) {
    for (BodyEntry* b : bodies) {
        if (!b->rb->interpolate) continue;
        if (b->prevPosition == b->stepPosition && b->prevRotation == b->stepRotation) continue;
        Transform& t = *b->transform;
        // Game code placed it since the step: it stands where it was put.
        if (chainSignature(t, nullptr) != b->signature) continue;
        // A frame that ends on a step (alpha 0) shows the step before, exactly.
        if (alpha <= 0.f)
            t.setPositionAndUnitRotation(b->prevPosition, b->prevRotation);
        else
            t.setPositionAndRotation(Vec3::lerp(b->prevPosition, b->stepPosition, alpha),
                                     Quat::slerp(b->prevRotation, b->stepRotation, alpha));
        b->position = t.position();
        b->rotation = t.rotation();
        b->signature = chainSignature(t, nullptr);
        b->shown = true;
    }
}

void PhysicsWorld::Impl::writeBackAll(float dt) {
    for (BodyEntry* b : bodies) {
        b->prevPosition = b->stepPosition;
        b->prevRotation = b->stepRotation;
        btRigidBody& body = *b->body;
        if (b->kinematic) {
            if (b->movedThisStep) writeBack(*b);
            continue;
        }
        if (body.getActivationState() == ISLAND_SLEEPING && !b->movedThisStep) continue;
        const float drag = std::max(0.f, b->rb->drag), angularDrag = std::max(0.f, b->rb->angularDrag);
        if (drag > 0) body.setLinearVelocity(body.getLinearVelocity() / (1.f + drag * dt));
        if (angularDrag > 0) body.setAngularVelocity(body.getAngularVelocity() / (1.f + angularDrag * dt));
        writeBack(*b);
    }
}

}  // namespace engine
