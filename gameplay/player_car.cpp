/*
 * Handles a drivable car's knocks, water contact, lights and exit side. A knock must pass the
 * tests in OnCollisionEnter before it lowers the damage gauge, which belongs to GameManager; it
 * then starts a cooldown that Update times, and knocks during it are ignored. The knock that
 * empties the gauge also stops the engine, slows time and opens the damage pop-up.
 */
#include "gameplay/player_car.h"

#include <cmath>

#include "gameplay/dummy_car.h"
#include "gameplay/game_manager.h"
#include "platform/graphics/animation.h"
#include "platform/graphics/material.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/physics/physics.h"
#include "platform/ui/image.h"
#include "platform/vehicle/car_controller.h"
#include "state/stored_car_color.h"
#include "state/tags_and_layers.h"

namespace {
constexpr float kLowDamage = 0.2f;
constexpr float kWreckDrag = 2.f;
constexpr float kWreckTimeScale = 0.05f;
}  // namespace

void PlayerCar::Awake() {
    if (CarBody) StoredCarColor::RepaintGameplayCar(*this);
}

void PlayerCar::Update() {
    // While allowdamage is true, damage is blocked. The count uses scaled time, so at a scale of
    // 0.05 the two seconds last forty real ones.
    if (!allowdamage) return;
    cooldown += engine::Time::deltaTime();
    if (cooldown >= kDamageCooldown) {
        cooldown = 0;
        allowdamage = false;
    }
}

void PlayerCar::LightOn() {
    if (CarBody) CarBody->material(LightMaterialNumber).enableKeyword(engine::Material::kEmissionKeyword);
}

void PlayerCar::LightOff() {
    if (CarBody) CarBody->material(LightMaterialNumber).disableKeyword(engine::Material::kEmissionKeyword);
}

void PlayerCar::CheckForExit() {
    // The left door is preferred when both are free; with both blocked, riderPos stays as it was.
    if (!leftRaycastchecker)
        riderPos = riderPosLeft;
    else if (!rightRaycastchecker)
        riderPos = riderPosRight;
}

void PlayerCar::OnTriggerEnter(engine::Collider& other) {
    if (!other.compareTag(tags::kWater) || onetime) return;
    // Latched before the call, so touching water again does not report the loss twice.
    onetime = true;
    if (GameManager* gm = GameManager::instance.get()) gm->WastedFunction();
}

void PlayerCar::OnCollisionEnter(const engine::Collision& collision) {
    if (!collision.gameObject) return;
    const int layer = collision.gameObject->layer();
    // Only the traffic and the solid props damage the car.
    if (layer != layers::kTraffic && layer != layers::kSolidProps) return;
    if (allowdamage) return;
    // A knock at exactly kDamageSpeed does nothing; it has to be faster.
    if (collision.relativeVelocity.magnitude() <= kDamageSpeed) return;
    GameManager* gm = GameManager::instance.get();
    if (!gm || gm->PopupOn) return;
    engine::Image* gauge = gm->DamagebarPng.get();
    // An empty gauge means the car is already wrecked, so the wreck steps below do not run again.
    if (!gauge || gauge->fillAmount() <= 0) return;

    // Kept on a grid of thousandths, so ten knocks from full come to exactly 0 and the eighth to
    // 0.2, whatever the float error of ten subtractions.
    gauge->setFillAmount(std::round((gauge->fillAmount() - kDamageStep) * 1000.f) / 1000.f);
    allowdamage = true;
    // The warning takes 0.2 itself, as entering a car at 0.2 does: the eighth knock from full.
    if (gauge->fillAmount() <= kLowDamage + 0.0005f && !gm->onetimeDamageAnimPlay) {
        gm->onetimeDamageAnimPlay = true;
        if (gm->lowDamageAnim) gm->lowDamageAnim->setEnabled(true);
    }
    // Keeps DamageAmount equal to the gauge after each damaging knock.
    if (gm->DummyCarSwitch) gm->DummyCarSwitch->DamageAmount = gauge->fillAmount();
    if (gauge->fillAmount() <= 0) {
        if (gm->CarScript) {
            if (auto* body = gm->PlayerCar ? gm->PlayerCar->getComponent<engine::Rigidbody>() : nullptr)
                body->drag = kWreckDrag;
            gm->CarScript->stopEngine();
        }
        engine::Time::setTimeScale(kWreckTimeScale);
        gm->OpenDamagePopup();
    }
}
