/*
 * Leaves the mode-selection screen in either direction, and asks for the medium banner when the
 * screen starts.
 */
#include "frontend/mode_selection.h"

#include "frontend/menu_support.h"
#include "platform/core/engine.h"
#include "state/game_data.h"
#include "state/game_play_sound_manager.h"

namespace Tessel::RacingGame {

void ModeSelection::Start() { frontend::showMediumBanner(); }

void ModeSelection::BackBtn() {
    // Read before LoadScene is called, while the screen being left is still the active scene.
    GameData::Instance->PreviousScene = engine::SceneManager::activeSceneIndex();
    GameData::Instance->LoadScene(GameData::Instance->scene.MainMenu);
    GamePlaySoundManager::Click();
}

void ModeSelection::ModeSelectionBtn() {
    GameData::Instance->PreviousScene = engine::SceneManager::activeSceneIndex();
    GameData::Instance->LoadScene(GameData::Instance->scene.GamePlay);
    GamePlaySoundManager::Click();
}

}  // namespace Tessel::RacingGame
