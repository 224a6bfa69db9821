/*
 * Scores drifts in two halves that meet in one flag. DriftDetector hooks the vehicle package's
 * drift step, writes isDrifting on the shared DriftPointSystem and switches the tyre smoke.
 * DriftPointSystem::Update reads that flag with the car's speed, adds up drift time, then raises
 * the multiplier and adds points. When a scoring drift ends, endDrift drains the bar, and its
 * completion step shows the reward and clears the score.
 */
#include "missions/drift_point_system.h"

#include <fmt/format.h>

#include <cmath>

#include "gameplay/game_manager.h"
#include "gameplay/player_car.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/tween.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/vehicle_system.h"
#include "state/scene_refs.h"

using refs::show;
using refs::showText;

engine::Ref<DriftPointSystem> DriftPointSystem::Instance;

void DriftPointSystem::Awake() {
    if (!Instance) Instance = this;
}

void DriftPointSystem::Start() {
    if (GameManager* gm = GameManager::instance.get()) {
        // The listener reaches the component through a Ref and tests it on each call, instead of
        // holding a bare pointer.
        engine::Ref<DriftPointSystem> self(this);
        // Entry hands over the car's body; getting out leaves the last one, so a drift cut short by
        // getting out ends when the player next drives.
        m_bodyListener = gm->WatchedBodyChanged.addListener([self](engine::Rigidbody* body, bool entered) {
            if (DriftPointSystem* me = self.get())
                if (entered) me->carBody = body;
        });
        // A body set before this Start ran would not be announced again, so it is picked up
        // directly.
        if (gm->rb) carBody = gm->rb;
    }
}

void DriftPointSystem::OnEnable() {
    if (m_shownOnce) return;
    m_shownOnce = true;
    display();
}

void DriftPointSystem::OnDestroy() {
    if (Instance.get() == this) Instance.reset();
    if (GameManager* gm = GameManager::instance.get())
        if (m_bodyListener) gm->WatchedBodyChanged.removeListener(m_bodyListener);
}

void DriftPointSystem::Update() {
    GameManager* gm = GameManager::instance.get();
    if (!gm || !gm->CarScript) return;
    const float dt = engine::Time::deltaTime();
    // A drift that breaks off before scoring leaves time untouched: 1.2 s now and 0.9 s later make
    // 2.1 s and start the scoring. Only the end of a scoring drift resets it.
    if (isDrifting && gm->CarScript->speed > speedThreshold) {
        time += dt;
        if (time > kStartSeconds) {
            onetime = true;
            // Raised first, so this frame's points already use the new multiplier.
            raiseMultiplier(dt);
            addPoints(dt);
        }
    } else if (onetime) {
        time = 0;
        onetime = false;
        endDrift();
    }
    display();
}

void DriftPointSystem::raiseMultiplier(float dt) {
    // At the default rate of 0.2 a second, going from 1 to 5 takes about twenty seconds of
    // scoring.
    if (driftMultiplier >= maxMultiplier) return;
    if (engine::Image* bar = DriftBar.get()) engine::tween::fill(*bar, 1, 1);
    show(DriftPointBG, true);
    show(MultiplierBG, true);
    showText(driftPointsText, true);
    showText(multiplierText, true);
    driftMultiplier += driftIncreaseRate * dt;
}

void DriftPointSystem::addPoints(float dt) {
    if (!isDrifting) return;
    const float v = carBody ? carBody->velocity().magnitude() : 0.f;
    // A multiplier of 1.5 at a body speed of 20 earns 30 points a second, whatever the frame rate.
    driftPoints += driftMultiplier * v * dt;
}

void DriftPointSystem::endDrift() {
    // Copied now because the completion step zeroes the points; the animated box keeps the final
    // score.
    if (driftPointsTextAnimated && driftPointsText) driftPointsTextAnimated->text = driftPointsText->text;
    engine::Ref<DriftPointSystem> self(this);
    auto done = [self] {
        DriftPointSystem* me = self.get();
        if (!me) return;
        show(me->DriftPointBG, false);
        show(me->MultiplierBG, false);
        showText(me->driftPointsText, false);
        showText(me->multiplierText, false);
        // Tested before the points are cleared below; exactly 100 is enough.
        if (me->driftPoints >= kRewardPoints)
            if (GameManager* gm = GameManager::instance.get()) show(gm->MoneyAnim, true);
        me->driftPoints = 0;
        me->driftMultiplier = 1;
        show(me->DriftPointBGAnimated, true);
    };
    // The score is cleared only when the one-second drain completes. Without a bar there is
    // nothing to wait for, so the same step runs at once.
    if (engine::Image* bar = DriftBar.get())
        engine::tween::fill(*bar, 0, 1).setTarget(*this).onComplete(done);
    else
        done();
}

void DriftPointSystem::display() {
    const float points = driftPoints, multiplier = driftMultiplier;
    // The key is the unrounded number, so the text is formatted again on any change and left alone
    // while the score stands still.
    m_pointsShown.set(driftPointsText, points, [points] { return fmt::format("{:.0f}", points); });
    m_multiplierShown.set(multiplierText, multiplier,
                          [multiplier] { return fmt::format("x{:.1f}", multiplier); });
}

// ---- the detector ---------------------------------------------------------------------------------

void DriftDetector::OnEnable() {
    m_listener = engine::Vehicles::hooks().driftStep.addListener(
        [this](engine::CarController& c) { detect(c, &m_driven); });
}

void DriftDetector::OnDisable() {
    engine::Vehicles::hooks().driftStep.removeListener(m_listener);
    m_listener = 0;
}

void DriftDetector::detect(engine::CarController& car, engine::Ref<::PlayerCar>* kept) {
    const bool drifting = std::abs(car.rearSidewaysSlip()) > kDriftSlip;
    // Set before the car lookup, so scoring does not depend on a PlayerCar being found.
    if (DriftPointSystem* points = DriftPointSystem::Instance.get()) points->isDrifting = drifting;
    GameManager* gm = GameManager::instance.get();
    engine::GameObject* carObject = gm ? gm->PlayerCar.get() : nullptr;
    ::PlayerCar* driven = nullptr;
    // The kept component is reused while the driven object is the same, which saves a component
    // lookup on every drift step.
    if (carObject && kept && *kept && &(*kept)->gameObject() == carObject) {
        driven = kept->get();
    } else if (carObject) {
        driven = carObject->getComponent<::PlayerCar>();
        if (kept) *kept = driven;
    }
    if (!driven) return;
    if (drifting) {
        // The smoke object is switched on only at the first step of a drift; AllowTireSmokes
        // remembers that it is on.
        if (!driven->AllowTireSmokes) {
            driven->AllowTireSmokes = true;
            show(driven->Smokes, true);
        }
    } else {
        driven->AllowTireSmokes = false;
        show(driven->Smokes, false);
    }
}
