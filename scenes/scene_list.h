// The game's ordered scene list. A scene's build index is its position here; the game's logic
// relies on some of them (see docs/scenes.md).
#pragma once

#include "platform/core/engine.h"

namespace scenes {

// The main flow's loading scene (the background loading screen). GameData's scene record names it
// on the launch scene's object; "Loading" is the garage flow's own loading scene.
inline constexpr const char* kLoadingScreenScene = "LoadingScreen";
// What the launch loading screen goes on to.
inline constexpr const char* kFirstSceneAfterLaunch = "Splash";

void registerGameScenes(engine::Engine& e);

// The builders, one per scene.
void buildLaunch(engine::Engine& e);
void buildSplash(engine::Engine& e);
void buildLoadingScreen(engine::Engine& e);
void buildGarageLoading(engine::Engine& e);
void buildMainMenu(engine::Engine& e);
void buildModeSelection(engine::Engine& e);
void buildDailySpin(engine::Engine& e);
void buildGarage(engine::Engine& e);
void buildGamePlay(engine::Engine& e);
// The garage flow's "Gameplay": the city with the car chosen in the garage ("CarIndex").
void buildGarageGamePlay(engine::Engine& e);

// The car id (the city's and the showroom's) of the garage's car at paging place `garageIndex`,
// or -1 for a place the garage does not have.
int garageCarId(int garageIndex);

}  // namespace scenes
