#include "scenes/scene_list.h"

#include "scenes/proving_ground.h"

namespace scenes {

void registerGameScenes(engine::Engine& e) {
    // The order is the build index, and the game's logic tests some of them: 0 is the launch
    // scene, 2 and 3 are the scenes after which the loading screen shows an interstitial, 4 is
    // what gameplay's home button records, 6 is the daily spin. docs/scenes.md has the list.
    e.registerScene({"Launch", buildLaunch});
    e.registerScene({"Splash", buildSplash});
    e.registerScene({"MainMenu", buildMainMenu});
    e.registerScene({"ModeSelection", buildModeSelection});
    e.registerScene({"GamePlay", buildGamePlay, 1.5f});
    e.registerScene({kLoadingScreenScene, buildLoadingScreen});
    e.registerScene({"DailySpin", buildDailySpin});
    e.registerScene({"Loading", buildGarageLoading});
    e.registerScene({"Garage", buildGarage});
    e.registerScene({"TestGround", buildTestGround});
    // The garage flow's own name for gameplay (with a lower-case p): the same city as "GamePlay",
    // with the garage's car.
    e.registerScene({"Gameplay", buildGarageGamePlay, 1.5f});
}

}  // namespace scenes
