/*
 * Compares two positions each frame and requests the menu scene when they coincide; bool1 keeps
 * later frames from requesting it again.
 */
#include "state/splash_screen.h"

#include "platform/core/engine.h"

bool markerArrived(const engine::GameObject& marker, const engine::GameObject& end) {
    return (marker.transform().position() - end.transform().position()).sqrMagnitude() < 9.99999944e-11f;
}

void SplashScreen::Update() {
    if (markerArrived(*Tyre, *destinationPoint) && !bool1) {
        engine::SceneManager::loadScene("MainMenu");
        bool1 = true;
    }
}
