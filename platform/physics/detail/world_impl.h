// Private to platform/physics: the bookkeeping the physics world's files share. Only the .cpp
// files of this folder include it (it brings in Bullet, which no other header may).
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
//
// Where each concern lives: the step and the world's setup in physics_world.cpp; bodies and
// their objects kept in step in world_bodies.cpp; colliders entering and leaving the world in
// world_colliders.cpp; the grouped static colliders and the watch on them in world_statics.cpp;
// contact and trigger events in world_contacts.cpp; rays and overlaps in world_queries.cpp; bodies
// stopped at the statics they would move into in world_sweeps.cpp.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/physics/physics.h"

namespace engine {

namespace physics_detail {

inline btVector3 toBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion toBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat fromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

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
    Transform* transform = nullptr;  // the collider's object's, looked at by its body every step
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
    std::size_t ownIndex = 0;
    // A static collider's transform is watched; game code touched it or a setting of the collider
    // since the last step when dirty (it is then in the world's dirty list).
    bool watching = false;
    bool dirty = false;
    // A part of a body: a setting (size, centre, trigger flag...) was set since its body last
    // looked at them, or it has just joined the body. Its body reads them only then.
    bool settingsSet = false;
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

inline constexpr float kClusterCell = 64.f;

struct BodyEntry : Handle {
    Rigidbody* rb = nullptr;
    // The body's object's transform, read and written several times a step for every body (a
    // component's object never changes; reaching it through the component is a checked call).
    Transform* transform = nullptr;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    std::vector<ColliderEntry*> solids, triggers;
    bool inWorld = false;
    float mass = 1;
    bool kinematic = false;
    bool gravity = true;
    bool freezeRotation = false;
    Vec3 com{};
    // The object's pose as last read or written by the world.
    std::uint64_t signature = 0;
    Vec3 position{};
    Quat rotation{};
    Vec3 scale{1, 1, 1};
    // The object's pose after the last two steps: between frames the object shows a pose
    // between them (shown), and goes back to the stepped one before the next step.
    Vec3 prevPosition{}, stepPosition{};
    Quat prevRotation{}, stepRotation{};
    bool shown = false;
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
inline std::uint64_t chainSignature(const Transform& t, const Transform* stop) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (const Transform* p = &t; p && p != stop; p = p->parent()) {
        h ^= p->version() + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
        h *= 0xFF51AFD7ED558CCDull;
    }
    return h;
}

inline bool nearlyIdentity(const btTransform& t) {
    return t.getOrigin().length2() < 1e-12f && std::fabs(t.getRotation().w()) > 1.f - 1e-7f;
}

// Bullet asks this for each child of a compound shape against the other shape: the layer matrix
// holds per collider, not only per body.
bool childShapesMeet(const btCollisionShape* a, const btCollisionShape* b);

constexpr float kTouchDistance = 0.01f;  // a new solid contact: closer than this
constexpr std::uint32_t kAllBits = 0xFFFFFFFFu;

// Bullet's broadphase, telling the ray casts' own index what changed: a static collider's proxy
// made, removed or moved (the index of the resting world is then rebuilt), a moving one made or
// removed, or any moving one's box moved (its copy is then refreshed).
struct QueryBroadphase : btDbvtBroadphase {
    std::uint64_t fixedVersion = 1;
    std::uint64_t moverVersion = 1;
    bool moversMoved = true;

    btBroadphaseProxy* createProxy(const btVector3& lo, const btVector3& hi, int shapeType, void* user,
                                   int group, int mask, btDispatcher* d) override {
        btBroadphaseProxy* p = btDbvtBroadphase::createProxy(lo, hi, shapeType, user, group, mask, d);
        note(p, true);
        return p;
    }
    void destroyProxy(btBroadphaseProxy* p, btDispatcher* d) override {
        note(p, true);
        btDbvtBroadphase::destroyProxy(p, d);
    }
    void setAabb(btBroadphaseProxy* p, const btVector3& lo, const btVector3& hi, btDispatcher* d) override {
        btDbvtBroadphase::setAabb(p, lo, hi, d);
        note(p, false);
    }

    // Static colliders and the cells they are grouped in; a body is never one of them, not even
    // one of no mass, which Bullet also marks static.
    static bool resting(const btCollisionObject* o) {
        if (!o || !(o->getCollisionFlags() & btCollisionObject::CF_STATIC_OBJECT)) return false;
        const auto* h = static_cast<const Handle*>(o->getUserPointer());
        return h && h->type != HandleType::Body;
    }

