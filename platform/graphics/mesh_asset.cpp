/*
 * Builds immutable triangle meshes from simple solids and checks them on construction. Quads,
 * boxes, prisms and cylinders all reduce to flat-shaded triangles, stored with the slot and
 * colours in force when they were added, so slot() and color() must come before the pieces they
 * affect. build() sorts those triangles by slot and hands vertex, index and range lists to the
 * MeshAsset constructor, which validates them, computes bounds and draws an id from a process-wide
 * counter.
 */
#include "platform/graphics/mesh_asset.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/core/error.h"

namespace engine {

namespace {
std::atomic<std::uint64_t> g_built{0};

// The cross product's direction depends on corner order, so swapping two corners flips the normal.
// Corners that coincide or lie on one line give a length near zero; up stands in for the division.
Vec3 faceNormal(Vec3 a, Vec3 b, Vec3 c) {
    const Vec3 n = Vec3::cross(b - a, c - a);
    const float len = n.magnitude();
    return len > 1e-12f ? n / len : Vec3::up();
}
}  // namespace

MeshAsset::MeshAsset(std::string name, std::vector<MeshAssetVertex> vertices,
                     std::vector<std::uint32_t> indices, std::vector<Range> ranges)
    : m_name(std::move(name)),
      m_vertices(std::move(vertices)),
      m_indices(std::move(indices)),
      m_ranges(std::move(ranges)) {
    ENGINE_CHECK(m_indices.size() % 3 == 0,
                 "mesh '" + m_name + "': the index count is not a multiple of three");
    for (std::uint32_t i : m_indices)
        ENGINE_CHECK(i < m_vertices.size(), "mesh '" + m_name + "': an index names no vertex");
    for (const Range& r : m_ranges)
        ENGINE_CHECK(r.firstIndex >= 0 && r.indexCount >= 0 && r.slot >= 0 &&
                         static_cast<std::size_t>(r.firstIndex + r.indexCount) <= m_indices.size(),
                     "mesh '" + m_name + "': a range leaves the index list");
    if (!m_vertices.empty()) {
        // Seeding from a real vertex keeps the origin out of the bounds: x values 2 and 5 give
        // 2..5, not 0..5. Without vertices both corners keep their default.
        m_min = m_max = m_vertices.front().position;
        for (const MeshAssetVertex& v : m_vertices) {
            m_min = {std::min(m_min.x, v.position.x), std::min(m_min.y, v.position.y),
                     std::min(m_min.z, v.position.z)};
            m_max = {std::max(m_max.x, v.position.x), std::max(m_max.y, v.position.y),
                     std::max(m_max.z, v.position.z)};
        }
    }
    // Taken after the checks, so a rejected mesh uses up no id. The atomic increment gives
    // concurrent builds different ids, starting at 1.
    m_id = ++g_built;
}

int MeshAsset::highestSlot() const {
    int s = -1;
    for (const Range& r : m_ranges) s = std::max(s, r.slot);
    return s;
}

std::uint64_t MeshAsset::builtCount() { return g_built.load(); }

MeshAssetBuilder& MeshAssetBuilder::slot(int s) {
    ENGINE_CHECK(s >= 0, "mesh '" + m_name + "': a material slot below 0");
    m_slot = s;
    return *this;
}

MeshAssetBuilder& MeshAssetBuilder::color(Color c) {
    m_color = c;
    return *this;
}

void MeshAssetBuilder::triangle(Vec3 a, Vec3 b, Vec3 c) { triangle(a, b, c, m_color, m_color, m_color); }

void MeshAssetBuilder::triangle(Vec3 a, Vec3 b, Vec3 c, Color ca, Color cb, Color cc) {
    const Vec3 n = faceNormal(a, b, c);
    m_tris.push_back({{{a, n, ca}, {b, n, cb}, {c, n, cc}}, m_slot});
}

void MeshAssetBuilder::quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    triangle(a, b, c);
    // Both halves share the diagonal a-c and the same winding. Each computes its own normal, so
    // four corners out of plane show a crease.
    triangle(a, c, d);
}

