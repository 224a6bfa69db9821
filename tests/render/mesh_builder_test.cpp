/*
 * Checks the geometry handed to the renderer. Primitives are built at unit size and stretched by
 * meshScale when drawn, so the tests look at the unit shape and at the scale together. Custom
 * triangles and assets come with their real size instead: they have their own builders, a scale of
 * one and no primitive.
 */
#include "render/mesh_builder.h"

#include <gtest/gtest.h>

#include <cmath>

using citydrive::render::assetMesh;
using citydrive::render::capsuleHeightFor;
using citydrive::render::MeshData;
using citydrive::render::meshScale;
using citydrive::render::primitiveMesh;
using citydrive::render::triangleMesh;
using engine::MeshKind;
using engine::Vec3;

namespace {

// Starts inside out, so the first vertex sets both corners. With no vertices it stays that way,
// with lo above hi.
struct Bounds {
    Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
};

Bounds boundsOf(const MeshData& m) {
    Bounds b;
    for (const auto& v : m.vertices) {
        b.lo = {std::min(b.lo.x, v.position.x), std::min(b.lo.y, v.position.y),
                std::min(b.lo.z, v.position.z)};
        b.hi = {std::max(b.hi.x, v.position.x), std::max(b.hi.y, v.position.y),
                std::max(b.hi.z, v.position.z)};
    }
    return b;
}

// One row of the parametrised test; the name also becomes part of the test's name.
struct ShapeCase {
    const char* name;
    MeshKind kind;
    Vec3 lo, hi;  // the unit shape's extent
};

// GoogleTest finds this by the argument's type and prints the name in place of the raw bytes.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class PrimitiveShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(PrimitiveShape, FillsItsUnitSizeWithSoundTriangles) {
    const ShapeCase& c = GetParam();
    const MeshData m = primitiveMesh(c.kind);
    ASSERT_FALSE(m.indices.empty());
    ASSERT_EQ(m.indices.size() % 3, 0u);
    // Comes before the triangles are walked, because the loop further down uses these indices
    // without checking them again.
    for (std::uint32_t i : m.indices) ASSERT_LT(i, m.vertices.size());
    const Bounds b = boundsOf(m);
    EXPECT_NEAR(b.lo.x, c.lo.x, 1e-4f);
    EXPECT_NEAR(b.lo.y, c.lo.y, 1e-4f);
    EXPECT_NEAR(b.lo.z, c.lo.z, 1e-4f);
    EXPECT_NEAR(b.hi.x, c.hi.x, 1e-4f);
    EXPECT_NEAR(b.hi.y, c.hi.y, 1e-4f);
    EXPECT_NEAR(b.hi.z, c.hi.z, 1e-4f);
    for (const auto& v : m.vertices) {
        ASSERT_NEAR(v.normal.magnitude(), 1.f, 1e-3f);
        // Normals point out of the shape: never towards its centre line.
        ASSERT_GE(Vec3::dot(v.normal, v.position), -1e-4f) << c.name;
    }
    // No triangle is degenerate (a zero-area sliver would flicker).
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
        // The cross product of two edges is twice the triangle's area, so it is zero when corners
        // coincide or lie on one line.
        const Vec3 a = m.vertices[m.indices[t]].position, b2 = m.vertices[m.indices[t + 1]].position,
                   d = m.vertices[m.indices[t + 2]].position;
        ASSERT_GT(Vec3::cross(b2 - a, d - a).magnitude(), 1e-7f) << c.name << " triangle " << t / 3;
    }
}

const Vec3 kHalf{0.5f, 0.5f, 0.5f};

