// The physics world: its Bullet setup, the fixed step (the order of its parts is written once,
// in Impl::step), the layer matrix, and the game-facing calls. The bookkeeping of bodies,
// colliders, the grouped statics, contacts and queries lives in the world_*.cpp files beside this
// one, behind detail/world_impl.h.
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>

#include <algorithm>
#include <cstddef>
#include <memory_resource>
#include <string>

#include "platform/core/aligned_blocks.h"
#include "platform/log.h"
#include "platform/physics/detail/world_impl.h"
#include "platform/physics/physics.h"

namespace engine {

namespace {

// Bullet's memory comes from a pool that keeps what is given back to it. A contact pair that forms
// again (a pooled traffic car back on the road meets the ground anew) makes its collision
// algorithm's lists and its manifolds afresh; from the pool they take what the last such pair
// freed, so driving on among traffic goes nowhere near the heap. The pool holds on to Bullet's
// largest use so far (the city's, after a visit), which the next scene uses again.
std::pmr::synchronized_pool_resource& bulletPool() {
    // Never destroyed: Bullet objects may be freed while statics are torn down.
    static auto* pool = new std::pmr::synchronized_pool_resource(std::pmr::pool_options{0, 1u << 20});
    return *pool;
}

void* bulletAllocate(std::size_t size, int alignment) {
    return allocateAligned(bulletPool(), size, static_cast<std::size_t>(std::max(alignment, 1)));
}

void bulletFree(void* block) { freeAligned(bulletPool(), block); }

// In place before main(), before any Bullet object is made, so every block Bullet frees is one of
// the pool's.
[[maybe_unused]] const bool g_bulletPoolInstalled = [] {
    btAlignedAllocSetCustomAligned(&bulletAllocate, &bulletFree);
    return true;
}();

}  // namespace

PhysicsWorld::Impl::Impl(Engine& e) : engine(e) {
    for (auto& row : matrix) row = kAllBits;
    filter.impl = this;
    world.getPairCache()->setOverlapFilterCallback(&filter);
    world.setForceUpdateAllAabbs(false);
    world.setGravity(toBt(gravityValue));
    gCompoundChildShapePairCallback = &childShapesMeet;
    // Room for a busy step's contacts from the start: a city frame with more traffic at the
    // player's car than ever before would otherwise grow these lists (and reach the heap) in the
    // middle of play. A manifold holds at most four points.
    for (auto* list : {&inside, &touching, &scanTriggers, &scanContacts}) list->reserve(512);
    events.reserve(512);
    eventContacts.reserve(4 * 512);
    pendingExits.reserve(64);
    exitScratch.reserve(64);
    collision.contacts.reserve(4);
    // A delivery may set off another (a trigger's call moves a body into another trigger): a few
    // levels of receivers, each with room for an object's components and its body's.
    for (int level = 0; level < 4; ++level) receivers.emplace_back().reserve(64);
}

PhysicsWorld::Impl::~Impl() {
    // Components outlive the world only if something went wrong; leave them no dangling handles.
    for (auto& c : colliders) {
        if (!c) continue;
        if (c->watching) c->collider->transform().unwatch();
        if (c->object && c->object->getBroadphaseHandle()) world.removeCollisionObject(c->object.get());
        if (c->collider) shapeSlot(*c->collider) = nullptr;
    }
    for (auto& b : bodyStore) {
        if (!b) continue;
        if (b->inWorld) world.removeRigidBody(b->body.get());
        if (b->rb) bodySlot(*b->rb) = nullptr;
    }
    for (auto& c : clusters) world.removeCollisionObject(c->object.get());
}

void PhysicsWorld::Impl::pushChanges() {
    if (!reattach.empty()) {
        std::vector<ColliderEntry*> again;
        again.swap(reattach);
        for (ColliderEntry* e : again)
            if (e->enabled && !e->body && !e->object && !e->cluster) attach(*e, true);
    }
    changed.clear();
    for (std::size_t i = 0; i < bodies.size(); ++i) syncBody(*bodies[i]);
    applyStaticChanges();
    // Colliders that became or stopped being triggers, or moved to another body.
    for (ColliderEntry* e : changed) {
        if (!e->enabled) continue;
        detach(*e);
        readConfig(*e);
        attach(*e, true);
    }
    retiredShapes.clear();
}

// One fixed step, in this order: what game code changed reaches Bullet (bodies, then statics,
// then colliders that change place in the world); Bullet steps once by exactly dt; the bodies
// it moved into static colliders are put back where they touch them; drag, and the moving
// bodies' poses go back to their objects; the step's contacts become events, which dispatch()
// delivers after the step.
void PhysicsWorld::Impl::step(float dt) {
    pushChanges();
    recordSweepStarts();
    world.stepSimulation(dt, 0, dt);
    stopAtStatics();
    writeBackAll(dt);
    collectContacts();
}

void PhysicsWorld::Impl::setMatrix(int a, int b, bool ignore) {
    ENGINE_CHECK(a >= 0 && a < 32 && b >= 0 && b < 32,
                 "layer pair " + std::to_string(a) + ", " + std::to_string(b) + " is not in 0..31");
    const bool was = (matrix[a] >> b) & 1u;
    if (was == !ignore) return;
    if (ignore) {
        matrix[a] &= ~(1u << b);
        matrix[b] &= ~(1u << a);
    } else {
        matrix[a] |= 1u << b;
        matrix[b] |= 1u << a;
    }
    // Bullet consults the filter only when a pair appears: redo the pairs of those layers.
    const std::uint32_t affected = (1u << a) | (1u << b);
    for (BodyEntry* body : bodies) {
        if (!(body->layers & affected)) continue;
        refreshProxy(body->body.get());
        if (!body->kinematic) body->body->activate(true);
    }
    for (auto& c : colliders)
        if (c && c->object && (c->layers & affected)) refreshProxy(c->object.get());
    for (auto& k : clusters)
        if (k->layers & affected) {
            refreshProxy(k->object.get());
            wakeBodiesOn(*k);
        }
}

namespace physics_detail {

bool childShapesMeet(const btCollisionShape* a, const btCollisionShape* b) {
    auto* ha = static_cast<const Handle*>(a->getUserPointer());
    auto* hb = static_cast<const Handle*>(b->getUserPointer());
    if (!ha || !hb || ha->type != HandleType::Collider || hb->type != HandleType::Collider ||
        ha->world != hb->world)
        return true;
    const auto* ea = static_cast<const ColliderEntry*>(ha);
    const auto* eb = static_cast<const ColliderEntry*>(hb);
    return ea->world->layersMeet(1u << ea->layer, 1u << eb->layer);
}

}  // namespace physics_detail

bool PhysicsWorld::Impl::Filter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    auto* h0 =
        static_cast<const Handle*>(static_cast<btCollisionObject*>(p0->m_clientObject)->getUserPointer());
    auto* h1 =
        static_cast<const Handle*>(static_cast<btCollisionObject*>(p1->m_clientObject)->getUserPointer());
    if (!h0 || !h1) return false;
    return impl->pairAllowed(*h0, *h1);
}

