// A light the window shades the scene with.
#pragma once

#include "platform/core/math.h"
#include "platform/core/object.h"

namespace engine {

enum class LightType { Directional, Point };

class Light : public Component {
  public:
    LightType type = LightType::Directional;  // directional lights shine along the object's forward
    Color color = Color::white();
    float intensity = 1;
    float range = 10;  // point lights: metres to darkness
    bool castShadows = false;

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
