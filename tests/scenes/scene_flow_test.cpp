// The game's own scene list walked end to end: launch → splash → main menu, every scene change
// through the loading scene, the daily spin loaded directly, the garage flow's own loading
// scene, and the run-long objects that live through all of it.
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "scenes/scene_list.h"
#include "state/economy.h"
#include "state/game_data.h"
#include "state/game_play_sound_manager.h"
#include "state/loadingscreen.h"
#include "state/pref_keys.h"
#include "tests/support/state_world.h"

using namespace engine;
using Tessel::RacingGame::Economy;
using Tessel::RacingGame::GamePlaySoundManager;

namespace {

// Plays the registered scene list in a simulated world as a player would, by clicking shown
// buttons at their paths and letting frames pass. The fixture registers the scenes and appends
// each loaded scene's name to visited, while press, runUntil and driveFromMenu do the clicking and
// waiting. A click only asks for a scene change, so the tests step a frame before they read the
// new active scene. Tests that use the main menu's buttons store the returning player's
// preferences before boot.
class SceneFlow : public StateWorld {
  protected:
    SceneFlow() {
        // Counter is static, so a value left by an earlier test in the same process would carry
        // over into this one.
        loadingscreen::Counter = 0;
        scenes::registerGameScenes(e());
        e().onSceneLoaded = [this](const std::string& name) { visited.push_back(name); };
    }

    // A failed ASSERT leaves only this helper, not the calling test, so later steps still run and
    // may report follow-on failures.
    void press(const std::string& path) {
        auto* b = findWidget<Button>(e(), path);
        ASSERT_NE(b, nullptr) << path << " is not a shown button in " << e().activeSceneName();
        ASSERT_TRUE(b->click());
    }
    // Frames until `name` is the active scene, at most `seconds`.
    void runUntil(const std::string& name, double seconds) {
        // The cast drops any part frame and the added one makes up for it: with frames of 0.25 s,
        // 3 s allows 12 + 1 = 13 frames. The name is checked before each frame, so none runs if
        // the scene is already active.
        const int limit = static_cast<int>(seconds / w.frameTime()) + 1;
        for (int i = 0; i < limit && e().activeSceneName() != name; ++i) w.frames(1);
        ASSERT_EQ(e().activeSceneName(), name) << "after " << seconds << " s";
    }
    std::string text(const std::string& path) {
        auto* t = findWidget<Text>(e(), path);
        // A missing label yields a string naming its path, so the caller's EXPECT_EQ fails with
        // the path in its message instead of on a null pointer.
        return t ? t->text : "<no text at " + path + ">";
    }

    // A returning player: privacy accepted, the daily window closed once before.
    void returningPlayer() {
        prefkeys::Privacy.set(1);
        prefkeys::FirstTimeGameOn.set(1);
    }
    // The main menu shows the daily rewards at every visit; closing them brings the main panel.
    void toMainPanel() {
        // The window may take some frames to appear. After 30 without it the loop gives up and
        // press reports the missing button.
        for (int i = 0; i < 30 && !findWidget<Button>(e(), "Canvas/DailyRewards/Window/Panel/CloseWindow");
             ++i)
            w.frames(1);
        press("Canvas/DailyRewards/Window/Panel/CloseWindow");
        w.frames(1);
    }
    // Main panel → showroom → drive the shown car.
    void driveFromMenu() {
        // Returns with the scene change asked for but not yet made. No frame runs between the last
        // two presses, so the showroom has to be up as soon as Play is clicked.
        toMainPanel();
        press("Canvas/MainMenu/Play");
        press("Canvas/Showroom/Drive");
    }

    std::vector<std::string> visited;
};

TEST_F(SceneFlow, TheIndexesTheGamesLogicTestsHold) {
    const auto& list = e().sceneList();
    // Fatal, because the checks below read entries up to index 6.
    ASSERT_GE(list.size(), 7u);
    EXPECT_EQ(list[0].name, "Launch");
    EXPECT_EQ(list[2].name, "MainMenu");
    EXPECT_EQ(list[3].name, "ModeSelection");
    EXPECT_EQ(list[4].name, "GamePlay") << "what gameplay's home button records";
    EXPECT_EQ(list[6].name, "DailySpin");
    EXPECT_GE(e().sceneIndexOf(scenes::kLoadingScreenScene), 0);
    EXPECT_GE(e().sceneIndexOf("Loading"), 0) << "the garage flow's loading scene";
}

TEST_F(SceneFlow, FromLaunchThroughTheMenusAndGameplayAndBack) {
    returningPlayer();
    boot("Launch");
    GameData* data = GameData::Instance.get();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->scene.LoadingScene, scenes::kLoadingScreenScene);
    EXPECT_EQ(text("Canvas/LoadingText"), "0%");

    runUntil("Splash", 6.1);
    runUntil("MainMenu", 3);
    w.frames(1);
    EXPECT_EQ(text("TopBar/Coins/Amount"), "0");
    // The default of -1 can't pass for the expected 1, so this also proves that the key was
    // written.
    EXPECT_EQ(store->getFloat("BGM", -1), 1.f);
    EXPECT_EQ(prefkeys::loadInterstitialAD.get(), 5);

