#include "platform/vehicle/tyre_model.h"

#include <algorithm>
#include <cmath>

namespace engine {

float tyreGripAt(const TyreCurve& curve, float combinedSlip) {
    const float s = std::fabs(combinedSlip);
    if (s <= 1.f) return s * (2.f - s);
    const float span = std::max(curve.slideSlip - 1.f, 1e-3f);
    const float t = std::min((s - 1.f) / span, 1.f);
    return 1.f + (curve.slideGrip - 1.f) * t;
}

TyreForce tyreForce(const TyreCurve& curve, float slipRatio, float slipAngle, float load, float forwardGrip,
                    float sidewaysGrip) {
    TyreForce f;
    if (load <= 0) return f;
    const float x = slipRatio / std::max(curve.peakSlipRatio, 1e-4f);
    const float y = slipAngle / std::max(curve.peakSlipAngle, 1e-4f);
    const float rho = std::sqrt(x * x + y * y);
    f.combinedSlip = rho;
    if (rho < 1e-6f) return f;
    // The force points against the combined slip: a sliding tyre pushes straight back along its
    // slide, whichever way the wheel happens to point.
    const float total = load * tyreGripAt(curve, rho);
    f.longitudinal = total * (x / rho) * forwardGrip;
    f.lateral = -total * (y / rho) * sidewaysGrip;
    return f;
}

}  // namespace engine
