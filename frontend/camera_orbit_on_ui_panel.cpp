/*
 * Places the camera afresh each frame from one angle, so its distance to the target cannot drift.
 * Start disables the component when there is no target, because place uses the target unchecked.
 */
#include "frontend/camera_orbit_on_ui_panel.h"

#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/log.h"

void CameraOrbitOnUIPanel::Start() {
    if (!target) {
        engine::log::error("Menu", "Target is not assigned.");
        setEnabled(false);
        return;
    }
    place();
}

void CameraOrbitOnUIPanel::Update() {
    const engine::Input& input = engine().input();
    if (isUserRotating)
        xAngle += input.getAxis("Mouse X") * manualRotationSpeed * engine::Time::deltaTime();
    else
        xAngle += autoRotationSpeed * engine::Time::deltaTime();
    place();
    if (input.getMouseButtonDown(0))
        isUserRotating = true;
    else if (input.getMouseButtonUp(0))
        isUserRotating = false;
}

void CameraOrbitOnUIPanel::place() {
    const engine::Vec3 centre = target->transform().position();
    // With distance 10, angle 0 gives the offset (0, 0, -10), level with the target.
    const engine::Vec3 offset = engine::Quat::euler({0, xAngle, 0}) * engine::Vec3{0, 0, -distance};
    transform().setPosition(centre + offset);
    transform().lookAt(centre);
}
