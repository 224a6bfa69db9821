/*
 * Matches the visible steering widgets to the vehicle settings after each frame's updates.
 */
#include "gameplay/steering_controls.h"

#include "platform/vehicle/vehicle_system.h"

namespace {
void show(const engine::Ref<engine::GameObject>& go, bool on) {
    // Called every frame, so setActive is skipped when the object already has the wanted state.
    if (engine::GameObject* g = go.get(); g && g->activeSelf() != on) g->setActive(on);
}
}  // namespace

void SteeringControls::LateUpdate() {
    const engine::SteeringInput type = engine::Vehicles::settings().steeringType;
    show(LeftButton, type == engine::SteeringInput::Buttons);
    show(RightButton, type == engine::SteeringInput::Buttons);
    show(Wheel, type == engine::SteeringInput::SteeringWheel);
}
