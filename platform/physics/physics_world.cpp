// The physics world on Bullet: which Bullet object stands for which collider and body, the fixed
// step (transforms in, one Bullet step, drag, poses out), contact bookkeeping and delivery, and the
// queries.
//
// Bullet objects:
//  - a Rigidbody is one btRigidBody; its solid colliders are its shape (a compound when there are
//    several or one sits off the body's origin);
//  - static boxes, spheres and capsules are gathered per 64 m cell into one compound object
//    (a cluster): Bullet walks every object of its world several times a step, and a city holds
//    thousands of static colliders;
//  - static meshes and height fields, and every trigger, are a btCollisionObject of their own:
//    triggers never push (no contact response) and follow their body, if any, at each step;
//  - static objects are marked sleeping, and all-AABB updates are off, so a static collider costs
//    no Bullet work per step unless game code moves it.
// Every Bullet object points back to a Handle, which the broadphase filter, the queries and the
// contact scan read.
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <bit>
#include <deque>
#include <memory>
#include <string>

#include "platform/log.h"
#include "platform/physics/physics.h"

namespace engine {

namespace {

btVector3 toBt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion toBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Quat fromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

enum class Kind : std::uint8_t { Static, Kinematic, Dynamic };
// Which collider class made the shape, so that size changes can be seen without a virtual call.
enum class ShapeKind : std::uint8_t { Box, Sphere, Capsule, Fixed };

struct BodyEntry;
struct Cluster;

// What the filter and the queries need to know about a Bullet object.
enum class HandleType : std::uint8_t { Collider, Body, Cluster };
struct Handle {
    HandleType type = HandleType::Collider;
    Kind kind = Kind::Static;
    bool trigger = false;
    std::uint32_t layers = 0;  // bit n: some collider in it is on layer n
    BodyEntry* owner = nullptr;
    PhysicsWorld::Impl* world = nullptr;
};

struct ColliderEntry : Handle {
    Collider* collider = nullptr;
    std::unique_ptr<btCollisionShape> shape;
    btVector3 baseScale{1, 1, 1};  // a height field's sample spacing
    Vec3 shapeOffset{};            // a height field's origin sits mid-way up its range
    ShapeKind shapeKind = ShapeKind::Fixed;
    Vec3 dims{};                                // the size fields the shape was made from
    BodyEntry* body = nullptr;                  // attached: a solid part of it, or a trigger that follows it
    std::unique_ptr<btCollisionObject> object;  // static colliders and triggers
    bool enabled = false;
    // The collider's settings as the world last applied them.
    int layer = 0;
    bool isTrigger = false;
    Vec3 center{};
    Vec3 scale{1, 1, 1};
    std::uint64_t signature = 0;                     // attached: of the transforms up to the body's object
    btTransform local = btTransform::getIdentity();  // pose in the body's frame
    std::size_t slot = 0;                            // in the static list
    std::size_t ownIndex = 0;
    Cluster* cluster = nullptr;  // a static collider gathered into a cluster, at this child index
    int clusterIndex = -1;
};

// Static convex colliders of one cell, as the children of one compound (child i is members[i]).
struct Cluster : Handle {
    std::int64_t cell = 0;
    std::unique_ptr<btCompoundShape> shape;
    std::unique_ptr<btCollisionObject> object;
    std::vector<ColliderEntry*> members;
};

constexpr float kClusterCell = 64.f;

struct BodyEntry : Handle {
    Rigidbody* rb = nullptr;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    std::vector<ColliderEntry*> solids, triggers;
    bool inWorld = false;
    float mass = 1;
    bool kinematic = false;
    bool gravity = true;
    Vec3 com{};
    // The object's pose as last read or written by the world.
    std::uint64_t signature = 0;
    Vec3 position{};
    Quat rotation{};
    Vec3 scale{1, 1, 1};
    bool movePending = false, rotatePending = false, movedThisStep = false;
    Vec3 moveTarget{};
    Quat rotateTarget{};
    // Velocities before the step, for the relative velocity of a new contact.
    btVector3 preVelocity{0, 0, 0}, preAngular{0, 0, 0}, preCenter{0, 0, 0};
    std::size_t slot = 0;  // in the body list
    std::size_t ownIndex = 0;
};

// Changes whenever any transform from `t` up to (not including) `stop` changes: each set bumps
// a transform's version, and reparenting bumps the version of the transform that moved.
std::uint64_t chainSignature(const Transform& t, const Transform* stop) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (const Transform* p = &t; p && p != stop; p = p->parent()) {
        h ^= p->version() + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
        h *= 0xFF51AFD7ED558CCDull;
    }
    return h;
}

bool nearlyIdentity(const btTransform& t) {
    return t.getOrigin().length2() < 1e-12f && std::fabs(t.getRotation().w()) > 1.f - 1e-7f;
}

// Bullet asks this for each child of a compound shape against the other shape: the layer matrix
// holds per collider, not only per body.
bool childShapesMeet(const btCollisionShape* a, const btCollisionShape* b);

constexpr float kTouchDistance = 0.01f;  // a new solid contact: closer than this
// Static colliders whose settings (size, center, trigger flag, layer) are looked at per step; a
// city has thousands, and they rarely change, so they are checked in turns.
constexpr std::size_t kStaticSettingsPerStep = 32;
constexpr std::uint32_t kAllBits = 0xFFFFFFFFu;

std::uint64_t pairKey(std::uint32_t a, std::uint32_t b) {
    if (a > b) std::swap(a, b);
    return (static_cast<std::uint64_t>(a) << 32) | b;
}

}  // namespace

