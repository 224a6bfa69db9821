// Shows a continue control on request (a button or an animation's end).
#pragma once

#include "platform/core/object.h"
#include "platform/core/ref.h"

class ContinueActive : public engine::Component {
  public:
    engine::Ref<engine::GameObject> ContinueBtn;
    void ContinueOn();
};
