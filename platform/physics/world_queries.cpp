// Queries: ray casts and sphere overlaps over the world as the last step left it.
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>

#include <algorithm>
#include <cmath>

#include "platform/physics/detail/world_impl.h"

namespace engine {

namespace {

bool queryAccepts(const Handle* h, std::uint32_t mask, bool triggers, const BodyEntry* ignore) {
    if (!h || (h->layers & mask) == 0) return false;
    if (h->trigger && !triggers) return false;
    return !(ignore && h->owner == ignore);
}

// Ray casts walk the broadphase trees themselves instead of calling btCollisionWorld::rayTest:
//  - Bullet tests every object along the whole ray even after a near hit; here the reach shrinks
//    to the nearest hit so far, and what lies beyond it is never looked at (traffic's sensors
//    mostly end at the car ahead);
//  - a grouped cell is filtered child by child (layer, trigger) before any shape test, not after;
//  - boxes, spheres and capsules, nearly every collider of a city, are met by their exact
//    formulas; Bullet's general convex cast iterates towards the surface and costs several times
//    as much. Meshes, height fields and any other shape still go through Bullet's own test.
// A ray that starts inside a box, sphere or capsule does not hit it, as Bullet's convex cast
// does not (it finds no surface normal there).

constexpr btScalar kFar = btScalar(1e30);

// A ray as the tree walk reads it: its origin, the inverse of its direction (a huge number along
// an axis it does not move along) and which way it goes along each axis, so that each box is met
// by its near and far faces without comparing them.
struct SlabRay {
    btVector3 o, inv;
    bool neg[3];

    SlabRay(const btVector3& origin, const btVector3& d) : o(origin) {
        for (int i = 0; i < 3; ++i) {
            inv[i] = d[i] == 0 ? kFar : 1 / d[i];
            neg[i] = inv[i] < 0;
        }
    }

    // Where the ray enters the box, if it does within `reach`.
    bool meets(const btDbvtVolume& v, btScalar reach, btScalar& enter) const {
        const btVector3 &lo = v.Mins(), &hi = v.Maxs();
        btScalar t0 = ((neg[0] ? hi : lo).x() - o.x()) * inv.x();
        btScalar t1 = ((neg[0] ? lo : hi).x() - o.x()) * inv.x();
        t0 = std::max(t0, ((neg[1] ? hi : lo).y() - o.y()) * inv.y());
        t1 = std::min(t1, ((neg[1] ? lo : hi).y() - o.y()) * inv.y());
        t0 = std::max(t0, ((neg[2] ? hi : lo).z() - o.z()) * inv.z());
        t1 = std::min(t1, ((neg[2] ? lo : hi).z() - o.z()) * inv.z());
        enter = std::max<btScalar>(t0, 0);
        return enter <= std::min(t1, reach);
    }
};

// Each leaf of the tree whose bounds the ray meets within `reach`, which the leaf may shorten.
// Of two children the nearer is looked at first, so that a near hit cuts the walk short.
template <class Leaf>
void walkTree(const btDbvt& tree, const SlabRay& ray, const btScalar& reach,
              std::vector<const btDbvtNode*>& stack, Leaf&& leaf) {
    btScalar enter = 0;
    if (!tree.m_root || !ray.meets(tree.m_root->volume, reach, enter)) return;
    const std::size_t base = stack.size();
    stack.push_back(tree.m_root);
    while (stack.size() > base) {
        const btDbvtNode* n = stack.back();
        stack.pop_back();
        if (n->isleaf()) {
            leaf(n);
            continue;
        }
        btScalar e0 = 0, e1 = 0;
        const bool m0 = ray.meets(n->childs[0]->volume, reach, e0);
        const bool m1 = ray.meets(n->childs[1]->volume, reach, e1);
        if (m0 && m1) {
            const bool firstNearer = e0 <= e1;
            stack.push_back(n->childs[firstNearer ? 1 : 0]);
            stack.push_back(n->childs[firstNearer ? 0 : 1]);
        } else if (m0 || m1) {
            stack.push_back(n->childs[m0 ? 0 : 1]);
        }
    }
}

// The box of half extents `half` round the origin, met from outside: the entry distance and the
// face's outward normal.
bool rayBox(const btVector3& o, const btVector3& d, const btVector3& half, btScalar reach, btScalar& t,
            btVector3& normal) {
    btScalar enter = -kFar, exit = kFar;
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < btScalar(1e-12)) {
            if (o[i] < -half[i] || o[i] > half[i]) return false;
            continue;
        }
        const btScalar inv = 1 / d[i];
        btScalar a = (-half[i] - o[i]) * inv, b = (half[i] - o[i]) * inv;
        if (a > b) std::swap(a, b);
        if (a > enter) {
            enter = a;
            axis = i;
        }
        exit = std::min(exit, b);
        if (enter > exit) return false;
    }
    if (axis < 0 || enter < 0 || enter > reach) return false;
    t = enter;
    normal.setZero();
    normal[axis] = d[axis] > 0 ? -1 : 1;
    return true;
}