struct PhysicsWorld::Impl {
    // A pair of colliders touching (or overlapping a trigger) after a step; `a` has the lower id.
    struct Pair {
        std::uint64_t key;
        ColliderEntry* a;
        ColliderEntry* b;
        const btPersistentManifold* manifold;
        bool operator<(const Pair& o) const { return key < o.key; }
    };
    enum class EventType : std::uint8_t { TriggerEnter, TriggerStay, TriggerExit, CollisionEnter };
    struct Event {
        EventType type;
        Collider* a;
        Collider* b;
        Rigidbody* bodyA;
        Rigidbody* bodyB;
        Vec3 relativeVelocity;  // b's velocity minus a's, at the first contact point
        std::uint32_t firstContact, contactCount;
    };
    struct PendingExit {
        Ref<Collider> a, b;
    };
    struct Filter : btOverlapFilterCallback {
        Impl* impl = nullptr;
        bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
    };

    Engine& engine;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    Filter filter;
    Vec3 gravityValue{0, -9.81f, 0};
    std::uint32_t matrix[32];
    std::uint32_t nextColliderId = 0;

    std::vector<std::unique_ptr<ColliderEntry>> colliders;  // every entry, registered or not
    std::vector<std::unique_ptr<BodyEntry>> bodyStore;
    std::vector<std::unique_ptr<Cluster>> clusters;  // in the order they were made
    std::vector<BodyEntry*> bodies;                  // in the simulation, in the order they came
    // Static colliders, packed for the per-step look at their transforms: the transform's own
    // version (reparenting bumps it too) and, for a child, its ancestors' signature.
    struct StaticWatch {
        ColliderEntry* entry;
        const Transform* transform;
        const Transform* parent;
        std::uint32_t version;
        std::uint64_t ancestors;
    };
    std::vector<StaticWatch> statics;
    std::size_t settingsCursor = 0;
    std::vector<ColliderEntry*> reattach;  // to place again at the next step
    int enabledColliders = 0;

    std::vector<Pair> inside, touching;  // after the last step, sorted by key
    std::vector<Pair> scanTriggers, scanContacts;
    std::vector<Event> events;
    std::vector<ContactPoint> eventContacts;
    std::vector<PendingExit> pendingExits, exitScratch;
    std::deque<std::vector<Component*>> receivers;  // one list per nesting level of deliveries
    int depth = 0;
    Collision collision;
    std::vector<ColliderEntry*> changed;
    std::vector<std::unique_ptr<btCollisionShape>> retiredShapes;

    explicit Impl(Engine& e) : engine(e) {
        for (auto& row : matrix) row = kAllBits;
        filter.impl = this;
        world.getPairCache()->setOverlapFilterCallback(&filter);
        world.setForceUpdateAllAabbs(false);
        world.setGravity(toBt(gravityValue));
        gCompoundChildShapePairCallback = &childShapesMeet;
    }

