// A drawn shape on an object: a primitive (or a triangle list) with its material slots.
//
// Material slots, as a phone engine has them: the template gives shared materials; material()
// and materials() hand out this renderer's own copies, made from the shared ones the first time
// either is called, so painting one car never paints its siblings. The window draws the own
// copies once they exist and the shared ones before.
#pragma once

#include <vector>

#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/graphics/material.h"
#include "platform/graphics/mesh_asset.h"

namespace engine {

// Primitive sizes are local: a box's edges; a sphere's, cylinder's, capsule's or wheel's diameter
// in x and z and height in y (a wheel is a short cylinder turned to roll along z); a plane's x by z.
// `Asset` draws `meshAsset` as built (size unused), each of its ranges in its material slot.
enum class MeshKind { Box, Sphere, Cylinder, Capsule, Plane, Wheel, Custom, Asset };

class MeshRenderer : public Component {
  public:
    MeshKind mesh = MeshKind::Box;
    Vec3 size = Vec3::one();
    std::vector<Vec3> triangles;  // Custom: local vertices, three per triangle
    MeshAssetPtr meshAsset;       // Asset: the shared shape
    bool castShadows = true;
    bool receiveShadows = true;

    // The template's materials. Setting them drops this renderer's own copies.
    void setSharedMaterials(std::vector<MaterialPtr> materials);
    void setSharedMaterial(MaterialPtr material) { setSharedMaterials({std::move(material)}); }
    // Draws `asset` wearing `materials` (one per slot the asset uses).
    void setMeshAsset(MeshAssetPtr asset, std::vector<MaterialPtr> materials) {
        mesh = MeshKind::Asset;
        meshAsset = std::move(asset);
        setSharedMaterials(std::move(materials));
    }
    const std::vector<MaterialPtr>& sharedMaterials() const { return m_shared; }
    // nullptr for an empty slot; a bad index raises an error.
    const Material* sharedMaterial(int slot = 0) const;

    int materialCount() const { return static_cast<int>(m_shared.size()); }
    // This renderer's own copy of the slot; a bad index (or a renderer without slots) raises.
    Material& material(int slot = 0);
    // This renderer's own copies of every slot.
    std::vector<Material>& materials();
    bool hasOwnMaterials() const { return m_ownMade; }
    // What the window draws in a slot: the own copy once made, else the shared one, else a plain
    // white material. A bad index raises.
    const Material& drawnMaterial(int slot) const;

    void OnEnable() override;
    void OnDisable() override;

  private:
    void makeOwn();
    std::vector<MaterialPtr> m_shared;
    std::vector<Material> m_own;
    bool m_ownMade = false;
};

}  // namespace engine
