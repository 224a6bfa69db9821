#include "platform/vehicle/chase_camera.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/camera.h"
#include "platform/vehicle/car_controller.h"

namespace engine {

CarController* ChaseCamera::followed() const {
    if (CarController* c = target.get()) return c;
    return engine().service<VehicleSystem>().playerVehicle().get();
}

float ChaseCamera::verticalFieldOfView() const {
    if (!m_camera) m_camera = getComponent<Camera>();
    const Camera* cam = m_camera.get();
    return cam ? cam->fieldOfView : 60.f;
}

void ChaseCamera::OnEnable() {
    // Placed now for whatever reads the camera this frame; the next follow places it afresh, with
    // the distance and height that the code switching it on may set just after.
    m_last.reset();
    if (const CarController* car = followed()) place(*car, true);
}

void ChaseCamera::LateUpdate() {
    CarController* car = followed();
    if (!car) {
        m_last.reset();
        return;
    }
    place(*car, m_last.get() != car);
    m_last = car;
}

void ChaseCamera::place(const CarController& car, bool snap) {
    const Transform& ct = car.transform();
    const Vec3 fwd = ct.forward();
    // Looking straight down on a car standing on its nose, keep the heading we had.
    const float carYaw = mathf::headingOf(fwd, m_yaw);
    const float dt = Time::deltaTime();
    m_yaw = snap ? carYaw : mathf::lerpAngle(m_yaw, carYaw, turnSpeed * dt);
    const Quat heading = Quat::euler(0, m_yaw, 0);
    const Vec3 wanted = ct.position() - heading * Vec3::forward() * distance + Vec3::up() * height;
    const Vec3 pos =
        snap ? wanted : Vec3::lerp(transform().position(), wanted, std::min(1.f, followSpeed * dt));

    // The position trails the car, but the view always turns onto it: in a full-lock turn or a
    // spin the car stays in the middle of the picture instead of swinging out under the controls.
    const Vec3 toCar = ct.position() - pos;
    const float flat = std::hypot(toCar.x, toCar.z);
    const float yaw = flat > 0.5f ? mathf::headingOf(toCar) : m_yaw;
    float pitch = pitchAngle;
    if (flat > 0.5f) {
        // The car's angle below the horizon; the view tilts no further from it than the band.
        const float below = std::atan2(-toCar.y, flat) * kRad2Deg;
        const float band =
            std::atan(std::tan(verticalFieldOfView() * 0.5f * kDeg2Rad) * framingBand) * kRad2Deg;
        pitch = std::clamp(pitch, below - band, below + band);
    }
    transform().setPositionAndRotation(pos, Quat::euler(pitch, yaw, 0));
}

}  // namespace engine
