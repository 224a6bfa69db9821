// Queries: ray casts and sphere overlaps over the world as the last step left it.
#include <algorithm>

#include "platform/physics/detail/world_impl.h"

namespace engine {

namespace {

// A first filter on whole objects. A cluster's layers join those of its members: layers 0 and 3
// give 9, so mask 8 lets the cluster through although a hit may be on a layer 0 member. Both
// callbacks therefore check the collider again.
bool queryAccepts(const Handle* h, std::uint32_t mask, bool triggers, const BodyEntry* ignore) {
    if (!h || (h->layers & mask) == 0) return false;
    if (h->trigger && !triggers) return false;
    // An attached trigger carries its body as owner, so ignoring a body skips its triggers too.
    return !(ignore && h->owner == ignore);
}

// Keeps the nearest accepted hit. Bullet reports candidates in no useful order and uses
// m_closestHitFraction to discard those farther away.
struct RayCallback : btCollisionWorld::RayResultCallback {
    std::uint32_t mask;
    bool triggers;
    const BodyEntry* ignore;
    ColliderEntry* entry = nullptr;
    btVector3 normal{0, 0, 0};

    RayCallback(std::uint32_t m, bool t, const BodyEntry* i) : mask(m), triggers(t), ignore(i) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return queryAccepts(static_cast<const Handle*>(o->getUserPointer()), mask, triggers, ignore);
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        int child = -1;
        // A shape part of -1 marks the triangle index as a child index of a compound. Any other
        // value means a real triangle, which must not be used to look up a child.
        if (r.m_localShapeInfo && r.m_localShapeInfo->m_shapePart == -1)
            child = r.m_localShapeInfo->m_triangleIndex;
        ColliderEntry* c = PhysicsWorld::Impl::resolve(r.m_collisionObject, child);
        if (!c) {
            // A mesh inside a compound reports its triangle, not its child: take the first mesh.
            auto* h = static_cast<const Handle*>(r.m_collisionObject->getUserPointer());
            if (h && h->type == HandleType::Body)
                for (ColliderEntry* s : static_cast<const BodyEntry*>(h)->solids)
                    if (s->shape->isConcave()) {
                        c = s;
                        break;
                    }
        }
        // Returning the fraction unchanged turns down this hit without shortening the ray, so
        // colliders behind it can still be found.
        if (!c || !(mask & (1u << c->layer)) || (c->isTrigger && !triggers)) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        entry = c;
        // Bullet gives some normals in the object's own space; these are rotated into the world
        // here.
        normal = normalInWorldSpace
                     ? r.m_hitNormalLocal
                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};

// Collects colliders for overlapSphere, which must set all four fields before the test, as none
// has a default.
struct OverlapCallback : btCollisionWorld::ContactResultCallback {
    std::uint32_t mask;
    bool triggers;
    const btCollisionObject* probe;
    std::vector<Collider*>* out;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return queryAccepts(static_cast<const Handle*>(o->getUserPointer()), mask, triggers, nullptr);
    }

    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        // Bullet may put the probe on either side, so the other wrapper is found by comparison.
        const btCollisionObjectWrapper* other = w0->getCollisionObject() == probe ? w1 : w0;
        // For a compound, Bullet hands us the child's wrapper: its shape is the collider's.
        auto* e =
            static_cast<ColliderEntry*>(static_cast<Handle*>(other->getCollisionShape()->getUserPointer()));
        // A triangle mesh or height field hands us one of its triangles, a shape of Bullet's
        // own: the collider is then the object's.
        if (!e) {
            auto* h = static_cast<Handle*>(other->getCollisionObject()->getUserPointer());
            if (h && h->type == HandleType::Collider) e = static_cast<ColliderEntry*>(h);
        }
        if (!e || !(mask & (1u << e->layer)) || (e->isTrigger && !triggers)) return 0;
        // One collider can report several contact points, and a mesh several triangles; the search
        // keeps it in the list once.
        if (std::find(out->begin(), out->end(), e->collider) == out->end()) out->push_back(e->collider);
        return 0;
    }
};

}  // namespace

// Casts a segment and fills hit from the nearest collider that passes the filters. On a miss hit
// is left untouched.
bool PhysicsWorld::Impl::raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit,
                                 int layerMask, bool hitTriggers, const BodyEntry* ignore) {
    const Vec3 d = direction.normalized();
    // Written as a negation so that a NaN distance is refused along with zero and negative ones. A
    // direction without length gives no ray.
    if (!(maxDistance > 0) || d.sqrMagnitude() == 0) return false;
    const btVector3 from = toBt(origin), to = toBt(origin + d * maxDistance);
    RayCallback cb(static_cast<std::uint32_t>(layerMask), hitTriggers, ignore);
    world.rayTest(from, to, cb);
    // Tests the collider recorded by the callback, since every field of hit below is derived from
    // it.
    if (!cb.entry) return false;
    hit.point = fromBt(from.lerp(to, cb.m_closestHitFraction));
    hit.normal = fromBt(cb.normal).normalized();
    // The direction is unit length, so the fraction scales straight to distance: 0.25 of a 20 long
    // ray is 5.
    hit.distance = cb.m_closestHitFraction * maxDistance;
    hit.collider = cb.entry->collider;
    hit.gameObject = &hit.collider->gameObject();
    hit.rigidbody = cb.entry->body ? cb.entry->body->rb : nullptr;
    return true;
}

// Tests a temporary sphere that is never added to the world, so it can live on the stack and
// nothing needs removing afterwards. out is emptied first, also when the radius is refused.
void PhysicsWorld::Impl::overlapSphere(Vec3 center, float radius, int layerMask, bool includeTriggers,
                                       std::vector<Collider*>& out) {
    out.clear();
    if (!(radius > 0)) return;
    btSphereShape sphere(radius);
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(center)));
    OverlapCallback cb;
    cb.mask = static_cast<std::uint32_t>(layerMask);
    cb.triggers = includeTriggers;
    cb.probe = &probe;
    cb.out = &out;
    world.contactTest(&probe, cb);
}

}  // namespace engine
