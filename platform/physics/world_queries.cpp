// Queries: ray casts and sphere overlaps over the world as the last step left it.
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>

#include <algorithm>
#include <cmath>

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

    bool meets(const btDbvtVolume& v, btScalar reach, btScalar& enter) const {
        return meets(v.Mins(), v.Maxs(), reach, enter);
    }
    // Where the ray enters the box, if it does within `reach`.
    bool meets(const btVector3& lo, const btVector3& hi, btScalar reach, btScalar& enter) const {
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

// The grid's cell of a coordinate, and the bucket of a cell.
int gridCell(btScalar v) {
    const btScalar c = std::floor(v / RayIndex::kCell);
    return static_cast<int>(std::clamp<btScalar>(c, -1e8f, 1e8f));
}
int gridBucket(int x, int z) {
    return static_cast<int>(
        (static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(z) * 19349663u) &
        (RayIndex::kBuckets - 1));
}
// A mover whose box spans this many cells along x or z is looked at by every ray.
constexpr int kWideCells = 4;
// A ray crossing more cells than this looks at every mover instead.
constexpr int kMostCellsWalked = 24;

// The static objects in [first, last) of `fixed` as a subtree at the end of `nodes`: split at the
// middle of their centres along the axis they spread most, down to two objects a leaf.
void buildFixed(RayIndex& ix, std::vector<btVector3>& lo, std::vector<btVector3>& hi, int first, int last) {
    const int at = static_cast<int>(ix.nodes.size());
    ix.nodes.emplace_back();
    btVector3 blo = lo[static_cast<std::size_t>(first)], bhi = hi[static_cast<std::size_t>(first)];
    btVector3 clo = (blo + bhi) * 0.5f, chi = clo;
    for (int i = first + 1; i < last; ++i) {
        const auto k = static_cast<std::size_t>(i);
        blo.setMin(lo[k]);
        bhi.setMax(hi[k]);
        const btVector3 c = (lo[k] + hi[k]) * 0.5f;
        clo.setMin(c);
        chi.setMax(c);
    }
    ix.nodes[static_cast<std::size_t>(at)].lo = blo;
    ix.nodes[static_cast<std::size_t>(at)].hi = bhi;
    if (last - first <= 2) {
        ix.nodes[static_cast<std::size_t>(at)].first = first;
        ix.nodes[static_cast<std::size_t>(at)].count = last - first;
        return;
    }
    const int axis = (chi - clo).maxAxis();
    const int mid = (first + last) / 2;
    // Sort the three parallel lists by centre along the axis (few objects: a plain sort).
    std::vector<int>& order = ix.order;
    order.clear();
    for (int i = first; i < last; ++i) order.push_back(i);
    std::nth_element(order.begin(), order.begin() + (mid - first), order.end(), [&](int a, int b) {
        return lo[static_cast<std::size_t>(a)][axis] + hi[static_cast<std::size_t>(a)][axis] <
               lo[static_cast<std::size_t>(b)][axis] + hi[static_cast<std::size_t>(b)][axis];
    });
    ix.scratchObjects.clear();
    ix.scratchLo.clear();
    ix.scratchHi.clear();
    for (int i : order) {
        ix.scratchObjects.push_back(ix.fixed[static_cast<std::size_t>(i)]);
        ix.scratchLo.push_back(lo[static_cast<std::size_t>(i)]);
        ix.scratchHi.push_back(hi[static_cast<std::size_t>(i)]);
    }
    for (int i = first; i < last; ++i) {
        const auto k = static_cast<std::size_t>(i), j = static_cast<std::size_t>(i - first);
        ix.fixed[k] = ix.scratchObjects[j];
        lo[k] = ix.scratchLo[j];
        hi[k] = ix.scratchHi[j];
    }
    buildFixed(ix, lo, hi, first, mid);
    ix.nodes[static_cast<std::size_t>(at)].second = static_cast<int>(ix.nodes.size());
    buildFixed(ix, lo, hi, mid, last);
}

}  // namespace

