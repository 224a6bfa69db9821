/*
 * Offers the drive button on entering the trigger and stores carNum as the current candidate;
 * leaving hides the button but keeps the stored number.
 */
#include "gameplay/trigger_obj.h"

#include <string>

#include "platform/log.h"
#include "state/pref_keys.h"

engine::Ref<TriggerObj> TriggerObj::instance;

void TriggerObj::OnTriggerEnter(engine::Collider&) {
    if (CarDriveBtn) CarDriveBtn->setActive(true);
    engine::log::info("Gameplay", std::to_string(carNum));
    prefkeys::TempCarNum.set(carNum);
    engine::log::info("Gameplay", "log");
}

void TriggerObj::OnTriggerExit(engine::Collider&) {
    if (CarDriveBtn) CarDriveBtn->setActive(false);
}

void TriggerObj::OnDisable() {
    // Covers being disabled while something is still inside the trigger.
    if (CarDriveBtn) CarDriveBtn->setActive(false);
    if (ExitBtn) ExitBtn->setActive(true);
}
