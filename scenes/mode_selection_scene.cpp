// The "ModeSelection" scene. Both flows come here: the main flow through GameData's loading scene
// (Tessel::RacingGame::ModeSelection: Canvas/Start, Canvas/Back) and the garage flow through its
// "Loading" scene with "SceneName" = "ModeSelection" (the global ModeSelection: Canvas/Garage/...).
// The garage flow is the one arriving when "SceneName" names this scene and GameData is not on its
// way here (its nextSceneName is this scene only while the main flow brings the player).
//
// The chosen car stands on a turntable in its stored colour, circled by the orbit camera.
#include <memory>

#include "frontend/camera_orbit_on_ui_panel.h"
#include "frontend/garage_mode_selection.h"
#include "frontend/mode_selection.h"
#include "platform/graphics/camera.h"
#include "platform/graphics/light.h"
#include "platform/graphics/mesh_renderer.h"
#include "scenes/menu_kit.h"
#include "scenes/scene_kit.h"
#include "scenes/scene_list.h"
#include "scenes/showroom_cars.h"
#include "state/game_data.h"
#include "state/pref_keys.h"
#include "state/stored_car_color.h"

namespace scenes {

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
using menu::Style;

namespace {

bool garageFlowArriving() {
    if (prefkeys::SceneName.get() != "ModeSelection") return false;
    return !GameData::Instance || GameData::Instance->nextSceneName != "ModeSelection";
}

// The car on the turntable, and the orbit camera round it.
void buildStage(engine::Engine& e, int car) {
    GameObject& sun = e.createObject("Sun");
    sun.transform().setEulerAngles({45, -30, 0});
    sun.addComponent<engine::Light>().intensity = 0.95f;
    GameObject& floor = e.createObject("Floor");
    auto& f = floor.addComponent<engine::MeshRenderer>();
    f.mesh = engine::MeshKind::Plane;
    f.size = {60, 1, 60};
    f.setSharedMaterial(std::make_shared<const engine::Material>("Floor", Color{0.14f, 0.16f, 0.2f, 1}));
    GameObject& stage = e.createObject("Stage");
    stage.transform().setPosition({0, 0.1f, 0});
    auto& st = stage.addComponent<engine::MeshRenderer>();
    st.mesh = engine::MeshKind::Cylinder;
    st.size = {7, 0.2f, 7};
    st.setSharedMaterial(std::make_shared<const engine::Material>("Stage", Color{0.3f, 0.32f, 0.38f, 1}));

    GameObject& shown =
        e.instantiate(showroom::displayCar(car), {0, 0.2f, 0}, engine::Quat::euler({0, 30, 0}));
    if (auto* body = shown.find("Body")) {
        auto* renderer = body->getComponent<engine::MeshRenderer>();
        if (renderer) StoredCarColor::RepaintGameplayCar(shown, car, *renderer, 0);
    }

    GameObject& target = e.createObject("CameraTarget");
    // The orbit keeps the camera at its target's height: above the roof, so the car is seen from above.
    target.transform().setPosition({0, 2.2f, 0});
    GameObject& cam = kit::camera(e, {0.07f, 0.09f, 0.14f, 1}, {0, 3, -9});
    auto& orbit = cam.addComponent<CameraOrbitOnUIPanel>();
    orbit.target = &target;
    orbit.distance = 8;
    orbit.autoRotationSpeed = 18;
    orbit.manualRotationSpeed = 100;
}

void buildMainFlow(GameObject& canvas) {
    auto& mode =
        canvas.engine().createObject("ModeSelection").addComponent<Tessel::RacingGame::ModeSelection>();
    engine::Ref<Tessel::RacingGame::ModeSelection> m(&mode);
    menu::textBackdrop(canvas, "TitleBack", {640, 650}, {440, 80});
    menu::label(canvas, "Title", "SELECT MODE", {640, 650}, {700, 80}, 52, menu::kGold);
    GameObject& card = menu::panel(canvas, "FreeRide", "FREE RIDE", {1040, 330}, {380, 300});
    menu::label(card, "Text", "Roam the city, take missions, chase cameras and drift for coins.", {194, 170},
                {340, 150}, 24);
    engine::Button& start = menu::button(canvas, "Start", "START", {1040, 230}, {300, 84}, Style::Primary,
                                         nullptr, "icon/Play", 36);
    start.onClick.removeAllListeners();
    start.onClick.addListener([m] { m->ModeSelectionBtn(); });
    engine::Button& back =
        menu::button(canvas, "Back", "BACK", {150, 60}, {220, 70}, Style::Dark, nullptr, "icon/Back");
    back.onClick.removeAllListeners();
    back.onClick.addListener([m] { m->BackBtn(); });
}

}  // namespace

// The settings panel the garage and its mode selection share: graphics levels and the volume.
GameObject& garageSettingsPanel(GameObject& canvas, std::vector<engine::Ref<GameObject>>& graphics,
                                engine::Ref<GameObject>& volumeHolder, std::function<void(int)> apply,
                                std::function<void()> increase, std::function<void()> off,
                                std::function<void()> close) {
    GameObject& settings = menu::backdrop(canvas, "SettingsPanel");
    GameObject& p = menu::panel(settings, "Panel", "SETTINGS", kit::kCentre, {680, 440});
    menu::label(p, "GraphicsCaption", "GRAPHICS", {344, 350}, {400, 40}, 26, menu::kMuted);
    const char* names[] = {"Low", "Medium", "High"};
    const char* labels[] = {"LOW", "MEDIUM", "HIGH"};
    for (int i = 0; i < 3; ++i) {
        engine::Button& b = menu::button(
            p, names[i], labels[i], {134.f + 210.f * static_cast<float>(i), 280}, {190, 64}, Style::Dark,
            [apply, i] { apply(i); }, "icon/Graphics");
        engine::Image& mark = menu::picture(b.gameObject(), "Selected", "ui/Selected", {95, 6}, {170, 8});
        graphics.push_back(&mark.gameObject());
    }
    menu::label(p, "VolumeCaption", "VOLUME", {110, 180}, {160, 40}, 26, menu::kMuted,
                engine::TextAlignment::Left);
    engine::Slider& volume = menu::slider(p, "Volume", {390, 180}, {300, 36});
    volumeHolder = &volume.gameObject();
    menu::roundButton(p, "Off", "icon/Mute", {584, 180}, 48, Style::Danger, std::move(off));
    menu::roundButton(p, "Up", "icon/Add", {640, 180}, 48, Style::Good, std::move(increase));
    menu::button(p, "Close", "DONE", {344, 60}, {240, 64}, Style::Primary, std::move(close), "icon/Done");
    settings.setActive(false);
    return settings;
}

void buildGarageModeSelection(GameObject& canvas) {
    GameObject& root = kit::widgetObject(canvas, "Garage", kit::kCentre, {1280, 720});
    auto& mode = canvas.engine().createObject("GarageModeSelection").addComponent<::ModeSelection>();
    engine::Ref<::ModeSelection> m(&mode);
    menu::textBackdrop(root, "TitleBack", {640, 650}, {440, 80});
    menu::label(root, "Title", "GARAGE RUN", {640, 650}, {700, 80}, 52, menu::kGold);
    mode.cash = &menu::cashBadge(root, "Cash", {1150, 680}, "100");
    menu::button(
        root, "Play", "DRIVE", {1040, 230}, {300, 84}, Style::Primary, [m] { m->goToGameplay(); },
        "icon/Play", 36);
    menu::button(
        root, "Back", "GARAGE", {150, 60}, {220, 70}, Style::Dark, [m] { m->GoBackToGarage(); },
        "icon/Garage");
    menu::button(
        root, "Settings", "SETTINGS", {1040, 140}, {300, 64}, Style::Secondary,
        [m] { m->OpenSettingPanel(); }, "icon/Settings");
    GameObject& figure =
        menu::picture(root, "Player0", "icon/Profile", {1000, 680}, {48, 48}, {0.5f, 0.7f, 1, 1})
            .gameObject();
    mode.SelectedplayerInMode = {&figure};
    mode.settingPanel = &garageSettingsPanel(
        root, mode.graphics, mode.Volumeslider,
        [m](int level) {
            if (level == 0) m->ApplyLowGraphic();
            if (level == 1) m->ApplyMedGraphic();
            if (level == 2) m->ApplyHighGraphic();
        },
        [m] { m->IncreaseVolume(); }, [m] { m->OffVolume(); }, [m] { m->CloseSettingPanel(); });
}

void buildModeSelection(engine::Engine& e) {
    menu::defineSprites();
    const bool garage = garageFlowArriving();
    // The turntable shows the car this flow chose: the showroom's through the game-state record,
    // the garage's through "CarIndex" (its cars are paged in an order of their own).
    int car = garage               ? garageCarId(prefkeys::CarIndex.get())
              : GameData::Instance ? GameData::Instance->SelectedCar
                                   : 0;
    if (car < 0 || static_cast<std::size_t>(car) >= showroom::offers().size()) car = 0;
    buildStage(e, car);
    GameObject& canvas = kit::canvas(e);
    if (garage) {
        buildGarageModeSelection(canvas);
        menu::backControls(e, {"Canvas/Garage/Back", "Canvas/Garage/SettingsPanel/Panel/Close"});
    } else {
        buildMainFlow(canvas);
        menu::backControls(e, {"Canvas/Back"});
    }
}

}  // namespace scenes
