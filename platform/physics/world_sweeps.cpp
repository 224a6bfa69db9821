// Moving bodies stopped at the static colliders they would move into. Bullet finds contacts
// between whole steps, so a body that crosses a wall's face within one step is solved from
// wherever the step left it: a car at 100 km/h is 56 cm into the wall before anything pushes
// back. Bullet's own continuous mode sweeps only a sphere about the body's centre, which for a
// car leaves its nose a metre into the wall; here each solid shape of the body is swept along
// the step instead, and a body that would have gone in is put back where it touches, keeping
// its velocity for the next step's contact to stop (so the impact is still seen, and felt).
#include <algorithm>
#include <cmath>

#include "platform/physics/detail/world_impl.h"

namespace engine {

namespace {

// A step that brings a shape closer than this to a static collider's face is left to Bullet's
// solver, which starts from that overlap at the next step: walking or sliding along a wall, and
// resting on the ground, never sweep.
constexpr float kSweepFrom = 0.01f;
// How far into what it would have gone into a stopped body is left: Bullet's contacts between
// boxes, and against a triangle mesh, need an overlap, and a body left just touching would make
// none, go on falling and be stopped there again at every step, faster each time.
constexpr float kLeftIn = 0.005f;

struct StaticSweep : btCollisionWorld::ConvexResultCallback {
    const PhysicsWorld::Impl* impl;
    const BodyEntry* body;
    std::uint32_t layer;    // of the swept collider
    btVector3 motion;       // of the swept shape's origin over the step
    btScalar approach = 0;  // towards the face it meets first, over the whole step

    StaticSweep(const PhysicsWorld::Impl* w, const BodyEntry* b, std::uint32_t l, const btVector3& m)
        : impl(w), body(b), layer(l), motion(m) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        auto* h = static_cast<const Handle*>(o->getUserPointer());
        return h && h->kind == Kind::Static && !h->trigger && impl->layersMeet(1u << layer, h->layers);
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        int child = -1;
        if (r.m_localShapeInfo && r.m_localShapeInfo->m_shapePart == -1)
            child = r.m_localShapeInfo->m_triangleIndex;
        auto* h = static_cast<const Handle*>(r.m_hitCollisionObject->getUserPointer());
        // A cluster's child names its collider; a mesh or height field is one collider throughout.
        const bool cluster = h && h->type == HandleType::Cluster;
        if (cluster) {
            const ColliderEntry* c = PhysicsWorld::Impl::resolve(r.m_hitCollisionObject, child);
            if (!c || !impl->layersMeet(1u << layer, 1u << c->layer)) return m_closestHitFraction;
        }
        if (impl->overlapsAtStart(*body, r.m_hitCollisionObject, cluster ? child : -1))
            return m_closestHitFraction;
        const btVector3 n = normalInWorldSpace
                                ? r.m_hitNormalLocal
                                : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Moving along the face or away from it: nothing to stop.
        const btScalar towards = -n.dot(motion);
        if (towards < kSweepFrom || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        approach = towards;
        return m_closestHitFraction;
    }
};

// Sweeps one convex shape from `from` to `to`: the fraction of the way at which it is kLeftIn into
// the first face it meets, or 1.
btScalar sweepShape(PhysicsWorld::Impl& w, const BodyEntry& b, const btConvexShape& shape, int layer,
                    const btTransform& from, const btTransform& to) {
    StaticSweep cb(&w, &b, static_cast<std::uint32_t>(layer), to.getOrigin() - from.getOrigin());
    w.world.convexSweepTest(&shape, from, to, cb);
    if (!cb.hasHit()) return 1;
    return std::min<btScalar>(1, cb.m_closestHitFraction + kLeftIn / cb.approach);
}

}  // namespace

void PhysicsWorld::Impl::recordSweepStarts() {
    sweepStarts.clear();
    for (BodyEntry* b : bodies) {
        if (b->kinematic || b->solids.empty() || !b->body->isActive()) continue;
        sweepStarts.push_back({b, b->body->getWorldTransform()});
    }
}

bool PhysicsWorld::Impl::overlapsAtStart(const BodyEntry& b, const btCollisionObject* o, int child) const {
    for (const StartOverlap& k : startOverlaps)
        if (k.body == &b && k.object == o && (child < 0 || k.child == child)) return true;
    return false;
}

void PhysicsWorld::Impl::stopAtStatics() {
    if (sweepStarts.empty()) return;
    // The contacts Bullet found at the start of this step: what a body overlapped then is the
    // solver's to push it out of (a car teleported into the road, rising out of it), and a
    // sweep from inside a shape would only hold the body in.
    startOverlaps.clear();
    const int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        for (int side = 0; side < 2; ++side) {
            const btCollisionObject* self = side == 0 ? m->getBody0() : m->getBody1();
            const btCollisionObject* other = side == 0 ? m->getBody1() : m->getBody0();
            auto* hs = static_cast<const Handle*>(self->getUserPointer());
            auto* ho = static_cast<const Handle*>(other->getUserPointer());
            if (!hs || !ho || hs->type != HandleType::Body || ho->kind != Kind::Static) continue;
            for (int k = 0; k < m->getNumContacts(); ++k) {
                const btManifoldPoint& pt = m->getContactPoint(k);
                if (pt.getDistance() >= 0) continue;
                startOverlaps.push_back(
                    {static_cast<const BodyEntry*>(hs), other, side == 0 ? pt.m_index1 : pt.m_index0});
            }
        }
    }
    for (const SweepStart& s : sweepStarts) {
        BodyEntry& b = *s.body;
        btRigidBody& body = *b.body;
        const btTransform to = body.getWorldTransform();
        // The farthest any point of the body moved: its centre's way plus its turn at its reach.
        btVector3 centre;
        btScalar reach;
        body.getCollisionShape()->getBoundingSphere(centre, reach);
        const btScalar turn = s.from.getRotation().angleShortestPath(to.getRotation());
        if ((to.getOrigin() - s.from.getOrigin()).length() + turn * (reach + centre.length()) < kSweepFrom)
            continue;

        btScalar fraction = 1;
        const btCollisionShape* shape = body.getCollisionShape();
        if (shape == b.compound.get()) {
            for (int i = 0; i < b.compound->getNumChildShapes(); ++i) {
                const btCollisionShape* child = b.compound->getChildShape(i);
                if (!child->isConvex()) continue;
                const auto* e =
                    static_cast<const ColliderEntry*>(static_cast<const Handle*>(child->getUserPointer()));
                const btTransform& local = b.compound->getChildTransform(i);
                fraction = std::min(fraction, sweepShape(*this, b, *static_cast<const btConvexShape*>(child),
                                                         e ? e->layer : 0, s.from * local, to * local));
            }
        } else if (shape->isConvex()) {
            fraction = sweepShape(*this, b, *static_cast<const btConvexShape*>(shape),
                                  b.solids.front()->layer, s.from, to);
        }
        if (fraction >= 1) continue;

        btTransform at(s.from.getRotation().slerp(to.getRotation(), fraction),
                       s.from.getOrigin().lerp(to.getOrigin(), fraction));
        body.setWorldTransform(at);
        body.setInterpolationWorldTransform(at);
        world.updateSingleAabb(&body);
    }
}

}  // namespace engine
