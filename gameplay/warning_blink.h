// The look of a gauge's warning animation: its sign blinks while the animation runs (the
// animation component enabled) and is hidden while it is off. GameManager switches the
// animations; this only shows them.
#pragma once

#include "platform/core/object.h"
#include "platform/core/ref.h"

namespace engine {
class Animation;
}

class WarningBlink : public engine::Component {
  public:
    engine::Ref<engine::Animation> animation;
    engine::Ref<engine::GameObject> sign;
    float onShare = 0.6f;  // share of each pass of the clip that the sign is lit

    void LateUpdate() override;
};
