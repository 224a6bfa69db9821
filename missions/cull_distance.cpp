/*
 * Hands the camera one table of per-layer distances, the first time the component is enabled.
 */
#include "missions/cull_distance.h"

#include <array>

#include "platform/graphics/camera.h"

void CullDistance::OnEnable() {
    // Later enables return here, so distances set on the camera since then are kept.
    if (m_applied) return;
    m_applied = true;
    SetCullDistanceLayerMask();
}

void CullDistance::SetCullDistanceLayerMask() {
    auto* cam = getComponent<engine::Camera>();
    ENGINE_CHECK(cam, "CullDistance needs a Camera on its own object");
    // 0: the camera's far plane.
    std::array<float, engine::Camera::kLayerCount> distances{};
    distances[7] = 300;
    distances[26] = 80;
    distances[27] = 80;
    distances[28] = 90;
    distances[29] = 300;
    distances[30] = 350;
    cam->setLayerCullDistances(distances);
}
