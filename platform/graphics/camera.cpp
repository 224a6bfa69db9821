/*
 * Keeps a camera's draw distance per layer and picks the main camera from those that OnEnable
 * registered with GraphicsModel. Access to a single layer is range-checked before the table is
 * indexed. The table stores 0 for a layer without a distance of its own, and drawDistance resolves
 * that against the far plane at the time of the call.
 */
#include "platform/graphics/camera.h"

#include <algorithm>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/error.h"
#include "platform/graphics/graphics_service.h"

namespace engine {

namespace {
void checkLayer(int layer) {
    if (layer < 0 || layer >= Camera::kLayerCount)
        raise("layer " + std::to_string(layer) +
              " is outside 0..31: a camera keeps one draw distance per layer");
}
}  // namespace

float Camera::layerCullDistance(int layer) const {
    checkLayer(layer);
    return m_layerCull[static_cast<std::size_t>(layer)];
}

void Camera::setLayerCullDistance(int layer, float distance) {
    checkLayer(layer);
    // Negative distances are stored as 0, so they too mean the far plane.
    m_layerCull[static_cast<std::size_t>(layer)] = std::max(0.f, distance);
}

void Camera::setLayerCullDistances(std::span<const float> distances) {
    if (distances.size() != static_cast<std::size_t>(kLayerCount))
        raise("a camera's layer draw distances need 32 entries, one per layer; " +
              std::to_string(distances.size()) + " were given");
    for (int i = 0; i < kLayerCount; ++i)
        m_layerCull[static_cast<std::size_t>(i)] = std::max(0.f, distances[i]);
}

float Camera::drawDistance(int layer) const {
    const float d = layerCullDistance(layer);
    // With a far plane of 300, a layer set to 120 gives 120, while one set to 500 or left at 0
    // gives 300.
    return d > 0 ? std::min(d, farClipPlane) : farClipPlane;
}

std::vector<CameraEffect*> Camera::effects() const { return gameObject().getComponents<CameraEffect>(); }

Camera* Camera::main() {
    const GraphicsModel* model = Engine::current().findService<GraphicsModel>();
    if (!model) return nullptr;
    for (Camera* c : model->cameras()) {
        // A camera awaiting destruction can still be listed and enabled, so it is ruled out
        // separately.
        if (!c || !c->enabled() || c->destroyPending()) continue;
        const GameObject& go = c->gameObject();
        if (go.activeInHierarchy() && go.compareTag(kMainCameraTag)) return c;
    }
    return nullptr;
}

void Camera::OnEnable() { engine().service<GraphicsModel>().add(*this); }
void Camera::OnDisable() {
    if (GraphicsModel* r = engine().findService<GraphicsModel>()) r->remove(*this);
}

}  // namespace engine
