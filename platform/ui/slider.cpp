/*
 * Holds a value and constrains it on reading as well as on writing, so a changed range takes
 * effect without a new set; drags and normalised sets end in setValue, which notifies.
 */
#include "platform/ui/slider.h"

#include <algorithm>
#include <cmath>

namespace engine {

float Slider::constrain(float v) const {
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = mathf::clamp(v, lo, hi);
    if (wholeNumbers) {
        // The rounded value is clamped again because rounding can leave the range: in 0.5 to 2.5,
        // 2.5 rounds to 3 and comes back to 2.
        const float first = std::ceil(lo), last = std::floor(hi);
        // A range with no whole number inside keeps the clamped value as it is.
        if (first <= last) v = mathf::clamp(std::round(v), first, last);
    }
    return v;
}

void Slider::setValue(float v) {
    if (std::isnan(v)) return;
    const float before = value();
    m_value = constrain(v);
    if (m_value != before) onValueChanged.invoke(m_value);
}

void Slider::setValueWithoutNotify(float v) {
    if (!std::isnan(v)) m_value = constrain(v);
}

float Slider::normalizedValue() const {
    if (maxValue == minValue) return 0;
    // Works for a reversed range too: from 10 to 0, a value of 2.5 gives -7.5 / -10 = 0.75.
    return mathf::clamp01((value() - minValue) / (maxValue - minValue));
}

void Slider::setNormalizedValue(float t) {
    if (std::isnan(t)) return;
    setValue(minValue + (maxValue - minValue) * mathf::clamp01(t));
}

bool Slider::dragTo(float t) {
    if (!interactable || !shown()) return false;
    setNormalizedValue(t);
    return true;
}

}  // namespace engine
