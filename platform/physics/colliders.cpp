// The collider shapes (built from the designers' fields each time a collider is enabled) and the
// colliders' lifecycle, which the physics world follows.
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/physics/physics.h"

namespace engine {

namespace {

// Bullet's mesh and height-field shapes read their data in place, so the shape keeps it.
struct MeshData {
    std::unique_ptr<btTriangleMesh> mesh;
};
struct OwnedMeshShape : MeshData, btBvhTriangleMeshShape {
    explicit OwnedMeshShape(std::unique_ptr<btTriangleMesh> m)
        : MeshData{std::move(m)}, btBvhTriangleMeshShape(mesh.get(), true) {}
};

struct HeightData {
    std::vector<float> heights;
};
struct OwnedHeightfieldShape : HeightData, btHeightfieldTerrainShape {
    OwnedHeightfieldShape(int width, int depth, std::vector<float> h, float minH, float maxH)
        : HeightData{std::move(h)},
          btHeightfieldTerrainShape(width, depth, heights.data(), minH, maxH, 1, false) {
        // A grid over the samples makes ray casts (wheels) cheap on large fields.
        buildAccelerator();
    }
};

// Bullet keeps a collision margin inside a box; a thin box must not lose its whole thickness to it.
void fitMargin(btConvexInternalShape& shape, float smallestHalfExtent) {
    shape.setMargin(std::min(0.04f, std::max(0.001f, smallestHalfExtent * 0.2f)));
}

}  // namespace

// ---- lifecycle -----------------------------------------------------------------------------------

void Collider::OnEnable() { engine().service<PhysicsWorld>().enableCollider(*this); }

void Collider::OnDisable() {
    if (auto* w = engine().findService<PhysicsWorld>()) w->disableCollider(*this);
}

void Collider::OnDestroy() {
    if (auto* w = engine().findService<PhysicsWorld>()) w->destroyCollider(*this);
}

Collider::~Collider() {
    // Only a collider that never woke can still hold a shape here; the world frees it.
    if (m_shape)
        if (auto* w = engine().findService<PhysicsWorld>()) w->destroyCollider(*this);
}

Rigidbody* Collider::attachedRigidbody() const {
    if (auto* w = engine().findService<PhysicsWorld>()) return w->attachedBody(*this);
    return nullptr;
}

// ---- shapes --------------------------------------------------------------------------------------

void* BoxCollider::makeShape() {
    const Vec3 s = size;
    Vec3 h = Vec3{std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)} * 0.5f;
    auto* box = new btBoxShape(btVector3(h.x, h.y, h.z));
    fitMargin(*box, std::min({h.x, h.y, h.z}));
    return static_cast<btCollisionShape*>(box);
}

void* SphereCollider::makeShape() {
    return static_cast<btCollisionShape*>(new btSphereShape(std::max(0.f, radius.value())));
}

void* CapsuleCollider::makeShape() {
    float r = std::max(0.f, radius.value());
    // Bullet measures the straight part only; a capsule shorter than its two caps is a sphere.
    float straight = std::max(0.f, height - 2.f * r);
    return static_cast<btCollisionShape*>(new btCapsuleShape(r, straight));
}

void* MeshCollider::makeShape() {
    ENGINE_CHECK(!indices.empty() && indices.size() % 3 == 0,
                 "MeshCollider on " + gameObject().path() + " has " + std::to_string(indices.size()) +
                     " indices: give three per triangle, at least one triangle");
    auto mesh = std::make_unique<btTriangleMesh>(true, false);
    mesh->preallocateVertices(static_cast<int>(vertices.size()));
    for (const Vec3& v : vertices) mesh->findOrAddVertex(btVector3(v.x, v.y, v.z), false);
    const int n = static_cast<int>(vertices.size());
    for (std::size_t i = 0; i < indices.size(); i += 3) {
        for (std::size_t k = 0; k < 3; ++k) {
            const int idx = indices[i + k];
            ENGINE_CHECK(idx >= 0 && idx < n, "MeshCollider on " + gameObject().path() + ": index " +
                                                  std::to_string(idx) + " is outside the " +
                                                  std::to_string(n) + " vertices");
        }
        mesh->addTriangleIndices(indices[i], indices[i + 1], indices[i + 2]);
    }
    return static_cast<btCollisionShape*>(new OwnedMeshShape(std::move(mesh)));
}

void* TerrainCollider::makeShape() {
    ENGINE_CHECK(width >= 2 && depth >= 2,
                 "TerrainCollider on " + gameObject().path() + " needs at least 2 x 2 samples");
    ENGINE_CHECK(heights.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(depth),
                 "TerrainCollider on " + gameObject().path() + " has " + std::to_string(heights.size()) +
                     " heights for " + std::to_string(width) + " x " + std::to_string(depth) + " samples");
    auto [lo, hi] = std::minmax_element(heights.begin(), heights.end());
    return static_cast<btCollisionShape*>(new OwnedHeightfieldShape(width, depth, heights, *lo, *hi));
}

}  // namespace engine
