// GameManager: the car reset: the reset control starts the driven car's search for a free place
// beside it (its reset probes), then stays locked for five seconds.
#include "gameplay/game_manager.h"
#include "gameplay/player_car.h"
#include "platform/log.h"
#include "platform/ui/button.h"
#include "platform/vehicle/car_controller.h"
#include "state/game_data.h"

namespace {

constexpr float kResetLock = 5.f;  // seconds, real time
constexpr int kResetsPerAdvert = 3;

}  // namespace

void GameManager::CarReset() {
    if (AllowReset) return;
    AllowReset = true;
    if (CarResetBtn) CarResetBtn->interactable = false;
    startCoroutine(_ResetDelay());
}

engine::Routine GameManager::_ResetDelay() {
    if (++ResetCounter >= kResetsPerAdvert) {
        ResetCounter = 0;
        if (showAds()) GameData::Instance->ShowInterstetial();
    }
    if (CarScript)
        if (auto* car = CarScript->getComponent<::PlayerCar>()) {
            if (car->LeftResetChecker)
                car->LeftResetChecker->setActive(true);
            else
                engine::log::warning("Gameplay", "the driven car has no reset probes; it stays where it is");
        }
    co_await engine::wait::realtime(kResetLock);
    AllowReset = false;
    if (CarResetBtn) CarResetBtn->interactable = true;
}
