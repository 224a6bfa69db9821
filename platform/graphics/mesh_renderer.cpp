/*
 * Registers an enabled renderer with the graphics model and resolves which material each slot
 * draws. Shared materials serve until material() or materials() asks for editable copies; from
 * then on drawnMaterial() reads the copies, until new shared materials discard them.
 */
#include "platform/graphics/mesh_renderer.h"

#include "platform/core/error.h"
#include "platform/graphics/graphics_service.h"

namespace engine {

namespace {
const Material& plainMaterial() {
    static const Material m("Default");
    return m;
}
}  // namespace

void MeshRenderer::setSharedMaterials(std::vector<MaterialPtr> materials) {
    m_shared = std::move(materials);
    // References handed out earlier by material() die here.
    m_own.clear();
    m_ownMade = false;
}

const Material* MeshRenderer::sharedMaterial(int slot) const {
    return at(m_shared, slot, "the renderer's material slots").get();
}

void MeshRenderer::makeOwn() {
    // A flag, not emptiness, records the copying, since a renderer without slots has an empty list
    // either way.
    if (m_ownMade) return;
    m_own.clear();
    m_own.reserve(m_shared.size());
    for (const MaterialPtr& m : m_shared) m_own.push_back(m ? *m : plainMaterial());
    m_ownMade = true;
}

Material& MeshRenderer::material(int slot) {
    makeOwn();
    return at(m_own, slot, "the renderer's material slots");
}

std::vector<Material>& MeshRenderer::materials() {
    makeOwn();
    return m_own;
}

const Material& MeshRenderer::drawnMaterial(int slot) const {
    if (m_ownMade) return at(m_own, slot, "the renderer's material slots");
    const MaterialPtr& m = at(m_shared, slot, "the renderer's material slots");
    return m ? *m : plainMaterial();
}

void MeshRenderer::OnEnable() { engine().service<GraphicsModel>().add(*this); }
void MeshRenderer::OnDisable() {
    // The service may already be gone at shutdown, hence the lookup that can yield null.
    if (GraphicsModel* r = engine().findService<GraphicsModel>()) r->remove(*this);
}

}  // namespace engine
