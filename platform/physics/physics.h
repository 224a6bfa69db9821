// Rigid bodies, colliders, trigger volumes, collisions and ray casts, on Bullet (hidden in the
// .cpp files). The physics world is an engine service stepped in the fixed step of the frame;
// trigger and collision calls are gathered during the step and delivered after it, so game code
// never runs inside Bullet.
//
// Bodies and transforms stay in step both ways: game code that moves an object (or tweens it)
// moves its body before the next step; after each step the bodies write their poses back.
#pragma once

#include <cstdint>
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

// Base of every collider. A collider on an object with a Rigidbody (on it or a parent) moves with
// that body; without one it is static.
class Collider : public Component {
public:
    bool isTrigger = false;
    Vec3 center{};  // local offset of the shape

    // The body this collider belongs to (on this object or a parent); nullptr for static ones.
    Rigidbody* attachedRigidbody() const;
    // World-space bounds (an axis-aligned box) of the shape.
    void bounds(Vec3& min, Vec3& max) const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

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
    Vec3 size = Vec3::one();

protected:
    void* makeShape() override;
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;

protected:
    void* makeShape() override;
};

// Upright capsule (along local Y).
class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.f;  // end to end, caps included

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

class Rigidbody : public Component {
public:
    float mass = 1.f;
    // Each step the velocity is divided by 1 + drag * step: drag 2 stops a car within seconds,
    // 0.01 barely slows it.
    float drag = 0.f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    // Local centre of mass offset.
    Vec3 centerOfMass{};

    Vec3 velocity() const;
    void setVelocity(Vec3 v);
    Vec3 angularVelocity() const;  // radians per second, world axes
    void setAngularVelocity(Vec3 w);
    Vec3 position() const;
    Quat rotation() const;
    void movePosition(Vec3 p);
    void moveRotation(Quat q);
    void addForce(Vec3 f, ForceMode mode = ForceMode::Force);
    void addRelativeForce(Vec3 localF, ForceMode mode = ForceMode::Force);
    void addForceAtPosition(Vec3 f, Vec3 worldPoint, ForceMode mode = ForceMode::Force);
    void addTorque(Vec3 t, ForceMode mode = ForceMode::Force);
    void addRelativeTorque(Vec3 localT, ForceMode mode = ForceMode::Force);
    // Velocity of the body at a world point (linear plus angular part).
    Vec3 getPointVelocity(Vec3 worldPoint) const;
    void sleep();
    void wakeUp();
    bool isSleeping() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    void* backendBody() const { return m_body; }

private:
    friend class PhysicsWorld;
    void* m_body = nullptr;
};

struct ContactPoint {
    Vec3 point;
    Vec3 normal;
};

// Delivered to OnCollisionEnter of the components of both objects.
struct Collision {
    GameObject* gameObject = nullptr;  // the other object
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
    GameObject* gameObject = nullptr;
    Rigidbody* rigidbody = nullptr;
};

// Game-facing calls on the current engine's physics world.
struct Physics {
    static bool raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit,
                        int layerMask = kDefaultRaycastLayers, bool hitTriggers = false);
    static bool raycast(Vec3 origin, Vec3 direction, float maxDistance = 1e6f, int layerMask = kDefaultRaycastLayers);
    // Colliders whose shape overlaps a sphere (triggers included when asked).
    static std::vector<Collider*> overlapSphere(Vec3 center, float radius, int layerMask = kAllLayers,
                                                bool includeTriggers = false);
    static void ignoreLayerCollision(int a, int b, bool ignore = true);
    static bool getIgnoreLayerCollision(int a, int b);
    static Vec3 gravity();
    static void setGravity(Vec3 g);
};

}  // namespace engine
