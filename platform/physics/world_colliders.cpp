// Colliders entering and leaving the world: their shapes, scale and settings, and where each
// goes (a part of its body, a trigger object following it, a static cluster, or an object of
// its own).
#include <algorithm>

#include "platform/log.h"
#include "platform/physics/detail/world_impl.h"

namespace engine {

ShapeKind PhysicsWorld::Impl::shapeKindOf(const Collider& c) {
    if (dynamic_cast<const BoxCollider*>(&c)) return ShapeKind::Box;
    if (dynamic_cast<const SphereCollider*>(&c)) return ShapeKind::Sphere;
    if (dynamic_cast<const CapsuleCollider*>(&c)) return ShapeKind::Capsule;
    return ShapeKind::Fixed;
}

// The casts are unchecked, so shapeKind must already come from shapeKindOf for this same collider.
// Fields are packed from x on: a capsule of radius 0.5 and height 2 gives {0.5, 2, 0}.
Vec3 PhysicsWorld::Impl::dimsOf(const ColliderEntry& e) {
    switch (e.shapeKind) {
        case ShapeKind::Box:
            return static_cast<const BoxCollider*>(e.collider)->size;
        case ShapeKind::Sphere:
            return {static_cast<const SphereCollider*>(e.collider)->radius, 0, 0};
        case ShapeKind::Capsule: {
            auto* c = static_cast<const CapsuleCollider*>(e.collider);
            return {c->radius, c->height, 0};
        }
        default:
            return {};
    }
}

// Builds the new shape from the collider's present fields before giving anything up, so if
// building throws, the collider goes on with its old shape and the caller gets false.
bool PhysicsWorld::Impl::reshape(ColliderEntry& e) {
    std::unique_ptr<btCollisionShape> fresh;
    try {
        fresh.reset(static_cast<btCollisionShape*>(buildShape(*e.collider)));
    } catch (const std::exception& ex) {
        log::errorf("Physics", "{}: the new shape cannot be made: {}", e.collider->gameObject().path(),
                    ex.what());
        e.dims = dimsOf(e);
        return false;
    }
    // Stored as a Handle pointer because readers cast the void pointer back to Handle first and
    // only then to the entry.
    fresh->setUserPointer(static_cast<Handle*>(&e));
    const bool clustered = e.cluster != nullptr;
    if (clustered) leaveCluster(e);
    // Retired rather than freed, since e.object still points at the old shape until it is given
    // the new one below.
    retiredShapes.push_back(std::move(e.shape));
    e.shape = std::move(fresh);
    shapeSlot(*e.collider) = e.shape.get();
    e.dims = dimsOf(e);
    applyScale(e, e.scale);
    if (clustered) joinCluster(e);
    if (e.object) {
        e.object->setCollisionShape(e.shape.get());
        world.updateSingleAabb(e.object.get());
        refreshProxy(e.object.get());
    }
    return true;
}

// Signs are dropped and round shapes stay round: a lossy scale of (2, 1, -3) becomes (3, 3, 3) for
// a sphere, (3, 1, 3) for a capsule and (2, 1, 3) for the rest, each then multiplied by baseScale.
void PhysicsWorld::Impl::applyScale(ColliderEntry& e, Vec3 lossy) {
    const Vec3 a{std::fabs(lossy.x), std::fabs(lossy.y), std::fabs(lossy.z)};
    btVector3 s(a.x, a.y, a.z);
    switch (e.shape->getShapeType()) {
        case SPHERE_SHAPE_PROXYTYPE: {
            const float m = std::max({a.x, a.y, a.z});
            s.setValue(m, m, m);
            break;
        }
        case CAPSULE_SHAPE_PROXYTYPE: {
            const float r = std::max(a.x, a.z);
            s.setValue(r, a.y, r);
            break;
        }
        default:
            break;
    }
    const btVector3 want = s * e.baseScale;
    if ((e.shape->getLocalScaling() - want).length2() > 1e-12f) e.shape->setLocalScaling(want);
    e.scale = lossy;
}

void PhysicsWorld::Impl::enableCollider(Collider& c) {
    ColliderEntry* e = entryOf(c);
    if (e && e->enabled) return;
    // A fresh shape from the fields as they are now.
    std::unique_ptr<btCollisionShape> shape(static_cast<btCollisionShape*>(buildShape(c)));
    // The shape is built before this point, so a throw leaves neither a new entry nor a raised
    // count. A collider that was only disabled still has its entry and reuses it.
    if (!e) {
        auto owned = std::make_unique<ColliderEntry>();
        e = owned.get();
        e->collider = &c;
        e->transform = &c.transform();
        e->world = this;
        e->ownIndex = colliders.size();
        colliders.push_back(std::move(owned));
    }
    // Zero means no id yet; once given, the id outlasts disabling and enabling.
    if (idSlot(c) == 0) idSlot(c) = ++nextColliderId;
    e->shape = std::move(shape);
    e->shape->setUserPointer(static_cast<Handle*>(e));
    shapeSlot(c) = e->shape.get();
    e->baseScale.setValue(1, 1, 1);
    e->shapeOffset = {};
    if (auto* t = dynamic_cast<TerrainCollider*>(&c)) {
        auto [lo, hi] = std::minmax_element(t->heights.begin(), t->heights.end());
        e->baseScale.setValue(t->spacing, 1, t->spacing);
        // Bullet centres a height field on the middle of its height range, so heights from 2 to 10
        // need a shift of 6 upwards.
        e->shapeOffset = {0, (*lo + *hi) * 0.5f, 0};
    }
    // The order matters: dimsOf casts by shapeKind, and attach needs the layer and trigger flag
    // from readConfig and a shape that is already scaled.
    e->shapeKind = shapeKindOf(c);
    e->dims = dimsOf(*e);
    e->enabled = true;
    ++enabledColliders;
    readConfig(*e);
    applyScale(*e, c.transform().lossyScale());
    attach(*e, true);
}

void PhysicsWorld::Impl::readConfig(ColliderEntry& e) {
    e.layer = e.collider->gameObject().layer();
    e.isTrigger = e.collider->isTrigger;
    e.center = e.collider->center;
    e.trigger = e.isTrigger;
    e.layers = 1u << e.layer;
}

// e.body must be settled first, as it decides between kinematic and static. The caller still has
// to place the object and add it to the world.
btCollisionObject& PhysicsWorld::Impl::makeOwnObject(ColliderEntry& e) {
    e.object = std::make_unique<btCollisionObject>();
    btCollisionObject& o = *e.object;
    o.setCollisionShape(e.shape.get());
    o.setUserPointer(static_cast<Handle*>(&e));
    int flags = e.body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    if (e.isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    o.setCollisionFlags(flags);
    // Static objects sleep: Bullet then neither refreshes their bounds nor tests them against
    // sleeping bodies. Triggers on a body stay awake, as the body may move them.
    o.forceActivationState(e.body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    return o;
}

void PhysicsWorld::Impl::placeAttachedTrigger(ColliderEntry& t) {
    t.object->setWorldTransform(t.body->body->getWorldTransform() * t.local);
}

void PhysicsWorld::Impl::attach(ColliderEntry& e, bool rebuild) {
    BodyEntry* b = findBodyFor(e);
    e.body = b;
    e.owner = b;
    e.layers = 1u << e.layer;
    e.trigger = e.isTrigger;
    if (b) {
        e.kind = b->kind;
        // What was set on it while it was static (or before it came) is looked at anew.
        e.settingsSet = true;
        e.signature = chainSignature(e.collider->transform(), &b->rb->transform());
        if (e.isTrigger) {
            b->triggers.push_back(&e);
            e.local = localPoseOf(e, *b);
            makeOwnObject(e);
            placeAttachedTrigger(e);
            world.addCollisionObject(e.object.get(), 1, -1);
        } else {
            b->solids.push_back(&e);
            // Without the rebuild the solid is listed but not yet part of the body's shape; that
            // is then left to the caller.
            if (rebuild) rebuildShape(*b);
        }
    } else {
        e.kind = Kind::Static;
        if (clusterable(e)) {
            joinCluster(e);
        } else {
            makeOwnObject(e).setWorldTransform(worldPoseOf(e));
            world.addCollisionObject(e.object.get(), 1, -1);
            btVector3 lo, hi;
            boundsOf(*e.object, lo, hi);
            // Sleeping bodies are not tested against static objects, so those near the newcomer
            // are woken to notice it.
            wakeBodiesIn(lo, hi);
        }
        watchStatic(e);
    }
}

void PhysicsWorld::Impl::detach(ColliderEntry& e) {
    if (BodyEntry* b = e.body) {
        // Having an object of its own marks a trigger here, because solids of a body live in the
        // body's shape and get none.
        if (e.object) {
            std::erase(b->triggers, &e);
        } else {
            std::erase(b->solids, &e);
            rebuildShape(*b);
        }
    } else if (e.object || e.cluster) {
        if (e.cluster) leaveCluster(e);
        unwatchStatic(e);
    }
    if (e.object) {
        btVector3 lo, hi;
        // The bounds are taken while the object still exists; bodies are woken only after its
        // removal, so that whatever rested on it can fall.
        boundsOf(*e.object, lo, hi);
        if (e.object->getBroadphaseHandle()) world.removeCollisionObject(e.object.get());
        e.object.reset();
        if (!e.body) wakeBodiesIn(lo, hi);
    }
    std::erase(reattach, &e);
    e.body = nullptr;
    e.owner = nullptr;
}

void PhysicsWorld::Impl::disableCollider(Collider& c) {
    ColliderEntry* e = entryOf(c);
    if (!e || !e->enabled) return;
    detach(*e);
    e->enabled = false;
    --enabledColliders;
    forgetPairs(*e);
}

void PhysicsWorld::Impl::destroyCollider(Collider& c) {
    ColliderEntry* e = entryOf(c);
    if (!e) return;
    disableCollider(c);
    shapeSlot(c) = nullptr;
    // Read only after disabling, since exit callbacks run from there may destroy other colliders
    // and so move this entry.
    const std::size_t i = e->ownIndex;
    // The last entry fills the gap: destroying A in A, B, C leaves C, B. If the entry is itself
    // the last, the self-move keeps it in place and pop_back frees it.
    colliders[i] = std::move(colliders.back());
    colliders[i]->ownIndex = i;
    colliders.pop_back();
}

}  // namespace engine
