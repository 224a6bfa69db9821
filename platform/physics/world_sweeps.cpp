// Moving bodies stopped at the static colliders they would move into. Bullet finds contacts
// between whole steps, so a body that crosses a wall's face within one step is solved from
// wherever the step left it: a car at 100 km/h is 56 cm into the wall before anything pushes
// back. Bullet's own continuous mode sweeps only a sphere about the body's centre, which for a
// car leaves its nose a metre into the wall; here each solid shape of the body is swept along
// the step instead, and a body that would have gone in is put back where it meets the wall,
// keeping its velocity for the next step's contact to stop (so the impact is still seen, and
// felt). A body already touching a static collider as the step begins (a car scraping a wall,
// swinging its tail round into it) is held to no deeper an overlap with it than it began with.
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <LinearMath/btAabbUtil2.h>

#include <algorithm>
#include <cmath>

#include "platform/physics/detail/world_impl.h"

namespace engine {

namespace {

// A step that brings a point of a shape closer than this to a static collider's face is left to
// Bullet's solver, which starts from that overlap at the next step: walking or sliding along a
// wall, and resting on the ground, never sweep.
constexpr float kSweepFrom = 0.01f;
// How far into what it would have gone into a stopped body is left: Bullet's contacts between
// boxes, and against a triangle mesh, need an overlap, and a body left just touching would make
// none, go on falling and be stopped there again at every step, faster each time.
constexpr float kLeftIn = 0.005f;
// The overlap with a static collider it already touches that a body may reach in a step (or the
// overlap it began the step with, if deeper).
constexpr float kMostInTouching = 0.005f;
// The margin a box is swept with.
constexpr float kSharpMargin = 0.001f;

struct StaticSweep : btCollisionWorld::ConvexResultCallback {
    const PhysicsWorld::Impl* impl;
    const BodyEntry* body;
    std::uint32_t layer;  // of the swept collider
    btTransform from, to;
    btScalar approach = 0;  // of the hit point towards the face it meets first, over the whole step
    const btCollisionObject* hitObject = nullptr;

    StaticSweep(const PhysicsWorld::Impl* w, const BodyEntry* b, std::uint32_t l, const btTransform& f,
                const btTransform& t)
        : impl(w), body(b), layer(l), from(f), to(t) {}

    bool accepts(const btCollisionObject* o) const {
        auto* h = static_cast<const Handle*>(o->getUserPointer());
        return h && h->kind == Kind::Static && !h->trigger && impl->layersMeet(1u << layer, h->layers) &&
               !impl->overlapsAtStart(*body, o);
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        int child = -1;
        if (r.m_localShapeInfo && r.m_localShapeInfo->m_shapePart == -1)
            child = r.m_localShapeInfo->m_triangleIndex;
        auto* h = static_cast<const Handle*>(r.m_hitCollisionObject->getUserPointer());
        // A cluster's child names its collider; a mesh or height field is one collider throughout.
        if (h && h->type == HandleType::Cluster) {
            const ColliderEntry* c = PhysicsWorld::Impl::resolve(r.m_hitCollisionObject, child);
            if (!c || !impl->layersMeet(1u << layer, 1u << c->layer)) return m_closestHitFraction;
        }
        const btVector3 n = normalInWorldSpace
                                ? r.m_hitNormalLocal
                                : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // How the point that meets the face moves over the step, turn included; along the face
        // or away from it, there is nothing to stop.
        const btVector3& p = r.m_hitPointLocal;  // world space for convex casts
        const btScalar towards = -n.dot(to * (from.inverse() * p) - p);
        if (towards < kSweepFrom || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        approach = towards;
        hitObject = r.m_hitCollisionObject;
        return m_closestHitFraction;
    }
};

// Sweeps one convex shape from `from` to `to`: the fraction of the way at which it is kLeftIn into
// the first face it meets, or 1, and what it meets there. With `paired`, only against the static
// objects the body's broadphase box met (enough when the whole step stayed within that box);
// without, against the world.
btScalar sweepShape(PhysicsWorld::Impl& w, const BodyEntry& b, const btConvexShape& shape, int layer,
                    const btTransform& from, const btTransform& to, const btCollisionObject*& hit,
                    bool paired) {
    StaticSweep cb(&w, &b, static_cast<std::uint32_t>(layer), from, to);
    if (paired) {
        btVector3 lo, hi, lo2, hi2;
        shape.getAabb(from, lo, hi);
        shape.getAabb(to, lo2, hi2);
        lo.setMin(lo2);
        hi.setMax(hi2);
        for (const PhysicsWorld::Impl::NearCluster& n : w.pairedStatics) {
            if (n.slot != b.slot || !cb.accepts(n.cluster)) continue;
            const btBroadphaseProxy* proxy = n.cluster->getBroadphaseHandle();
            if (!proxy || !TestAabbAgainstAabb2(lo, hi, proxy->m_aabbMin, proxy->m_aabbMax)) continue;
            btCollisionWorld::objectQuerySingle(&shape, from, to, const_cast<btCollisionObject*>(n.cluster),
                                                n.cluster->getCollisionShape(),
                                                n.cluster->getWorldTransform(), cb,
                                                // Bullet's own sweep allows no overlap either.
                                                0);
        }
    } else {
        w.world.convexSweepTest(&shape, from, to, cb);
    }
    if (!cb.hasHit()) return 1;
    hit = cb.hitObject;
    return std::min<btScalar>(1, cb.m_closestHitFraction + kLeftIn / cb.approach);
}

// The shape to sweep for one of a body's convex shapes. Bullet rounds a box's edges and corners
// by its collision margin (4 cm on a car) in a sweep, but not in the contacts its step finds: a
// box's corner would be some 3 cm into a wall before its rounded sweep met it. The box is swept
// as a box of the same size with a hair of a margin instead.
const btConvexShape& sweepable(const btCollisionShape& shape, btBoxShape& sharp) {
    if (shape.getShapeType() != BOX_SHAPE_PROXYTYPE) return static_cast<const btConvexShape&>(shape);
    sharp = btBoxShape(static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin());
    sharp.setMargin(kSharpMargin);
    return sharp;
}

// The deepest overlap of a body with one other object, where it is and which way is out.
struct Deepest : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* body;
    btScalar depth = 0;
    btVector3 point{0, 0, 0}, out{0, 0, 0};

