// The throw control's action: a press of the "ThrowBall" action (the game's action table: G, the
// pad's RB) presses the throw button as a finger would, so the key does exactly what the button
// does and only while the button is shown (while walking).
#pragma once

#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "state/action_table.h"

namespace engine {
class Button;
}

class BallThrowKey : public engine::Component {
  public:
    engine::Ref<engine::Button> button;
    gameactions::Action action = gameactions::Action::ThrowBall;

    void Awake() override;
    void Update() override;
};
