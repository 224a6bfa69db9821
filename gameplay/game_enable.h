// Shows an object when the scene starts.
#pragma once

#include "platform/core/object.h"
#include "platform/core/ref.h"

class GameEnable : public engine::Component {
  public:
    engine::Ref<engine::GameObject> Game;
    void Start() override;
};
