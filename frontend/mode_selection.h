// The main flow's mode-selection screen: back to the main menu or on to gameplay, each through the
// loading scene with the scene left recorded in GameData.
#pragma once

#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/ui/image.h"

namespace Tessel::RacingGame {

class ModeSelection : public engine::Component {
  public:
    engine::Ref<engine::Image> CharacterFace;

    void Start() override;

    void BackBtn();
    void ModeSelectionBtn();
};

}  // namespace Tessel::RacingGame