void PhysicsWorld::Impl::refreshRayIndex() {
    RayIndex& ix = rayIndex;
    const btCollisionObjectArray& objects = world.getCollisionObjectArray();
    if (ix.fixedBuilt != broadphase.fixedVersion) {
        ix.fixedBuilt = broadphase.fixedVersion;
        ix.fixed.clear();
        ix.fixedLo.clear();
        ix.fixedHi.clear();
        for (int i = 0; i < objects.size(); ++i) {
            const btCollisionObject* o = objects[i];
            const btBroadphaseProxy* p = o->getBroadphaseHandle();
            if (!p || !QueryBroadphase::resting(o)) continue;
            ix.fixed.push_back(o);
            ix.fixedLo.push_back(p->m_aabbMin);
            ix.fixedHi.push_back(p->m_aabbMax);
        }
        ix.nodes.clear();
        if (!ix.fixed.empty()) buildFixed(ix, ix.fixedLo, ix.fixedHi, 0, static_cast<int>(ix.fixed.size()));
    }
    if (ix.moversBuilt != broadphase.moverVersion) {
        ix.moversBuilt = broadphase.moverVersion;
        ix.movers.clear();
        for (int i = 0; i < objects.size(); ++i) {
            const btCollisionObject* o = objects[i];
            if (o->getBroadphaseHandle() && !QueryBroadphase::resting(o))
                ix.movers.push_back({btVector3(0, 0, 0), btVector3(0, 0, 0), o, 0});
        }
        broadphase.moversMoved = true;
    }
    if (!broadphase.moversMoved) return;
    broadphase.moversMoved = false;
    for (RayIndex::Mover& m : ix.movers) {
        const btBroadphaseProxy* p = m.object->getBroadphaseHandle();
        m.lo = p->m_aabbMin;
        m.hi = p->m_aabbMax;
    }
    // Each mover into the bucket of every cell its box meets (a counting sort: one pass counts,
    // one fills); a box wider than a few cells goes into every ray's list instead.
    ix.bucketStart.assign(RayIndex::kBuckets + 1, 0);
    ix.wide.clear();
    auto cells = [&](const RayIndex::Mover& m, int& x0, int& z0, int& x1, int& z1) {
        x0 = gridCell(m.lo.x());
        z0 = gridCell(m.lo.z());
        x1 = gridCell(m.hi.x());
        z1 = gridCell(m.hi.z());
        return x1 - x0 < kWideCells && z1 - z0 < kWideCells;
    };
    int x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    for (std::size_t i = 0; i < ix.movers.size(); ++i) {
        if (!cells(ix.movers[i], x0, z0, x1, z1)) {
            ix.wide.push_back(static_cast<int>(i));
            continue;
        }
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) ++ix.bucketStart[static_cast<std::size_t>(gridBucket(x, z)) + 1];
    }
    for (int b = 0; b < RayIndex::kBuckets; ++b)
        ix.bucketStart[static_cast<std::size_t>(b) + 1] += ix.bucketStart[static_cast<std::size_t>(b)];
    ix.bucketFill.assign(ix.bucketStart.begin(), ix.bucketStart.end() - 1);
    ix.bucketItems.resize(static_cast<std::size_t>(ix.bucketStart.back()));
    for (std::size_t i = 0; i < ix.movers.size(); ++i) {
        if (!cells(ix.movers[i], x0, z0, x1, z1)) continue;
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x)
                ix.bucketItems[static_cast<std::size_t>(
                    ix.bucketFill[static_cast<std::size_t>(gridBucket(x, z))]++)] = static_cast<int>(i);
    }
}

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
    refreshRayIndex();
    RayIndex& ix = rayIndex;
    btScalar enter = 0;
    // The moving objects first: the car ahead is the likeliest hit, and a near hit shortens the
    // walk of the rest. The ground cells the ray crosses, in order, each mover once.
    if (++ix.rayStamp == 0) {
        for (RayIndex::Mover& m : ix.movers) m.stamp = 0;
        ix.rayStamp = 1;
    }
    auto look = [&](int i) {
        RayIndex::Mover& m = ix.movers[static_cast<std::size_t>(i)];
        if (m.stamp == ix.rayStamp) return;
        m.stamp = ix.rayStamp;
        if (slab.meets(m.lo, m.hi, ray.reach, enter)) ray.object(*m.object);
    };
    for (int i : ix.wide) look(i);
    const btScalar ox = ray.from.x(), oz = ray.from.z(), dx = ray.dir.x(), dz = ray.dir.z();
    int cx = gridCell(ox), cz = gridCell(oz);
    const int ex = gridCell(ox + dx * ray.reach), ez = gridCell(oz + dz * ray.reach);
    if (std::abs(ex - cx) + std::abs(ez - cz) > kMostCellsWalked) {
        // A long ray: every mover is fewer tests than the cells it crosses.
        for (std::size_t i = 0; i < ix.movers.size(); ++i) look(static_cast<int>(i));
    } else {
        // Cell by cell along the ray (the crossings of the cell lines in x and in z, whichever
        // comes first), until the next cell begins beyond the nearest hit.
        const int sx = dx > 0 ? 1 : -1, sz = dz > 0 ? 1 : -1;
        const btScalar cell = RayIndex::kCell;
        btScalar nextX = dx == 0 ? kFar : ((static_cast<btScalar>(cx) + (dx > 0 ? 1 : 0)) * cell - ox) / dx;
        btScalar nextZ = dz == 0 ? kFar : ((static_cast<btScalar>(cz) + (dz > 0 ? 1 : 0)) * cell - oz) / dz;
        const btScalar stepX = dx == 0 ? kFar : cell / std::fabs(dx),
                       stepZ = dz == 0 ? kFar : cell / std::fabs(dz);
        for (int guard = 0; guard <= kMostCellsWalked + 1; ++guard) {
            const int b = gridBucket(cx, cz);
            for (int k = ix.bucketStart[static_cast<std::size_t>(b)];
                 k < ix.bucketStart[static_cast<std::size_t>(b) + 1]; ++k)
                look(ix.bucketItems[static_cast<std::size_t>(k)]);
            if (cx == ex && cz == ez) break;
            if (nextX < nextZ) {
                if (nextX > ray.reach) break;
                cx += sx;
                nextX += stepX;
            } else {
                if (nextZ > ray.reach) break;
                cz += sz;
                nextZ += stepZ;
            }
        }
    }
    // The static tree, nearer child first. A median split of n objects is about log2(n) deep, so
    // its walk never holds more than that many nodes.
    if (!ix.nodes.empty()) {
        int stack[64];
        int top = 0;
        if (slab.meets(ix.nodes[0].lo, ix.nodes[0].hi, ray.reach, enter)) stack[top++] = 0;
        while (top > 0) {
            const RayIndex::Node& n = ix.nodes[static_cast<std::size_t>(stack[--top])];
            if (n.count > 0) {
                for (int i = n.first; i < n.first + n.count; ++i) {
                    const auto k = static_cast<std::size_t>(i);
                    if (slab.meets(ix.fixedLo[k], ix.fixedHi[k], ray.reach, enter)) ray.object(*ix.fixed[k]);
                }
                continue;
            }
            const int a = static_cast<int>(&n - ix.nodes.data()) + 1, b = n.second;
            btScalar ea = 0, eb = 0;
            const bool ma = slab.meets(ix.nodes[static_cast<std::size_t>(a)].lo,
                                       ix.nodes[static_cast<std::size_t>(a)].hi, ray.reach, ea);
            const bool mb = slab.meets(ix.nodes[static_cast<std::size_t>(b)].lo,
                                       ix.nodes[static_cast<std::size_t>(b)].hi, ray.reach, eb);
            if (top + 2 > 64) continue;
            if (ma && mb) {
                stack[top++] = ea <= eb ? b : a;
                stack[top++] = ea <= eb ? a : b;
            } else if (ma || mb) {
                stack[top++] = ma ? a : b;
            }
        }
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
