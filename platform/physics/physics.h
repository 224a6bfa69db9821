// Rigid bodies, colliders, trigger volumes, collisions and ray casts, on Bullet (hidden in the
// .cpp files). The physics world is an engine service stepped in the fixed step of the frame;
// trigger and collision calls are gathered during the step and delivered after it, so game code
// never runs inside Bullet.
//
// Bodies and transforms stay in step both ways: game code that moves an object (or tweens it)
// moves its body before the next step; after each step the bodies write their poses back.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace engine {

class Rigidbody;
class PhysicsWorld;

constexpr int kDefaultLayer = 0;
constexpr int kIgnoreRaycastLayer = 2;
constexpr int kAllLayers = ~0;
// Every layer but the ignore-ray-cast one.
constexpr int kDefaultRaycastLayers = ~(1 << kIgnoreRaycastLayer);

enum class ForceMode { Force, Impulse, VelocityChange, Acceleration };

// Whether queries (ray casts, overlaps) see trigger volumes when the caller does not say: they do
// not. What the game asks a query is where the walls and the ground are (the phone's room test,
// the jump ray, the reset probes, the wheels' and the traffic's rays); the trigger volumes that
// stand in the streets (checkpoints, water, zones) are no obstacles. Pass true to see them too.
constexpr bool kQueriesHitTriggers = false;

class Collider;
namespace physics_detail {
void settingChanged(Collider& c);
}

// A collider's setting (size, radius, height, centre, trigger flag): it reads as its value, and
// setting it tells the physics world, which looks at no static collider that nothing was set on.
template <class T>
class ColliderSetting {
  public:
    ColliderSetting(Collider& owner, T value) : m_owner(&owner), m_value(value) {}
    ColliderSetting(const ColliderSetting&) = delete;
    ColliderSetting& operator=(const ColliderSetting& other) { return *this = other.m_value; }
    ColliderSetting& operator=(const T& v) {
        if (!(v == m_value)) {
            m_value = v;
            physics_detail::settingChanged(*m_owner);
        }
        return *this;
    }
    operator const T&() const { return m_value; }
    const T& value() const { return m_value; }

  private:
    Collider* m_owner;
    T m_value;
};

// Base of every collider. A collider on an object with a Rigidbody (on it or a parent) moves with
// that body; without one it is static.
//
// The object's scale scales the shape. Moves, and changes to size, radius, height, isTrigger,
// center and the object's layer, are picked up at the next physics step (or at once with
// Physics::syncTransforms()). A city holds thousands of static colliders: the world hears which
// of them game code moved or changed, and a step looks at those alone. A mesh or a height field is
// read when the collider is enabled (disable and enable it to take new data).
class Collider : public Component {
  public:
    ColliderSetting<bool> isTrigger{*this, false};
    ColliderSetting<Vec3> center{*this, {}};  // local offset of the shape

    // The body this collider belongs to (on this object or a parent); nullptr for static ones.
    Rigidbody* attachedRigidbody() const;
    // World-space bounds (an axis-aligned box) of the shape.
    void bounds(Vec3& min, Vec3& max) const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    ~Collider() override;

    // Internal to the physics world.
    void* backendShape() const { return m_shape; }
    std::uint32_t colliderId() const { return m_colliderId; }

  protected:
    virtual void* makeShape() = 0;  // a btCollisionShape*
    friend class PhysicsWorld;
    void* m_shape = nullptr;
    std::uint32_t m_colliderId = 0;
};

class BoxCollider : public Collider {
  public:
    ColliderSetting<Vec3> size{*this, Vec3::one()};

  protected:
    void* makeShape() override;
};

class SphereCollider : public Collider {
  public:
    ColliderSetting<float> radius{*this, 0.5f};

  protected:
    void* makeShape() override;
};

// Upright capsule (along local Y).
class CapsuleCollider : public Collider {
  public:
    ColliderSetting<float> radius{*this, 0.5f};
    ColliderSetting<float> height{*this, 2.f};  // end to end, caps included

