// Bound to the end of an object's animation: Off hides the object.
#pragma once

#include "platform/core/object.h"

class AnimationEvents : public engine::Component {
  public:
    void Off() { gameObject().setActive(false); }
};