  private:
    void note(const btBroadphaseProxy* p, bool membership) {
        const auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
        // An object that comes or goes is looked for in both lists again: one made before its
        // handle was set could be either.
        if (membership) {
            ++moverVersion;
            if (!o || !o->getUserPointer() || resting(o)) ++fixedVersion;
        } else if (resting(o)) {
            ++fixedVersion;
        } else {
            moversMoved = true;
        }
    }
};

// What ray casts walk instead of Bullet's broadphase trees, whose resting tree grows leaf by leaf
// as objects come to rest and costs a ray dozens of scattered nodes: the static colliders in a
// compact tree built whenever they change, and the boxes of everything else in a grid of the
// ground's cells, refreshed once after each step.
struct RayIndex {
    struct Node {
        btVector3 lo, hi;
        int first = 0, count = 0;  // a leaf: fixed[first, first + count)
        int second = 0;            // an inner node: its first child follows it, its second is here
    };
    std::vector<Node> nodes;
    std::vector<const btCollisionObject*> fixed;
    std::vector<btVector3> fixedLo, fixedHi;
    struct Mover {
        btVector3 lo, hi;
        const btCollisionObject* object;
        std::uint32_t stamp;  // the last ray that looked at it
    };
    std::vector<Mover> movers;
    // The grid: each bucket lists the movers whose boxes meet a cell hashed to it.
    static constexpr float kCell = 32.f;
    static constexpr int kBuckets = 256;
    std::vector<int> bucketStart, bucketFill, bucketItems;
    std::vector<int> wide;  // movers too wide for the grid, looked at by every ray
    std::uint32_t rayStamp = 0;
    std::uint64_t fixedBuilt = 0, moversBuilt = 0;
    // The build's working lists, kept so that a rebuild allocates only when the world grew.
    std::vector<btVector3> scratchLo, scratchHi;
    std::vector<const btCollisionObject*> scratchObjects;
    std::vector<int> order;
};

inline std::uint64_t pairKey(std::uint32_t a, std::uint32_t b) {
    if (a > b) std::swap(a, b);
    return (static_cast<std::uint64_t>(a) << 32) | b;
}

}  // namespace physics_detail

using namespace physics_detail;

struct PhysicsWorld::Impl final : TransformWatcher {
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
    QueryBroadphase broadphase;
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
    // Static colliders that game code moved or changed since the last step, in the order it did.
    std::vector<ColliderEntry*> dirtyStatics;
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
    // The colliders a body takes in as it comes and gives up as it goes, kept so that a pooled
    // traffic car coming back near the player (or leaving) goes nowhere near the heap.
    std::vector<ColliderEntry*> joining, leaving;
    std::vector<std::unique_ptr<btCollisionShape>> retiredShapes;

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

    static bool clusterable(const ColliderEntry& e) { return !e.isTrigger && e.shape->isConvex(); }

    // Bullet skips pairs where both sides sleep, and static objects always sleep: when a static
    // collider comes, goes or moves, the bodies asleep around it are woken to notice (to fall off
    // it, or to enter a trigger that came back). A body asleep on a cluster also keeps contact data
    // that names the cluster's children by index, which a change of its children renumbers.
    static void boundsOf(const btCollisionObject& o, btVector3& lo, btVector3& hi) {
        o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
    }

    // ---- the world and its step (physics_world.cpp) -------------------------------------
    explicit Impl(Engine& e);
    ~Impl();
    // Game code's changes since the last step: settings, moved objects, moved or changed colliders.
    void pushChanges();
    void step(float dt);
    void setMatrix(int a, int b, bool ignore);

    // ---- bodies and their objects in step (world_bodies.cpp) ----------------------------
    // The nearest body in the simulation on the collider's object or above it.
    BodyEntry* findBodyFor(const ColliderEntry& e) const;
    BodyEntry& ensureBody(Rigidbody& rb);
    void readPose(BodyEntry& b);
    void setKinematicFlags(BodyEntry& b, bool on);
    void setKinematic(BodyEntry& b, bool on);
    void updateMass(BodyEntry& b);
    void applyGravity(BodyEntry& b);
    void applyFreezeRotation(BodyEntry& b, bool on);
    // The body's shape from its solid colliders: the one collider's own shape when it sits on the
    // body's origin, else a compound.
    void rebuildShape(BodyEntry& b);
    void enableBody(Rigidbody& rb);
    // The enabled colliders on a shown object and its shown children, the object's first, then its
    // children depth-first (the order getComponentsInChildren gives).
    void collectEnabledColliders(Transform& t, std::vector<ColliderEntry*>& out) const;
    void removeFromBodyList(BodyEntry& b);
    void disableBody(Rigidbody& rb);
    void destroyBody(Rigidbody& rb);
    void syncBody(BodyEntry& b);
    // Places a body whose object game code moved since the world last placed it (syncBody now,
    // rather than at the next step).
    void placeIfMoved(BodyEntry& b);
    // One collider of a body: true when the body's shape must be rebuilt.
    bool syncPart(ColliderEntry& e, BodyEntry& b);
    void writeBack(BodyEntry& b);
    // After Bullet's step: drag on each moving body, and its pose written back to its object.
    void writeBackAll(float dt);
    // Between frames: the moving bodies' objects show the pose `alpha` of the way from the
    // next-to-last step to the last; before the next step they go back to the stepped pose,
    // unless game code has placed them since (a teleport, taken at the step).
    void showBetweenSteps(float alpha);
    void restoreStepped();
    // The body stands at the object's pose with nothing to show between steps.
    static void settlePose(BodyEntry& b);

