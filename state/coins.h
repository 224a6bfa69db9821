// The coin label: shows the wallet's balance, refreshed every frame, on the text widget of its own
// object (taken when it starts).
#pragma once

#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/ui/text.h"

namespace Tessel::RacingGame {

class Coins : public engine::Component {
  public:
    engine::Ref<engine::Text> text;

    void Start() override;
    void Update() override;
};

}  // namespace Tessel::RacingGame
