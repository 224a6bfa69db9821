// The garage flow's mode-selection screen: on to gameplay or back to the garage, through the
// garage loading scene, with the same settings panel as the garage. (The main flow's screen is
// Tessel::RacingGame::ModeSelection.)
#pragma once

#include "frontend/menu_support.h"
#include "platform/core/object.h"
#include "platform/ui/text.h"

class ModeSelection : public engine::Component {
  public:
    frontend::ObjectList SelectedplayerInMode;
    frontend::ObjectRef settingPanel;
    frontend::ObjectList graphics;
    frontend::ObjectList controls;
    frontend::ObjectRef Volumeslider;
    engine::Ref<engine::Text> cash;

    void Start() override;

    void GoBackToGarage();
    void goToGameplay();
    void OpenSettingPanel();
    void CloseSettingPanel();
    void ApplyLowGraphic();
    void ApplyMedGraphic();
    void ApplyHighGraphic();
    void IncreaseVolume();
    void OffVolume();
};
