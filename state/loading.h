// The garage flow's loading screen, in the scene "Loading": once its marker has reached the end
// point it loads the scene named by the string preference "SceneName", once. The garage flow
// writes that name and loads "Loading" without going through GameData.
#pragma once

#include "platform/core/object.h"
#include "platform/core/ref.h"

class Loading : public engine::Component {
  public:
    engine::Ref<engine::GameObject> Tyre;
    engine::Ref<engine::GameObject> destinationPoint;
    // The load has been requested.
    bool bool1 = false;

    void Update() override;
};
