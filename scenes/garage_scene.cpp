// The garage flow's garage ("Garage"): five cars on a turning floor, paged one at a time with their
// name plate, five stat bars and their numbers, the price, the garage's own cash, a settings panel
// with the graphics levels and the volume, and the way back to the main menu or on to its mode
// selection. Paths: Canvas/{Next,Previous,Buy,Drive,Settings,MainMenu}, Canvas/Buy/Price (the price
// over the buy button), Canvas/Drive/Owned (over the select button), Canvas/Cash/Amount,
// Canvas/NotEnoughCash, Canvas/Stats/..., Canvas/SettingsPanel/Panel/{Low,Medium,High,Volume,Off,Up,Close}.
#include <cctype>
#include <functional>
#include <memory>
#include <vector>

#include "frontend/cars_in_garage.h"
#include "frontend/garage.h"
#include "frontend/garage_car_rotate.h"
#include "platform/graphics/camera.h"
#include "platform/graphics/light.h"
#include "platform/graphics/mesh_renderer.h"
#include "scenes/cars/car_models.h"
#include "scenes/menu_kit.h"
#include "scenes/scene_kit.h"
#include "scenes/scene_list.h"
#include "scenes/showroom_cars.h"
#include "state/game_data.h"
#include "state/pref_keys.h"

