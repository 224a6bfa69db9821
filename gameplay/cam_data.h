// One car's chase-camera placement: where the camera sits when the car is entered and where it
// eases back to after a nitro burst. Indexed by car id in GameManager::CamSpecs. The two "New"
// values are kept with the record for the designers; no operation reads them.
#pragma once

struct CamData {
    float DefaultCamDistance = 6.f;  // metres behind the car
    float DefaultCamHeight = 2.f;    // metres above it
    float NewCamDistance = 9.f;
    float NewCamHeight = 3.f;
};