  protected:
    void* makeShape() override;
};

// Static ground: a triangle mesh (indices into vertices, three a triangle), local coordinates.
class MeshCollider : public Collider {
  public:
    std::vector<Vec3> vertices;
    std::vector<int> indices;

  protected:
    void* makeShape() override;
};

// Static ground: a height field of `width` x `depth` samples, `spacing` apart, centred on the object.
class TerrainCollider : public Collider {
  public:
    int width = 2, depth = 2;
    float spacing = 1.f;
    std::vector<float> heights;  // width * depth, row by row (x fastest)

  protected:
    void* makeShape() override;
};

// A simulated body. Its colliders are the enabled colliders on its object and below it (down to the
// next Rigidbody). Field changes (mass, drag, gravity, kinematic, centre of mass) take effect at the
// next physics step. Forces and torques wake a sleeping body and act during the next step;
// impulses and velocity changes act at once. A kinematic body is not moved by forces, gravity or
// contacts: it follows its object (or movePosition/moveRotation) and pushes dynamic bodies.
// Moving the object of a dynamic body by its transform teleports the body, however far: it is put
// there before anything acts on it (a force, a point's velocity or its pose asked for, or else the
// next step), nothing between the two places touches it, it keeps its velocity (set that to zero
// to stop it there) and its interpolation starts again from there. A body that stays under 0.1 m/s and 0.1
// rad/s for 2 s falls asleep until a force, a move, a contact or wakeUp() wakes it.
class Rigidbody : public Component {
  public:
    float mass = 1.f;
    // Each step the velocity is divided by 1 + drag * step: drag 2 stops a car within seconds,
    // 0.01 barely slows it.
    float drag = 0.f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    // Between physics steps the object shows a pose between the last two steps (what the window
    // draws and the cameras follow move on every frame); position(), rotation(), the queries
    // and the body itself keep the stepped pose. Off: the object jumps from step to step.
    bool interpolate = true;
    // Contacts, forces and torques never turn the body (a walking character that stays upright
    // and leans into no wall); game code still turns it by its transform, moveRotation or its
    // angular velocity. A body free to turn takes part of a contact's push as a spin about its
    // centre, which such code would take away again.
    bool freezeRotation = false;
    // Local centre of mass offset.
    Vec3 centerOfMass{};

    Vec3 velocity() const;
    void setVelocity(Vec3 v);
    Vec3 angularVelocity() const;  // radians per second, world axes
    void setAngularVelocity(Vec3 w);
    // The pose of the body's object as the physics world sees it (updated by each step).
    Vec3 position() const;
    Quat rotation() const;
    // Moves the body during the next step: a kinematic body sweeps there (and pushes what is in
    // the way), a dynamic one is put there. The object follows after the step.
    void movePosition(Vec3 p);
    void moveRotation(Quat q);
    // By reference: a car pushes at each wheel every step, and a Vec3 given by value reaches
    // Bullet's vectors only through the stack.
    void addForce(const Vec3& f, ForceMode mode = ForceMode::Force);
    void addRelativeForce(Vec3 localF, ForceMode mode = ForceMode::Force);
    void addForceAtPosition(const Vec3& f, const Vec3& worldPoint, ForceMode mode = ForceMode::Force);
    void addTorque(const Vec3& t, ForceMode mode = ForceMode::Force);
    void addRelativeTorque(Vec3 localT, ForceMode mode = ForceMode::Force);
    // Velocity of the body at a world point (linear plus angular part).
    Vec3 getPointVelocity(Vec3 worldPoint) const;
    void sleep();
    void wakeUp();
    bool isSleeping() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    ~Rigidbody() override;

    // The btRigidBody, made on first use; nullptr before that.
    void* backendBody() const { return m_body; }

  private:
    friend class PhysicsWorld;
    void* m_body = nullptr;
};

