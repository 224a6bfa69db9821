/*
 * Verifies that a GameManager has been fully wired before the scene is used. Single references are
 * tested first, then the parked-car places, then the per-car arrays. The first failure raises an
 * error that names the object and the field, so later ones show up once the earlier ones are
 * mended.
 */
#include "scenes/gameplay_checks.h"

#include <string>

#include "gameplay/game_manager.h"
#include "platform/core/error.h"

namespace scenes::gameplay {

namespace {

// A template, so that one test serves each kind of reference the fields use, as long as it can be
// tested with the ! operator.
template <class T>
void need(const GameManager& gm, const T& ref, const char* field) {
    if (!ref) engine::raise(gm.gameObject().path() + ": GameManager." + field + " is not set");
}

}  // namespace

void checkGameManager(const GameManager& gm) {
// Makes the member access and the name in the error text from one word, so the two cannot drift
// apart when a field is renamed.
#define CITYDRIVE_NEED(f) need(gm, gm.f, #f)
    CITYDRIVE_NEED(Character);
    CITYDRIVE_NEED(CharacterUI);
    CITYDRIVE_NEED(CharacterCamera);
    CITYDRIVE_NEED(VehicleCamera);
    CITYDRIVE_NEED(CarData);
    CITYDRIVE_NEED(Dog);
    CITYDRIVE_NEED(CarEnter);
    CITYDRIVE_NEED(CarSwitch);
    CITYDRIVE_NEED(ExitBtn);
    CITYDRIVE_NEED(TrafficSpawner);
    CITYDRIVE_NEED(CharacterCamComponent);
    CITYDRIVE_NEED(CarCamComponent);
    CITYDRIVE_NEED(FuelbarPng);
    CITYDRIVE_NEED(DamagebarPng);
    CITYDRIVE_NEED(NosFill);
    CITYDRIVE_NEED(FuelFillPng);
    CITYDRIVE_NEED(DamageFillPng);
    CITYDRIVE_NEED(ContinueFuel);
    CITYDRIVE_NEED(ContinueDamage);
    CITYDRIVE_NEED(PopupPanel);
    CITYDRIVE_NEED(AdPopupFuel);
    CITYDRIVE_NEED(AdPopupDamage);
    CITYDRIVE_NEED(WastedPanelChar);
    CITYDRIVE_NEED(WastedPanelCar);
    CITYDRIVE_NEED(MobilePannel);
    CITYDRIVE_NEED(MainMenuMobile);
    CITYDRIVE_NEED(CarPickMobile);
    CITYDRIVE_NEED(AdPopupMobile);
    CITYDRIVE_NEED(RewardPannelMobile);
    CITYDRIVE_NEED(SpawnText);
    CITYDRIVE_NEED(RaycastPoint);
    CITYDRIVE_NEED(CarSpawnPos);
    CITYDRIVE_NEED(CarResetBtn);
#undef CITYDRIVE_NEED
    if (gm.DummyCarPos.size() != 5)
        engine::raise(gm.gameObject().path() + ": GameManager.DummyCarPos needs 5 places");
    for (std::size_t i = 0; i < gm.DummyCarPos.size(); ++i)
        if (!gm.DummyCarPos[i])
            engine::raise(gm.gameObject().path() + ": GameManager.DummyCarPos[" + std::to_string(i) +
                          "] is not set");
    // A car's id is its index in all three arrays. This comparison has to come before the loop
    // below, which walks Cars and reads DummyCars at the same index.
    if (gm.Cars.size() != gm.DummyCars.size() || gm.Cars.size() != gm.CamSpecs.size())
        engine::raise(gm.gameObject().path() +
                      ": GameManager.Cars, DummyCars and CamSpecs must share car ids");
    for (std::size_t id = 0; id < gm.Cars.size(); ++id)
        if (!gm.Cars[id] || !gm.DummyCars[id])
            engine::raise(gm.gameObject().path() + ": GameManager has no template for car " +
                          std::to_string(id));
}

}  // namespace scenes::gameplay
