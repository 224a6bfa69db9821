// Stand-ins for the menus, gameplay, the daily spin and the garage until their own screens are
// built: a title and the buttons of the scene changes that lead on from them, made as the real
// screens make them (the current index into PreviousScene, then GameData::LoadScene; gameplay's
// home button records 4; the daily spin is loaded by index, directly).
#include "platform/core/engine.h"
#include "scenes/scene_kit.h"
#include "scenes/scene_list.h"
#include "state/coins.h"
#include "state/game_data.h"
#include "state/pref_keys.h"

namespace scenes {
namespace {

using engine::GameObject;

// The build index of the daily-spin scene, loaded directly from the main menu.
constexpr int kDailySpinIndex = 6;
// What gameplay's home button records as the scene left.
constexpr int kHomeRecordsScene = 4;

GameObject& titled(engine::Engine& e, const std::string& title, engine::Color background) {
    kit::camera(e, background);
    GameObject& canvas = kit::canvas(e);
    kit::text(canvas, "Title", title, {640, 620}, {900, 100}, 60);
    return canvas;
}

// A caller's scene change: where it leaves from, then the wanted scene through the loading scene.
void leaveFor(int previous, const std::string& next) {
    GameData::Instance->PreviousScene = previous;
    GameData::Instance->LoadScene(next);
}

void leaveFor(const std::string& next) { leaveFor(engine::SceneManager::activeSceneIndex(), next); }

}  // namespace

void buildMainMenuPlaceholder(engine::Engine& e) {
    GameObject& canvas = titled(e, "Main Menu", {0.1f, 0.2f, 0.35f, 1});
    auto& coins = kit::text(canvas, "Coins", "0", {1140, 670}, {240, 60}, 36);
    coins.gameObject().addComponent<Tessel::RacingGame::Coins>();
    kit::button(canvas, "Drive", "Drive", {640, 400}, [] {
        GameData::Instance->SelectedCar = 0;
        leaveFor(GameData::Instance->scene.ModeSelection);
    });
    kit::button(canvas, "DailySpin", "Daily Spin", {640, 290},
                [] { engine::SceneManager::loadScene(kDailySpinIndex); });
}

void buildModeSelectionPlaceholder(engine::Engine& e) {
    GameObject& canvas = titled(e, "Mode Selection", {0.15f, 0.25f, 0.2f, 1});
    kit::button(canvas, "Start", "Start", {640, 400}, [] { leaveFor(GameData::Instance->scene.GamePlay); });
    kit::button(canvas, "Back", "Back", {640, 290}, [] { leaveFor(GameData::Instance->scene.MainMenu); });
}

void buildGamePlayPlaceholder(engine::Engine& e) {
    GameObject& canvas = titled(e, "Gameplay", {0.3f, 0.35f, 0.4f, 1});
    // Leaving gameplay sets the time scale back first: the loading screens count scaled time.
    kit::button(canvas, "Home", "Home", {640, 400}, [] {
        engine::Time::setTimeScale(1);
        leaveFor(kHomeRecordsScene, GameData::Instance->scene.MainMenu);
    });
    kit::button(canvas, "Restart", "Restart", {640, 290}, [] {
        engine::Time::setTimeScale(1);
        leaveFor(GameData::Instance->scene.GamePlay);
    });
}

void buildDailySpinPlaceholder(engine::Engine& e) {
    GameObject& canvas = titled(e, "Daily Spin", {0.35f, 0.15f, 0.35f, 1});
    // Like the way in, the way back writes nothing and skips the loading scene.
    kit::button(canvas, "Back", "Back", {640, 290}, [] { engine::SceneManager::loadScene("MainMenu"); });
}

void buildGaragePlaceholder(engine::Engine& e) {
    GameObject& canvas = titled(e, "Garage", {0.25f, 0.2f, 0.15f, 1});
    // The garage flow's own way out: the wanted scene in "SceneName", then its "Loading" scene.
    // The load takes effect at the end of the frame, so the name written after it is in place.
    kit::button(canvas, "MainMenu", "Main Menu", {640, 290}, [] {
        engine::SceneManager::loadScene("Loading");
        prefkeys::SceneName.set("MainMenu");
    });
}

}  // namespace scenes
