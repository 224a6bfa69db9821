// What a day cell's pulse animation looks like: while the Animation on the same object plays, the
// object breathes in scale (up to 6 % larger at the middle of each pass of the clip), and it
// stands at its own size when the animation is off.
#pragma once

#include <cmath>

#include "platform/core/object.h"
#include "platform/graphics/animation.h"

class CellPulse : public engine::Component {
  public:
    float amount = 0.06f;

    void LateUpdate() override {
        auto* clip = gameObject().getComponent<engine::Animation>();
        const bool on = clip && clip->enabled() && clip->isPlaying();
        const float s = on ? 1 + amount * std::sin(3.14159265f * clip->normalizedTime()) : 1.f;
        transform().setLocalScale({s, s, 1});
    }
};
