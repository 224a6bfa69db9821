/*
 * Turns the camera by one yaw step per frame, sized by elapsed time when idle and by pointer
 * movement during a drag.
 */
#include "frontend/camera_rotate.h"

#include "frontend/car_selection.h"
#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "state/scene_refs.h"

void CameraRotate::Update() {
    using Tessel::RacingGame::CarSelection;
    if (CarSelection::Instance && refs::isShown(CarSelection::Instance->AdPannel)) return;
    const engine::Input& input = engine().input();
    if (input.getMouseButtonDown(0)) isDragging = true;
    if (input.getMouseButtonUp(0)) {
        isDragging = false;
        // The release frame already turns by itself, so that frame's pointer movement is not
        // applied.
        turn(autoRotateSpeed * engine::Time::deltaTime());
    } else if (isDragging) {
        horizontalInput = input.getAxis("Mouse X");
        turn(dragSpeed * horizontalInput);
    } else {
        turn(autoRotateSpeed * engine::Time::deltaTime());
    }
}

void CameraRotate::turn(float degrees) {
    if (!target) return;
    const engine::Vec3 pivot = target->transform().position();
    const engine::Quat q = engine::Quat::euler({0, degrees, 0});
    // Turning the offset from the pivot keeps the camera's distance and height; the same turn
    // below keeps its view of the target.
    transform().setPosition(pivot + q * (transform().position() - pivot));
    transform().setRotation(q * transform().rotation());
}