// A sphere round the origin, met from outside; `o` is relative to its centre.
bool raySphere(const btVector3& o, const btVector3& d, btScalar r, btScalar reach, btScalar& t) {
    const btScalar b = o.dot(d), c = o.dot(o) - r * r;
    if (c < 0) return false;
    const btScalar disc = b * b - c;
    if (disc < 0) return false;
    t = -b - std::sqrt(disc);
    return t >= 0 && t <= reach;
}

// A capsule along local axis `k`: the straight part's half length `h`, radius `r`.
bool rayCapsule(const btVector3& o, const btVector3& d, int k, btScalar r, btScalar h, btScalar reach,
                btScalar& t, btVector3& normal) {
    btVector3 nearest(0, 0, 0);
    nearest[k] = std::clamp(o[k], -h, h);
    if ((o - nearest).length2() < r * r) return false;
    bool found = false;
    btScalar best = reach;
    btVector3 op = o, dp = d;
    op[k] = 0;
    dp[k] = 0;
    const btScalar a = dp.dot(dp);
    if (a > btScalar(1e-12)) {
        const btScalar b = op.dot(dp), c = op.dot(op) - r * r;
        const btScalar disc = b * b - a * c;
        if (disc >= 0) {
            const btScalar side = (-b - std::sqrt(disc)) / a;
            if (side >= 0 && side <= best && std::fabs(o[k] + side * d[k]) <= h) {
                best = side;
                normal = op + dp * side;
                found = true;
            }
        }
    }
    for (btScalar end : {-h, h}) {
        btVector3 c(0, 0, 0);
        c[k] = end;
        btScalar cap = 0;
        if (raySphere(o - c, d, r, best, cap)) {
            best = cap;
            normal = o + d * cap - c;
            found = true;
        }
    }
    if (!found) return false;
    t = best;
    normal.normalize();
    return true;
}

// Bullet's own ray test on one shape, for the shapes without a formula here; it answers only
// for hits nearer than the nearest so far.
struct NearestOnShape : btCollisionWorld::RayResultCallback {
    btVector3 normal{0, 0, 0};
    bool found = false;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        normal = normalInWorldSpace
                     ? r.m_hitNormalLocal
                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        found = true;
        return r.m_hitFraction;
    }
};

struct RayCast {
    std::uint32_t mask;
    bool triggers;
    const BodyEntry* ignore;
    btVector3 from, dir;
    btScalar length;
    btScalar reach;  // to the nearest hit so far, or the whole length
    ColliderEntry* entry = nullptr;
    btVector3 normal{0, 0, 0};
    std::vector<const btDbvtNode*>* stack;

    bool accepts(const ColliderEntry* c) const {
        return c && (mask & (1u << c->layer)) && (!c->isTrigger || triggers);
    }

    void take(btScalar t, const btVector3& worldNormal, ColliderEntry* c) {
        reach = t;
        normal = worldNormal;
        entry = c;
    }