// ---- PhysicsWorld --------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Engine& engine) : m_impl(std::make_unique<Impl>(engine)) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::physicsStep(float dt) {
    if (dt > 0) m_impl->step(dt);
}

void PhysicsWorld::dispatchContacts() { m_impl->dispatch(); }
void PhysicsWorld::beforeFixedSteps() { m_impl->restoreStepped(); }
void PhysicsWorld::afterFixedSteps(float alpha) { m_impl->showBetweenSteps(alpha); }

void PhysicsWorld::endOfFrame() {
    // An object about to be destroyed must hear its exits while it still exists.
    for (const auto& p : m_impl->pendingExits) {
        Collider* a = p.a.get();
        Collider* b = p.b.get();
        if ((a && a->destroyPending()) || (b && b->destroyPending())) {
            m_impl->deliverPendingExits();
            return;
        }
    }
}

bool PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit, int layerMask,
                           bool hitTriggers, const Rigidbody* ignore) {
    const BodyEntry* skip = ignore ? Impl::entryOf(*ignore) : nullptr;
    return m_impl->raycast(origin, direction, maxDistance, hit, layerMask, hitTriggers, skip);
}

std::vector<Collider*> PhysicsWorld::overlapSphere(Vec3 center, float radius, int layerMask,
                                                   bool includeTriggers) {
    std::vector<Collider*> out;
    m_impl->overlapSphere(center, radius, layerMask, includeTriggers, out);
    return out;
}

