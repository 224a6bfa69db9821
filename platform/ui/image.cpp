#include "platform/ui/image.h"

#include <cmath>

namespace engine {

void Image::setFillAmount(float amount) { m_fillAmount = std::isnan(amount) ? 0.f : mathf::clamp01(amount); }

double Image::clockNow(bool realtime) const {
    const TimeState& t = engine().time();
    return realtime ? t.unscaledTime : t.time;
}

// Evaluated from the clock on demand rather than stepped each frame: a fade costs nothing per
// frame, and the scaled clock standing still at time scale 0 stops it for free.
float Image::fadeAlpha() const {
    if (m_fadeDuration <= 0) return m_fadeTo;
    const double elapsed = clockNow(m_fadeRealtime) - m_fadeStart;
    const float k = mathf::clamp01(static_cast<float>(elapsed / m_fadeDuration));
    return m_fadeFrom + (m_fadeTo - m_fadeFrom) * k;
}

void Image::crossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) {
    const float target = std::isnan(alpha) ? 0.f : mathf::clamp01(alpha);
    m_fadeFrom = fadeAlpha();
    m_fadeTo = target;
    m_fadeRealtime = ignoreTimeScale;
    m_fadeDuration = std::isnan(duration) || duration <= 0 ? 0.f : duration;
    m_fadeStart = clockNow(ignoreTimeScale);
}

}  // namespace engine
