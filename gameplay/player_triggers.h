// On the walking character: walking into water wrecks the run, once.
#pragma once

#include "platform/core/object.h"

class PlayerTriggers : public engine::Component {
  public:
    void OnTriggerEnter(engine::Collider& other) override;

  private:
    bool onetime = false;  // water has been met
};