    void shape(const btCollisionObject& o, const btCollisionShape& s, const btTransform& pose,
               ColliderEntry* c, int child) {
        btScalar t = 0;
        btVector3 n;
        switch (s.getShapeType()) {
            case BOX_SHAPE_PROXYTYPE: {
                const btVector3 lo = pose.invXform(from), ld = pose.getBasis().transpose() * dir;
                if (rayBox(lo, ld, static_cast<const btBoxShape&>(s).getHalfExtentsWithMargin(), reach, t, n))
                    take(t, pose.getBasis() * n, c);
                return;
            }
            case SPHERE_SHAPE_PROXYTYPE: {
                const btVector3 rel = from - pose.getOrigin();
                if (raySphere(rel, dir, static_cast<const btSphereShape&>(s).getRadius(), reach, t))
                    take(t, (rel + dir * t).normalized(), c);
                return;
            }
            case CAPSULE_SHAPE_PROXYTYPE: {
                const auto& cap = static_cast<const btCapsuleShape&>(s);
                const btVector3 lo = pose.invXform(from), ld = pose.getBasis().transpose() * dir;
                if (rayCapsule(lo, ld, cap.getUpAxis(), cap.getRadius(), cap.getHalfHeight(), reach, t, n))
                    take(t, pose.getBasis() * n, c);
                return;
            }
            default: {
                NearestOnShape cb;
                cb.m_closestHitFraction = reach / length;
                const btTransform fromT(btMatrix3x3::getIdentity(), from),
                    toT(btMatrix3x3::getIdentity(), from + dir * length);
                const btCollisionObjectWrapper wrap(nullptr, &s, &o, pose, -1, child);
                btCollisionWorld::rayTestSingleInternal(fromT, toT, &wrap, cb);
                if (cb.found) take(cb.m_closestHitFraction * length, cb.normal, c);
                return;
            }
        }
    }

    // A mesh child of a body's compound may sit in a wrapper of Bullet's own that names no
    // collider: the hit is then the body's first mesh.
    static ColliderEntry* orFirstMesh(ColliderEntry* c, const btCollisionObject& o) {
        if (c) return c;
        auto* h = static_cast<const Handle*>(o.getUserPointer());
        if (h && h->type == HandleType::Body)
            for (ColliderEntry* s : static_cast<const BodyEntry*>(h)->solids)
                if (s->shape->isConcave()) return s;
        return nullptr;
    }

    void object(const btCollisionObject& o) {
        if (!queryAccepts(static_cast<const Handle*>(o.getUserPointer()), mask, triggers, ignore)) return;
        const btTransform& pose = o.getWorldTransform();
        const btCollisionShape& s = *o.getCollisionShape();
        if (!s.isCompound()) {
            ColliderEntry* c = orFirstMesh(PhysicsWorld::Impl::resolve(&o, -1), o);
            if (accepts(c)) shape(o, s, pose, c, -1);
            return;
        }
        const auto& compound = static_cast<const btCompoundShape&>(s);
        auto child = [&](int i) {
            ColliderEntry* c = orFirstMesh(PhysicsWorld::Impl::resolve(&o, i), o);
            if (accepts(c)) shape(o, *compound.getChildShape(i), pose * compound.getChildTransform(i), c, i);
        };
        if (const btDbvt* tree = compound.getDynamicAabbTree()) {
            const btVector3 lo = pose.invXform(from), ld = pose.getBasis().transpose() * dir;
            walkTree(*tree, SlabRay(lo, ld), reach, *stack,
                     [&](const btDbvtNode* n) { child(n->dataAsInt); });
        } else {
            for (int i = 0; i < compound.getNumChildShapes(); ++i) child(i);
        }
    }
};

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
        if (std::find(out->begin(), out->end(), e->collider) == out->end()) out->push_back(e->collider);
        return 0;
    }
};

}  // namespace

bool PhysicsWorld::Impl::raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit,
                                 int layerMask, bool hitTriggers, const BodyEntry* ignore) {
    const Vec3 d = direction.normalized();
    if (!(maxDistance > 0) || d.sqrMagnitude() == 0) return false;
    if (rayStack.capacity() == 0) rayStack.reserve(256);
    RayCast ray{static_cast<std::uint32_t>(layerMask),
                hitTriggers,
                ignore,
                toBt(origin),
                toBt(d),
                maxDistance,
                maxDistance,
                nullptr,
                btVector3(0, 0, 0),
                &rayStack};
    const SlabRay slab(ray.from, ray.dir);
    // Both of the broadphase's trees: the moving objects' and the resting ones'.
    for (const btDbvt& tree : broadphase.m_sets) {
        walkTree(tree, slab, ray.reach, rayStack, [&](const btDbvtNode* n) {
            const auto* proxy = static_cast<const btBroadphaseProxy*>(n->data);
            ray.object(*static_cast<const btCollisionObject*>(proxy->m_clientObject));
        });
    }
    if (!ray.entry) return false;
    hit.point = fromBt(ray.from + ray.dir * ray.reach);
    hit.normal = fromBt(ray.normal).normalized();
    hit.distance = ray.reach;
    hit.collider = ray.entry->collider;
    hit.gameObject = &hit.collider->gameObject();
    hit.rigidbody = ray.entry->body ? ray.entry->body->rb : nullptr;
    return true;
}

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