    explicit Deepest(const btCollisionObject* b) : body(b) {}

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        if (-cp.getDistance() <= depth) return 0;
        depth = -cp.getDistance();
        // Bullet's normal points from the second object to the first.
        const bool first = w0->getCollisionObject() == body;
        out = first ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        point = first ? cp.getPositionWorldOnA() : cp.getPositionWorldOnB();
        return 0;
    }
};

btTransform between(const btTransform& a, const btTransform& b, btScalar t) {
    return btTransform(a.getRotation().slerp(b.getRotation(), t), a.getOrigin().lerp(b.getOrigin(), t));
}

}  // namespace

namespace {

// Whether any shape of a cell's tree has its box overlapping `box` (recursion: the tree is a few
// dozen levels at most, and Bullet's own walk allocates its stack on every call).
bool anyLeafMeets(const btDbvtNode* node, const btDbvtVolume& box) {
    if (!node || !Intersect(node->volume, box)) return false;
    if (node->isleaf()) return true;
    return anyLeafMeets(node->childs[0], box) || anyLeafMeets(node->childs[1], box);
}

}  // namespace

bool PhysicsWorld::Impl::nearsClusterShape(const btCollisionObject& cluster, btVector3 lo, btVector3 hi) {
    const btVector3 grow(kSweepFrom + kLeftIn, kSweepFrom + kLeftIn, kSweepFrom + kLeftIn);
    lo -= grow;
    hi += grow;
    const auto* compound = static_cast<const btCompoundShape*>(cluster.getCollisionShape());
    const btDbvt* tree = compound->getDynamicAabbTree();
    if (!tree || !tree->m_root) return true;  // nothing to narrow it with: sweep
    // The cell's shapes stand in the cell object's space.
    btVector3 clo, chi;
    btTransformAabb(lo, hi, 0, cluster.getWorldTransform().inverse(), clo, chi);
    return anyLeafMeets(tree->m_root, btDbvtVolume::FromMM(clo, chi));
}

bool PhysicsWorld::Impl::overlapsAtStart(const BodyEntry& b, const btCollisionObject* o) const {
    for (const StartOverlap& k : startOverlaps)
        if (k.body == &b && k.object == o) return true;
    return false;
}

void PhysicsWorld::Impl::recordSweepStarts() {
    sweepStarts.clear();
    for (BodyEntry* b : bodies) {
        if (b->kinematic || b->solids.empty() || !b->body->isActive()) continue;
        sweepStarts.push_back({b, b->body->getWorldTransform()});
    }
}