int PhysicsWorld::overlapSphereNonAlloc(Vec3 center, float radius, std::vector<Collider*>& results,
                                        int layerMask, bool includeTriggers) {
    m_impl->overlapSphere(center, radius, layerMask, includeTriggers, results);
    return static_cast<int>(results.size());
}

void PhysicsWorld::ignoreLayerCollision(int a, int b, bool ignore) { m_impl->setMatrix(a, b, ignore); }

bool PhysicsWorld::getIgnoreLayerCollision(int a, int b) const {
    ENGINE_CHECK(a >= 0 && a < 32 && b >= 0 && b < 32,
                 "layer pair " + std::to_string(a) + ", " + std::to_string(b) + " is not in 0..31");
    return ((m_impl->matrix[a] >> b) & 1u) == 0;
}

Vec3 PhysicsWorld::gravity() const { return m_impl->gravityValue; }

void PhysicsWorld::setGravity(Vec3 g) {
    Impl& w = *m_impl;
    w.gravityValue = g;
    w.world.setGravity(toBt(g));
    for (auto& b : w.bodyStore) {
        w.applyGravity(*b);
        if (b->inWorld && b->gravity && !b->kinematic) b->body->activate(true);
    }
}

void PhysicsWorld::syncTransforms() { m_impl->pushChanges(); }

int PhysicsWorld::bodyCount() const { return static_cast<int>(m_impl->bodies.size()); }
int PhysicsWorld::colliderCount() const { return m_impl->enabledColliders; }
void* PhysicsWorld::backendWorld() const { return &m_impl->world; }

void PhysicsWorld::enableCollider(Collider& c) { m_impl->enableCollider(c); }
void PhysicsWorld::disableCollider(Collider& c) { m_impl->disableCollider(c); }
void PhysicsWorld::destroyCollider(Collider& c) { m_impl->destroyCollider(c); }
void PhysicsWorld::enableBody(Rigidbody& rb) { m_impl->enableBody(rb); }
void PhysicsWorld::disableBody(Rigidbody& rb) { m_impl->disableBody(rb); }
void PhysicsWorld::destroyBody(Rigidbody& rb) { m_impl->destroyBody(rb); }
void* PhysicsWorld::ensureBody(Rigidbody& rb) {
    BodyEntry& b = m_impl->ensureBody(rb);
    // A force given right after a change of mass or kind already sees the change.
    if (b.inWorld) {
        // A body whose object game code moved is put there before anything acts on it: a force
        // at a wheel of the moved car, taken about the body's old centre 80 m away, threw it
        // into the air.
        m_impl->placeIfMoved(b);
        if (rb.isKinematic != b.kinematic) m_impl->setKinematic(b, rb.isKinematic);
        if (!b.kinematic && rb.mass != b.mass) {
            b.mass = rb.mass;
            m_impl->updateMass(b);
        }
    }
    return b.body.get();
}

void PhysicsWorld::moveBody(Rigidbody& rb, const Vec3* position, const Quat* rotation) {
    BodyEntry& b = m_impl->ensureBody(rb);
    if (position) {
        b.moveTarget = *position;
        b.movePending = true;
    }
    if (rotation) {
        b.rotateTarget = *rotation;
        b.rotatePending = true;
    }
}

void* PhysicsWorld::placedBody(const Rigidbody& rb) {
    BodyEntry* b = Impl::entryOf(rb);
    if (!b) return nullptr;
    m_impl->placeIfMoved(*b);
    return b->body.get();
}

