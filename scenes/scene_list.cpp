#include "scenes/scene_list.h"

namespace scenes {

void registerGameScenes(engine::Engine& e) {
    // Scenes whose content is still to come stand as empty scenes with their names.
    e.registerScene({"Launch", nullptr});
    e.registerScene({"Splash", nullptr});
    e.registerScene({"MainMenu", nullptr});
    e.registerScene({"ModeSelection", nullptr});
    e.registerScene({"GamePlay", nullptr});
    e.registerScene({"Loading", nullptr});
    e.registerScene({"DailySpin", nullptr});
}

}  // namespace scenes
