// The gameplay scene ("GamePlay", build index 4): the city to walk and drive in, the walking
// character with its camera, the chase camera, traffic, the five parked-car places, and the
// interface: walking and driving controls, gauges, the fuel and damage pop-ups, the phone with its
// pages, the reset and jump controls, the wasted panels and the pause menu with its settings.
//
// It starts in the walking state (character, its camera and controls shown; chase camera, driving
// interface and the get-in, switch and get-out controls hidden); GameManager does the rest at its
// start. Every control is a Button (or a held DriveButton) at a fixed path, so the window's keys
// and the scripts reach the same operations (docs/scenes.md lists the paths).
#include <string>
#include <vector>

#include "gameplay/auto_off.h"
#include "gameplay/game_manager.h"
#include "gameplay/game_vehicle_hooks.h"
#include "gameplay/gameplay_ui.h"
#include "gameplay/gauge_readout.h"
#include "gameplay/player_triggers.h"
#include "gameplay/spawn_pointof_player.h"
#include "gameplay/steering_controls.h"
#include "gameplay/time_pause.h"
#include "gameplay/warning_blink.h"
#include "missions/cull_distance.h"
#include "platform/character/third_person_camera.h"
#include "platform/character/touch_stick.h"
#include "platform/character/walking_character.h"
#include "platform/graphics/graphics_model.h"
#include "platform/physics/physics.h"
#include "platform/traffic/road_network.h"
#include "platform/traffic/traffic_spawner.h"
#include "platform/ui/sprite.h"
#include "platform/ui/ui.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/chase_camera.h"
#include "platform/vehicle/dashboard.h"
#include "platform/vehicle/drive_button.h"
#include "platform/vehicle/steering_wheel_control.h"
#include "scenes/cars/car_models.h"
#include "scenes/city/city.h"
#include "scenes/dog_content.h"
#include "scenes/gameplay_cars.h"
#include "scenes/gameplay_checks.h"
#include "scenes/hints_content.h"
#include "scenes/missions_content.h"
#include "scenes/scene_kit.h"
#include "scenes/scene_list.h"
#include "scenes/scoring_content.h"
#include "scenes/settings_screen.h"
#include "state/action_controls.h"
#include "state/tags_and_layers.h"

