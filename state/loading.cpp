#include "state/loading.h"

#include "platform/core/engine.h"
#include "state/pref_keys.h"
#include "state/splash_screen.h"

void Loading::Update() {
    if (markerArrived(*Tyre, *destinationPoint) && !bool1) {
        // A missing key reads as "" and goes to the engine as it is; the engine logs the failure.
        engine::SceneManager::loadScene(prefkeys::SceneName.get());
        bool1 = true;
    }
}
