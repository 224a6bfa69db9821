// Culling by a layer's draw distance, without a window: what counts is the nearest part of a shape's
// bounds, not its origin. A city block's merged buildings have their origin at the block's middle,
// so measured from the origin the block beside the street the camera drives along vanished at
// the low level's share of the distance.
#include <gtest/gtest.h>

#include "platform/graphics/camera.h"
#include "platform/graphics/mesh_renderer.h"
#include "render/scene_renderer.h"
#include "support/test_world.h"

using citydrive::render::withinDrawDistance;
using citydrive::render::WorldBounds;
using engine::Quat;
using engine::Vec3;

namespace {

TEST(WorldBounds, DistanceIsToTheNearestPointOfTheTurnedBox) {
    // A 10 × 2 × 4 box at (100, 0, 0), turned 90° about y: it reaches 5 m along z and 2 m along x.
    const WorldBounds b =
        WorldBounds::of({-5, -1, -2}, {5, 1, 2}, {100, 0, 0}, Quat::euler(0, 90, 0), {1, 1, 1});
    struct Case {
        Vec3 from;
        float distance;
    };
    const Case cases[] = {
        {{100, 0, 0}, 0},        // inside
        {{100, 0, 4.9f}, 0},     // inside along its long side, now on z
        {{90, 0, 0}, 8},         // its short side faces x: 2 m from the middle
        {{100, 0, 15}, 10},      // its long side faces z: 5 m from the middle
        {{100, 11, 0}, 10},      // above it
        {{90, 0, 15}, 12.806f},  // past a corner: sqrt(8² + 10²)
    };
    for (const Case& c : cases)
        EXPECT_NEAR(b.distanceFrom(c.from), c.distance, 1e-3f)
            << c.from.x << " " << c.from.y << " " << c.from.z;
}

TEST(WorldBounds, ScaleAndAnOffCentreShapeMoveTheBox) {
    // A shape built from its corner (0..2 on x), scaled 3 times along x, at x = 10: it spans 10..16.
    const WorldBounds b = WorldBounds::of({0, 0, 0}, {2, 1, 1}, {10, 0, 0}, Quat::identity(), {3, 1, 1});
    EXPECT_NEAR(b.centre.x, 13, 1e-4f);
    EXPECT_NEAR(b.halfSize.x, 3, 1e-4f);
    EXPECT_NEAR(b.distanceFrom({20, 0.5f, 0.5f}), 4, 1e-4f);
    EXPECT_NEAR(b.distanceFrom({6, 0.5f, 0.5f}), 4, 1e-4f);
    // A mirrored scale keeps a box of positive size.
    const WorldBounds m = WorldBounds::of({0, 0, 0}, {2, 1, 1}, {10, 0, 0}, Quat::identity(), {-3, 1, 1});
    EXPECT_NEAR(m.centre.x, 7, 1e-4f);
    EXPECT_NEAR(m.halfSize.x, 3, 1e-4f);
}

struct DrawDistance : testing::Test {
    TestWorld world;
    engine::Camera* camera = nullptr;
    engine::MeshRenderer* block = nullptr;

    void SetUp() override {
        camera = &world.make("Camera").addComponent<engine::Camera>();
        camera->farClipPlane = 350;
        camera->setLayerCullDistance(7, 300);
        engine::GameObject& go = world.make("Block");
        go.setLayer(7);
        block = &go.addComponent<engine::MeshRenderer>();
    }
    // A block 150 m across whose middle is `origin` metres ahead of the camera.
    WorldBounds blockAhead(float origin, float across = 150) const {
        return WorldBounds::of({-across / 2, 0, -across / 2}, {across / 2, 40, across / 2}, {0, 0, origin},
                               Quat::identity(), {1, 1, 1});
    }
};

TEST_F(DrawDistance, ALargeShapeWhoseOriginIsFarButWhoseEdgeIsNearIsDrawn) {
    // At the low level's share the layer reaches 120 m; the block's middle is 180 m off, its
    // near edge 105 m.
    EXPECT_TRUE(withinDrawDistance(*camera, *block, blockAhead(180), 0.4f));
    // A small shape with its origin at the same place is beyond it, and so is the block once its
    // near edge has passed the distance.
    EXPECT_FALSE(withinDrawDistance(*camera, *block, blockAhead(180, 2), 0.4f));
    EXPECT_FALSE(withinDrawDistance(*camera, *block, blockAhead(200), 0.4f));
    // The whole distance reaches it whatever its size.
    EXPECT_TRUE(withinDrawDistance(*camera, *block, blockAhead(180, 2), 1.f));
}

TEST_F(DrawDistance, TheCullingMaskAndALayerWithoutDistanceStillHold) {
    // Inside the block, but its layer is not drawn by this camera.
    camera->cullingMask &= ~(1 << 7);
    EXPECT_FALSE(withinDrawDistance(*camera, *block, blockAhead(0)));
    camera->cullingMask = ~0;
    // A layer without a distance of its own stops at the far plane.
    block->gameObject().setLayer(3);
    EXPECT_TRUE(withinDrawDistance(*camera, *block, blockAhead(420)));   // near edge at 345 m
    EXPECT_FALSE(withinDrawDistance(*camera, *block, blockAhead(430)));  // near edge at 355 m
}

}  // namespace