void PhysicsWorld::bodyPose(const Rigidbody& rb, Vec3& position, Quat& rotation) const {
    if (BodyEntry* b = Impl::entryOf(rb); b && b->inWorld) {
        m_impl->placeIfMoved(*b);
        const btTransform& tr = b->body->getWorldTransform();
        rotation = fromBt(tr.getRotation());
        position = fromBt(tr.getOrigin()) - rotation * b->com;
        return;
    }
    position = rb.transform().position();
    rotation = rb.transform().rotation();
}

Rigidbody* PhysicsWorld::attachedBody(const Collider& c) const {
    if (const ColliderEntry* e = Impl::entryOf(c); e && e->enabled) return e->body ? e->body->rb : nullptr;
    for (Transform* t = &c.transform(); t; t = t->parent())
        if (Rigidbody* rb = t->gameObject().getComponent<Rigidbody>(); rb && rb->isActiveAndEnabled())
            return rb;
    return nullptr;
}

// ---- Collider::bounds ----------------------------------------------------------------------------

void Collider::bounds(Vec3& min, Vec3& max) const {
    const Transform& t = transform();
    std::unique_ptr<btCollisionShape> temp;
    auto* shape = static_cast<btCollisionShape*>(m_shape);
    Vec3 offset{};
    if (auto* terrain = dynamic_cast<const TerrainCollider*>(this); terrain && !terrain->heights.empty()) {
        auto [lo, hi] = std::minmax_element(terrain->heights.begin(), terrain->heights.end());
        offset = {0, (*lo + *hi) * 0.5f, 0};
    }
    if (!shape) {
        // Not in the world: measure a shape made from the fields now.
        temp.reset(static_cast<btCollisionShape*>(const_cast<Collider*>(this)->makeShape()));
        shape = temp.get();
        ColliderEntry scratch;
        scratch.shape = std::move(temp);
        if (auto* terrain = dynamic_cast<const TerrainCollider*>(this))
            scratch.baseScale.setValue(terrain->spacing, 1, terrain->spacing);
        PhysicsWorld::Impl::applyScale(scratch, t.lossyScale());
        temp = std::move(scratch.shape);
    }
    btVector3 lo, hi;
    shape->getAabb(btTransform(toBt(t.rotation()), toBt(t.transformPoint(center.value() + offset))), lo, hi);
    min = fromBt(lo);
    max = fromBt(hi);
}

// ---- Physics -------------------------------------------------------------------------------------

namespace {
PhysicsWorld& currentWorld() { return Engine::current().service<PhysicsWorld>(); }
}  // namespace

bool Physics::raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit, int layerMask,
                      bool hitTriggers) {
    return currentWorld().raycast(origin, direction, maxDistance, hit, layerMask, hitTriggers);
}

bool Physics::raycast(Vec3 origin, Vec3 direction, float maxDistance, int layerMask) {
    RaycastHit hit;
    return currentWorld().raycast(origin, direction, maxDistance, hit, layerMask, kQueriesHitTriggers);
}

bool Physics::raycastIgnoring(const Rigidbody& ignore, Vec3 origin, Vec3 direction, float maxDistance,
                              RaycastHit& hit, int layerMask, bool hitTriggers) {
    return currentWorld().raycast(origin, direction, maxDistance, hit, layerMask, hitTriggers, &ignore);
}

std::vector<Collider*> Physics::overlapSphere(Vec3 center, float radius, int layerMask,
                                              bool includeTriggers) {
    return currentWorld().overlapSphere(center, radius, layerMask, includeTriggers);
}

int Physics::overlapSphereNonAlloc(Vec3 center, float radius, std::vector<Collider*>& results, int layerMask,
                                   bool includeTriggers) {
    return currentWorld().overlapSphereNonAlloc(center, radius, results, layerMask, includeTriggers);
}

void Physics::ignoreLayerCollision(int a, int b, bool ignore) {
    currentWorld().ignoreLayerCollision(a, b, ignore);
}
bool Physics::getIgnoreLayerCollision(int a, int b) { return currentWorld().getIgnoreLayerCollision(a, b); }
Vec3 Physics::gravity() { return currentWorld().gravity(); }
void Physics::setGravity(Vec3 g) { currentWorld().setGravity(g); }
void Physics::syncTransforms() { currentWorld().syncTransforms(); }

}  // namespace engine
