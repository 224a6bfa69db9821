#include "platform/vehicle/chase_camera.h"

#include <cmath>

#include "platform/vehicle/car_controller.h"

namespace engine {

CarController* ChaseCamera::followed() const {
    if (CarController* c = target.get()) return c;
    return engine().service<VehicleSystem>().playerVehicle().get();
}

void ChaseCamera::LateUpdate() {
    CarController* car = followed();
    if (!car) {
        m_last.reset();
        return;
    }
    const Transform& ct = car->transform();
    const Vec3 fwd = ct.forward();
    const bool fresh = m_last.get() != car;
    // Looking straight down on a car standing on its nose, keep the heading we had.
    const float carYaw =
        (std::fabs(fwd.x) + std::fabs(fwd.z) > 1e-3f) ? std::atan2(fwd.x, fwd.z) * kRad2Deg : m_yaw;
    const float dt = Time::deltaTime();
    m_yaw = fresh ? carYaw : mathf::lerpAngle(m_yaw, carYaw, turnSpeed * dt);
    const Quat heading = Quat::euler(0, m_yaw, 0);
    const Vec3 wanted = ct.position() - heading * Vec3::forward() * distance + Vec3::up() * height;
    const Vec3 pos =
        fresh ? wanted : Vec3::lerp(transform().position(), wanted, std::min(1.f, followSpeed * dt));
    transform().setPositionAndRotation(pos, Quat::euler(pitchAngle, m_yaw, 0));
    m_last = car;
}

}  // namespace engine
