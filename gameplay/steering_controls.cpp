/*
 * Reads the steering type every frame and sets each control from it, so buttons and wheel never
 * show together.
 */
#include "gameplay/steering_controls.h"

#include "platform/vehicle/vehicle_system.h"
#include "state/scene_refs.h"

using refs::show;

void SteeringControls::LateUpdate() {
    const engine::SteeringInput type = engine::Vehicles::settings().steeringType;
    show(LeftButton, type == engine::SteeringInput::Buttons);
    show(RightButton, type == engine::SteeringInput::Buttons);
    show(Wheel, type == engine::SteeringInput::SteeringWheel);
}
