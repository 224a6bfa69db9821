// The splash screen: once its marker has reached the end point it loads "MainMenu" (directly, not
// through the loading scene), once. Something else in the scene moves the marker.
#pragma once

#include "platform/core/object.h"
#include "platform/core/ref.h"

class SplashScreen : public engine::Component {
  public:
    engine::Ref<engine::GameObject> Tyre;
    engine::Ref<engine::GameObject> destinationPoint;
    // The load has been requested.
    bool bool1 = false;

    void Update() override;
};

// Whether the marker stands on the end point: squared distance below 9.99999944e-11, the largest
// float under 1e-10, so "equal within a hair" as positions compare.
bool markerArrived(const engine::GameObject& marker, const engine::GameObject& end);
