// The shapes the window draws, built once on the CPU: every primitive kind of MeshRenderer at its
// unit size (extents -0.5..0.5 on each axis), and a renderer's own triangle list. The renderer
// scales the unit shapes by the mesh's local size (meshScale), so one buffer serves every box.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/math.h"
#include "platform/graphics/mesh_renderer.h"

namespace citydrive::render {

struct MeshVertex {
    engine::Vec3 position;
    engine::Vec3 normal;
    // A brightness factor baked into the shape (the spokes on a wheel's side, so a rolling wheel
    // is seen to roll); 1 for a plain surface.
    float shade = 1;
    // Multiplies the material's colour (a shared mesh's painted parts); white for the primitives.
    engine::Color color = engine::Color::white();
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;  // three per triangle
};

// A box's faces are built +X, -X, +Y, -Y, +Z, -Z, two triangles each: its rear (-Z) face starts
// at this index, for a renderer that gives the rear a material slot of its own.
inline constexpr int kBoxRearFirstIndex = 30;

// A primitive at unit size. `Custom` answers an empty mesh (see triangleMesh). A capsule's height
// is `capsuleHeight` diameters (at least 1), so its ends stay round once scaled; capsuleScale
// gives the matching scale. `coarse` builds spheres, capsules and cylinders with half the
// segments round and along (for one seen small: its outline looks the same); the wheel keeps its
// spokes' segments.
MeshData primitiveMesh(engine::MeshKind kind, float capsuleHeight = 2, bool coarse = false);
// Three vertices a triangle, flat-shaded; a trailing partial triangle is left out.
MeshData triangleMesh(const std::vector<engine::Vec3>& triangles);
// A shared mesh asset as the window's vertices, its ranges kept as they are.
MeshData assetMesh(const engine::MeshAsset& asset);

// The capsule shape that suits a renderer's size: its height in diameters, rounded so a few
// shapes cover every capsule in a scene.
float capsuleHeightFor(engine::Vec3 size);

// The local scale that turns the unit shape into the renderer's size: a wheel's axle is its local
// x, so its width (size.y) goes on x and its diameter (size.x) on y; a capsule built
// `capsuleHeight` diameters tall is brought back to size.y; custom triangles are drawn as given.
engine::Vec3 meshScale(engine::MeshKind kind, engine::Vec3 size, float capsuleHeight = 2);

}  // namespace citydrive::render
