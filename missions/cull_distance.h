// Per-layer draw distances for the camera on the same object: props, traffic and the far scenery
// stop being drawn nearer than the far plane.
#pragma once

#include "platform/core/object.h"

class CullDistance : public engine::Component {
  public:
    void OnEnable() override;
    void SetCullDistanceLayerMask();

  private:
    bool m_applied = false;
};
