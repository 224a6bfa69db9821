// Shared meshes: pieces put into slots come out grouped one range per slot, whatever order they
// were added in; bad index data is refused when the asset is made, not when it is drawn.
#include "platform/graphics/mesh_asset.h"

#include <gtest/gtest.h>

#include "platform/core/error.h"

using engine::MeshAsset;
using engine::MeshAssetBuilder;

TEST(MeshAsset, PiecesAreGroupedIntoOneRangePerSlotWithTheirColours) {
    MeshAssetBuilder b("car");
    b.slot(2).color({1, 0, 0, 1});
    b.box({0, 0, 0}, {1, 1, 1});  // 12 triangles in slot 2
    b.slot(0).color({0, 1, 0, 1});
    b.triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    b.slot(2).color({0, 0, 1, 1});
    b.quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    const engine::MeshAssetPtr m = b.build();
    ASSERT_EQ(m->ranges().size(), 2u);
    EXPECT_EQ(m->ranges()[0].slot, 0);
    EXPECT_EQ(m->ranges()[0].firstIndex, 0);
    EXPECT_EQ(m->ranges()[0].indexCount, 3);
    EXPECT_EQ(m->ranges()[1].slot, 2);
    EXPECT_EQ(m->ranges()[1].firstIndex, 3);
    EXPECT_EQ(m->ranges()[1].indexCount, 14 * 3);
    EXPECT_EQ(m->triangleCount(), 15);
    EXPECT_EQ(m->highestSlot(), 2);
    EXPECT_EQ(m->vertices()[0].color, (engine::Color{0, 1, 0, 1}));
    EXPECT_EQ(m->vertices().back().color, (engine::Color{0, 0, 1, 1}));
    EXPECT_FLOAT_EQ(m->boundsMin().x, -0.5f);
    EXPECT_FLOAT_EQ(m->boundsMax().y, 1.f);
    // A flat piece's normal follows its winding.
    EXPECT_FLOAT_EQ(m->vertices()[0].normal.z, 1.f);
    EXPECT_NE(m->id(), b.build()->id());
}

TEST(MeshAsset, BadIndexDataIsRefused) {
    const std::vector<engine::MeshAssetVertex> three(3);
    EXPECT_THROW(MeshAsset("a", three, {0, 1, 3}, {}), engine::EngineError);
    EXPECT_THROW(MeshAsset("b", three, {0, 1}, {}), engine::EngineError);
    EXPECT_THROW(MeshAsset("c", three, {0, 1, 2}, {{0, 6, 0}}), engine::EngineError);
    EXPECT_NO_THROW(MeshAsset("d", three, {0, 1, 2}, {{0, 3, 0}}));
    MeshAssetBuilder b("e");
    EXPECT_THROW(b.slot(-1), engine::EngineError);
}
