// The gameplay scene's pause menu: pause and resume, restart, back to the main menu, and the
// settings page with the music volume and the steering choice. Its buttons call these operations.
#pragma once

#include <vector>

#include "platform/core/object.h"
#include "platform/core/ref.h"

namespace engine {
class Image;
class Slider;
}  // namespace engine

class GameplayUI : public engine::Component {
  public:
    // The live scene's menu; cleared when its object goes, so a reloaded scene's menu registers.
    static engine::Ref<GameplayUI> Instance;

    engine::Ref<engine::GameObject> SettingPanel;
    // One highlight per steering choice: 0 on-screen buttons, 1 tilt, 2 steering wheel.
    std::vector<engine::Ref<engine::GameObject>> ControlsPressBtns;
    bool SliderChange = false;
    int ControlId = 0;
    engine::Ref<engine::Slider> SoundSlider;
    engine::Ref<engine::Slider> MusicSlider;  // 0..1: music and button sounds
    engine::Ref<engine::GameObject> PausePanel;
    bool PauseActive = false;
    engine::Ref<engine::Image> HealthBar;
    engine::Ref<engine::GameObject> Healthpopup;
    engine::Ref<engine::GameObject> Minus50Text;
    engine::Ref<engine::GameObject> RedPanel;
    bool YesPressed = false;
    engine::Ref<engine::GameObject> PausePopup;  // the menu's main page

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void Pause();
    void Resume();
    void Restart();
    void Home();
    void onSettingPress();
    void onSettingClosePress();
    void onMusicSliderChanged();
    void onControlPress(int id);

    // What gameplay's home button records as the scene left.
    static constexpr int kHomeRecordsScene = 4;

  private:
    void highlightControl(int id);
    // What the pause found and must give back when it ends over a standing pop-up.
    float m_timeScaleBeforePause = 1;
    bool m_soundPausedBeforePause = false;
};
