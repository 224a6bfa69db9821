/*
 * Checks the render matrices against numbers worked out by hand or with the engine's quaternions.
 * A camera pose and lens become one matrix in viewProjection; projectToWindow turns it and a world
 * point into a pixel and a visible flag, while Frustum uses it to accept or reject spheres. The
 * world and view matrices are held against plain quaternion arithmetic, so drawing agrees with
 * where a transform places things. The tests share constants but no changing state, so their order
 * does not matter.
 */
#include "render/view_math.h"

#include <gtest/gtest.h>

#include <cmath>

using citydrive::render::Frustum;
using citydrive::render::Mat4;
using citydrive::render::perspective;
using citydrive::render::projectToWindow;
using citydrive::render::viewMatrix;
using citydrive::render::worldMatrix;
using engine::Quat;
using engine::Vec2;
using engine::Vec3;

namespace {

constexpr Vec2 kWindow{1280, 720};

// The view stands on the right of the product because it must act first: world to camera space,
// then camera space to clip space.
Mat4 viewProjection(Vec3 camPos, Quat camRot, float fov = 60, float nearPlane = 0.3f, float farPlane = 1000) {
    return perspective(fov, kWindow.x / kWindow.y, nearPlane, farPlane) * viewMatrix(camPos, camRot);
}

// Where the picture shows a world point, for a camera and a point; the engine's frame is
// left-handed, so +X must come out on the right and +Y at the top, with no mirroring.
struct ProjectionCase {
    const char* what;
    Vec3 camPos;
    Vec3 camEuler;
    Vec3 point;
    Vec2 expectedPixel;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is shown by its text
// instead of its raw bytes.
void PrintTo(const ProjectionCase& c, std::ostream* os) { *os << c.what; }

class Projection : public ::testing::TestWithParam<ProjectionCase> {};

TEST_P(Projection, LandsWhereTheCameraLooks) {
    const ProjectionCase& c = GetParam();
    const auto p = projectToWindow(viewProjection(c.camPos, Quat::euler(c.camEuler)), c.point, kWindow);
    EXPECT_TRUE(p.visible) << c.what;
    EXPECT_NEAR(p.pixel.x, c.expectedPixel.x, 0.5f) << c.what;
    EXPECT_NEAR(p.pixel.y, c.expectedPixel.y, 0.5f) << c.what;
}

// At 10 m with a 60 degree vertical field of view, 1 m is 360 / (10 tan 30°) = 62.35 pixels.
constexpr float kPixelsPerMetreAt10 = 360.f / (10.f * 0.57735027f);

// Offset cases keep the point 10 m deep, so the constant holds: 1 m right gives x = 640 + 62.35 =
// 702.35. With yaw 90 the camera's right is -Z, so z = 1 falls left at 577.65. Test names use the
// index because GoogleTest takes no spaces or signs in them.
INSTANTIATE_TEST_SUITE_P(
    Cases, Projection,
    ::testing::Values(
        ProjectionCase{"straight ahead is the centre", {0, 0, -10}, {0, 0, 0}, {0, 0, 0}, {640, 360}},
        ProjectionCase{
            "+X is to the right", {0, 0, -10}, {0, 0, 0}, {1, 0, 0}, {640 + kPixelsPerMetreAt10, 360}},
        ProjectionCase{
            "+Y is up the screen", {0, 0, -10}, {0, 0, 0}, {0, 1, 0}, {640, 360 - kPixelsPerMetreAt10}},
        ProjectionCase{
            "turned right (yaw 90) the camera looks along +X", {0, 0, 0}, {0, 90, 0}, {10, 0, 0}, {640, 360}},
        ProjectionCase{"turned right, what lies at -Z is on the left",
                       {0, 0, 0},
                       {0, 90, 0},
                       {10, 0, 1},
                       {640 - kPixelsPerMetreAt10, 360}},
        ProjectionCase{"pitched down (x 90) the camera looks at the ground",
                       {0, 10, 0},
                       {90, 0, 0},
                       {0, 0, 0},
                       {640, 360}},
        ProjectionCase{"pitched down, +Z is the top of the picture",
                       {0, 10, 0},
                       {90, 0, 0},
                       {0, 0, 1},
                       {640, 360 - kPixelsPerMetreAt10}}),
    [](const auto& caseInfo) { return "case" + std::to_string(caseInfo.index); });

TEST(Projection, PointsOutsideTheClipPlanesAreNotVisible) {
    const Mat4 vp = viewProjection({0, 0, 0}, Quat::identity(), 60, 1, 100);
    EXPECT_FALSE(projectToWindow(vp, {0, 0, -5}, kWindow).visible) << "behind the camera";
    EXPECT_FALSE(projectToWindow(vp, {0, 0, 0.5f}, kWindow).visible) << "nearer than the near plane";
    EXPECT_FALSE(projectToWindow(vp, {0, 0, 150}, kWindow).visible) << "beyond the far plane";
    EXPECT_TRUE(projectToWindow(vp, {0, 0, 99}, kWindow).visible);
    // At 10 m depth the half width is 10 tan 30° × 1280 / 720 = 10.26 m, so x = 100 is outside
    // although its depth is fine.
    EXPECT_FALSE(projectToWindow(vp, {100, 0, 10}, kWindow).visible) << "far off to the side";
}

TEST(WorldMatrix, PlacesScalesAndTurnsAsTheTransformDoes) {
    const Quat q = Quat::euler(10, 35, -20);
    const Mat4 m = worldMatrix({1, 2, 3}, q, {2, 3, 4});
    const Vec3 local{0.5f, -0.25f, 1};
    // Scale, then turn, then move: the local point becomes (1, -0.75, 4) before the rotation.
    // Unequal scales and three angles make a swapped order show.
    const Vec3 expected = Vec3{1, 2, 3} + q * Vec3::scale(local, {2, 3, 4});
    const Vec3 got = m.transformPoint(local);
    EXPECT_NEAR(got.x, expected.x, 1e-4f);
    EXPECT_NEAR(got.y, expected.y, 1e-4f);
    EXPECT_NEAR(got.z, expected.z, 1e-4f);
}

TEST(ViewMatrix, UndoesTheCameraPlacement) {
    const Quat q = Quat::euler(-15, 120, 5);
    const Vec3 camPos{4, 1.5f, -7};
    const Mat4 v = viewMatrix(camPos, q);
    // The world point is built from a known camera-space offset, so the view matrix must give that
    // offset back, with +Z still pointing forward.
    const Vec3 inFront = camPos + q * Vec3{0.5f, -1, 8};
    const Vec3 local = v.transformPoint(inFront);
    EXPECT_NEAR(local.x, 0.5f, 1e-4f);
    EXPECT_NEAR(local.y, -1.f, 1e-4f);
    EXPECT_NEAR(local.z, 8.f, 1e-4f);
}

TEST(Frustum, KeepsWhatCanBeSeenAndDropsTheRest) {
    const Frustum f(viewProjection({0, 0, 0}, Quat::identity(), 60, 0.3f, 100));
    EXPECT_TRUE(f.intersectsSphere({0, 0, 10}, 1));
    EXPECT_TRUE(f.intersectsSphere({0, 0, -0.5f}, 1)) << "a sphere around the camera";
    EXPECT_FALSE(f.intersectsSphere({0, 0, -5}, 1)) << "behind";
    EXPECT_FALSE(f.intersectsSphere({0, 0, 120}, 5)) << "past the far plane";
    // The near edge lies at 102 - 5 = 97, inside the far plane at 100; the sphere before it starts
    // at 115.
    EXPECT_TRUE(f.intersectsSphere({0, 0, 102}, 5)) << "straddling the far plane";
    EXPECT_FALSE(f.intersectsSphere({40, 0, 10}, 1)) << "off to the right";
    EXPECT_TRUE(f.intersectsSphere({10, 0, 10}, 1)) << "inside the wide field";
}

}  // namespace
