// The grip of one tyre: how hard the road pushes back on a wheel that slips.
//
// Two slips describe a rolling tyre: the slip ratio (how much faster the tread turns than the
// road passes under it; 1 is a wheel spinning at twice road speed, -1 a locked wheel) and the slip
// angle (radians between where the wheel points and where its contact patch travels). Each is
// measured in units of its own peak, and the two together form one combined slip, so a tyre that
// spins or locks has little left for cornering: the friction circle. Below the peak the grip rises
// steeply and rounds off; past it the tyre slides and the grip falls to a share of the peak. That
// fall is what lets a car that has broken loose stay sideways.
#pragma once

namespace engine {

struct TyreCurve {
    float peakSlipRatio = 0.12f;  // slip ratio of the greatest forward grip
    float peakSlipAngle = 0.16f;  // radians (about 9 degrees) of the greatest sideways grip
    // Share of the peak grip a fully sliding tyre keeps, and the combined slip (in peaks) at which
    // the grip has fallen that far.
    float slideGrip = 0.75f;
    float slideSlip = 4.f;
};

struct TyreForce {
    float longitudinal = 0;  // newtons along the wheel's heading (forwards is positive)
    float lateral = 0;       // newtons along the wheel's right (a tyre sliding right pushes left)
    float combinedSlip = 0;  // in peaks: below 1 the tyre grips, above it slides
};

// The grip factor (0..1 of the load) at a combined slip given in peaks.
float tyreGripAt(const TyreCurve& curve, float combinedSlip);

// The force for a tyre carrying `load` newtons. `forwardGrip` and `sidewaysGrip` scale the peak
// friction along each axis (1 is a dry road with a good tyre).
TyreForce tyreForce(const TyreCurve& curve, float slipRatio, float slipAngle, float load, float forwardGrip,
                    float sidewaysGrip);

}  // namespace engine
