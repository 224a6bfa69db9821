/*
 * Makes pick-ups vanish and return, puts knocked props back and hides messages after a while.
 * Pick-ups and props share one pattern: contact with the driven car sets a flag and starts a timed
 * coroutine, which restores the object and clears the flag, so contact in between is ignored.
 * Messages keep no flag and start their timer whenever they are enabled.
 */
#include "missions/street_pickups.h"

#include "gameplay/game_manager.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/physics/physics.h"
#include "state/scene_refs.h"
#include "state/tags_and_layers.h"

using refs::show;

// ---- cash ------------------------------------------------------------------------------------------

void MoneyCollection::OnTriggerEnter(engine::Collider& other) {
    if (m_taken || other.gameObject().layer() != layers::kDrivenCar) return;
    if (GameManager* gm = GameManager::instance.get()) {
        show(gm->MoneyAnim, true);
        show(gm->MoneyParticle, true);
    }
    setAvailable(false);
    startCoroutine(Reactive());
}

void MoneyCollection::setAvailable(bool on) {
    // Only trigger boxes are switched below, so a solid box on the same object keeps its state.
    m_taken = !on;
    // Through the object's own list: a pick-up in play makes no heap allocation.
    for (const auto& c : gameObject().components())
        if (auto* box = dynamic_cast<engine::BoxCollider*>(c.get()); box && box->isTrigger)
            box->setEnabled(on);
    for (const auto& mesh : ChildMeshes)
        if (engine::MeshRenderer* r = mesh.get()) r->setEnabled(on);
}

engine::Routine MoneyCollection::Reactive() {
    co_await engine::wait::seconds(kBackSeconds);
    setAvailable(true);
}

// ---- props -----------------------------------------------------------------------------------------

void Prop::Start() {
    Position = transform().position();
    Rotaion = transform().rotation().eulerAngles();
    if (auto* body = getComponent<engine::Rigidbody>()) body->sleep();
}

void Prop::OnCollisionEnter(const engine::Collision& collision) {
    // Later hits do not restart the wait: one at 3 s still leaves the prop returning 5 s after the
    // first.
    if (onetime || !collision.gameObject || collision.gameObject->layer() != layers::kDrivenCar) return;
    onetime = true;
    startCoroutine(_delay());
}

engine::Routine Prop::_delay() {
    co_await engine::wait::seconds(kBackSeconds);
    transform().setPosition(Position);
    transform().setRotation(engine::Quat::euler(Rotaion));
    // Cleared after the move, so the next hit starts from the restored pose.
    onetime = false;
}

// ---- short-lived message ---------------------------------------------------------------------------

void SpawnTextOff::OnEnable() { startCoroutine(_Off()); }

engine::Routine SpawnTextOff::_Off() {
    co_await engine::wait::realtime(kShowSeconds);
    gameObject().setActive(false);
}
