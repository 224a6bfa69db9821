/*
 * Each frame copies the chosen car's readings into plain fields, then shows them in whichever
 * widgets are assigned; with no car, the last readings stay.
 */
#include "platform/vehicle/dashboard.h"

#include <fmt/format.h>

#include <cmath>

#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "platform/vehicle/car_controller.h"

namespace engine {

CarController* Dashboard::shown() const {
    if (CarController* c = car.get()) return c;
    return engine().service<VehicleSystem>().playerVehicle().get();
}

void Dashboard::Update() {
    const CarController* c = shown();
    if (!c) return;
    speed = c->speed;
    rpm = c->engineRpm;
    gear = c->gear;
    direction = c->direction;
    if (Text* t = speedText.get()) t->text = fmt::format("{:.0f}", speed);
    if (Text* t = gearText.get()) t->text = !c->engineRunning ? "N" : gear < 0 ? "R" : std::to_string(gear);
    // A limit of zero or less gives a fill of 0 instead of a division; 3000 of 6000 gives 0.5.
    if (Image* g = rpmGauge.get()) g->setFillAmount(c->maxRpm > 0 ? rpm / c->maxRpm : 0.f);
}

}  // namespace engine
