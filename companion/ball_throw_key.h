// The throw control's key: a press of `key` presses the throw button as a finger would, so the
// key does exactly what the button does and only while the button is shown (while walking). The
// window maps the pad's Y button to the same key.
#pragma once

#include "platform/core/input.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"

namespace engine {
class Button;
}

class BallThrowKey : public engine::Component {
  public:
    engine::Ref<engine::Button> button;
    engine::Key key = engine::Key::F;

    void Update() override;
};
