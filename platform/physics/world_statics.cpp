// The grouped static colliders: one compound per cell, the bodies asleep near a change woken,
// and the watch on static transforms and settings: game code's sets mark a static collider
// dirty, and a step looks at the dirty ones alone.
#include <algorithm>

#include "platform/physics/detail/world_impl.h"

namespace engine {

// Looks the cell up by a linear search and creates its cluster on first use, already in the world
// but with an empty compound. Height plays no part, so colliders stacked above each other share a
// cluster.
Cluster& PhysicsWorld::Impl::clusterAt(const btVector3& p) {
    // Floor, not a plain cast, so that -0.5 of a cell falls in cell -1 instead of sharing cell 0
    // with +0.5.
    const auto cx = static_cast<std::int64_t>(std::floor(p.x() / kClusterCell));
    const auto cz = static_cast<std::int64_t>(std::floor(p.z() / kClusterCell));
    // x fills the upper half and z the lower; the mask stops a negative z from spilling its sign
    // into x's half. Cell (1, -1) gives 0x1FFFFFFFF.
    const std::int64_t cell = (cx << 32) ^ (cz & 0xFFFFFFFF);
    for (auto& c : clusters)
        if (c->cell == cell) return *c;
    auto owned = std::make_unique<Cluster>();
    Cluster& c = *owned;
    c.type = HandleType::Cluster;
    c.world = this;
    c.cell = cell;
    c.shape = std::make_unique<btCompoundShape>(true);
    c.object = std::make_unique<btCollisionObject>();
    c.object->setCollisionShape(c.shape.get());
    c.object->setUserPointer(static_cast<Handle*>(&c));
    c.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    c.object->forceActivationState(ISLAND_SLEEPING);
    world.addCollisionObject(c.object.get(), 1, -1);
    clusters.push_back(std::move(owned));
    return c;
}

// The slack catches bodies that rest against the region without quite overlapping it.
void PhysicsWorld::Impl::wakeBodiesIn(btVector3 lo, btVector3 hi) {
    const btVector3 slack(0.05f, 0.05f, 0.05f);
    lo -= slack;
    hi += slack;
    btVector3 blo, bhi;
    for (BodyEntry* b : bodies) {
        if (b->kinematic || b->body->isActive()) continue;
        b->body->getAabb(blo, bhi);
        if (TestAabbAgainstAabb2(lo, hi, blo, bhi)) b->body->activate(true);
    }
}

void PhysicsWorld::Impl::wakeBodiesOn(const Cluster& c) {
    btVector3 lo, hi;
    boundsOf(*c.object, lo, hi);
    wakeBodiesIn(lo, hi);
}

// The mask is the union of the members' layers, each of which must be 0 to 31: layers 3 and 5 give
// 0x28. An unchanged mask leaves the proxy alone.
void PhysicsWorld::Impl::refreshClusterLayers(Cluster& c) {
    std::uint32_t layers = 0;
    for (ColliderEntry* m : c.members) layers |= 1u << m->layer;
    if (layers == c.layers) return;
    c.layers = layers;
    refreshProxy(c.object.get());
}

void PhysicsWorld::Impl::joinCluster(ColliderEntry& e) {
    const btTransform pose = worldPoseOf(e);
    Cluster& c = clusterAt(pose.getOrigin());
    e.cluster = &c;
    // A member's index is also its child index in the compound, so both lists must grow and shrink
    // in step.
    e.clusterIndex = static_cast<int>(c.members.size());
    c.members.push_back(&e);
    // The world pose serves as the child's local pose because the cluster's object stays at the
    // identity transform.
    c.shape->addChildShape(pose, e.shape.get());
    world.updateSingleAabb(c.object.get());
    refreshClusterLayers(c);
    wakeBodiesOn(c);
}

void PhysicsWorld::Impl::leaveCluster(ColliderEntry& e) {
    Cluster& c = *e.cluster;
    const int i = e.clusterIndex;
    // Taken before the removal, so bodies that leaned on the departing collider are still inside
    // the bounds woken at the end.
    btVector3 lo, hi;
    boundsOf(*c.object, lo, hi);
    // Bullet moves the last child into the freed place; so do we.
    c.shape->removeChildShapeByIndex(i);
    c.members[static_cast<std::size_t>(i)] = c.members.back();
    // Removing A from A, B, C leaves C, B with C at index 0. If e is itself the last member this
    // writes to e, so its index is reset to -1 only afterwards.
    c.members[static_cast<std::size_t>(i)]->clusterIndex = i;
    c.members.pop_back();
    e.cluster = nullptr;
    e.clusterIndex = -1;
    if (c.members.empty()) {
        world.removeCollisionObject(c.object.get());
        // This destroys c, so the object must already be out of the world and c must not be used
        // below.
        std::erase_if(clusters, [&](const std::unique_ptr<Cluster>& k) { return k.get() == &c; });
    } else {
        // Removing a child by index does not shrink the compound's bounds.
        c.shape->recalculateLocalAabb();
        world.updateSingleAabb(c.object.get());
        refreshClusterLayers(c);
    }
    wakeBodiesIn(lo, hi);
}

namespace physics_detail {

void settingChanged(Collider& c) {
    ColliderEntry* e = PhysicsWorld::Impl::entryOf(c);
    if (!e) return;  // read when it is enabled
    if (e->watching)
        e->world->markDirty(*e);
    else if (e->body)
        e->settingsSet = true;  // its body looks at the next step
}

}  // namespace physics_detail

// The flag keeps a collider in the list at most once, however many sets happen between steps.
void PhysicsWorld::Impl::markDirty(ColliderEntry& e) {
    if (e.dirty) return;
    e.dirty = true;
    dirtyStatics.push_back(&e);
}

void PhysicsWorld::Impl::transformChanged(Transform& t) {
    for (const auto& comp : t.gameObject().components())
        if (auto* c = dynamic_cast<Collider*>(comp.get()))
            if (ColliderEntry* e = entryOf(*c); e && e->watching) markDirty(*e);
}

void PhysicsWorld::Impl::watchStatic(ColliderEntry& e) {
    if (e.watching) return;
    e.collider->transform().watch(*this);
    e.watching = true;
}

void PhysicsWorld::Impl::unwatchStatic(ColliderEntry& e) {
    if (e.watching) {
        e.collider->transform().unwatch();
        e.watching = false;
    }
    if (e.dirty) {
        // Otherwise the list would keep a pointer to a collider that is no longer watched.
        std::erase(dirtyStatics, &e);
        e.dirty = false;
    }
}

// Returns true when the collider now belongs under a body and was queued in `changed`; the caller
// then skips its settings.
bool PhysicsWorld::Impl::staticMoved(ColliderEntry& e) {
    // Moved under a body (reparented)?
    if (findBodyFor(e)) {
        changed.push_back(&e);
        return true;
    }
    const Vec3 s = e.collider->transform().lossyScale();
    if (s != e.scale) applyScale(e, s);
    placeStatic(e);
    return false;
}

// Wakes bodies around both the old and the new bounds, which for a grouped collider are the whole
// cluster's. The collider keeps its cluster even if it moves beyond that cell.
void PhysicsWorld::Impl::placeStatic(ColliderEntry& e) {
    btCollisionObject& o = e.cluster ? *e.cluster->object : *e.object;
    btVector3 lo, hi, lo2, hi2;
    boundsOf(o, lo, hi);
    if (Cluster* c = e.cluster)
        c->shape->updateChildTransform(e.clusterIndex, worldPoseOf(e), true);
    else
        e.object->setWorldTransform(worldPoseOf(e));
    world.updateSingleAabb(&o);
    boundsOf(o, lo2, hi2);
    lo.setMin(lo2);
    hi.setMax(hi2);
    wakeBodiesIn(lo, hi);
}

void PhysicsWorld::Impl::staticSettings(ColliderEntry& e) {
    Collider& c = *e.collider;
    if (c.isTrigger != e.isTrigger) {
        changed.push_back(&e);
        return;
    }
    const int layer = c.gameObject().layer();
    if (layer != e.layer) {
        // Must precede the mask refresh below, which reads each member's layer.
        e.layer = layer;
        e.layers = 1u << layer;
        if (Cluster* k = e.cluster) {
            // Bullet filters a cluster's children as it meets them: drop what it keeps of the old layer.
            refreshClusterLayers(*k);
            // Needed even when the mask is unchanged: with members on layers 3, 3 and 5, moving
            // one from 3 to 5 still gives 0x28, and the call above returns early.
            refreshProxy(k->object.get());
            wakeBodiesOn(*k);
        } else {
            refreshProxy(e.object.get());
        }
    }
    bool moved = false;
    if (c.center != e.center) {
        e.center = c.center;
        moved = true;
    }
    if (e.shapeKind != ShapeKind::Fixed && dimsOf(e) != e.dims) moved |= reshape(e);
    // One placement covers a new centre and a new shape together.
    if (moved) placeStatic(e);
}

void PhysicsWorld::Impl::applyStaticChanges() {
    // Placing a collider touches no transform, so the list holds still while it is read.
    for (ColliderEntry* e : dirtyStatics) {
        // Cleared before the checks, so a collider skipped here can be marked again later.
        e->dirty = false;
        if (!e->enabled || e->body || !(e->cluster || e->object)) continue;
        if (!staticMoved(*e)) staticSettings(*e);
    }
    dirtyStatics.clear();
}

}  // namespace engine