void MeshAssetBuilder::box(Vec3 centre, Vec3 size, Quat rotation, Vec3 offset) {
    const Vec3 h = size * 0.5f;
    // Rotation is applied after `centre`, so the box turns about the local origin, not its own
    // middle; `offset` is added last and is not rotated.
    auto p = [&](float sx, float sy, float sz) {
        return offset + rotation * (centre + Vec3{sx * h.x, sy * h.y, sz * h.z});
    };
    quad(p(1, -1, -1), p(1, 1, -1), p(1, 1, 1), p(1, -1, 1));
    quad(p(-1, -1, 1), p(-1, 1, 1), p(-1, 1, -1), p(-1, -1, -1));
    quad(p(-1, 1, -1), p(-1, 1, 1), p(1, 1, 1), p(1, 1, -1));
    quad(p(-1, -1, 1), p(-1, -1, -1), p(1, -1, -1), p(1, -1, 1));
    quad(p(1, -1, 1), p(1, 1, 1), p(-1, 1, 1), p(-1, -1, 1));
    quad(p(-1, -1, -1), p(-1, 1, -1), p(1, 1, -1), p(1, -1, -1));
}

void MeshAssetBuilder::prismX(const std::vector<Vec2>& outlineZY, float x0, float x1) {
    const std::size_t n = outlineZY.size();
    if (n < 3) return;
    // The wrap lets the last side join point n - 1 back to point 0. Vec2's x becomes z here.
    auto at = [&](std::size_t i, float x) { return Vec3{x, outlineZY[i % n].y, outlineZY[i % n].x}; };
    for (std::size_t i = 0; i < n; ++i) quad(at(i, x0), at(i + 1, x0), at(i + 1, x1), at(i, x1));
    for (std::size_t i = 1; i + 1 < n; ++i) {
        // The end fans use opposite corner orders because they face opposite ways along x. An
        // outline of n points yields 2n side and 2(n - 2) end triangles: 12 for n = 4.
        triangle(at(0, x0), at(i + 1, x0), at(i, x0));
        triangle(at(0, x1), at(i, x1), at(i + 1, x1));
    }
}

void MeshAssetBuilder::cylinderX(Vec2 centreZY, float r, float x0, float x1, int segments) {
    std::vector<Vec2> ring;
    const int n = std::max(segments, 3);
    ring.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
        ring.push_back({centreZY.x + r * std::cos(a), centreZY.y + r * std::sin(a)});
    }
    prismX(ring, x0, x1);
}

int MeshAssetBuilder::triangleCount() const { return static_cast<int>(m_tris.size()); }

MeshAssetPtr MeshAssetBuilder::build() const {
    std::vector<const Tri*> order;
    order.reserve(m_tris.size());
    for (const Tri& t : m_tris) order.push_back(&t);
    // Stability keeps triangles of one slot in the order they were added. Sorting pointers leaves
    // m_tris untouched, so the builder can be extended and built again.
    std::stable_sort(order.begin(), order.end(),
                     [](const Tri* a, const Tri* b) { return a->slot < b->slot; });
    std::vector<MeshAssetVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<MeshAsset::Range> ranges;
    vertices.reserve(order.size() * 3);
    indices.reserve(order.size() * 3);
    for (const Tri* t : order) {
        // Sorted input means one range per slot. Triangles added in slots 1, 0, 1 give {0, 3, 0}
        // and {3, 6, 1} as first index, count and slot.
        if (ranges.empty() || ranges.back().slot != t->slot)
            ranges.push_back({static_cast<int>(indices.size()), 0, t->slot});
        for (const MeshAssetVertex& v : t->v) {
            indices.push_back(static_cast<std::uint32_t>(vertices.size()));
            vertices.push_back(v);
        }
        ranges.back().indexCount += 3;
    }
    return std::make_shared<const MeshAsset>(m_name, std::move(vertices), std::move(indices),
                                             std::move(ranges));
}

}  // namespace engine
