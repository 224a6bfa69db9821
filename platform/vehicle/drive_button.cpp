#include "platform/vehicle/drive_button.h"

#include <array>

#include "platform/vehicle/vehicle_system.h"

namespace engine {

namespace {
constexpr std::array<std::string_view, 6> kRoles{"Gas", "Brake", "Handbrake", "Left", "Right", "Nitro"};
}

std::string_view DriveButton::role() const {
    for (std::string_view r : kRoles)
        if (gameObject().name == r) return r;
    return {};
}

bool DriveButton::pointerDown(Vec2) {
    if (!shown()) return false;
    pressed = true;
    pressure = 1.f;
    if (GameObject* indicator = pressedIndicator.get()) indicator->setActive(true);
    VehicleSystem& sys = engine().service<VehicleSystem>();
    if (role() == "Nitro") sys.boostInput = 1;
    sys.hooks.controlPressed.invoke(*this);
    return true;
}

void DriveButton::pointerUp() {
    // A finger lifted from a control that has meanwhile been hidden still lets it go.
    pressed = false;
    if (GameObject* indicator = pressedIndicator.get()) indicator->setActive(false);
    VehicleSystem& sys = engine().service<VehicleSystem>();
    if (role() == "Nitro") sys.boostInput = 0;
    sys.hooks.controlReleased.invoke(*this);
}

ControlLook DriveButton::look(const ScreenRect&) const {
    ControlLook l;
    l.picture = image.get();
    return l;
}

void DriveButton::OnEnable() { engine().service<VehicleSystem>().add(*this); }

void DriveButton::OnDisable() {
    // A hidden control cannot be held: a pedal hidden under the finger would otherwise stick.
    pressed = false;
    engine().service<VehicleSystem>().remove(*this);
}

}  // namespace engine
