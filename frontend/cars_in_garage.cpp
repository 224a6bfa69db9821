/*
 * Start turns the five stats into label text once; Update then writes those strings and the price
 * and moves the bar fills each frame. A stat changed after Start therefore moves its bar but
 * leaves its label as it was.
 */
#include "frontend/cars_in_garage.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/core/engine.h"

engine::Ref<CarsInGarage> CarsInGarage::Instance;

std::string CarsInGarage::general(float value) { return fmt::format("{:.7g}", value); }

void CarsInGarage::Start() {
    Instance = this;
    TuningString = general(Tuning * 100) + "L";
    HandlingString = general(Handling * 50);
    NosString = general(Nos * 10);
    GrippingString = general(Gripping * 100);
    BrakingString = general(Braking * 100);
}

void CarsInGarage::OnDestroy() {
    if (Instance.get() == this) Instance.reset();
}

void CarsInGarage::Update() {
    // Share of the remaining gap closed this frame: 0.02 s gives 0.04, so a bar at 0 with a stat
    // of 0.5 moves to 0.02. The upper limit of 1 keeps a long frame from overshooting.
    const float k = std::min(2 * std::max(0.f, engine::Time::deltaTime()), 1.f);
    auto ease = [k](const engine::Ref<engine::Image>& bar, float stat) {
        if (bar) bar->setFillAmount(bar->fillAmount() + (stat - bar->fillAmount()) * k);
    };
    ease(tuning, Tuning);
    ease(handling, Handling);
    ease(nos, Nos);
    ease(gripping, Gripping);
    ease(braking, Braking);
    auto write = [](const engine::Ref<engine::Text>& t, const std::string& s) {
        if (t) t->text = s;
    };
    write(tunin, TuningString);
    write(handlin, HandlingString);
    write(nosg, NosString);
    write(grip, GrippingString);
    write(brake, BrakingString);
    write(PriceOfCar, "BUY $" + std::to_string(Price));
}
