/*
 * Carries the garage flow from the garage to gameplay or back, and offers the same graphics and
 * volume settings. Start restores the stored choices and shows the cash balance; the buttons pass
 * their work to the shared frontend::garage helpers, so both screens use the same stored settings.
 */
#include "frontend/garage_mode_selection.h"

#include "frontend/garage_settings.h"
#include "platform/core/engine.h"
#include "state/pref_keys.h"
#include "state/scene_refs.h"

namespace {
void leaveFor(const char* scene) {
    engine::SceneManager::loadScene("Loading");
    // The loading scene reads this name. It may follow the request because the switch happens at
    // the end of the frame.
    prefkeys::SceneName.set(scene);
}
}  // namespace

void ModeSelection::Start() {
    frontend::garage::showGraphics(graphics, frontend::garage::storedGraphics(graphics));
    frontend::garage::showPlayer(SelectedplayerInMode);
    if (auto* s = frontend::garage::slider(Volumeslider)) s->setValue(frontend::garage::storedVolume());
    frontend::garage::followVolume(Volumeslider);
    if (cash) cash->text = std::to_string(prefkeys::OwnCash.get());
}

void ModeSelection::GoBackToGarage() { leaveFor("Garage"); }
void ModeSelection::goToGameplay() { leaveFor("Gameplay"); }

void ModeSelection::OpenSettingPanel() { refs::show(settingPanel, true); }

void ModeSelection::CloseSettingPanel() {
    refs::show(settingPanel, false);
    // Closing the panel is what stores the slider's value here; without a slider nothing is
    // written.
    if (auto* s = frontend::garage::slider(Volumeslider)) frontend::garage::storeVolume(s->value());
}

void ModeSelection::ApplyLowGraphic() { frontend::garage::applyGraphics(graphics, 0); }
void ModeSelection::ApplyMedGraphic() { frontend::garage::applyGraphics(graphics, 1); }
void ModeSelection::ApplyHighGraphic() { frontend::garage::applyGraphics(graphics, 2); }
void ModeSelection::IncreaseVolume() { frontend::garage::increaseVolume(Volumeslider); }
void ModeSelection::OffVolume() { frontend::garage::offVolume(Volumeslider); }
