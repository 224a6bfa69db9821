/*
 * Keeps the light on GraphicsModel's list from OnEnable until OnDisable.
 */
#include "platform/graphics/light.h"

#include "platform/graphics/graphics_service.h"

namespace engine {

void Light::OnEnable() { engine().service<GraphicsModel>().add(*this); }
void Light::OnDisable() {
    if (GraphicsModel* r = engine().findService<GraphicsModel>()) r->remove(*this);
}

}  // namespace engine
