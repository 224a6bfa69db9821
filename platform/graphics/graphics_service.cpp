/*
 * Steps the registered animations and particle systems by the scaled frame time.
 */
#include "platform/graphics/graphics_service.h"

#include "platform/graphics/animation.h"
#include "platform/graphics/particle_system.h"

namespace engine {

GraphicsModel::GraphicsModel(Engine&) {
    m_renderers.items.reserve(256);
    m_animations.items.reserve(64);
    m_particles.items.reserve(64);
}

void GraphicsModel::tweens(float dt, float unscaledDt) {
    m_animations.each([dt](Animation& a) { a.advance(dt); });
    // Runs second, so a particle system registered by an onEnd listener during the animation step
    // is already advanced in this frame.
    m_particles.each([dt](ParticleSystem& p) { p.advance(dt); });
}

}  // namespace engine
