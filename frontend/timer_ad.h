// A timer the designers set (ReducingTime, seconds); when it starts it copies it and does nothing
// more.
#pragma once

#include "platform/core/object.h"

class TimerAd : public engine::Component {
  public:
    float ReducingTime = 0;
    int timeinInt = 0;
    bool onetime = false;

    void Start() override { time = ReducingTime; }
    float remaining() const { return time; }

  private:
    float time = 0;
};
