/*
 * Enabled lights register with the render model; disabling removes them.
 */
#include "platform/render/light.h"

#include "platform/render_model.h"

namespace engine {

void Light::OnEnable() { engine().service<RenderModel>().add(*this); }
// With no model found, removal is skipped.
void Light::OnDisable() {
    if (RenderModel* r = engine().findService<RenderModel>()) r->remove(*this);
}

}  // namespace engine