struct ContactPoint {
    Vec3 point;
    Vec3 normal;           // world space, from the other collider towards the receiver
    float separation = 0;  // of the two shapes at the point: negative while they overlap
};

// One point where a body's solid collider touches another collider, after the last step.
struct BodyContact {
    Collider* collider = nullptr;  // the body's own
    Collider* otherCollider = nullptr;
    Rigidbody* otherRigidbody = nullptr;  // nullptr: a static collider
    ContactPoint contact;                 // its normal points towards the body
};

// Delivered to OnCollisionEnter of the components of both objects (the collider's object and, when
// it differs, the object of the body the collider belongs to), once when two colliders start to
// touch. At least one of the two is a dynamic body. relativeVelocity is the other's velocity minus
// the receiver's at the first contact point, from just before the step that brought them together
// (a crate landing at 5 m/s reads 5 m/s upward; its magnitude is the impact speed).
struct Collision {
    GameObject* gameObject = nullptr;  // the other object: its body's object, or else the collider's
    Collider* collider = nullptr;      // the other collider
    Rigidbody* rigidbody = nullptr;    // the other body, if any
    Vec3 relativeVelocity{};           // of the two bodies at first contact
    std::vector<ContactPoint> contacts;
};

struct RaycastHit {
    Vec3 point;
    Vec3 normal;
    float distance = 0;
    Collider* collider = nullptr;
    GameObject* gameObject = nullptr;  // the collider's object
    Rigidbody* rigidbody = nullptr;    // the body the collider belongs to, if any
};

// Game-facing calls on the current engine's physics world.
//
// Queries see colliders from the moment they are enabled, at the poses of the last physics step:
// an object that game code moved since then is seen at its new place after the next step (or
// after syncTransforms()). A ray that starts inside a collider does not hit that collider. A
// layer mask has bit n set for layer n.
struct Physics {
    static bool raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit,
                        int layerMask = kDefaultRaycastLayers, bool hitTriggers = kQueriesHitTriggers);
    static bool raycast(Vec3 origin, Vec3 direction, float maxDistance = 1e6f,
                        int layerMask = kDefaultRaycastLayers);
    // The same, passing through every collider of `ignore` (a car's wheel rays past its own body).
    static bool raycastIgnoring(const Rigidbody& ignore, Vec3 origin, Vec3 direction, float maxDistance,
                                RaycastHit& hit, int layerMask = kDefaultRaycastLayers,
                                bool hitTriggers = kQueriesHitTriggers);
    // Colliders whose shape overlaps a sphere (triggers included when asked).
    static std::vector<Collider*> overlapSphere(Vec3 center, float radius, int layerMask = kAllLayers,
                                                bool includeTriggers = kQueriesHitTriggers);
    // The same into `results`, emptied first and its room kept, so a query made every frame makes
    // no new list. Returns how many were found.
    static int overlapSphereNonAlloc(Vec3 center, float radius, std::vector<Collider*>& results,
                                     int layerMask = kAllLayers, bool includeTriggers = kQueriesHitTriggers);
    // Layers that ignore each other neither touch nor trigger each other. Layers are 0..31;
    // anything else raises an error.
    static void ignoreLayerCollision(int a, int b, bool ignore = true);
    static bool getIgnoreLayerCollision(int a, int b);
    // Where the body's solid colliders touch other solid colliders after the last step (points
    // closer than a centimetre, overlaps included), into `out` (cleared first); the count.
    static int contactsOf(const Rigidbody& body, std::vector<BodyContact>& out);
    static Vec3 gravity();
    static void setGravity(Vec3 g);
    // Pushes what game code changed (transforms and the colliders' settings) to the physics world
    // now rather than at the next step.
    static void syncTransforms();
};

