/*
 * Tracks particles purely as a list of ages, while the enabled component is registered with the
 * graphics model. Each advance() ages and removes particles first, then emits, then moves the
 * clock, so new particles start the next step at age 0.
 */
#include "platform/graphics/particle_system.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/graphics_service.h"

namespace engine {

void ParticleSystem::play() {
    if (m_ages.capacity() < static_cast<std::size_t>(std::max(0, maxParticles)))
        m_ages.reserve(static_cast<std::size_t>(std::max(0, maxParticles)));
    m_playing = true;
    m_time = 0;
    m_emitDebt = 0;
}

void ParticleSystem::stop(bool clearParticles) {
    m_playing = false;
    m_emitDebt = 0;
    if (clearParticles) clear();
}

void ParticleSystem::clear() { m_ages.clear(); }

bool ParticleSystem::isEmitting() const {
    return m_playing && emissionEnabled && (looping || m_time < duration);
}

void ParticleSystem::emit(int count) {
    const std::size_t cap = static_cast<std::size_t>(std::max(0, maxParticles));
    for (int i = 0; i < count && m_ages.size() < cap; ++i) m_ages.push_back(0.f);
}

void ParticleSystem::advance(float dt) {
    if (dt <= 0) return;
    // Removal overwrites the dead entry with the last one and stays at the same index, so the
    // moved particle is still aged this step. Order is not kept.
    for (std::size_t i = 0; i < m_ages.size();) {
        m_ages[i] += dt;
        if (m_ages[i] >= startLifetime) {
            m_ages[i] = m_ages.back();
            m_ages.pop_back();
        } else {
            ++i;
        }
    }
    if (!m_playing) return;
    if (isEmitting()) {
        // Emit for the part of the frame that lies inside the pass.
        const float span = looping ? dt : std::min(dt, duration - m_time);
        // Whole particles are emitted and the fraction carries over: at rate 10 and steps of 0.25
        // s, 2.5 emits 2, then 0.5 + 2.5 emits 3.
        m_emitDebt += std::max(0.f, rateOverTime) * span;
        const int n = static_cast<int>(std::floor(m_emitDebt));
        m_emitDebt -= static_cast<float>(n);
        emit(n);
    }
    m_time += dt;
    if (looping) {
        // Keeps the overshoot, so 5.25 s in a 5 s pass becomes 0.25; a zero duration would make
        // fmod return NaN.
        if (duration > 0) m_time = std::fmod(m_time, duration);
    } else if (m_time >= duration && m_ages.empty()) {
        m_playing = false;
    }
}

void ParticleSystem::OnEnable() {
    engine().service<GraphicsModel>().add(*this);
    if (playOnAwake) play();
}

void ParticleSystem::OnDisable() {
    stop(true);
    if (GraphicsModel* r = engine().findService<GraphicsModel>()) r->remove(*this);
}

}  // namespace engine
