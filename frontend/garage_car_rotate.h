// Turns a displayed garage car slowly: 0.07 degrees a frame about its own vertical axis.
#pragma once

#include "platform/core/object.h"

class GarageCarRotate : public engine::Component {
  public:
    void Update() override { transform().rotate({0, 0.07f, 0}); }
};