// The physics world of one engine: owns the Bullet world, keeps bodies and transforms in step and
// turns the contacts of each step into trigger and collision calls. Made on first use by any
// collider or body (engine.service<PhysicsWorld>()); game code goes through Physics.
//
// Each fixed step (physicsStep): transforms that game code changed are pushed to their bodies and
// colliders, Bullet steps once by exactly the fixed step, a dynamic body whose step would carry it
// into a static collider is stopped where it touches it (its velocity kept, so the next step's
// contact sees the impact: a car at 100 km/h moves 56 cm a step, and one step's overlap is
// what Bullet's solver starts from), drag divides each velocity by 1 + drag * dt, and the
// dynamic bodies write their poses back to their objects. Once the frame's
// steps are done, the objects of moving bodies show a pose between their last two steps
// (afterFixedSteps), and go back to the stepped pose before the next step (beforeFixedSteps).
// The contacts of the step are delivered (dispatchContacts), after the step and never from
// inside Bullet:
//  - OnTriggerEnter once when a collider starts to overlap a trigger, OnTriggerStay at every step
//    while it is inside (the first one too, after the enter), OnTriggerExit when it leaves, and
//    also when it is hidden, disabled or destroyed. A trigger that is disabled, hidden or
//    destroyed reports nothing and forgets who was inside. Triggers fire for a pair with at least
//    one body (kinematic ones too).
//  - OnCollisionEnter once when two solid colliders start to touch (at least one dynamic body).
// Both objects of a pair are called, each with the other's collider, in a fixed order, so a run
// gives the same calls every time. Calls reach enabled components of shown objects only; they may
// hide or destroy objects.
class PhysicsWorld : public Subsystem {
  public:
    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    void physicsStep(float dt) override;
    void dispatchContacts() override;
    void beforeFixedSteps() override;
    void afterFixedSteps(float alpha) override;
    void endOfFrame() override;

    bool raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit,
                 int layerMask = kDefaultRaycastLayers, bool hitTriggers = kQueriesHitTriggers,
                 const Rigidbody* ignore = nullptr);
    std::vector<Collider*> overlapSphere(Vec3 center, float radius, int layerMask = kAllLayers,
                                         bool includeTriggers = kQueriesHitTriggers);
    int overlapSphereNonAlloc(Vec3 center, float radius, std::vector<Collider*>& results,
                              int layerMask = kAllLayers, bool includeTriggers = kQueriesHitTriggers);
    int contactsOf(const Rigidbody& body, std::vector<BodyContact>& out) const;
    void ignoreLayerCollision(int a, int b, bool ignore = true);
    bool getIgnoreLayerCollision(int a, int b) const;
    Vec3 gravity() const;
    void setGravity(Vec3 g);
    void syncTransforms();

    // What the world holds now: bodies in the simulation and enabled colliders.
    int bodyCount() const;
    int colliderCount() const;
    // The btDiscreteDynamicsWorld, for engine packages that need Bullet itself.
    void* backendWorld() const;

    // Internal: the colliders' and bodies' lifecycle and state.
    void enableCollider(Collider& c);
    void disableCollider(Collider& c);
    void destroyCollider(Collider& c);
    void enableBody(Rigidbody& rb);
    void disableBody(Rigidbody& rb);
    void destroyBody(Rigidbody& rb);
    void* ensureBody(Rigidbody& rb);
    // The btRigidBody placed where its object stands (nullptr before it is made).
    void* placedBody(const Rigidbody& rb);
    void moveBody(Rigidbody& rb, const Vec3* position, const Quat* rotation);
    void bodyPose(const Rigidbody& rb, Vec3& position, Quat& rotation) const;
    Rigidbody* attachedBody(const Collider& c) const;

    struct Impl;

  private:
    static void*& shapeSlot(Collider& c) { return c.m_shape; }
    static std::uint32_t& idSlot(Collider& c) { return c.m_colliderId; }
    static void* buildShape(Collider& c) { return c.makeShape(); }
    static void*& bodySlot(Rigidbody& rb) { return rb.m_body; }
    std::unique_ptr<Impl> m_impl;
};

}  // namespace engine