void PhysicsWorld::Impl::stopAtStatics() {
    if (sweepStarts.empty()) return;
    // The overlaps Bullet found as this step began: a sweep from inside a shape would only hold
    // the body in it (a car put into the road, rising out of it), so those are checked by depth.
    startOverlaps.clear();
    const int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        for (int side = 0; side < 2; ++side) {
            const btCollisionObject* self = side == 0 ? m->getBody0() : m->getBody1();
            const btCollisionObject* other = side == 0 ? m->getBody1() : m->getBody0();
            auto* hs = static_cast<const Handle*>(self->getUserPointer());
            auto* ho = static_cast<const Handle*>(other->getUserPointer());
            if (!hs || !ho || hs->type != HandleType::Body || ho->kind != Kind::Static || ho->trigger)
                continue;
            bool overlap = false;
            for (int k = 0; k < m->getNumContacts() && !overlap; ++k)
                overlap = m->getContactPoint(k).getDistance() < 0;
            if (!overlap) continue;
            auto* body = static_cast<const BodyEntry*>(hs);
            if (!overlapsAtStart(*body, other)) startOverlaps.push_back({body, other});
        }
    }

    // The bodies whose box in the broadphase met a static collider's this step. That box held
    // the body's pose at the step's start and where its velocity was taking it, so a body that
    // met none and ended inside it cannot have reached a static collider: most moving bodies,
    // most of the time, are never swept.
    nearStatic.assign(bodies.size(), 0);
    nearClusters.clear();
    pairedStatics.clear();
    btBroadphasePairArray& pairs = world.getPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        auto* h0 = static_cast<const Handle*>(
            static_cast<btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject)->getUserPointer());
        auto* h1 = static_cast<const Handle*>(
            static_cast<btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject)->getUserPointer());
        if (!h0 || !h1 || h0->trigger || h1->trigger) continue;
        for (const Handle* h : {h0, h1}) {
            const Handle* other = h == h0 ? h1 : h0;
            if (h->type == HandleType::Body && other->kind == Kind::Static) {
                const auto* b = static_cast<const BodyEntry*>(h);
                if (!b->inWorld || b->slot >= nearStatic.size()) continue;
                pairedStatics.push_back(
                    {b->slot, static_cast<btCollisionObject*>(
                                  (other == h0 ? pairs[i].m_pProxy0 : pairs[i].m_pProxy1)->m_clientObject)});
                // A cell's box holds everything in the cell, the road a car drives on included, so
                // meeting it says little: the cell's own shapes are asked below.
                if (other->type == HandleType::Cluster) {
                    auto* o = static_cast<btCollisionObject*>(
                        (other == h0 ? pairs[i].m_pProxy0 : pairs[i].m_pProxy1)->m_clientObject);
                    nearClusters.push_back({b->slot, o});
                } else {
                    nearStatic[b->slot] = 1;
                }
            }
        }
    }

    // Where each step took its body; where it began only for a body that met a cell or is swept
    // (most moving bodies, most of the time, are neither). Each cell a body met is looked at once.
    sweepOfSlot.assign(bodies.size(), -1);
    for (std::size_t i = 0; i < sweepStarts.size(); ++i) {
        SweepStart& s = sweepStarts[i];
        const btRigidBody& body = *s.body->body;
        body.getCollisionShape()->getAabb(body.getWorldTransform(), s.lo, s.hi);
        sweepOfSlot[s.body->slot] = static_cast<int>(i);
    }
    auto fromBox = [](SweepStart& s) {
        if (s.fromKnown) return;
        s.fromKnown = true;
        s.body->body->getCollisionShape()->getAabb(s.from, s.fromLo, s.fromHi);
    };
    for (const NearCluster& n : nearClusters) {
        const int i = sweepOfSlot[n.slot];
        if (i < 0 || nearStatic[n.slot]) continue;
        SweepStart& s = sweepStarts[static_cast<std::size_t>(i)];
        fromBox(s);
        btVector3 lo = s.lo, hi = s.hi;
        lo.setMin(s.fromLo);
        hi.setMax(s.fromHi);
        if (nearsClusterShape(*n.cluster, lo, hi)) nearStatic[n.slot] = 1;
    }

    for (SweepStart& s : sweepStarts) {
        BodyEntry& b = *s.body;
        btRigidBody& body = *b.body;
        const btTransform to = body.getWorldTransform();
        const btVector3 &lo = s.lo, &hi = s.hi;
        // Whether the step stayed within the body's broadphase box, which found what it can meet.
        const btBroadphaseProxy* proxy = body.getBroadphaseHandle();
        auto within = [&](const btVector3& a, const btVector3& z) {
            return proxy && a.x() >= proxy->m_aabbMin.x() && a.y() >= proxy->m_aabbMin.y() &&
                   a.z() >= proxy->m_aabbMin.z() && z.x() <= proxy->m_aabbMax.x() &&
                   z.y() <= proxy->m_aabbMax.y() && z.z() <= proxy->m_aabbMax.z();
        };
        if (!nearStatic[b.slot] && within(lo, hi)) continue;
        fromBox(s);
        const bool paired = within(lo, hi) && within(s.fromLo, s.fromHi);
        // The farthest any point of the body moved: its centre's way plus its turn at its reach.
        btVector3 centre;
        btScalar reach;
        body.getCollisionShape()->getBoundingSphere(centre, reach);
        const btScalar turn = s.from.getRotation().angleShortestPath(to.getRotation());
        if ((to.getOrigin() - s.from.getOrigin()).length() + turn * (reach + centre.length()) < kSweepFrom)
            continue;

        btScalar fraction = 1;
        const btCollisionObject* hit = nullptr;
        btBoxShape sharp(btVector3(1, 1, 1));
        const btCollisionShape* shape = body.getCollisionShape();
        if (shape == b.compound.get()) {
            for (int i = 0; i < b.compound->getNumChildShapes(); ++i) {
                const btCollisionShape* child = b.compound->getChildShape(i);
                if (!child->isConvex()) continue;
                const auto* e =
                    static_cast<const ColliderEntry*>(static_cast<const Handle*>(child->getUserPointer()));
                const btTransform& local = b.compound->getChildTransform(i);
                const btCollisionObject* met = nullptr;
                const btScalar f = sweepShape(*this, b, sweepable(*child, sharp), e ? e->layer : 0,
                                              s.from * local, to * local, met, paired);
                if (f < fraction) {
                    fraction = f;
                    hit = met;
                }
            }
        } else if (shape->isConvex()) {
            fraction = sweepShape(*this, b, sweepable(*shape, sharp), b.solids.front()->layer, s.from, to,
                                  hit, paired);
        }

        btTransform at = fraction < 1 ? between(s.from, to, fraction) : to;
        bool moved = fraction < 1;
        if (hit) {
            // A sweep sees a box's edges and corners rounded by its collision margin; the contact
            // the solver starts from at the next step sees them sharp, up to 3 cm further in.
            body.setWorldTransform(at);
            Deepest there(&body);
            world.contactPairTest(&body, const_cast<btCollisionObject*>(hit), there);
            if (there.depth > kLeftIn) at.getOrigin() += there.out * (there.depth - kLeftIn);
        }

        // What it touched as the step began: no deeper than then, or than kMostInTouching. A body
        // that went deeper (a tail swinging round into the wall the nose scrapes) is moved back
        // out, and the point that went in stops going in, as the solver would have stopped it
        // had it seen that point at the step's start.
        for (const StartOverlap& k : startOverlaps) {
            if (k.body != &b) continue;
            auto* other = const_cast<btCollisionObject*>(k.object);
            // Measured the same way at both ends: Bullet's pair test and its step's contacts
            // need not agree on how deep an overlap is.
            body.setWorldTransform(s.from);
            Deepest before(&body);
            world.contactPairTest(&body, other, before);
            body.setWorldTransform(at);
            Deepest after(&body);
            world.contactPairTest(&body, other, after);
            const btScalar allowed = std::max<btScalar>(kMostInTouching, before.depth);
            if (after.depth <= allowed) continue;
            at.getOrigin() += after.out * (after.depth - allowed);
            const btVector3 r = after.point - body.getCenterOfMassPosition();
            const btScalar closing = -after.out.dot(body.getVelocityInLocalPoint(r));
            if (closing > 0) {
                const btVector3 arm = r.cross(after.out);
                const btScalar resistance =
                    body.getInvMass() +
                    after.out.dot((body.getInvInertiaTensorWorld() * arm * body.getAngularFactor()).cross(r));
                if (resistance > 0) body.applyImpulse(after.out * (closing / resistance), r);
            }
            moved = true;
        }
        if (!moved && fraction >= 1) {
            body.setWorldTransform(to);
            continue;
        }
        body.setWorldTransform(at);
        body.setInterpolationWorldTransform(at);
        world.updateSingleAabb(&body);
    }
}

}  // namespace engine
