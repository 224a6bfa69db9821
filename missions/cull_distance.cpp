/*
 * Gives the camera shorter draw distances for six layers, applied when the component is first
 * enabled.
 */
#include "missions/cull_distance.h"

#include <array>

#include "platform/graphics/camera.h"
#include "state/tags_and_layers.h"

void CullDistance::OnEnable() {
    // Enabling again changes nothing, but SetCullDistanceLayerMask can still be called directly.
    if (m_applied) return;
    m_applied = true;
    SetCullDistanceLayerMask();
}

void CullDistance::SetCullDistanceLayerMask() {
    auto* cam = getComponent<engine::Camera>();
    ENGINE_CHECK(cam, "CullDistance needs a Camera on its own object");
    // 0: the camera's far plane.
    std::array<float, engine::Camera::kLayerCount> distances{};
    // Layers not named here keep the initial 0.
    distances[layers::kLowBlocks] = 300;
    distances[layers::kTraffic] = 80;
    distances[layers::kSmallProps] = 80;
    distances[layers::kTrees] = 90;
    distances[layers::kSolidProps] = 300;
    distances[layers::kStunts] = 350;
    cam->setLayerCullDistances(distances);
}