namespace scenes {

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
using menu::Style;

// The graphics list and the volume holder are taken by non-const reference, so the panel can fill
// the Garage fields passed for them. The callbacks are what its controls run; apply receives the
// graphics level as a number.
GameObject& garageSettingsPanel(GameObject& canvas, std::vector<engine::Ref<GameObject>>& graphics,
                                engine::Ref<GameObject>& volumeHolder, std::function<void(int)> apply,
                                std::function<void()> increase, std::function<void()> off,
                                std::function<void()> close);

namespace {

struct GarageCar {
    int model;
    int price;
    float tuning, handling, nos, gripping, braking;
};

const GarageCar kGarageCars[] = {
    {0, 0, 0.45f, 0.50f, 0.30f, 0.55f, 0.50f},   {4, 80, 0.55f, 0.60f, 0.40f, 0.60f, 0.55f},
    {5, 150, 0.65f, 0.70f, 0.55f, 0.65f, 0.62f}, {6, 300, 0.85f, 0.55f, 0.75f, 0.50f, 0.60f},
    {7, 500, 0.75f, 0.85f, 0.65f, 0.90f, 0.80f},
};

// The plate names the model shown, as the showroom does, in the garage's capitals: a name of its
// own here drifted from the car on the turntable.
std::string plateName(int model) {
    std::string name = citydrive::cars::carModel(model).displayName;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace

int garageCarId(int garageIndex) {
    if (garageIndex < 0 || static_cast<std::size_t>(garageIndex) >= std::size(kGarageCars)) return -1;
    return kGarageCars[garageIndex].model;
}

void buildGarageGamePlay(engine::Engine& e) {
    // The city starts with the car the game-state record names; the garage flow keeps its choice
    // in "CarIndex", so the car chosen in the garage is the one that stands at the start (the
    // player chose the SUV and found the hatchback there).
    const int car = garageCarId(prefkeys::CarIndex.get());
    if (GameData::Instance && car >= 0) GameData::Instance->SelectedCar = car;
    buildGamePlay(e);
}

void buildGarage(engine::Engine& e) {
    menu::defineSprites();
    GameObject& sun = e.createObject("Sun");
    sun.transform().setEulerAngles({55, 20, 0});
    sun.addComponent<engine::Light>().intensity = 0.85f;
    auto solid = [&](const char* name, engine::MeshKind kind, Vec3 pos, Vec3 size, Color c) {
        GameObject& go = e.createObject(name);
        go.transform().setPosition(pos);
        auto& r = go.addComponent<engine::MeshRenderer>();
        r.mesh = kind;
        r.size = size;
        r.setSharedMaterial(std::make_shared<const engine::Material>(name, c));
    };
    solid("Floor", engine::MeshKind::Plane, {0, 0, 0}, {40, 1, 40}, {0.20f, 0.19f, 0.18f, 1});
    solid("BackWall", engine::MeshKind::Box, {0, 4, 9}, {30, 8, 0.4f}, {0.28f, 0.22f, 0.18f, 1});
    solid("Shutter", engine::MeshKind::Box, {0, 2.6f, 8.7f}, {9, 5, 0.2f}, {0.45f, 0.45f, 0.48f, 1});
    solid("Turntable", engine::MeshKind::Cylinder, {0, 0.08f, 0}, {7, 0.16f, 7}, {0.12f, 0.12f, 0.14f, 1});
    GameObject& cam = kit::camera(e, {0.09f, 0.08f, 0.08f, 1}, {0, 3.2f, -9});
    cam.transform().lookAt(Vec3{0, 0.8f, 0});

    GameObject& canvas = kit::canvas(e);
    auto& garage = e.createObject("GarageController").addComponent<Garage>();
    engine::Ref<Garage> g(&garage);
    auto op = [g](void (Garage::*fn)()) { return [g, fn] { ((*g).*fn)(); }; };

    menu::textBackdrop(canvas, "TitleBack", {640, 670}, {320, 70});
    menu::label(canvas, "Title", "GARAGE", {640, 670}, {600, 70}, 48, menu::kGold);
    garage.Cash = &menu::cashBadge(canvas, "Cash", {1150, 680}, "100");

    GameObject& stats = menu::panel(canvas, "Stats", "", {190, 360}, {340, 300});
    const char* captions[] = {"TUNING", "HANDLING", "NOS", "GRIP", "BRAKES"};
    const Color fills[] = {{1, 0.55f, 0.15f, 1},
                           {0.3f, 0.7f, 1, 1},
                           {0.7f, 0.4f, 1, 1},
                           {0.3f, 0.9f, 0.4f, 1},
                           {1, 0.35f, 0.35f, 1}};
    std::vector<engine::Image*> bars;
    std::vector<engine::Text*> numbers;
    for (int i = 0; i < 5; ++i) {
        const float y = 262.f - 54.f * static_cast<float>(i);
        menu::label(stats, std::string(captions[i]) + "Caption", captions[i], {80, y + 10}, {140, 26}, 18,
                    menu::kMuted, engine::TextAlignment::Left);
        numbers.push_back(&menu::label(stats, captions[i], "0", {290, y + 10}, {90, 26}, 18, menu::kInk,
                                       engine::TextAlignment::Right));
        bars.push_back(
            &menu::statBar(stats, std::string(captions[i]) + "Bar", {174, y - 12}, {300, 18}, fills[i]));
    }
    garage.BuyButton = &menu::button(canvas, "Buy", "BUY", {640, 80}, {280, 80}, Style::Good,
                                     op(&Garage::BuyCar), "icon/Coin", 34)
                            .gameObject();
    garage.DriveButton = &menu::button(canvas, "Drive", "SELECT", {640, 80}, {280, 80}, Style::Primary,
                                       op(&Garage::GotoMode), "icon/Play", 34)
                              .gameObject();
    // Over the button, the plate says what the button will do: the price belongs to the buy
    // button and goes with it, and an owned car reads as owned (it once read "BUY $0" over SELECT).
    // Both stand in their button's rectangle, 70 pixels above its middle.
    GameObject& buy = *garage.BuyButton;
    menu::textBackdrop(buy, "PriceBack", {140, 110}, {320, 50});
    auto& price = menu::label(buy, "Price", "", {140, 110}, {400, 50}, 34, menu::kGold);
    GameObject& drive = *garage.DriveButton;
    menu::textBackdrop(drive, "OwnedBack", {140, 110}, {320, 50});
    menu::label(drive, "Owned", "OWNED", {140, 110}, {400, 50}, 34, menu::kGold);

    menu::textBackdrop(canvas, "NameBack", {640, 600}, {520, 60});
    for (std::size_t i = 0; i < std::size(kGarageCars); ++i) {
        const GarageCar& c = kGarageCars[i];
        GameObject& car =
            e.instantiate(showroom::displayCar(c.model), {0, 0.16f, 0}, engine::Quat::euler({0, 35, 0}));
        car.addComponent<GarageCarRotate>();
        auto& stat = car.addComponent<CarsInGarage>();
        stat.Tuning = c.tuning;
        stat.Handling = c.handling;
        stat.Nos = c.nos;
        stat.Gripping = c.gripping;
        stat.Braking = c.braking;
        stat.tuning = bars[0];
        stat.handling = bars[1];
        stat.nos = bars[2];
        stat.gripping = bars[3];
        stat.braking = bars[4];
        stat.tunin = numbers[0];
        stat.handlin = numbers[1];
        stat.nosg = numbers[2];
        stat.grip = numbers[3];
        stat.brake = numbers[4];
        stat.PriceOfCar = &price;
        stat.Price = c.price;
        garage.cars.push_back(&car);
        GameObject& plate =
            menu::label(canvas, "Name" + std::to_string(i), plateName(c.model), {640, 600}, {600, 60}, 40)
                .gameObject();
        garage.nameofCars.push_back(&plate);
    }

    menu::roundButton(canvas, "Previous", "icon/Left", {440, 300}, 76, Style::Secondary,
                      op(&Garage::previousCar));
    menu::roundButton(canvas, "Next", "icon/Right", {840, 300}, 76, Style::Secondary, op(&Garage::nextCar));
    menu::button(canvas, "Settings", "SETTINGS", {1100, 80}, {250, 64}, Style::Secondary,
                 op(&Garage::OpenSettingPanel), "icon/Settings");
    menu::button(canvas, "MainMenu", "MENU", {140, 80}, {220, 64}, Style::Dark, op(&Garage::Closegarage),
                 "icon/Home");
    GameObject& figure =
        menu::picture(canvas, "Player0", "icon/Profile", {1000, 680}, {48, 48}, {0.5f, 0.7f, 1, 1})
            .gameObject();
    garage.SelectedplayerInGarage = {&figure};

    GameObject& broke = menu::panel(canvas, "NotEnoughCash", "", {640, 250}, {460, 90});
    menu::label(broke, "Text", "Not enough cash!", {234, 49}, {440, 80}, 32, {1, 0.5f, 0.45f, 1});
    broke.setActive(false);
    garage.NotEnoughCash = &broke;

    garage.SettingPanel = &garageSettingsPanel(
        canvas, garage.graphics, garage.Volumeslider,
        [g](int level) {
            if (level == 0) g->ApplyLowGraphic();
            if (level == 1) g->ApplyMedGraphic();
            if (level == 2) g->ApplyHighGraphic();
        },
        op(&Garage::IncreaseVolume), op(&Garage::OffVolume), op(&Garage::CloseSettingPanel));
    // Escape and the pad's B close the settings, and with nothing open go back to the menu.
    menu::backControls(e, {"Canvas/SettingsPanel/Panel/Close", "Canvas/MainMenu"});
}

}  // namespace scenes