// The capsule is left out because its mesh depends on a height, and it has its own test. These
// runs are registered as Kinds/PrimitiveShape, apart from the plain PrimitiveShape tests below.
INSTANTIATE_TEST_SUITE_P(Kinds, PrimitiveShape,
                         ::testing::Values(ShapeCase{"box", MeshKind::Box, -kHalf, kHalf},
                                           ShapeCase{"sphere", MeshKind::Sphere, -kHalf, kHalf},
                                           ShapeCase{"cylinder", MeshKind::Cylinder, -kHalf, kHalf},
                                           ShapeCase{"wheel", MeshKind::Wheel, -kHalf, kHalf},
                                           ShapeCase{
                                               "plane", MeshKind::Plane, {-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(PrimitiveShape, TheBoxRearFaceComesLast) {
    const MeshData m = primitiveMesh(MeshKind::Box);
    // The rear face is the last two triangles, six indices, so it can be drawn or left out as one
    // range from kBoxRearFirstIndex to the end.
    ASSERT_EQ(m.indices.size(), static_cast<std::size_t>(citydrive::render::kBoxRearFirstIndex) + 6);
    for (std::size_t i = citydrive::render::kBoxRearFirstIndex; i < m.indices.size(); ++i) {
        EXPECT_FLOAT_EQ(m.vertices[m.indices[i]].normal.z, -1.f);
        EXPECT_FLOAT_EQ(m.vertices[m.indices[i]].position.z, -0.5f);
    }
}

TEST(PrimitiveShape, CapsuleIsAsTallAsAskedWithRoundEnds) {
    // The height is counted in diameters: 3 gives a mesh three units tall and one across.
    const MeshData m = primitiveMesh(MeshKind::Capsule, 3);
    const Bounds b = boundsOf(m);
    EXPECT_NEAR(b.hi.y - b.lo.y, 3.f, 1e-4f);
    EXPECT_NEAR(b.hi.x - b.lo.x, 1.f, 1e-3f);
    // Scaled back to a 0.5 × 1.5 × 0.5 capsule, its ends are half spheres of radius 0.25.
    const Vec3 s = meshScale(MeshKind::Capsule, {0.5f, 1.5f, 0.5f}, 3);
    // The height of 1.5 is divided by the mesh's 3, giving 0.5 like the other two axes. Unequal
    // scales would flatten or stretch the round ends.
    EXPECT_NEAR(s.x, 0.5f, 1e-6f);
    EXPECT_NEAR(s.y, 0.5f, 1e-6f);
    EXPECT_NEAR(s.z, 0.5f, 1e-6f);
}

TEST(PrimitiveShape, WheelAxleIsLocalXAndSizeFollowsIt) {
    const MeshData m = primitiveMesh(MeshKind::Wheel);
    // The side discs face along the axle.
    int sideFaces = 0;
    for (const auto& v : m.vertices)
        if (std::fabs(std::fabs(v.normal.x) - 1.f) < 1e-4f) ++sideFaces;
    EXPECT_GT(sideFaces, 0);
    for (const auto& v : m.vertices)
        EXPECT_NEAR(v.normal.x * v.normal.x + v.normal.y * v.normal.y + v.normal.z * v.normal.z, 1, 1e-3f);
    // A tyre 1.6 across and 0.6 wide: 0.6 along the axle, 1.6 up and along the road.
    const Vec3 s = meshScale(MeshKind::Wheel, {1.6f, 0.6f, 1.6f});
    // The size names the width second, but the axle is the mesh's x, so the first two values
    // change places.
    EXPECT_FLOAT_EQ(s.x, 0.6f);
    EXPECT_FLOAT_EQ(s.y, 1.6f);
    EXPECT_FLOAT_EQ(s.z, 1.6f);
}

TEST(CapsuleHeight, RoundsToQuartersAndNeverBelowASphere) {
    EXPECT_FLOAT_EQ(capsuleHeightFor({1, 2, 1}), 2.f);
    // 1.8 / 0.5 = 3.6, and the nearest quarter is 3.5.
    EXPECT_FLOAT_EQ(capsuleHeightFor({0.5f, 1.8f, 0.5f}), 3.5f);  // 3.6 diameters
    // A height below the diameter gives 1, a plain sphere; a width of zero, in the next line,
    // gives 1 as well.
    EXPECT_FLOAT_EQ(capsuleHeightFor({1, 0.4f, 1}), 1.f);
    EXPECT_FLOAT_EQ(capsuleHeightFor({0, 1, 0}), 1.f);
}

TEST(TriangleMesh, FlatNormalsAndAnUnfinishedTriangleLeftOut) {
    // Five points make one triangle; the two left over must add neither vertices nor indices.
    const std::vector<Vec3> tris{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {6, 5, 5}};
    const MeshData m = triangleMesh(tris);
    ASSERT_EQ(m.vertices.size(), 3u);
    ASSERT_EQ(m.indices.size(), 3u);
    for (const auto& v : m.vertices) {
        // Only the axis is checked, not which side the normal points to.
        EXPECT_NEAR(std::fabs(v.normal.z), 1.f, 1e-6f);
        EXPECT_NEAR(v.normal.x, 0.f, 1e-6f);
    }
    EXPECT_EQ(meshScale(MeshKind::Custom, {3, 3, 3}), Vec3::one()) << "custom triangles are drawn as given";
    EXPECT_TRUE(primitiveMesh(MeshKind::Custom).vertices.empty());
}

TEST(AssetMesh, KeepsTheAssetsVerticesColoursAndIndicesAndIsDrawnAsBuilt) {
    engine::MeshAssetBuilder b("two");
    // Slot 1 is filled before slot 0, so the order of building differs from the order of the
    // slots. The mesh is compared with the finished asset, whatever order that has.
    b.slot(1).color({1, 0, 0, 0.5f});
    b.triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    b.slot(0).color({0, 1, 0, 1});
    b.triangle({0, 0, 1}, {1, 0, 1}, {0, 1, 1});
    const engine::MeshAssetPtr asset = b.build();
    const MeshData m = assetMesh(*asset);
    ASSERT_EQ(m.vertices.size(), asset->vertices().size());
    EXPECT_EQ(m.indices, asset->indices());
    for (std::size_t i = 0; i < m.vertices.size(); ++i) {
        EXPECT_EQ(m.vertices[i].color, asset->vertices()[i].color);
        EXPECT_EQ(m.vertices[i].position, asset->vertices()[i].position);
        // A shade of one leaves the asset's own colours as they are.
        EXPECT_FLOAT_EQ(m.vertices[i].shade, 1.f);
    }
    EXPECT_EQ(meshScale(MeshKind::Asset, {3, 3, 3}), Vec3::one());
    EXPECT_TRUE(primitiveMesh(MeshKind::Asset).vertices.empty());
    // Primitives are white, so their material's colour shows as set.
    for (const auto& v : primitiveMesh(MeshKind::Box).vertices) EXPECT_EQ(v.color, engine::Color::white());
}

}  // namespace