namespace scenes {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
namespace cars = citydrive::cars;

constexpr Color kPanel{0.08f, 0.09f, 0.12f, 0.88f};
constexpr Color kAccent{1.f, 0.78f, 0.2f, 1.f};

// Behind a read-out that stands over the city (the nitro's shout, the coin reward, a warning),
// dark enough that it reads over a white wall as over the night.
constexpr Color kReadoutBack{0.04f, 0.05f, 0.07f, 0.85f};

engine::MaterialPtr material(const char* name, Color c) {
    return std::make_shared<engine::Material>(name, c);
}

// ---- car templates -------------------------------------------------------------------------------------

engine::TemplatePtr gameplayCar(int id, bool drivable) {
    // Makes a recipe and builds no car yet: build runs at each instantiation, on the root it is
    // given. It captures id and drivable by value because it runs after this function has
    // returned.
    auto t = std::make_shared<engine::Template>();
    t->name = std::string(drivable ? "DrivableCar" : "ParkedCar") + std::to_string(id);
    t->build = [id, drivable](GameObject& root) {
        const cars::CarModel& model = cars::carModel(id);
        // Has to come first: the gameplay parts look up the body, exits, door volumes and probes
        // by name among the objects this call creates.
        cars::buildCarInto(root, id, drivable ? cars::CarBuild::Drivable : cars::CarBuild::Parked);
        // The slots differ from model to model, so they are read from the model and do not rely on
        // the CarSlots defaults.
        const gameplay::CarSlots slots{model.paintSlot, model.lightSlot};
        if (drivable)
            gameplay::addDrivableParts(root, id, slots);
        else
            gameplay::addParkedParts(root, id, slots);
    };
    return t;
}

// ---- interface helpers -----------------------------------------------------------------------------------

GameObject& panel(GameObject& parent, const std::string& name, Vec2 pos, Vec2 size, Color c = kPanel,
                  bool active = true) {
    engine::Image& img = kit::image(parent, name, c, pos, size);
    img.gameObject().setActive(active);
    return img.gameObject();
}

// A gauge: its bar, and at its left its icon and what it reads in per cent, on a dark strip of
// their own, so the gauge says what it is and how full it is without its colour.
engine::Image& gauge(GameObject& parent, const std::string& name, const std::string& icon, Vec2 pos,
                     Color fillColour) {
    GameObject& back = panel(parent, name, pos, {220, 26}, {0, 0, 0, 0.55f});
    engine::Image& fill = kit::image(back, "Fill", fillColour, {110, 13}, {216, 22});
    fill.fillMethod = engine::FillMethod::Horizontal;
    fill.raycastTarget = false;
    GameObject& readout = panel(back, "Readout", {-56, 13}, {108, 26}, {0.04f, 0.05f, 0.07f, 0.88f});
    readout.getComponent<engine::Image>()->raycastTarget = false;
    kit::image(readout, "Icon", engine::Color::white(), {16, 13}, {22, 22}, icon).raycastTarget = false;
    engine::Text& value = kit::text(readout, "Value", "100%", {68, 13}, {72, 26}, 18);
    value.alignment = engine::TextAlignment::Right;
    auto& shown = readout.addComponent<GaugeReadout>();
    shown.gauge = &fill;
    shown.value = &value;
    return fill;
}

engine::DriveButton& driveButton(GameObject& parent, const char* name, const char* label, Vec2 pos, Vec2 size,
                                 const char* icon) {
    GameObject& go = kit::widgetObject(parent, name, pos, size);
    auto& img = go.addComponent<engine::Image>();
    // Dark enough that its white label reads over a bright sky or a white wall. The dark is the
    // picture's own and the image stays white: getting out of a car resets every driving control's
    // image to opaque white, which left blank white squares for the next drive.
    engine::Sprites::define("ui/DriveControl", {engine::SpriteShape::Rectangle, {0.1f, 0.1f, 0.12f, 0.75f}});
    img.sprite = "ui/DriveControl";
    auto& b = go.addComponent<engine::DriveButton>();
    b.image = &img;
    engine::Image& lit = kit::image(go, "Pressed", {1, 0.8f, 0.2f, 0.45f}, {size.x / 2, size.y / 2}, size);
    lit.raycastTarget = false;
    lit.gameObject().setActive(false);
    b.pressedIndicator = &lit.gameObject();
    kit::iconAndLabel(go, icon, label, size, 24).gameObject().name = "Label";
    return b;
}

// Returns the object it was given, so a control can be created, hidden and stored in one
// expression.
GameObject& hide(GameObject& go) {
    go.setActive(false);
    return go;
}

// ---- the scene ----------------------------------------------------------------------------------------

struct Built {
    GameObject* character = nullptr;
    GameObject* characterCamera = nullptr;
    GameObject* vehicleCamera = nullptr;
};

// Shared by the walking and the chase camera, so both carry the main camera tag. buildGamePlay
// switches the chase camera's object off, which leaves one active camera with that tag at the
// start.
GameObject& cameraObject(engine::Engine& e, const char* name, float far) {
    GameObject& go = e.createObject(name);
    go.tag = std::string(engine::Camera::kMainCameraTag);
    auto& cam = go.addComponent<engine::Camera>();
    cam.farClipPlane = far;
    go.addComponent<CullDistance>();
    citydrive::city::dressCamera(cam);
    // The wreck's screen effects, switched on by the wreck sequence.
    go.addComponent<engine::WaterDistortionEffect>().setEnabled(false);
    go.addComponent<engine::ColorClampEffect>().setEnabled(false);
    return go;
}

GameObject& buildInterface(engine::Engine& e, GameManager& gm, GameplayUI& menu, engine::TouchStick*& stick,
                           engine::Dashboard*& dashboard) {
    kit::defineIcons();
    GameObject& hud = kit::canvas(e, "HUD", 0);

    // Walking controls: their own canvas, switched off while driving.
    GameObject& walk = kit::widgetObject(hud, "CharacterUI", kit::kCentre, {1280, 720});
    walk.addComponent<engine::Canvas>().sortingOrder = 1;
    gm.CharacterUI = &walk;
    GameObject& stickGo = kit::widgetObject(walk, "Joystick", {170, 170}, {220, 220});
    stickGo.addComponent<engine::Image>().sprite = "ui/Joystick";
    engine::Sprites::define("ui/Joystick",
                            {engine::SpriteShape::Ring, {1, 1, 1, 0.45f}, engine::Color::clear(), 0.12f});
    stick = &stickGo.addComponent<engine::TouchStick>();
    kit::button(
        walk, "Phone", "Phone", {1170, 600}, [&gm] { gm.MobileOpen(); }, {170, 70}, "icon/Phone");
    gm.CarEnter = &hide(kit::button(
                            walk, "CarEnter", "Get in", {1110, 190}, [&gm] { gm.ControlSwitch(true); },
                            {220, 90}, "icon/GetIn")
                            .gameObject());

    // Driving interface: shown while driving.
    GameObject& drive = kit::widgetObject(hud, "CarData", kit::kCentre, {1280, 720});
    drive.setActive(false);
    gm.CarData = &drive;
    gm.VehicleCanvas = &drive.addComponent<engine::Canvas>();
    engine::DriveButton& left = driveButton(drive, "Left", "", {90, 110}, {130, 130}, "icon/Left");
    engine::DriveButton& right = driveButton(drive, "Right", "", {250, 110}, {130, 130}, "icon/Right");
    gm.VehicleButtons.push_back(&left);
    gm.VehicleButtons.push_back(&right);
    gm.VehicleButtons.push_back(&driveButton(drive, "Brake", "Brake", {1010, 110}, {130, 130}, "icon/Brake"));
    gm.VehicleButtons.push_back(&driveButton(drive, "Gas", "Gas", {1170, 130}, {130, 170}, "icon/Gas"));
    gm.VehicleButtons.push_back(
        &driveButton(drive, "Handbrake", "Handbrake", {1010, 260}, {130, 110}, "icon/Handbrake"));
    GameObject& wheelGo = kit::widgetObject(drive, "SteeringWheel", {170, 150}, {220, 220});
    wheelGo.addComponent<engine::Image>().sprite = "ui/SteeringWheel";
    engine::Sprites::define(
        "ui/SteeringWheel",
        {engine::SpriteShape::Ring, {0.85f, 0.85f, 0.9f, 0.75f}, engine::Color::clear(), 0.22f, true});
    wheelGo.addComponent<engine::SteeringWheelControl>();
    // The wheel takes the place of the left and right buttons when it is the chosen steering.
    auto& steering = drive.addComponent<SteeringControls>();
    steering.LeftButton = &left.gameObject();
    steering.RightButton = &right.gameObject();
    steering.Wheel = &wheelGo;
    kit::button(
        drive, "Nitro", "NOS", {1170, 300}, [&gm] { gm.NosInput(); }, {130, 100}, "icon/Nitro");
    kit::button(
        drive, "Jump", "Jump", {1170, 420}, [&gm] { gm.CarJump(); }, {130, 80}, "icon/Jump");
    gm.CarResetBtn = &kit::button(
        drive, "Reset", "Reset", {1020, 420}, [&gm] { gm.CarReset(); }, {140, 80}, "icon/Reset");
    kit::button(
        drive, "ModeGrip", "Grip", {80, 560}, [&gm] { gm.CarDrivingModeChange(0); }, {120, 60}, "icon/Grip");
    kit::button(
        drive, "ModeDrift", "Drift", {210, 560}, [&gm] { gm.CarDrivingModeChange(1); }, {120, 60},
        "icon/Drift");
    gm.ExitBtn = &hide(kit::button(
                           drive, "ExitBtn", "Get out", {1110, 560}, [&gm] { gm.ControlSwitch(false); },
                           {200, 80}, "icon/GetOut")
                           .gameObject());
    // A get-out that both doors refuse (a wall or a car against each side) keeps the player in:
    // without a word, the control looked broken. The message says why, over the car, for 3 s.
    GameObject& blocked = hide(panel(drive, "ExitBlocked", {640, 190}, {560, 56}, kReadoutBack));
    kit::text(blocked, "Text", "Both doors are blocked: move the car to get out", {280, 28}, {540, 56}, 24,
              {1, 0.55f, 0.5f, 1});
    blocked.addComponent<AutoOff>();
    if (auto* exit = gm.ExitBtn->getComponent<engine::Button>())
        exit->onClick.addListener([&gm, b = engine::Ref<GameObject>(&blocked)] {
            if (gm.CarScript && b) b->setActive(true);  // still in: the doors said no
        });
    gm.CarSwitch = &hide(kit::button(
                             drive, "CarSwitch", "Switch car", {1110, 560}, [&gm] { gm.ControlSwitch(true); },
                             {200, 80}, "icon/Switch")
                             .gameObject());

    gm.FuelbarPng = &gauge(drive, "Fuel", "icon/Fuel", {560, 680}, {0.95f, 0.7f, 0.15f, 1});
    gm.DamagebarPng = &gauge(drive, "Damage", "icon/Condition", {560, 646}, {0.3f, 0.85f, 0.4f, 1});
    gm.NosFill = &gauge(drive, "Nos", "icon/Nitro", {560, 612}, {0.3f, 0.6f, 1.f, 1});
    GameObject& speedo = panel(drive, "Speedometer", {880, 650}, {200, 100});
    gm.SpeedZero1 =
        &kit::text(speedo, "SpeedZero1", "0", {46, 55}, {40, 60}, 48, {1, 1, 1, 0.55f}).gameObject();
    gm.SpeedZero2 =
        &kit::text(speedo, "SpeedZero2", "0", {76, 55}, {40, 60}, 48, {1, 1, 1, 0.55f}).gameObject();
    gm.CarSpeed = &kit::text(speedo, "Speed", "0", {120, 55}, {120, 60}, 48);
    kit::text(speedo, "Unit", "km/h", {100, 15}, {120, 24}, 18);
    engine::Image& rpm = kit::image(speedo, "Rpm", kAccent, {100, 4}, {190, 6});
    rpm.fillMethod = engine::FillMethod::Horizontal;
    gm.RpmFill = &rpm;
    dashboard = &speedo.addComponent<engine::Dashboard>();
    dashboard->rpmGauge = &rpm;

    // The low-fuel and low-condition warnings: an animation each, which GameManager switches, and
    // the sign it blinks.
    const struct {
        const char* name;
        float y;
        engine::Ref<engine::Animation>* field;
    } warnings[] = {{"LowFuel", 680, &gm.lowFuelAnim}, {"LowDamage", 646, &gm.lowDamageAnim}};
    for (const auto& w : warnings) {
        GameObject& holder = kit::widgetObject(drive, w.name, {726, w.y}, {96, 26});
        auto& anim = holder.addComponent<engine::Animation>();
        anim.clip = "Blink";
        anim.clipLength = 0.6f;
        anim.wrapMode = engine::WrapMode::Loop;
        anim.setEnabled(false);
        *w.field = &anim;
        // A warning sign and a word, blinking: not the red alone.
        GameObject& sign = hide(panel(holder, "Sign", {48, 13}, {96, 26}, {0.72f, 0.1f, 0.06f, 0.95f}));
        kit::image(sign, "Icon", engine::Color::white(), {14, 13}, {20, 20}, "icon/Warning").raycastTarget =
            false;
        kit::text(sign, "Text", "LOW", {58, 13}, {64, 26}, 18);
        auto& blink = holder.addComponent<WarningBlink>();
        blink.animation = &anim;
        blink.sign = &sign;
    }

    // Nitro effects and the decorations ("wings") that nitro and drifting show.
    gm.nosParticles = &hide(panel(drive, "NosParticles", {640, 40}, {1280, 80}, {0.3f, 0.6f, 1.f, 0.25f}));
    // Over the car, below every read-out: a mission's countdown and jump count, the jump's
    // measurement, a capture and a drift's score all stand higher up.
    GameObject& wings = kit::widgetObject(drive, "WingsParent", {640, 300}, {400, 60});
    gm.WingsParent = &wings;
    gm.WingsNosValues = {0, 40, 0};
    const char* wingTexts[3] = {"NITRO!", "BOOST!", "WHOOSH!"};
    for (int i = 0; i < 3; ++i) {
        GameObject& wing = hide(panel(wings, "Wing" + std::to_string(i), {200, 30}, {300, 60}, kReadoutBack));
        kit::text(wing, "Text", wingTexts[i], {150, 30}, {300, 60}, 44, kAccent);
        gm.Wings.push_back(&wing);
    }

    // Fuel and damage pop-ups.
    gm.PopupPanel = &hide(panel(hud, "PopupPanel", kit::kCentre, {1280, 720}, {0, 0, 0, 0.55f}));
    GameObject& fuelPop = hide(panel(hud, "AdPopupFuel", kit::kCentre, {560, 320}));
    kit::text(fuelPop, "Title", "Out of fuel", {280, 270}, {520, 60}, 40, kAccent);
    engine::Image& fuelFill = kit::image(fuelPop, "Fill", {0.95f, 0.7f, 0.15f, 1}, {280, 180}, {440, 24});
    fuelFill.fillMethod = engine::FillMethod::Horizontal;
    fuelFill.setFillAmount(0);
    gm.FuelFillPng = &fuelFill;
    gm.AdPopupFuel = &fuelPop;
    gm.ContinueFuel = &hide(
        kit::button(
            fuelPop, "ContinueFuel", "Refuel", {280, 80}, [&gm] { gm.FuelSuccess(); }, {320, 80}, "icon/Fuel")
            .gameObject());
    GameObject& damagePop = hide(panel(hud, "AdPopupDamage", kit::kCentre, {560, 320}));
    kit::text(damagePop, "Title", "Car wrecked", {280, 270}, {520, 60}, 40, {1, 0.55f, 0.5f, 1});
    engine::Image& damageFill = kit::image(damagePop, "Fill", {0.3f, 0.85f, 0.4f, 1}, {280, 180}, {440, 24});
    damageFill.fillMethod = engine::FillMethod::Horizontal;
    damageFill.setFillAmount(0);
    gm.DamageFillPng = &damageFill;
    gm.AdPopupDamage = &damagePop;
    gm.ContinueDamage = &hide(kit::button(
                                  damagePop, "ContinueDamage", "Repair", {280, 80},
                                  [&gm] { gm.DamageSuccess(); }, {320, 80}, "icon/Condition")
                                  .gameObject());

    // The phone.
    GameObject& phone = hide(panel(hud, "Mobile", {1000, 360}, {360, 620}, {0.05f, 0.05f, 0.07f, 0.96f}));
    gm.MobilePannel = &phone;
    GameObject& home = panel(phone, "Home", {180, 310}, {340, 600}, {0.12f, 0.16f, 0.24f, 1});
    gm.MainMenuMobile = &home;
    kit::text(home, "Title", "Phone", {170, 560}, {300, 50}, 36, kAccent);
    GameObject& pick = hide(panel(phone, "Cars", {180, 310}, {340, 600}, {0.12f, 0.16f, 0.24f, 1}));
    gm.CarPickMobile = &pick;
    kit::button(
        home, "CallCar", "Call a car", {170, 440},
        [&gm] {
            gm.MainMenuMobile->setActive(false);
            gm.CarPickMobile->setActive(true);
        },
        {280, 70}, "icon/GetIn");
    kit::button(
        home, "Coins", "Free coins", {170, 350}, [&gm] { gm.RewardOpenMobile(); }, {280, 70}, "icon/Video");
    kit::button(
        home, "Close", "Close", {170, 80},
        [&gm] {
            gm.MobilePannel->setActive(false);
            gm.MobilePanelClose();
        },
        {280, 70}, "icon/Close");
    for (int id = 0; id < static_cast<int>(cars::carModels().size()); ++id) {
        const float y = 540.f - 48.f * static_cast<float>(id);
        kit::button(
            pick, "Car" + std::to_string(id), cars::carModel(id).displayName, {170, y},
            [&gm, id] { gm.CarSelect(id); }, {300, 42}, "icon/GetIn");
    }
    kit::button(
        pick, "Back", "Back", {170, 40},
        [&gm] {
            gm.CarPickMobile->setActive(false);
            gm.MainMenuMobile->setActive(true);
        },
        {200, 50}, "icon/Back");
    GameObject& advert = hide(panel(phone, "Advert", {180, 310}, {340, 600}, {0.12f, 0.16f, 0.24f, 1}));
    gm.AdPopupMobile = &advert;
    kit::text(advert, "Offer", "Watch an advert\nfor 100 coins", {170, 440}, {300, 120}, 30);
    kit::button(
        advert, "Watch", "Watch", {170, 260}, [&gm] { gm.ShowRewardMobile(); }, {240, 70}, "icon/Video");
    kit::button(
        advert, "Back", "Back", {170, 120},
        [&gm] {
            gm.AdPopupMobile->setActive(false);
            gm.MainMenuMobile->setActive(true);
        },
        {240, 60}, "icon/Back");
    GameObject& reward = hide(panel(phone, "Reward", {180, 310}, {340, 600}, {0.12f, 0.16f, 0.24f, 1}));
    gm.RewardPannelMobile = &reward;
    kit::text(reward, "Text", "+100 coins", {170, 400}, {300, 80}, 44, kAccent);
    kit::button(
        reward, "OK", "OK", {170, 200},
        [&gm] {
            gm.RewardPannelMobile->setActive(false);
            gm.MainMenuMobile->setActive(true);
        },
        {200, 60}, "icon/Done");
    GameObject& noRoom = hide(panel(hud, "SpawnText", {640, 460}, {480, 60}, kReadoutBack));
    kit::text(noRoom, "Text", "No room for a car here", {240, 30}, {460, 60}, 34, {1, 0.55f, 0.5f, 1});
    noRoom.addComponent<AutoOff>();
    gm.SpawnText = &noRoom;

    // The pause control, before the pop-ups that stand over it: the speed-camera panel's catcher
    // keeps it out of the menus' focus, so the pad's first A there goes to OK, not to a pause.
    kit::button(
        hud, "Pause", "", {1240, 680}, [&menu] { menu.Pause(); }, {64, 64}, "icon/Pause");

    // Wasted panels, the speed-camera panel, the coin reward.
    for (int i = 0; i < 2; ++i) {
        GameObject& wasted =
            hide(panel(hud, i ? "WastedCar" : "WastedChar", kit::kCentre, {1280, 200}, {0.05f, 0, 0, 0.88f}));
        kit::text(wasted, "Text", "WASTED", {640, 100}, {900, 140}, 110, {1.f, 0.3f, 0.25f, 1});
        (i ? gm.WastedPanelCar : gm.WastedPanelChar) = &wasted;
    }
    gm.WastedPanel = gm.WastedPanelChar;
    GameObject& speedPanel = hide(panel(hud, "SpeedPanel", kit::kCentre, {520, 300}));
    kit::modal(speedPanel, {520, 300});  // its OK, not the handbrake, takes the pad's A
    gm.SpeedPanel = &speedPanel;
    // The number alone says nothing to a player who has just been flashed: the panel says what
    // it is and what the number means.
    kit::text(speedPanel, "Title", "SPEED CAMERA", {260, 262}, {480, 44}, 34);
    gm.CurrentSpeed = &kit::text(speedPanel, "CurrentSpeed", "0", {260, 190}, {400, 90}, 72, kAccent);
    kit::text(speedPanel, "Caption", "km/h limit beaten: +50 coins", {260, 124}, {480, 34}, 24);
    kit::button(
        speedPanel, "Close", "OK", {260, 60}, [&gm] { gm.SpeedCameraUIOFF(); }, {200, 60}, "icon/Close");
    // The capture pop-up shows below a running mission's countdown, leaving the gauges and the
    // speedometer in sight.
    GameObject& speedCheck = hide(panel(hud, "SpeedCheck", {640, 462}, {360, 70}));
    gm.speedCheckObject = &speedCheck;
    gm.speedCheckText = &kit::text(speedCheck, "Text", "", {180, 35}, {340, 60}, 32);
    // The coin reward sits in the top-left corner, which no control of either interface uses, so
    // a reward arriving as the car stops never hides the get-out or switch control.
    GameObject& money = hide(panel(hud, "MoneyAnim", kCoinRewardAt + Vec2{120, 0}, {180, 60}, kReadoutBack));
    kit::text(money, "Text", "+50", {90, 30}, {160, 50}, 40, kAccent);
    gm.MoneyAnim = &money;
    // The sparkle round the coin icon's place: a thin golden ring.
    engine::Sprites::define("ui/CoinBurst",
                            {engine::SpriteShape::Ring, kAccent, engine::Color::clear(), 0.18f});
    engine::Image& burst = kit::image(hud, "MoneyParticle", kAccent, kCoinRewardAt, {76, 76}, "ui/CoinBurst");
    burst.raycastTarget = false;
    gm.MoneyParticle = &hide(burst.gameObject());

    // The pause menu.
    GameObject& pauseCanvas = kit::canvas(e, "PauseMenu", 10);
    GameObject& pausePanel =
        hide(panel(pauseCanvas, "PausePanel", kit::kCentre, {1280, 720}, {0, 0, 0, 0.6f}));
    menu.PausePanel = &pausePanel;
    // Centred on the window, so the pause menu and its settings screen stand in the middle of a
    // window of another shape than 16:9 (800 x 600) too.
    if (auto* rt = pausePanel.getComponent<engine::RectTransform>()) {
        rt->anchor = {0.5f, 0.5f};
        rt->anchoredPosition = {0, 0};
    }
    GameObject& popup = panel(pausePanel, "PausePopup", kit::kCentre, {460, 520});
    menu.PausePopup = &popup;
    kit::text(popup, "Title", "Paused", {230, 470}, {400, 60}, 48, kAccent);
    kit::button(
        popup, "Resume", "Resume", {230, 370}, [&menu] { menu.Resume(); }, {320, 80}, "icon/Play");
    kit::button(
        popup, "Restart", "Restart", {230, 280}, [&menu] { menu.Restart(); }, {320, 80}, "icon/Reset");
    kit::button(
        popup, "Settings", "Settings", {230, 190}, [&menu] { menu.onSettingPress(); }, {320, 80},
        "icon/Settings");
    kit::button(
        popup, "Home", "Home", {230, 100}, [&menu] { menu.Home(); }, {320, 80}, "icon/Home");
    // The one settings screen (the main menu opens the same), as the pause menu's settings page.
    const SettingsScreen screen = buildSettingsScreen(pausePanel, "SettingPanel");
    GameObject& settings = hide(*screen.panel);
    menu.SettingPanel = &settings;
    screen.volume->onValueChanged.addListener([&menu](float) { menu.onMusicSliderChanged(); });
    menu.MusicSlider = screen.volume;
    for (int i = 0; i < 3; ++i) {
        screen.steering[static_cast<std::size_t>(i)]->onClick.addListener(
            [&menu, i] { menu.onControlPress(i); });
        menu.ControlsPressBtns.push_back(screen.steeringMarks[static_cast<std::size_t>(i)]);
    }
    // The menu's own operation plays the click.
    screen.close->onClick.removeAllListeners();
    screen.close->onClick.addListener([&menu] { menu.onSettingClosePress(); });
    return hud;
}

// The keyboard's and the pad's way to every control of the interface (state/action_table.h).
void buildActionControls(engine::Engine& e) {
    using gameactions::Action;
    auto button = [&e](const char* path) -> engine::Ref<engine::Button> {
        GameObject* go = e.findAny(path);
        engine::Button* b = go ? go->getComponent<engine::Button>() : nullptr;
        if (!b) engine::raise(std::string("the action controls miss the button ") + path);
        return b;
    };
    auto control = [&e](const char* path) -> engine::Ref<engine::DriveButton> {
        GameObject* go = e.findAny(path);
        engine::DriveButton* b = go ? go->getComponent<engine::DriveButton>() : nullptr;
        if (!b) engine::raise(std::string("the action controls miss the control ") + path);
        return b;
    };
    auto& ac = e.createObject("ActionControls").addComponent<ActionControls>();
    // Back first: Escape closes what stands open (the close drawn on top), and pauses only where
    // nothing does.
    ActionControls::Press back{
        Action::Back,
        {button("PauseMenu/PausePanel/SettingPanel/Close"), button("PauseMenu/PausePanel/PausePopup/Resume"),
         button("HUD/Mobile/Reward/OK"), button("HUD/Mobile/Advert/Back"), button("HUD/Mobile/Cars/Back"),
         button("HUD/Mobile/Home/Close"), button("HUD/SpeedPanel/Close"), button("Missions/MissionUI/Deny"),
         button("Missions/WinPannel/Continue"), button("Missions/LostPanel/Continue")}};
    back.onTop = true;
    ac.presses.push_back(back);
    ac.presses.push_back(
        {Action::Pause, {button("PauseMenu/PausePanel/PausePopup/Resume"), button("HUD/Pause")}});
    ac.presses.push_back({Action::GetInOut,
                          {button("HUD/CharacterUI/CarEnter"), button("HUD/CarData/CarSwitch"),
                           button("HUD/CarData/ExitBtn")}});
    ac.presses.push_back({Action::Phone, {button("HUD/Mobile/Home/Close"), button("HUD/CharacterUI/Phone")}});
    ac.presses.push_back({Action::Reset, {button("HUD/CarData/Reset")}});
    ac.presses.push_back({Action::Nitro, {button("HUD/CarData/Nitro")}});
    ac.presses.push_back({Action::Jump, {button("HUD/CarData/Jump")}});
    ac.presses.push_back({Action::Stunts, {button("HUD/CarData/Stunts")}});
    // The city starts in the drift mode: the first press takes grip, the next drift again.
    ActionControls::Press modes{Action::DriveMode,
                                {button("HUD/CarData/ModeGrip"), button("HUD/CarData/ModeDrift")}};
    modes.takeTurns = true;
    ac.presses.push_back(modes);
    ac.holds.push_back({Action::Throttle, control("HUD/CarData/Gas")});
    ac.holds.push_back({Action::Brake, control("HUD/CarData/Brake")});
    ac.holds.push_back({Action::Handbrake, control("HUD/CarData/Handbrake")});
}

}  // namespace

