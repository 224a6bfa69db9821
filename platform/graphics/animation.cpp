/*
 * Runs a clip's clock: enabling lists it with GraphicsModel, whose tweens then calls advance, and
 * disabling rewinds it and takes it off the list.
 */
#include "platform/graphics/animation.h"

#include <cmath>

#include "platform/graphics/graphics_service.h"

namespace engine {

void Animation::play() {
    m_time = 0;
    m_playing = true;
}

void Animation::stop() {
    m_time = 0;
    m_playing = false;
}

void Animation::advance(float dt) {
    if (!m_playing) return;
    const float step = dt * (speed > 0 ? speed : 0.f);
    // A held clip waits here, but one without length goes on and ends on its first step, even at
    // speed 0.
    if (step <= 0 && clipLength > 0) return;
    const float t = m_time + step;
    if (clipLength > 0 && t < clipLength) {
        m_time = t;
        return;
    }
    if (wrapMode == WrapMode::Loop && clipLength > 0) {
        m_time = std::fmod(t, clipLength);
    } else {
        m_time = 0;
        m_playing = false;
    }
    // Time and playing state are settled first, so a listener that calls play() restarts the clip.
    onEnd.invoke();
}

void Animation::OnEnable() {
    engine().service<GraphicsModel>().add(*this);
    if (playAutomatically) play();
}

void Animation::OnDisable() {
    stop();
    if (GraphicsModel* r = engine().findService<GraphicsModel>()) r->remove(*this);
}

}  // namespace engine