    driveFromMenu();
    w.frames(1);
    EXPECT_EQ(e().activeSceneName(), scenes::kLoadingScreenScene);
    // 2 is MainMenu's index in the scene list. Later hand-overs record 3 for ModeSelection and 4
    // for GamePlay.
    EXPECT_EQ(data->PreviousScene, 2);
    EXPECT_EQ(data->nextSceneName, "ModeSelection");
    runUntil("ModeSelection", 3.2);

    press("Canvas/Start");
    EXPECT_EQ(data->PreviousScene, 3);
    runUntil("GamePlay", 3.5);
    w.frames(1);  // the scene's first frame, before the player can press anything

    press("HUD/Pause");  // the pause menu stops time; leaving puts the time scale back
    EXPECT_EQ(Time::timeScale(), 0.f);
    press("PauseMenu/PausePanel/PausePopup/Home");
    EXPECT_EQ(Time::timeScale(), 1.f);
    EXPECT_EQ(data->PreviousScene, 4);
    runUntil("MainMenu", 3.5);

    toMainPanel();
    press("Canvas/MainMenu/DailySpin");
    w.frames(1);
    EXPECT_EQ(e().activeSceneName(), "DailySpin");
    // Still the 4 that Home recorded in gameplay. A hand-over from the menu would have made it 2.
    EXPECT_EQ(data->PreviousScene, 4) << "the daily spin writes nothing";
    press("Canvas/Back");
    w.frames(1);

    // No LoadingScreen stands before DailySpin or the last MainMenu, since both are loaded
    // directly.
    EXPECT_EQ(visited, (std::vector<std::string>{"Launch", "Splash", "MainMenu", "LoadingScreen",
                                                 "ModeSelection", "LoadingScreen", "GamePlay",
                                                 "LoadingScreen", "MainMenu", "DailySpin", "MainMenu"}));
    EXPECT_EQ(GameData::Instance.get(), data) << "one GameData for the whole run";
    EXPECT_TRUE(Economy::instance);
    ASSERT_TRUE(GamePlaySoundManager::instance);
    EXPECT_TRUE(GamePlaySoundManager::instance->MainMenuBG->isPlaying()) << "the menu music plays throughout";
    EXPECT_TRUE(GamePlaySoundManager::instance->buttonClick->isPlaying()) << "the last press clicked";
}

TEST_F(SceneFlow, GameplayRestartGoesBackToGameplayThroughTheLoadingScene) {
    returningPlayer();
    boot("Launch");
    runUntil("MainMenu", 10);
    driveFromMenu();
    runUntil("ModeSelection", 4);
    press("Canvas/Start");
    runUntil("GamePlay", 4);
    w.frames(1);
    press("HUD/Pause");
    press("PauseMenu/PausePanel/PausePopup/Restart");
    EXPECT_EQ(GameData::Instance->PreviousScene, 4) << "gameplay's own index";
    w.frames(1);
    // The target has the same name as the scene being left, so the loading scene must be seen
    // first. Otherwise runUntil would return at once on the old GamePlay.
    EXPECT_EQ(e().activeSceneName(), scenes::kLoadingScreenScene);
    runUntil("GamePlay", 4);
}

TEST_F(SceneFlow, TheLoadingSceneShowsTheNextBackgroundAtEveryVisit) {
    returningPlayer();
    boot("Launch");
    runUntil("MainMenu", 10);
    std::vector<std::string> pictures;
    // "drive" is a marker for the whole menu walk, and the other entries are button paths.
    for (const char* next : {"drive", "Canvas/Back", "drive", "Canvas/Back"}) {
        if (std::string(next) == "drive")
            driveFromMenu();
        else
            press(next);
        w.frames(1);
        ASSERT_EQ(e().activeSceneName(), scenes::kLoadingScreenScene);
        auto* bg = findWidget<Image>(e(), "Canvas/BG");
        ASSERT_NE(bg, nullptr);
        pictures.push_back(bg->sprite);
        // A fixed wait, because the destination alternates between visits.
        w.seconds(3.5);
    }
    // There are three pictures, so the fourth visit wraps round to the first.
    EXPECT_EQ(pictures,
              (std::vector<std::string>{"loading_bg_0", "loading_bg_1", "loading_bg_2", "loading_bg_0"}));
}

TEST_F(SceneFlow, TheGarageFlowGoesThroughItsOwnLoadingScene) {
    boot("Launch");
    runUntil("MainMenu", 10);
    const int previous = GameData::Instance->PreviousScene;
    e().loadScene("Garage");
    w.frames(1);
    press("Canvas/MainMenu");
    w.frames(1);
    EXPECT_EQ(e().activeSceneName(), "Loading");
    // This flow hands the next scene's name over in a stored preference, where the other one uses
    // GameData's nextSceneName.
    EXPECT_EQ(prefkeys::SceneName.get(), "MainMenu");
    runUntil("MainMenu", 2.5);
    EXPECT_EQ(GameData::Instance->PreviousScene, previous) << "the garage flow does not use GameData";
    EXPECT_EQ(w.errorLines(), 1) << "only the advert handler's \"2\"";
}

}  // namespace
