/*
 * Turns the heading from sideways input, then eases or snaps the camera to its place behind the
 * target and aims it from wherever it landed.
 */
#include "platform/character/third_person_camera.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/input.h"

namespace engine {

void ThirdPersonCamera::OnEnable() {
    m_last.reset();
    if (const GameObject* go = target.get()) place(*go, true);
}

void ThirdPersonCamera::LateUpdate() {
    GameObject* go = target.get();
    if (!go) {
        // With the target forgotten, the next one found is snapped to, even if it is the same
        // object.
        m_last.reset();
        return;
    }
    if (orbitSpeed != 0) yaw = std::fmod(yaw + engine().input().getAxis("Mouse X") * orbitSpeed, 360.f);
    place(*go, m_last.get() != go);
    m_last = go;
}

void ThirdPersonCamera::place(const GameObject& go, bool snap) {
    const Vec3 feet = go.transform().position();
    const Vec3 wanted = feet - Quat::euler(0, yaw, 0) * Vec3::forward() * distance + Vec3::up() * height;
    // The cap at 1 stops a long frame overshooting: at followSpeed 8, a 0.25 s frame would give a
    // factor of 2.
    const Vec3 pos =
        snap ? wanted
             : Vec3::lerp(transform().position(), wanted, std::min(1.f, followSpeed * Time::deltaTime()));
    const Vec3 look = feet + Vec3::up() * lookHeight - pos;
    transform().setPositionAndRotation(pos, Quat::lookRotation(look));
}

}  // namespace engine