    ~Impl() {
        // Components outlive the world only if something went wrong; leave them no dangling handles.
        for (auto& c : colliders) {
            if (!c) continue;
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

    // ---- small helpers ---------------------------------------------------------------------------

    static ColliderEntry* entryOf(const Collider& c) {
        auto* shape = static_cast<btCollisionShape*>(c.backendShape());
        return shape ? static_cast<ColliderEntry*>(static_cast<Handle*>(shape->getUserPointer())) : nullptr;
    }
    static BodyEntry* entryOf(const Rigidbody& rb) {
        auto* body = static_cast<btRigidBody*>(rb.backendBody());
        return body ? static_cast<BodyEntry*>(static_cast<Handle*>(body->getUserPointer())) : nullptr;
    }

    bool layersMeet(std::uint32_t a, std::uint32_t b) const {
        while (a) {
            const int l = std::countr_zero(a);
            if (matrix[l] & b) return true;
            a &= a - 1;
        }
        return false;
    }

    bool pairAllowed(const Handle& a, const Handle& b) const {
        if (a.owner && a.owner == b.owner) return false;
        if (a.trigger || b.trigger) {
            if (a.kind == Kind::Static && b.kind == Kind::Static) return false;
        } else if (a.kind != Kind::Dynamic && b.kind != Kind::Dynamic) {
            return false;
        }
        return layersMeet(a.layers, b.layers);
    }

    static btTransform bodyFrame(Vec3 p, Quat q, Vec3 com) { return btTransform(toBt(q), toBt(p + q * com)); }

    // Where a static collider's shape stands in the world.
    static btTransform worldPoseOf(const ColliderEntry& e) {
        const Transform& t = e.collider->transform();
        return btTransform(toBt(t.rotation()), toBt(t.transformPoint(e.center + e.shapeOffset)));
    }

    // Where a collider's shape stands in its body's frame.
    static btTransform localPoseOf(const ColliderEntry& e, const BodyEntry& b) {
        const Transform& bt = b.rb->transform();
        const Transform& ct = e.collider->transform();
        const Quat inv = bt.rotation().inverse();
        const Vec3 p = inv * (ct.transformPoint(e.center + e.shapeOffset) - bt.position()) - b.com;
        return btTransform(toBt((inv * ct.rotation()).normalized()), toBt(p));
    }

    static ShapeKind shapeKindOf(const Collider& c) {
        if (dynamic_cast<const BoxCollider*>(&c)) return ShapeKind::Box;
        if (dynamic_cast<const SphereCollider*>(&c)) return ShapeKind::Sphere;
        if (dynamic_cast<const CapsuleCollider*>(&c)) return ShapeKind::Capsule;
        return ShapeKind::Fixed;
    }

    static Vec3 dimsOf(const ColliderEntry& e) {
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

    // Takes a new shape for a collider whose size fields changed. The old one stays alive until the
    // end of the sync, as the body's compound may still point at it.
    bool reshape(ColliderEntry& e) {
        std::unique_ptr<btCollisionShape> fresh;
        try {
            fresh.reset(static_cast<btCollisionShape*>(buildShape(*e.collider)));
        } catch (const std::exception& ex) {
            log::errorf("Physics", "{}: the new shape cannot be made: {}", e.collider->gameObject().path(),
                        ex.what());
            e.dims = dimsOf(e);
            return false;
        }
        fresh->setUserPointer(static_cast<Handle*>(&e));
        const bool clustered = e.cluster != nullptr;
        if (clustered) leaveCluster(e);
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

    static void applyScale(ColliderEntry& e, Vec3 lossy) {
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

    // The nearest body in the simulation on the collider's object or above it.
    BodyEntry* findBodyFor(const ColliderEntry& e) const {
        for (Transform* t = &e.collider->transform(); t; t = t->parent()) {
            if (Rigidbody* rb = t->gameObject().getComponent<Rigidbody>()) {
                BodyEntry* b = entryOf(*rb);
                if (b && b->inWorld) return b;
            }
        }
        return nullptr;
    }

    void refreshProxy(btCollisionObject* o) {
        if (o && o->getBroadphaseHandle()) world.refreshBroadphaseProxy(o);
    }

    // The collider behind a contact or a hit on a Bullet object (`childIndex` for compounds).
    static ColliderEntry* resolve(const btCollisionObject* o, int childIndex) {
        auto* h = static_cast<Handle*>(o->getUserPointer());
        if (!h) return nullptr;
        if (h->type == HandleType::Collider) return static_cast<ColliderEntry*>(h);
        if (h->type == HandleType::Cluster) {
            auto* c = static_cast<Cluster*>(h);
            return childIndex >= 0 && childIndex < static_cast<int>(c->members.size())
                       ? c->members[childIndex]
                       : nullptr;
        }
        auto* b = static_cast<BodyEntry*>(h);
        if (b->solids.empty()) return nullptr;
        if (o->getCollisionShape() != b->compound.get()) return b->solids.front();
        if (childIndex >= 0 && childIndex < b->compound->getNumChildShapes())
            return static_cast<ColliderEntry*>(
                static_cast<Handle*>(b->compound->getChildShape(childIndex)->getUserPointer()));
        return nullptr;
    }

    // ---- bodies ----------------------------------------------------------------------------------

    BodyEntry& ensureBody(Rigidbody& rb) {
        if (BodyEntry* b = entryOf(rb)) return *b;
        auto owned = std::make_unique<BodyEntry>();
        BodyEntry& b = *owned;
        b.type = HandleType::Body;
        b.owner = &b;
        b.world = this;
        b.rb = &rb;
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

    void readPose(BodyEntry& b) {
        const Transform& t = b.rb->transform();
        b.position = t.position();
        b.rotation = t.rotation();
        b.scale = t.lossyScale();
        b.signature = chainSignature(t, nullptr);
    }

    void setKinematicFlags(BodyEntry& b, bool on) {
        btRigidBody& body = *b.body;
        b.kinematic = on;
        b.kind = on ? Kind::Kinematic : Kind::Dynamic;
        int flags = body.getCollisionFlags();
        // Either way the body starts still: a kinematic one's velocity was only that of its moves.
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
        if (on) {
            body.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
            body.forceActivationState(DISABLE_DEACTIVATION);
            body.setInterpolationWorldTransform(body.getWorldTransform());
        } else {
            body.setCollisionFlags(flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
            body.forceActivationState(ACTIVE_TAG);
            body.activate(true);
        }
        for (ColliderEntry* t : b.triggers) t->kind = b.kind;
        for (ColliderEntry* s : b.solids) s->kind = b.kind;
    }

    void setKinematic(BodyEntry& b, bool on) {
        if (b.inWorld) world.removeRigidBody(b.body.get());
        setKinematicFlags(b, on);
        updateMass(b);
        if (b.inWorld) {
            world.addRigidBody(b.body.get(), 1, -1);
            for (ColliderEntry* t : b.triggers) refreshProxy(t->object.get());
        }
    }

    void updateMass(BodyEntry& b) {
        btRigidBody& body = *b.body;
        if (b.kinematic) {
            body.setMassProps(0, btVector3(0, 0, 0));
        } else {
            const float m = std::max(b.mass, 1e-4f);
            btVector3 inertia(0, 0, 0);
            if (!b.solids.empty()) body.getCollisionShape()->calculateLocalInertia(m, inertia);
            if (!(inertia.x() > 0 && inertia.y() > 0 && inertia.z() > 0)) {
                // No solid part (or a concave one): the inertia of a 1 m ball of that mass.
                inertia.setValue(0.1f * m, 0.1f * m, 0.1f * m);
            }
            body.setMassProps(m, inertia);
        }
        body.updateInertiaTensor();
        applyGravity(b);
    }

    void applyGravity(BodyEntry& b) {
        b.body->setGravity(b.gravity && !b.kinematic ? toBt(gravityValue) : btVector3(0, 0, 0));
    }

    // The body's shape from its solid colliders: the one collider's own shape when it sits on the
    // body's origin, else a compound.
    void rebuildShape(BodyEntry& b) {
        std::unique_ptr<btCompoundShape> old = std::move(b.compound);
        b.layers = 0;
        for (ColliderEntry* s : b.solids) {
            s->local = localPoseOf(*s, b);
            b.layers |= 1u << s->layer;
        }
        for (ColliderEntry* t : b.triggers) t->local = localPoseOf(*t, b);
        btCollisionShape* shape;
        b.compound = std::make_unique<btCompoundShape>(false, static_cast<int>(b.solids.size()));
        if (b.solids.size() == 1 && nearlyIdentity(b.solids.front()->local)) {
            shape = b.solids.front()->shape.get();
        } else {
            for (ColliderEntry* s : b.solids) b.compound->addChildShape(s->local, s->shape.get());
            shape = b.compound.get();
        }
        b.body->setCollisionShape(shape);
        updateMass(b);
        if (b.inWorld) {
            // New proxy: the pair filter sees the new layers, and cached child algorithms go.
            world.updateSingleAabb(b.body.get());
            refreshProxy(b.body.get());
        }
    }

    void enableBody(Rigidbody& rb) {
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
        for (Collider* c : rb.gameObject().getComponentsInChildren<Collider>(false)) {
            ColliderEntry* e = entryOf(*c);
            if (!e || !e->enabled || e->body == &b || findBodyFor(*e) != &b) continue;
            detach(*e);
            attach(*e, false);
        }
        rebuildShape(b);
        for (ColliderEntry* t : b.triggers) placeAttachedTrigger(*t);
    }

    void removeFromBodyList(BodyEntry& b) {
        BodyEntry* last = bodies.back();
        bodies[b.slot] = last;
        last->slot = b.slot;
        bodies.pop_back();
    }

    void disableBody(Rigidbody& rb) {
        BodyEntry* b = entryOf(rb);
        if (!b || !b->inWorld) return;
        world.removeRigidBody(b->body.get());
        b->inWorld = false;
        removeFromBodyList(*b);
        std::vector<ColliderEntry*> parts = b->solids;
        parts.insert(parts.end(), b->triggers.begin(), b->triggers.end());
        for (ColliderEntry* e : parts) detach(*e);
        // What was part of this body is static now, or part of the next body up.
        for (ColliderEntry* e : parts) attach(*e, true);
    }

    void destroyBody(Rigidbody& rb) {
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
                if (e->object && e->object->getBroadphaseHandle())
                    world.removeCollisionObject(e->object.get());
                e->object.reset();
                e->body = nullptr;
                e->owner = nullptr;
                reattach.push_back(e);
            }
            list->clear();
        }
        bodySlot(rb) = nullptr;
        b->body->setCollisionShape(nullptr);
        const std::size_t i = b->ownIndex;
        bodyStore[i] = std::move(bodyStore.back());
        bodyStore[i]->ownIndex = i;
        bodyStore.pop_back();
    }

    // ---- colliders -------------------------------------------------------------------------------

    void enableCollider(Collider& c) {
        ColliderEntry* e = entryOf(c);
        if (e && e->enabled) return;
        // A fresh shape from the fields as they are now.
        std::unique_ptr<btCollisionShape> shape(static_cast<btCollisionShape*>(buildShape(c)));
        if (!e) {
            auto owned = std::make_unique<ColliderEntry>();
            e = owned.get();
            e->collider = &c;
            e->world = this;
            e->ownIndex = colliders.size();
            colliders.push_back(std::move(owned));
        }
        if (idSlot(c) == 0) idSlot(c) = ++nextColliderId;
        e->shape = std::move(shape);
        e->shape->setUserPointer(static_cast<Handle*>(e));
        shapeSlot(c) = e->shape.get();
        e->baseScale.setValue(1, 1, 1);
        e->shapeOffset = {};
        if (auto* t = dynamic_cast<TerrainCollider*>(&c)) {
            auto [lo, hi] = std::minmax_element(t->heights.begin(), t->heights.end());
            e->baseScale.setValue(t->spacing, 1, t->spacing);
            e->shapeOffset = {0, (*lo + *hi) * 0.5f, 0};
        }
        e->shapeKind = shapeKindOf(c);
        e->dims = dimsOf(*e);
        e->enabled = true;
        ++enabledColliders;
        readConfig(*e);
        applyScale(*e, c.transform().lossyScale());
        attach(*e, true);
    }

    static void readConfig(ColliderEntry& e) {
        e.layer = e.collider->gameObject().layer();
        e.isTrigger = e.collider->isTrigger;
        e.center = e.collider->center;
        e.trigger = e.isTrigger;
        e.layers = 1u << e.layer;
    }

    btCollisionObject& makeOwnObject(ColliderEntry& e) {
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

    void placeAttachedTrigger(ColliderEntry& t) {
        t.object->setWorldTransform(t.body->body->getWorldTransform() * t.local);
    }

    // ---- clusters --------------------------------------------------------------------------------

    static bool clusterable(const ColliderEntry& e) { return !e.isTrigger && e.shape->isConvex(); }

    Cluster& clusterAt(const btVector3& p) {
        const auto cx = static_cast<std::int64_t>(std::floor(p.x() / kClusterCell));
        const auto cz = static_cast<std::int64_t>(std::floor(p.z() / kClusterCell));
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

    // Bullet skips pairs where both sides sleep, and static objects always sleep: when a static
    // collider comes, goes or moves, the bodies asleep around it are woken to notice (to fall off
    // it, or to enter a trigger that came back). A body asleep on a cluster also keeps contact data
    // that names the cluster's children by index, which a change of its children renumbers.
    static void boundsOf(const btCollisionObject& o, btVector3& lo, btVector3& hi) {
        o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
    }

    void wakeBodiesIn(btVector3 lo, btVector3 hi) {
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

    void wakeBodiesOn(const Cluster& c) {
        btVector3 lo, hi;
        boundsOf(*c.object, lo, hi);
        wakeBodiesIn(lo, hi);
    }

    void refreshClusterLayers(Cluster& c) {
        std::uint32_t layers = 0;
        for (ColliderEntry* m : c.members) layers |= 1u << m->layer;
        if (layers == c.layers) return;
        c.layers = layers;
        refreshProxy(c.object.get());
    }

    void joinCluster(ColliderEntry& e) {
        const btTransform pose = worldPoseOf(e);
        Cluster& c = clusterAt(pose.getOrigin());
        e.cluster = &c;
        e.clusterIndex = static_cast<int>(c.members.size());
        c.members.push_back(&e);
        c.shape->addChildShape(pose, e.shape.get());
        world.updateSingleAabb(c.object.get());
        refreshClusterLayers(c);
        wakeBodiesOn(c);
    }

    void leaveCluster(ColliderEntry& e) {
        Cluster& c = *e.cluster;
        const int i = e.clusterIndex;
        btVector3 lo, hi;
        boundsOf(*c.object, lo, hi);
        // Bullet moves the last child into the freed place; so do we.
        c.shape->removeChildShapeByIndex(i);
        c.members[static_cast<std::size_t>(i)] = c.members.back();
        c.members[static_cast<std::size_t>(i)]->clusterIndex = i;
        c.members.pop_back();
        e.cluster = nullptr;
        e.clusterIndex = -1;
        if (c.members.empty()) {
            world.removeCollisionObject(c.object.get());
            std::erase_if(clusters, [&](const std::unique_ptr<Cluster>& k) { return k.get() == &c; });
        } else {
            c.shape->recalculateLocalAabb();
            world.updateSingleAabb(c.object.get());
            refreshClusterLayers(c);
        }
        wakeBodiesIn(lo, hi);
    }

    // Puts an enabled collider into the world: into its body, or as an object of its own.
    void attach(ColliderEntry& e, bool rebuild) {
        BodyEntry* b = findBodyFor(e);
        e.body = b;
        e.owner = b;
        e.layers = 1u << e.layer;
        e.trigger = e.isTrigger;
        if (b) {
            e.kind = b->kind;
            e.signature = chainSignature(e.collider->transform(), &b->rb->transform());
            if (e.isTrigger) {
                b->triggers.push_back(&e);
                e.local = localPoseOf(e, *b);
                makeOwnObject(e);
                placeAttachedTrigger(e);
                world.addCollisionObject(e.object.get(), 1, -1);
            } else {
                b->solids.push_back(&e);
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
                wakeBodiesIn(lo, hi);
            }
            e.slot = statics.size();
            statics.push_back({&e, nullptr, nullptr, 0, 0});
            watch(statics.back());
        }
    }

    void detach(ColliderEntry& e) {
        if (BodyEntry* b = e.body) {
            if (e.object) {
                std::erase(b->triggers, &e);
            } else {
                std::erase(b->solids, &e);
                rebuildShape(*b);
            }
        } else if (e.object || e.cluster) {
            if (e.cluster) leaveCluster(e);
            statics[e.slot] = statics.back();
            statics[e.slot].entry->slot = e.slot;
            statics.pop_back();
        }
        if (e.object) {
            btVector3 lo, hi;
            boundsOf(*e.object, lo, hi);
            if (e.object->getBroadphaseHandle()) world.removeCollisionObject(e.object.get());
            e.object.reset();
            if (!e.body) wakeBodiesIn(lo, hi);
        }
        std::erase(reattach, &e);
        e.body = nullptr;
        e.owner = nullptr;
    }

    void disableCollider(Collider& c) {
        ColliderEntry* e = entryOf(c);
        if (!e || !e->enabled) return;
        detach(*e);
        e->enabled = false;
        --enabledColliders;
        forgetPairs(*e);
    }

    void destroyCollider(Collider& c) {
        ColliderEntry* e = entryOf(c);
        if (!e) return;
        disableCollider(c);
        shapeSlot(c) = nullptr;
        const std::size_t i = e->ownIndex;
        colliders[i] = std::move(colliders.back());
        colliders[i]->ownIndex = i;
        colliders.pop_back();
    }

    // A collider left the world: whoever shared a trigger with it hears of it, unless it was the
    // trigger itself. One that is being destroyed is reported now, while it still exists.
    void forgetPairs(ColliderEntry& e) {
        const std::size_t before = pendingExits.size();
        std::erase_if(inside, [&](const Pair& p) {
            if (p.a != &e && p.b != &e) return false;
            if (!e.isTrigger)
                pendingExits.push_back({Ref<Collider>(p.a->collider), Ref<Collider>(p.b->collider)});
            return true;
        });
        std::erase_if(touching, [&](const Pair& p) { return p.a == &e || p.b == &e; });
        if (pendingExits.size() > before && e.collider->destroyPending()) deliverPendingExits();
    }

    // ---- the step --------------------------------------------------------------------------------

    static void watch(StaticWatch& w) {
        const Transform& t = w.entry->collider->transform();
        w.transform = &t;
        w.parent = t.parent();
        w.version = t.version();
        w.ancestors = w.parent ? chainSignature(*w.parent, nullptr) : 0;
    }

    // Game code's changes since the last step: settings, moved objects, moved or changed colliders.
    // `everything` also looks at every static collider's settings now, not only at their turn.
    void pushChanges(bool everything) {
        if (!reattach.empty()) {
            std::vector<ColliderEntry*> again;
            again.swap(reattach);
            for (ColliderEntry* e : again)
                if (e->enabled && !e->body && !e->object && !e->cluster) attach(*e, true);
        }
        changed.clear();
        for (std::size_t i = 0; i < bodies.size(); ++i) syncBody(*bodies[i]);
        for (std::size_t i = 0; i < statics.size(); ++i) {
            // Each transform lives in its own object on the heap: ask for them ahead, or the
            // look at a city's statics waits on memory once per collider. The version is the
            // transform's last field.
            if (i + 16 < statics.size())
                __builtin_prefetch(reinterpret_cast<const char*>(statics[i + 16].transform) +
                                   sizeof(Transform) - 8);
            StaticWatch& w = statics[i];
            if (w.transform->version() != w.version ||
                (w.parent && chainSignature(*w.parent, nullptr) != w.ancestors))
                staticMoved(w);
        }
        const std::size_t turns =
            everything ? statics.size() : std::min(kStaticSettingsPerStep, statics.size());
        for (std::size_t k = 0; k < turns; ++k) {
            if (settingsCursor >= statics.size()) settingsCursor = 0;
            staticSettings(*statics[settingsCursor++].entry);
        }
        // Colliders that became or stopped being triggers, or moved to another body.
        for (ColliderEntry* e : changed) {
            if (!e->enabled) continue;
            detach(*e);
            readConfig(*e);
            attach(*e, true);
        }
        retiredShapes.clear();
    }

    void syncBody(BodyEntry& b) {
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
        bool rebuild = false, place = false;
        if (rb.centerOfMass != b.com) {
            b.com = rb.centerOfMass;
            rebuild = place = true;
        }
        const Transform& t = rb.transform();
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
            // Game code moved the object: the body is put there, keeping its velocity.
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

    // One collider of a body: true when the body's shape must be rebuilt.
    bool syncPart(ColliderEntry& e, BodyEntry& b) {
        Collider& c = *e.collider;
        if (c.isTrigger != e.isTrigger) {
            changed.push_back(&e);
            return false;
        }
        bool rebuild = false;
        const int layer = c.gameObject().layer();
        if (layer != e.layer) {
            e.layer = layer;
            e.layers = 1u << layer;
            if (e.object) refreshProxy(e.object.get());
            rebuild = !e.object;
        }
        if (c.center != e.center) {
            e.center = c.center;
            rebuild = true;
        }
        if (e.shapeKind != ShapeKind::Fixed && dimsOf(e) != e.dims) rebuild |= reshape(e) && !e.object;
        if (&c.gameObject() != &b.rb->gameObject()) {
            const Transform& ct = c.transform();
            const std::uint64_t sig = chainSignature(ct, &b.rb->transform());
            if (sig != e.signature) {
                e.signature = sig;
                if (!ct.isChildOf(b.rb->transform()) || findBodyFor(e) != &b) {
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

    void staticMoved(StaticWatch& w) {
        watch(w);
        ColliderEntry& e = *w.entry;
        // Moved under a body (reparented)?
        if (findBodyFor(e)) {
            changed.push_back(&e);
            return;
        }
        const Vec3 s = w.transform->lossyScale();
        if (s != e.scale) applyScale(e, s);
        placeStatic(e);
    }

    void placeStatic(ColliderEntry& e) {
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

    void staticSettings(ColliderEntry& e) {
        Collider& c = *e.collider;
        if (c.isTrigger != e.isTrigger) {
            changed.push_back(&e);
            return;
        }
        const int layer = c.gameObject().layer();
        if (layer != e.layer) {
            e.layer = layer;
            e.layers = 1u << layer;
            if (Cluster* k = e.cluster) {
                // Bullet filters a cluster's children as it meets them: drop what it keeps of the old layer.
                refreshClusterLayers(*k);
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
        if (moved) placeStatic(e);
    }

    void step(float dt) {
        pushChanges(false);
        world.stepSimulation(dt, 0, dt);
        for (BodyEntry* b : bodies) {
            btRigidBody& body = *b->body;
            if (b->kinematic) {
                if (b->movedThisStep) writeBack(*b);
                continue;
            }
            if (body.getActivationState() == ISLAND_SLEEPING && !b->movedThisStep) continue;
            const float drag = std::max(0.f, b->rb->drag), angularDrag = std::max(0.f, b->rb->angularDrag);
            if (drag > 0) body.setLinearVelocity(body.getLinearVelocity() / (1.f + drag * dt));
            if (angularDrag > 0)
                body.setAngularVelocity(body.getAngularVelocity() / (1.f + angularDrag * dt));
            writeBack(*b);
        }
        collectContacts();
    }

    void writeBack(BodyEntry& b) {
        const btTransform& tr = b.body->getWorldTransform();
        const Quat q = fromBt(tr.getRotation());
        Transform& t = b.rb->transform();
        t.setPositionAndRotation(fromBt(tr.getOrigin()) - q * b.com, q);
        b.position = t.position();
        b.rotation = t.rotation();
        b.signature = chainSignature(t, nullptr);
        b.movedThisStep = false;
    }

    // ---- contacts --------------------------------------------------------------------------------

    static Vec3 pointVelocity(const ColliderEntry& e, const btVector3& p) {
        const BodyEntry* b = e.body;
        if (!b) return {};
        return fromBt(b->preVelocity + b->preAngular.cross(p - b->preCenter));
    }

    static bool contains(const std::vector<Pair>& sorted, std::uint64_t key) {
        auto it = std::lower_bound(sorted.begin(), sorted.end(), key,
                                   [](const Pair& p, std::uint64_t k) { return p.key < k; });
        return it != sorted.end() && it->key == key;
    }

    void collectContacts() {
        scanTriggers.clear();
        scanContacts.clear();
        const int n = dispatcher.getNumManifolds();
        for (int i = 0; i < n; ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            const int points = m->getNumContacts();
            if (points == 0) continue;
            const btManifoldPoint& first = m->getContactPoint(0);
            ColliderEntry* c0 = resolve(m->getBody0(), first.m_index0);
            ColliderEntry* c1 = resolve(m->getBody1(), first.m_index1);
            if (!c0 || !c1 || c0 == c1) continue;
            const std::uint32_t id0 = c0->collider->colliderId(), id1 = c1->collider->colliderId();
            ColliderEntry* a = id0 < id1 ? c0 : c1;
            ColliderEntry* b = id0 < id1 ? c1 : c0;
            const std::uint64_t key = pairKey(id0, id1);
            if (c0->isTrigger || c1->isTrigger) {
                for (int k = 0; k < points; ++k) {
                    if (m->getContactPoint(k).getDistance() < 0) {
                        scanTriggers.push_back({key, a, b, m});
                        break;
                    }
                }
            } else {
                // A new contact must really touch; one already going lasts while Bullet keeps points.
                bool touch = contains(touching, key);
                for (int k = 0; k < points && !touch; ++k)
                    if (m->getContactPoint(k).getDistance() < kTouchDistance) touch = true;
                if (touch) scanContacts.push_back({key, a, b, m});
            }
        }
        auto sortUnique = [](std::vector<Pair>& v) {
            std::sort(v.begin(), v.end());
            v.erase(
                std::unique(v.begin(), v.end(), [](const Pair& x, const Pair& y) { return x.key == y.key; }),
                v.end());
        };
        sortUnique(scanTriggers);
        sortUnique(scanContacts);

        // Triggers: enter, stay, exit by comparing with the last step.
        std::size_t i = 0, j = 0;
        while (i < inside.size() || j < scanTriggers.size()) {
            if (j == scanTriggers.size() || (i < inside.size() && inside[i].key < scanTriggers[j].key)) {
                addTriggerEvent(EventType::TriggerExit, inside[i++]);
            } else if (i == inside.size() || scanTriggers[j].key < inside[i].key) {
                addTriggerEvent(EventType::TriggerEnter, scanTriggers[j]);
                addTriggerEvent(EventType::TriggerStay, scanTriggers[j++]);
            } else {
                addTriggerEvent(EventType::TriggerStay, scanTriggers[j++]);
                ++i;
            }
        }
        inside.swap(scanTriggers);

        for (const Pair& p : scanContacts)
            if (!contains(touching, p.key)) addCollisionEvent(p);
        touching.swap(scanContacts);
    }

    void addTriggerEvent(EventType type, const Pair& p) {
        events.push_back({type, p.a->collider, p.b->collider, nullptr, nullptr, {}, 0, 0});
    }

    void addCollisionEvent(const Pair& p) {
        const btPersistentManifold& m = *p.manifold;
        // Bullet's normal points from body 1 to body 0; ours point towards `a`.
        const bool aIsBody0 = resolve(m.getBody0(), m.getContactPoint(0).m_index0) == p.a;
        const float towardsA = aIsBody0 ? 1.f : -1.f;
        const std::uint32_t firstContact = static_cast<std::uint32_t>(eventContacts.size());
        for (int k = 0; k < m.getNumContacts(); ++k) {
            const btManifoldPoint& pt = m.getContactPoint(k);
            eventContacts.push_back({fromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f),
                                     fromBt(pt.m_normalWorldOnB) * towardsA});
        }
        const btManifoldPoint& pt = m.getContactPoint(0);
        const btVector3 at = (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f;
        events.push_back({EventType::CollisionEnter, p.a->collider, p.b->collider,
                          p.a->body ? p.a->body->rb : nullptr, p.b->body ? p.b->body->rb : nullptr,
                          pointVelocity(*p.b, at) - pointVelocity(*p.a, at), firstContact,
                          static_cast<std::uint32_t>(m.getNumContacts())});
    }

    // ---- delivery --------------------------------------------------------------------------------

    // The components that hear of a collider's contacts: its object's and its body's object's.
    std::vector<Component*>& receiversOf(Collider& c) {
        if (static_cast<std::size_t>(depth) >= receivers.size()) receivers.emplace_back();
        std::vector<Component*>& out = receivers[static_cast<std::size_t>(depth)];
        out.clear();
        GameObject& go = c.gameObject();
        for (const auto& comp : go.components()) out.push_back(comp.get());
        ColliderEntry* e = entryOf(c);
        if (e && e->body && &e->body->rb->gameObject() != &go)
            for (const auto& comp : e->body->rb->gameObject().components()) out.push_back(comp.get());
        return out;
    }

    template <class F>
    void callEach(Collider& self, const char* name, F&& f) {
        std::vector<Component*>& list = receiversOf(self);
        ++depth;
        for (std::size_t i = 0; i < list.size(); ++i) {
            Component* comp = list[i];
            if (!comp->isAlive() || !comp->isActiveAndEnabled() || comp->destroyPending()) continue;
            try {
                f(*comp);
            } catch (const std::exception& ex) {
                engine.reportError(comp, name, ex.what());
            } catch (...) {
                engine.reportError(comp, name, "unknown error");
            }
        }
        --depth;
    }

    void deliverTrigger(EventType type, Collider& a, Collider& b) {
        for (int side = 0; side < 2; ++side) {
            Collider& self = side == 0 ? a : b;
            Collider& other = side == 0 ? b : a;
            switch (type) {
                case EventType::TriggerEnter:
                    callEach(self, "OnTriggerEnter", [&](Component& c) { c.OnTriggerEnter(other); });
                    break;
                case EventType::TriggerStay:
                    callEach(self, "OnTriggerStay", [&](Component& c) { c.OnTriggerStay(other); });
                    break;
                default:
                    callEach(self, "OnTriggerExit", [&](Component& c) { c.OnTriggerExit(other); });
                    break;
            }
        }
    }

    void deliverCollision(const Event& e) {
        for (int side = 0; side < 2; ++side) {
            Collider& self = side == 0 ? *e.a : *e.b;
            Collider& other = side == 0 ? *e.b : *e.a;
            Rigidbody* otherBody = side == 0 ? e.bodyB : e.bodyA;
            const float sign = side == 0 ? 1.f : -1.f;
            collision.gameObject = otherBody ? &otherBody->gameObject() : &other.gameObject();
            collision.collider = &other;
            collision.rigidbody = otherBody;
            collision.relativeVelocity = e.relativeVelocity * sign;
            collision.contacts.clear();
            for (std::uint32_t k = 0; k < e.contactCount; ++k) {
                const ContactPoint& cp = eventContacts[e.firstContact + k];
                collision.contacts.push_back({cp.point, cp.normal * sign});
            }
            callEach(self, "OnCollisionEnter", [&](Component& c) { c.OnCollisionEnter(collision); });
        }
    }

    void deliverPendingExits() {
        if (pendingExits.empty()) return;
        exitScratch.clear();
        exitScratch.swap(pendingExits);
        for (const PendingExit& p : exitScratch) {
            Collider* a = p.a.get();
            Collider* b = p.b.get();
            if (a && b) deliverTrigger(EventType::TriggerExit, *a, *b);
        }
        exitScratch.clear();
    }

    void dispatch() {
        deliverPendingExits();
        for (std::size_t i = 0; i < events.size(); ++i) {
            const Event e = events[i];
            if (e.type == EventType::CollisionEnter)
                deliverCollision(e);
            else
                deliverTrigger(e.type, *e.a, *e.b);
        }
        events.clear();
        eventContacts.clear();
    }

    // ---- queries ---------------------------------------------------------------------------------

    static bool queryAccepts(const Handle* h, std::uint32_t mask, bool triggers, const BodyEntry* ignore) {
        if (!h || (h->layers & mask) == 0) return false;
        if (h->trigger && !triggers) return false;
        return !(ignore && h->owner == ignore);
    }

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
            if (r.m_localShapeInfo && r.m_localShapeInfo->m_shapePart == -1)
                child = r.m_localShapeInfo->m_triangleIndex;
            ColliderEntry* c = resolve(r.m_collisionObject, child);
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
            if (!c || !(mask & (1u << c->layer)) || (c->isTrigger && !triggers)) return m_closestHitFraction;
            m_closestHitFraction = r.m_hitFraction;
            m_collisionObject = r.m_collisionObject;
            entry = c;
            normal = normalInWorldSpace
                         ? r.m_hitNormalLocal
                         : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            return r.m_hitFraction;
        }
    };

    bool raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit, int layerMask,
                 bool hitTriggers, const BodyEntry* ignore) {
        const Vec3 d = direction.normalized();
        if (!(maxDistance > 0) || d.sqrMagnitude() == 0) return false;
        const btVector3 from = toBt(origin), to = toBt(origin + d * maxDistance);
        RayCallback cb(static_cast<std::uint32_t>(layerMask), hitTriggers, ignore);
        world.rayTest(from, to, cb);
        if (!cb.entry) return false;
        hit.point = fromBt(from.lerp(to, cb.m_closestHitFraction));
        hit.normal = fromBt(cb.normal).normalized();
        hit.distance = cb.m_closestHitFraction * maxDistance;
        hit.collider = cb.entry->collider;
        hit.gameObject = &hit.collider->gameObject();
        hit.rigidbody = cb.entry->body ? cb.entry->body->rb : nullptr;
        return true;
    }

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
            auto* e = static_cast<ColliderEntry*>(
                static_cast<Handle*>(other->getCollisionShape()->getUserPointer()));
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

    std::vector<Collider*> overlapSphere(Vec3 center, float radius, int layerMask, bool includeTriggers) {
        std::vector<Collider*> out;
        if (!(radius > 0)) return out;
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
        return out;
    }

    void setMatrix(int a, int b, bool ignore) {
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
};

namespace {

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

}  // namespace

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
    return m_impl->overlapSphere(center, radius, layerMask, includeTriggers);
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

void PhysicsWorld::syncTransforms() { m_impl->pushChanges(true); }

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

void PhysicsWorld::bodyPose(const Rigidbody& rb, Vec3& position, Quat& rotation) const {
    if (const BodyEntry* b = Impl::entryOf(rb); b && b->inWorld) {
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
    shape->getAabb(btTransform(toBt(t.rotation()), toBt(t.transformPoint(center + offset))), lo, hi);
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
    return currentWorld().raycast(origin, direction, maxDistance, hit, layerMask, false);
}

bool Physics::raycastIgnoring(const Rigidbody& ignore, Vec3 origin, Vec3 direction, float maxDistance,
                              RaycastHit& hit, int layerMask, bool hitTriggers) {
    return currentWorld().raycast(origin, direction, maxDistance, hit, layerMask, hitTriggers, &ignore);
}

std::vector<Collider*> Physics::overlapSphere(Vec3 center, float radius, int layerMask,
                                              bool includeTriggers) {
    return currentWorld().overlapSphere(center, radius, layerMask, includeTriggers);
}

void Physics::ignoreLayerCollision(int a, int b, bool ignore) {
    currentWorld().ignoreLayerCollision(a, b, ignore);
}
bool Physics::getIgnoreLayerCollision(int a, int b) { return currentWorld().getIgnoreLayerCollision(a, b); }
Vec3 Physics::gravity() { return currentWorld().gravity(); }
void Physics::setGravity(Vec3 g) { currentWorld().setGravity(g); }
void Physics::syncTransforms() { currentWorld().syncTransforms(); }

}  // namespace engine
