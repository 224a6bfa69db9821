// An object that hides itself a little over 3 s (game time) after it is shown.
#pragma once

#include "platform/core/object.h"

class AutoOff : public engine::Component {
  public:
    static constexpr float kShowSeconds = 3.f;
    void Update() override;

  private:
    float time = 0;  // seconds shown, scaled
};
