/*
 * Blends the window's width and height ratios in logarithmic space into one scale.
 */
#include "platform/ui/canvas.h"

#include <cmath>

namespace engine {

float Canvas::scaleFactor(Vec2 screenSize) const {
    // A zero or negative size has no usable ratio or logarithm, so scale 1 stands in.
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screenSize.x <= 0 || screenSize.y <= 0)
        return 1;
    const float byWidth = std::log2(screenSize.x / referenceResolution.x);
    const float byHeight = std::log2(screenSize.y / referenceResolution.y);
    const float match = mathf::clamp01(matchWidthOrHeight);
    return std::exp2(byWidth + (byHeight - byWidth) * match);
}

}  // namespace engine
