/*
 * Generates vertex and index lists in memory for the primitive shapes, for loose triangle lists
 * and for shared assets, keeping nothing between calls. The shape builders append to one MeshData
 * through small helpers, so a vertex's index is simply its place in the push order. primitiveMesh
 * picks the builder for a kind. For a capsule, the height from capsuleHeightFor has to reach both
 * primitiveMesh and meshScale, or the drawn height no longer matches the requested size.
 */
#include "render/mesh_builder.h"

#include <algorithm>
#include <cmath>

namespace citydrive::render {

using engine::kPi;
using engine::MeshKind;
using engine::Vec3;

namespace {

constexpr int kRoundSegments = 32;
// Round shapes small on screen: half the segments each way, a quarter of the triangles.
constexpr int kCoarseSegments = 16;

std::uint32_t addVertex(MeshData& m, Vec3 p, Vec3 n, float shade = 1) {
    m.vertices.push_back({p, n, shade});
    return static_cast<std::uint32_t>(m.vertices.size() - 1);
}

void addTriangle(MeshData& m, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    m.indices.insert(m.indices.end(), {a, b, c});
}

// The corners must follow the outline, because the quad is split along a-c. Its four vertices are
// its own, so neighbouring faces keep separate normals and a hard edge.
void addQuad(MeshData& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n, float shade = 1) {
    const std::uint32_t i = addVertex(m, a, n, shade);
    addVertex(m, b, n, shade);
    addVertex(m, c, n, shade);
    addVertex(m, d, n, shade);
    addTriangle(m, i, i + 1, i + 2);
    addTriangle(m, i, i + 2, i + 3);
}

MeshData box() {
    MeshData m;
    const float h = 0.5f;
    addQuad(m, {h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}, {1, 0, 0});
    addQuad(m, {-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-h, -h, -h}, {-1, 0, 0});
    addQuad(m, {-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}, {0, 1, 0});
    addQuad(m, {-h, -h, h}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {0, -1, 0});
    addQuad(m, {h, -h, h}, {h, h, h}, {-h, h, h}, {-h, -h, h}, {0, 0, 1});
    // Has to stay the last face: five quads of six indices come before it, which is where
    // kBoxRearFirstIndex = 30 comes from, and drawItem splits the box there.
    addQuad(m, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}, {0, 0, -1});
    return m;
}

// A sphere of radius 0.5 split at the equator and pulled apart by `stretch` (0 for a sphere;
// a capsule's straight middle otherwise), axis along y.
MeshData roundedColumn(float stretch, bool coarse) {
    MeshData m;
    const int lon = coarse ? kCoarseSegments : kRoundSegments, lat = lon / 2;
    // Both segment counts give an even `lat` (16 or 8), so one ring falls exactly on the equator.
    const int half = lat / 2;
    // Each hemisphere gets its own ring at the equator, so the straight middle is a plain band.
    for (int j = 0; j <= lat + 1; ++j) {
        // With lat = 16, j = 8 and j = 9 both give ring 8: the same circle, once moved up and once
        // moved down by half the stretch.
        const int ring = j <= half ? j : j - 1;
        const float phi = kPi * static_cast<float>(ring) / static_cast<float>(lat);  // 0 at the top
        const float y = 0.5f * std::cos(phi);
        const float r = 0.5f * std::sin(phi);
        const float offset = j <= half ? stretch * 0.5f : -stretch * 0.5f;
        // The last column repeats the first, so `a + 1` below needs no wrap-around.
        for (int i = 0; i <= lon; ++i) {
            const float theta = 2 * kPi * static_cast<float>(i) / static_cast<float>(lon);
            const Vec3 n{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
            addVertex(m, {r * std::cos(theta), y + offset, r * std::sin(theta)}, n);
        }
    }
    const std::uint32_t row = static_cast<std::uint32_t>(lon + 1);
    for (int j = 0; j <= lat; ++j) {
        // Without a stretch this band has no height and would add only triangles of zero area.
        if (stretch <= 0 && j == half) continue;  // the two equator rings coincide
        for (int i = 0; i < lon; ++i) {
            const std::uint32_t a = static_cast<std::uint32_t>(j) * row + static_cast<std::uint32_t>(i);
            const std::uint32_t b = a + row;
            // At a pole one of the two rows is a single point: one triangle, not a sliver.
            if (j != 0) addTriangle(m, a, b, a + 1);
            if (j != lat) addTriangle(m, a + 1, b, b + 1);
        }
    }
    return m;
}

// A disc at `y` (axis along y) of radius 0.5 facing `ny`, with spokes of two shades when asked.
void disc(MeshData& m, float y, float ny, bool spokes, int segments) {
    const Vec3 n{0, ny, 0};
    const std::uint32_t centre = addVertex(m, {0, y, 0}, n, spokes ? 0.55f : 1.f);
    for (int i = 0; i < segments; ++i) {
        const float t0 = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
        const float t1 = 2 * kPi * static_cast<float>(i + 1) / static_cast<float>(segments);
        // Six spokes on a darker rim: every other sixth of the disc.
        const float shade = spokes ? ((i * 6 / segments) % 2 == 0 ? 1.f : 0.55f) : 1.f;
        // Each segment has its own two rim vertices; shared ones would blur the shade from one
        // wedge into the next.
        const std::uint32_t a = addVertex(m, {0.5f * std::cos(t0), y, 0.5f * std::sin(t0)}, n, shade);
        const std::uint32_t b = addVertex(m, {0.5f * std::cos(t1), y, 0.5f * std::sin(t1)}, n, shade);
        addTriangle(m, centre, a, b);
    }
}

MeshData cylinder(bool spokes, float sideShade, int segments = kRoundSegments) {
    MeshData m;
    const std::uint32_t first = static_cast<std::uint32_t>(m.vertices.size());
    for (int i = 0; i <= segments; ++i) {
        const float t = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
        const Vec3 n{std::cos(t), 0, std::sin(t)};
        addVertex(m, {0.5f * n.x, 0.5f, 0.5f * n.z}, n, sideShade);
        addVertex(m, {0.5f * n.x, -0.5f, 0.5f * n.z}, n, sideShade);
    }
    for (int i = 0; i < segments; ++i) {
        // Each column pushed a top and then a bottom vertex, so `a` is the top of column i and `a
        // + 2` the top of the next.
        const std::uint32_t a = first + static_cast<std::uint32_t>(2 * i);
        addTriangle(m, a, a + 1, a + 2);
        addTriangle(m, a + 2, a + 1, a + 3);
    }
    // The caps bring their own rim vertices, since their normals point along the axis and the
    // side's point outwards.
    disc(m, 0.5f, 1, spokes, segments);
    disc(m, -0.5f, -1, spokes, segments);
    return m;
}

MeshData wheel() {
    // A cylinder on its side: the axis (y) becomes the axle (x).
    MeshData m = cylinder(true, 0.8f);
    for (MeshVertex& v : m.vertices) {
        // Swapping two axes is a mirroring, so it also reverses the triangles' winding; that
        // matters only to a renderer that culls faces.
        v.position = {v.position.y, v.position.x, v.position.z};
        v.normal = {v.normal.y, v.normal.x, v.normal.z};
    }
    return m;
}

MeshData plane() {
    MeshData m;
    addQuad(m, {-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}, {0, 1, 0});
    return m;
}

}  // namespace

MeshData primitiveMesh(MeshKind kind, float capsuleHeight, bool coarse) {
    const int segments = coarse ? kCoarseSegments : kRoundSegments;
    switch (kind) {
        case MeshKind::Box:
            return box();
        case MeshKind::Sphere:
            return roundedColumn(0, coarse);
        case MeshKind::Cylinder:
            return cylinder(false, 1.f, segments);
        case MeshKind::Capsule:
            // Turns a height in diameters into the straight part between the caps: 2 gives 1, and
            // 1 or less gives 0, a sphere.
            return roundedColumn(std::max(capsuleHeight, 1.f) - 1.f, coarse);
        case MeshKind::Plane:
            return plane();
        case MeshKind::Wheel:
            return wheel();
        case MeshKind::Custom:
        case MeshKind::Asset:
            return {};
    }
    return {};
}

MeshData triangleMesh(const std::vector<Vec3>& triangles) {
    MeshData m;
    // Rounds down to whole triangles: 8 points give 6, and fewer than 3 give an empty mesh.
    const std::size_t whole = triangles.size() / 3 * 3;
    m.vertices.reserve(whole);
    m.indices.reserve(whole);
    for (std::size_t i = 0; i < whole; i += 3) {
        const Vec3 a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
        const Vec3 n = Vec3::cross(b - a, c - a).normalized();
        const std::uint32_t k = addVertex(m, a, n);
        addVertex(m, b, n);
        addVertex(m, c, n);
        addTriangle(m, k, k + 1, k + 2);
    }
    return m;
}

MeshData assetMesh(const engine::MeshAsset& asset) {
    MeshData m;
    m.vertices.reserve(asset.vertices().size());
    for (const engine::MeshAssetVertex& v : asset.vertices())
        m.vertices.push_back({v.position, v.normal, 1, v.color});
    // Indices are copied unchanged and the vertices keep their order, so the asset's ranges still
    // address the right triangles in drawItem.
    m.indices = asset.indices();
    return m;
}

float capsuleHeightFor(Vec3 size) {
    const float diameter = std::max(size.x, size.z);
    // Guards the division below against a size with no width.
    if (diameter <= 0) return 1;
    const float ratio = std::max(size.y / diameter, 1.f);
    // Quarter steps match the key SceneRenderer::primitive caches by, so different heights never
    // share a mesh.
    return std::round(ratio * 4.f) / 4.f;
}

Vec3 meshScale(MeshKind kind, Vec3 size, float capsuleHeight) {
    switch (kind) {
        case MeshKind::Wheel:
            return {size.y, size.x, size.z};
        case MeshKind::Capsule: {
            const float h = std::max(capsuleHeight, 1.f);
            // Takes up what the rounding left: size {1, 1.8, 1} gets height 1.75 and a y scale of
            // about 1.03. The lower limit of 1 repeats the one in primitiveMesh.
            return {size.x, size.y / h, size.z};
        }
        case MeshKind::Custom:
        case MeshKind::Asset:
            return Vec3::one();
        default:
            return size;
    }
}

}  // namespace citydrive::render
