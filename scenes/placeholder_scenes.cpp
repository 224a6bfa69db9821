// The stand-in for gameplay until its own scene is built: a title and the buttons of the scene
// changes that lead on from it, made as the real screen makes them (gameplay's home button records
// 4 into PreviousScene, then GameData::LoadScene).
#include "platform/core/engine.h"
#include "scenes/scene_kit.h"
#include "scenes/scene_list.h"
#include "state/game_data.h"

namespace scenes {
namespace {

using engine::GameObject;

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

}  // namespace scenes
