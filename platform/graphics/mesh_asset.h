// A shape made once and drawn by many renderers: a car model's body, a city block's merged
// buildings. Its vertices carry normals and colours (so one mesh holds a whole block of
// differently painted houses), and its triangles are grouped in ranges that each wear one of the
// renderer's material slots (so a car's paint, glass and lights stay separate materials the game
// can change). An asset never changes once built; the window uploads it once and every renderer
// that holds it draws the same buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/math.h"

namespace engine {

struct MeshAssetVertex {
    Vec3 position;
    Vec3 normal;
    Color color = Color::white();  // multiplies the material's colour; its alpha the material's
};

class MeshAsset {
  public:
    // Indices firstIndex .. firstIndex + indexCount - 1 wear material slot `slot`.
    struct Range {
        int firstIndex = 0;
        int indexCount = 0;
        int slot = 0;
    };

    // Raises when an index names no vertex, the index count is not a multiple of three, or a
    // range leaves the index list.
    MeshAsset(std::string name, std::vector<MeshAssetVertex> vertices, std::vector<std::uint32_t> indices,
              std::vector<Range> ranges);

    const std::string& name() const { return m_name; }
    const std::vector<MeshAssetVertex>& vertices() const { return m_vertices; }
    const std::vector<std::uint32_t>& indices() const { return m_indices; }
    const std::vector<Range>& ranges() const { return m_ranges; }
    int triangleCount() const { return static_cast<int>(m_indices.size() / 3); }
    // The highest slot a range uses, -1 for an empty mesh.
    int highestSlot() const;
    Vec3 boundsMin() const { return m_min; }
    Vec3 boundsMax() const { return m_max; }
    // Unique for the run: the window keys its uploaded buffers by it.
    std::uint64_t id() const { return m_id; }

    // How many assets have been built in this run (to check that models are made once).
    static std::uint64_t builtCount();

  private:
    std::string m_name;
    std::vector<MeshAssetVertex> m_vertices;
    std::vector<std::uint32_t> m_indices;
    std::vector<Range> m_ranges;
    Vec3 m_min{}, m_max{};
    std::uint64_t m_id = 0;
};

using MeshAssetPtr = std::shared_ptr<const MeshAsset>;

// Puts an asset together from flat-shaded pieces. Each piece goes into the current slot with the
// current colour; build() gathers the triangles slot by slot into ranges.
class MeshAssetBuilder {
  public:
    explicit MeshAssetBuilder(std::string name) : m_name(std::move(name)) {}

    MeshAssetBuilder& slot(int s);
    MeshAssetBuilder& color(Color c);
    int currentSlot() const { return m_slot; }
    Color currentColor() const { return m_color; }

    // The normal follows the winding (counter-clockwise seen from the front); the window lights
    // both faces, so a reversed piece still shows.
    void triangle(Vec3 a, Vec3 b, Vec3 c);
    // The same with a colour per corner (a shadow that fades out towards its rim).
    void triangle(Vec3 a, Vec3 b, Vec3 c, Color ca, Color cb, Color cc);
    // a, b, c, d in order round the quad.
    void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d);
    // An axis-aligned box, its six faces; `rotation` and `offset` turn and move it.
    void box(Vec3 centre, Vec3 size, Quat rotation = Quat::identity(), Vec3 offset = {});
    // A prism along x: the polygon `outlineZY` (points as (z, y)) swept from x0 to x1, with its
    // two end faces (fans, so the outline should be convex).
    void prismX(const std::vector<Vec2>& outlineZY, float x0, float x1);
    // A cylinder along x (a wheel's tyre or rim): `segments` sides, radius r, from x0 to x1,
    // centred at (y, z) = `centre`, with both end discs.
    void cylinderX(Vec2 centreZY, float r, float x0, float x1, int segments);

    int triangleCount() const;
    MeshAssetPtr build() const;

  private:
    struct Tri {
        MeshAssetVertex v[3];
        int slot;
    };
    std::string m_name;
    std::vector<Tri> m_tris;
    int m_slot = 0;
    Color m_color = Color::white();
};

}  // namespace engine
