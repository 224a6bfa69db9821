/*
 * Runs the garage screen around carNo, the index of the car on show. Start shows the first car and
 * restores the stored graphics level and volume; nextCar and previousCar move carNo and let
 * showCar redraw car, name plate and buttons. BuyCar charges OwnCash and records ownership in
 * myCar, which showCar reads to choose between Drive and Buy.
 */
#include "frontend/garage.h"

#include "frontend/cars_in_garage.h"
#include "frontend/garage_settings.h"
#include "platform/core/engine.h"
#include "platform/log.h"
#include "state/pref_keys.h"
#include "state/scene_refs.h"

using refs::show;
using refs::showAll;

namespace {
// The value myCar holds for a car the player has; any other value shows the Buy button.
constexpr int kOwned = 5;
constexpr float kNotEnoughCashSeconds = 3;

bool owned(int car) { return prefkeys::myCar.get(car) == kOwned; }

// The garage flow's way between its scenes: the request first, then the name the loading scene
// reads (the switch happens at the end of the frame, after the name is in place).
void leaveFor(const char* scene) {
    engine::SceneManager::loadScene("Loading");
    prefkeys::SceneName.set(scene);
}
}  // namespace

int Garage::carCount() const {
    return static_cast<int>(
        frontend::commonLength("garage cars and name plates", {cars.size(), nameofCars.size()}));
}

void Garage::Start() {
    prefkeys::myCar.set(carNo, kOwned);
    frontend::garage::showGraphics(graphics, frontend::garage::storedGraphics(graphics));
    frontend::garage::showPlayer(SelectedplayerInGarage);
    showAll(cars, false);
    carNo = 0;
    if (!cars.empty()) show(cars[0], true);
    show(DriveButton, true);
    show(BuyButton, false);
    showAll(nameofCars, false);
    if (!nameofCars.empty()) show(nameofCars[0], true);
    if (auto* s = frontend::garage::slider(Volumeslider)) s->setValue(frontend::garage::storedVolume());
    frontend::garage::followVolume(Volumeslider);
    if (Cash) Cash->text = std::to_string(prefkeys::OwnCash.get());
}

void Garage::OpenSettingPanel() { show(SettingPanel, true); }

void Garage::CloseSettingPanel() {
    show(SettingPanel, false);
    // The slider's value is stored here, when the panel closes.
    if (auto* s = frontend::garage::slider(Volumeslider)) frontend::garage::storeVolume(s->value());
}

void Garage::Closegarage() { leaveFor("MainMenu"); }

void Garage::GotoMode() {
    leaveFor("ModeSelection");
    // Written after the load request but still in time, because the scene switch waits for the end
    // of the frame.
    prefkeys::CarIndex.set(carNo);
}

void Garage::ApplyLowGraphic() { frontend::garage::applyGraphics(graphics, 0); }
void Garage::ApplyMedGraphic() { frontend::garage::applyGraphics(graphics, 1); }
void Garage::ApplyHighGraphic() { frontend::garage::applyGraphics(graphics, 2); }

void Garage::BuyCar() {
    // The price of the car on show: the last car to start is not always the one shown.
    const CarsInGarage* shown =
        cars.empty() ? nullptr : engine::at(cars, carNo)->getComponent<CarsInGarage>();
    if (!shown) {
        engine::log::error("Menu", "the garage car on show has no CarsInGarage");
        return;
    }
    const int price = shown->Price;
    // Cash equal to the price is enough: 300 buys a car at 300 and leaves 0.
    if (prefkeys::OwnCash.get() < price) {
        show(NotEnoughCash, true);
        // A new refusal restarts the three seconds. Otherwise, with presses at 0 and 2 seconds,
        // the first timer would hide the notice at 3 instead of 5.
        if (m_notEnoughTimer) stopCoroutine(m_notEnoughTimer);
        m_notEnoughTimer = startCoroutine(hideNotEnoughCash());
        return;
    }
    cash = prefkeys::OwnCash.get();
    show(DriveButton, true);
    show(BuyButton, false);
    prefkeys::myCar.set(carNo, kOwned);
    prefkeys::OwnCash.set(cash - price);
    cash -= price;
    if (Cash) Cash->text = std::to_string(cash);
}

engine::Routine Garage::hideNotEnoughCash() {
    co_await engine::wait::seconds(kNotEnoughCashSeconds);
    show(NotEnoughCash, false);
    // Drops the handle of the finished routine, so the next refusal has no old timer to stop.
    m_notEnoughTimer = {};
}

void Garage::nextCar() {
    const int n = carCount();
    if (n == 0) return;
    // Wraps at the end: with 4 cars, 3 is followed by 0, and previousCar goes from 0 to 3. The
    // empty case returns earlier because showCar indexes both lists.
    carNo = carNo + 1 >= n ? 0 : carNo + 1;
    showCar();
}

void Garage::previousCar() {
    const int n = carCount();
    if (n == 0) return;
    carNo = carNo - 1 < 0 ? n - 1 : carNo - 1;
    showCar();
}

void Garage::showCar() {
    showAll(cars, false);
    showAll(nameofCars, false);
    show(engine::at(cars, carNo), true);
    show(engine::at(nameofCars, carNo), true);
    // Exactly one of the two buttons is asked to show, so a car that is not owned cannot be driven
    // off from here.
    const bool own = owned(carNo);
    show(DriveButton, own);
    show(BuyButton, !own);
}

void Garage::IncreaseVolume() { frontend::garage::increaseVolume(Volumeslider); }
void Garage::OffVolume() { frontend::garage::offVolume(Volumeslider); }