    // ---- colliders in and out of the world (world_colliders.cpp) ------------------------
    static ShapeKind shapeKindOf(const Collider& c);
    static Vec3 dimsOf(const ColliderEntry& e);
    // Takes a new shape for a collider whose size fields changed. The old one stays alive until the
    // end of the sync, as the body's compound may still point at it.
    bool reshape(ColliderEntry& e);
    static void applyScale(ColliderEntry& e, Vec3 lossy);
    void enableCollider(Collider& c);
    static void readConfig(ColliderEntry& e);
    btCollisionObject& makeOwnObject(ColliderEntry& e);
    void placeAttachedTrigger(ColliderEntry& t);
    // Puts an enabled collider into the world: into its body, or as an object of its own.
    void attach(ColliderEntry& e, bool rebuild);
    void detach(ColliderEntry& e);
    void disableCollider(Collider& c);
    void destroyCollider(Collider& c);

    // ---- grouped static colliders (world_statics.cpp) -----------------------------------
    Cluster& clusterAt(const btVector3& p);
    void wakeBodiesIn(btVector3 lo, btVector3 hi);
    void wakeBodiesOn(const Cluster& c);
    void refreshClusterLayers(Cluster& c);
    void joinCluster(ColliderEntry& e);
    void leaveCluster(ColliderEntry& e);
    // The transform of a static collider, or one above it, changed (or its object's layer).
    void transformChanged(Transform& t) override;
    void markDirty(ColliderEntry& e);
    void watchStatic(ColliderEntry& e);
    void unwatchStatic(ColliderEntry& e);
    // true when the collider has to be placed anew (it now belongs to a body).
    bool staticMoved(ColliderEntry& e);
    void placeStatic(ColliderEntry& e);
    void staticSettings(ColliderEntry& e);
    // The static colliders that game code moved or changed since the last step, and only those.
    void applyStaticChanges();

    // ---- stopping bodies at the static colliders they would move into (world_sweeps.cpp) -
    // Before Bullet's step: where each moving dynamic body starts. After it: each one's solid
    // shapes swept from there to where the step took them, against the static colliders its
    // layers meet; one that would have gone in is put back where it meets them. Against those it
    // already overlapped as the step began, it is held to no deeper an overlap than that.
    struct SweepStart {
        BodyEntry* body;
        btTransform from;
        // After the step: the body's box where it ended, and where it began (once asked for).
        btVector3 lo{0, 0, 0}, hi{0, 0, 0}, fromLo{0, 0, 0}, fromHi{0, 0, 0};
        bool fromKnown = false;
    };
    std::vector<SweepStart> sweepStarts;
    std::vector<int> sweepOfSlot;  // by body slot: its sweep start, or -1
    struct StartOverlap {
        const BodyEntry* body;
        const btCollisionObject* object;
    };
    std::vector<StartOverlap> startOverlaps;
    std::vector<char> nearStatic;  // by body slot
    // Grouped statics whose cell a body's broadphase box met this step: the cell's own shapes are
    // looked at before the body is swept.
    struct NearCluster {
        std::size_t slot;
        const btCollisionObject* cluster;
    };
    std::vector<NearCluster> nearClusters;
    // Every solid static object a body's broadphase box met this step (cells included): a body
    // whose whole step stayed within that box can only meet these.
    std::vector<NearCluster> pairedStatics;
    void recordSweepStarts();
    void stopAtStatics();
    bool overlapsAtStart(const BodyEntry& b, const btCollisionObject* o) const;
    // Whether a shape of the cell lies within reach of a body's step, the box [lo, hi] holding
    // the body where the step began and where it ended.
    static bool nearsClusterShape(const btCollisionObject& cluster, btVector3 lo, btVector3 hi);

    // ---- contact and trigger events (world_contacts.cpp) --------------------------------
    // A collider left the world: whoever shared a trigger with it hears of it, unless it was the
    // trigger itself. One that is being destroyed is reported now, while it still exists.
    void forgetPairs(ColliderEntry& e);
    static Vec3 pointVelocity(const ColliderEntry& e, const btVector3& p);
    static bool contains(const std::vector<Pair>& sorted, std::uint64_t key);
    void collectContacts();
    void addTriggerEvent(EventType type, const Pair& p);
    void addCollisionEvent(const Pair& p);
    // The components that hear of a collider's contacts: its object's and its body's object's.
    std::vector<Component*>& receiversOf(Collider& c);
    template <class F>
    void callEach(Collider& self, const char* name, F&& f);
    void deliverTrigger(EventType type, Collider& a, Collider& b);
    void deliverCollision(const Event& e);
    void deliverPendingExits();
    void dispatch();
    int contactsOf(const BodyEntry& b, std::vector<BodyContact>& out) const;

    // ---- queries (world_queries.cpp) ----------------------------------------------------
    // The tree nodes a ray cast still has to look at, kept between casts so a cast allocates
    // nothing.
    std::vector<const btDbvtNode*> rayStack;
    RayIndex rayIndex;
    // Brings the ray casts' index up to what the broadphase holds.
    void refreshRayIndex();
    bool raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit, int layerMask,
                 bool hitTriggers, const BodyEntry* ignore);
    void overlapSphere(Vec3 center, float radius, int layerMask, bool includeTriggers,
                       std::vector<Collider*>& out);
};

}  // namespace engine