void buildGamePlay(engine::Engine& e) {
    const citydrive::city::CityPlaces places = citydrive::city::buildCity(e);

    GameObject& gmGo = e.createObject("GameManager");
    auto& gm = gmGo.addComponent<GameManager>();
    GameObject& menuGo = e.createObject("GameplayUI");
    auto& menu = menuGo.addComponent<GameplayUI>();
    e.createObject("TimePause").addComponent<TimePause>();

    // The walking character, its camera, and the chase camera.
    GameObject& charCam = cameraObject(e, "CharacterCamera", 350);
    auto& follow = charCam.addComponent<engine::ThirdPersonCamera>();
    follow.orbitSpeed = 3;
    GameObject& carCam = cameraObject(e, "VehicleCamera", 350);
    auto& chase = carCam.addComponent<engine::ChaseCamera>();
    carCam.setActive(false);

    GameObject& character = e.createObject("Character");
    character.tag = tags::kPlayer;
    character.transform().setPositionAndRotation(places.playerSpawn.position, places.playerSpawn.rotation);
    auto& body = character.addComponent<engine::Rigidbody>();
    body.mass = 70;
    auto& capsule = character.addComponent<engine::CapsuleCollider>();
    capsule.radius = 0.35f;
    capsule.height = 1.8f;
    capsule.center = {0, 0.9f, 0};
    auto& walking = character.addComponent<engine::WalkingCharacter>();
    walking.viewFrom = &charCam;
    character.addComponent<PlayerTriggers>();
    // A figure of a few shapes: legs, a body, arms and a head.
    GameObject& model = e.createObject("Model", &character.transform());
    const engine::MaterialPtr shirt = material("Shirt", {0.2f, 0.35f, 0.7f});
    const engine::MaterialPtr trousers = material("Trousers", {0.15f, 0.15f, 0.2f});
    const engine::MaterialPtr skin = material("Skin", {0.9f, 0.72f, 0.58f});
    kit::buildFigure(model, {shirt, trousers, skin, nullptr});
    model.addComponent<engine::Animator>().controller = "Walker";
    GameObject& rayPoint = e.createObject("RaycastPoint", &character.transform());
    rayPoint.transform().setLocalPosition(places.phoneRoomTestLocal.position);
    rayPoint.transform().setLocalRotation(places.phoneRoomTestLocal.rotation);
    GameObject& spawnPos = e.createObject("CarSpawnPos", &character.transform());
    spawnPos.transform().setLocalPosition(places.phoneSpawnLocal.position);
    spawnPos.transform().setLocalRotation(places.phoneSpawnLocal.rotation);
    follow.target = &character;

    GameObject& spawnPoint = e.createObject("SpawnPointofPlayer");
    spawnPoint.transform().setPositionAndRotation(places.playerSpawn.position, places.playerSpawn.rotation);
    spawnPoint.addComponent<SpawnPointofPlayer>().spawnPointforPlayer = &spawnPoint;

    GameObject& dog = e.createObject("Dog");
    dog.transform().setPositionAndRotation(places.dogPlace.position, places.dogPlace.rotation);

    // Traffic, sized at start-up by the device's memory.
    GameObject& trafficGo = e.createObject("TrafficSpawner");
    auto& traffic = trafficGo.addComponent<engine::TrafficSpawner>();
    traffic.roads = places.roads;
    traffic.mainCamera = charCam.getComponent<engine::Camera>();
    traffic.vehicles = cars::trafficTemplates();
    traffic.vehicleLayer = layers::kTraffic;

    // The five places and the car templates by id.
    for (std::size_t i = 0; i < places.parkedCars.size(); ++i) {
        GameObject& p = e.createObject("DummyCarPos" + std::to_string(i));
        p.transform().setPositionAndRotation(places.parkedCars[i].position, places.parkedCars[i].rotation);
        gm.DummyCarPos.push_back(&p);
    }
    for (const cars::CarModel& m : cars::carModels()) {
        gm.Cars.push_back(gameplayCar(m.id, true));
        gm.DummyCars.push_back(gameplayCar(m.id, false));
        gm.CamSpecs.push_back(
            {m.camera.defaultDistance, m.camera.defaultHeight, m.camera.newDistance, m.camera.newHeight});
    }

    // Every car template built once out of sight, so a car that lacks a part fails here, with the
    // path of what is missing, rather than when the player first meets it.
    GameObject& check = e.createObject("TemplateCheck");
    check.setActive(false);
    for (const auto* list : {&gm.Cars, &gm.DummyCars})
        for (const engine::TemplatePtr& t : *list)
            e.instantiate(t, {}, engine::Quat::identity(), &check.transform());
    e.destroy(check);

    gm.Character = &character;
    gm.CharacterCamera = &charCam;
    gm.CharacterCamComponent = charCam.getComponent<engine::Camera>();
    gm.VehicleCamera = &chase;
    gm.CarCamComponent = carCam.getComponent<engine::Camera>();
    gm.Dog = &dog;
    gm.TrafficSpawner = &traffic;
    gm.RaycastPoint = &rayPoint;
    gm.CarSpawnPos = &spawnPos;
    gm.WastedCamera = &charCam;

    engine::TouchStick* stick = nullptr;
    engine::Dashboard* dashboard = nullptr;
    GameObject& hud = buildInterface(e, gm, menu, stick, dashboard);
    buildMissions(e, gm, hud, places);
    buildFirstVisitHints(e, hud);
    scoring::buildStunts(e, places);
    scoring::buildSpectators(e, places);
    walking.stick = stick;
    buildDogContent(e, gm);
    e.createObject("VehicleHooks").addComponent<GameVehicleHooks>().dashboard = dashboard;
    buildActionControls(e);

    gameplay::checkGameManager(gm);
}

}  // namespace scenes
