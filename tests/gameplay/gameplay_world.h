// A small gameplay scene for the gameplay tests: flat ground, the walking character, the cameras,
// the interface objects GameManager drives, and ten car models made of boxes with the child names
// of the real car builder, carrying the game's parts (scenes/gameplay_cars.h). Places: the five
// parked-car places stand 12 m apart along x at z = 10, facing north.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameplay/dummy_car.h"
#include "gameplay/game_manager.h"
#include "gameplay/game_vehicle_hooks.h"
#include "gameplay/gameplay_ui.h"
#include "gameplay/player_car.h"
#include "gameplay/player_triggers.h"
#include "gameplay/time_pause.h"
#include "platform/audio.h"
#include "platform/character/walking_character.h"
#include "platform/device.h"
#include "platform/graphics/animation.h"
#include "platform/graphics/animator.h"
#include "platform/graphics/camera.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/physics/physics.h"
#include "platform/traffic/road_network.h"
#include "platform/traffic/traffic_spawner.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/car_wheel.h"
#include "platform/vehicle/chase_camera.h"
#include "platform/vehicle/drive_button.h"
#include "platform/vehicle/vehicle_system.h"
#include "scenes/gameplay_cars.h"
#include "state/economy.h"
#include "state/game_data.h"
#include "state/game_play_sound_manager.h"
#include "state/tags_and_layers.h"
#include "support/state_world.h"

namespace gameplay_test {

using engine::GameObject;
using engine::Vec3;

// Car ids run from 0 to kCars - 1. buildScene makes one drivable template, one parked template and
// one camera spec per id, so an id indexes all three lists alike.
constexpr int kCars = 10;
constexpr float kPlaceZ = 10.f;
// Place 0 gives -24, place 2 gives 0 and place 4 gives 24, so the middle place lies straight ahead
// of the character's start at the origin. buildScene, parkedAt and walkTo share this formula; a
// spacing changed elsewhere would break the lookups.
inline float placeX(int i) { return -24.f + 12.f * static_cast<float>(i); }

// Makes a new material on each call, so two cars built from one template share none and repainting
// one leaves the other as it was.
inline engine::MaterialPtr mat(const char* name) { return std::make_shared<engine::Material>(name); }

// A car with the real builder's child names: Body (paint slot 0, brake lights slot 1), four wheels,
// ExitLeft/ExitRight 1.6 m beside the front doors, LeftChecker/RightChecker trigger volumes,
// ResetProbe0..3 looking left, right, back and ahead, ResetPlace0..3 5 m out that way.
inline void baseCar(GameObject& root, bool drivable) {
    engine::Engine& e = root.engine();
    // Picked here but applied at the very end, once the children exist.
    const int layer = drivable ? layers::kDrivenCar : layers::kSolidProps;
    auto& rb = root.addComponent<engine::Rigidbody>();
    rb.mass = 1200;
    rb.drag = 0.01f;
    // Set 0.45 m below the middle of the hull, which keeps the car from tipping easily.
    rb.centerOfMass = {0, 0.4f, 0};
    auto& hull = root.addComponent<engine::BoxCollider>();
    hull.size = {1.8f, 0.9f, 4.2f};
    // With 0.9 m of height around 0.85, the hull spans 0.4 to 1.3 m and clears the ground when the
    // root stands on it.
    hull.center = {0, 0.85f, 0};
    GameObject& body = e.createObject("Body", &root.transform());
    body.transform().setLocalPosition({0, 0.85f, 0});
    body.addComponent<engine::MeshRenderer>().setSharedMaterials({mat("Paint"), mat("Lights")});
    const char* names[4] = {"WheelFrontLeft", "WheelFrontRight", "WheelRearLeft", "WheelRearRight"};
    const char* tags[4] = {"LeftWheel", "RightWheel", "Untagged", "Untagged"};
    // Same order as the names and tags: front left, front right, rear left, rear right. The loop
    // relies on it, taking indices 0 and 1 as front and 2 and 3 as powered.
    const Vec3 at[4] = {
        {-0.8f, 0.25f, 1.3f}, {0.8f, 0.25f, 1.3f}, {-0.8f, 0.25f, -1.3f}, {0.8f, 0.25f, -1.3f}};
    for (int i = 0; i < 4; ++i) {
        GameObject& w = e.createObject(names[i], &root.transform());
        w.tag = tags[i];
        w.transform().setLocalPosition(at[i]);
        // Only a drivable car gets working wheels, driven at the rear; on a parked car they are
        // bare named objects.
        if (drivable) {
            auto& wheel = w.addComponent<engine::CarWheel>();
            wheel.front = i < 2;
            wheel.powered = i >= 2;
        }
    }
    if (drivable) {
        // The walking character carries this tag too, so a search by tag alone does not tell the
        // two apart.
        root.tag = "Player";
        root.addComponent<engine::CarController>();
        e.createObject("ExitLeft", &root.transform()).transform().setLocalPosition({-1.8f, 0.1f, 0.5f});
        e.createObject("ExitRight", &root.transform()).transform().setLocalPosition({1.8f, 0.1f, 0.5f});
        for (int side = 0; side < 2; ++side) {
            GameObject& c = e.createObject(side ? "RightChecker" : "LeftChecker", &root.transform());
            // The volume is 0.6 m wide around x = 1.3, so it spans 1.0 to 1.6 m out. The hull ends
            // at 0.9, which leaves a 0.1 m gap and keeps the trigger off the car's own body.
            c.transform().setLocalPosition({side ? 1.3f : -1.3f, 0.9f, 0.3f});
            auto& box = c.addComponent<engine::BoxCollider>();
            box.isTrigger = true;
            box.size = {0.6f, 0.8f, 1.6f};
        }
        // Probe i and place i share entry i, so the direction a probe looks is the way to its
        // place. Reordering this changes both together.
        const Vec3 dirs[4] = {{-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}};
        for (int i = 0; i < 4; ++i) {
            GameObject& probe = e.createObject("ResetProbe" + std::to_string(i), &root.transform());
            probe.transform().setLocalPosition({0, 0.9f, 0});
            // Turns the probe's forward axis along its direction; the rotation is local, so it
            // turns with the car.
            probe.transform().setLocalRotation(engine::Quat::lookRotation(dirs[i], Vec3::up()));
            GameObject& place = e.createObject("ResetPlace" + std::to_string(i), &root.transform());
            // Place 0 comes to (-5, 0.3, 0) and place 3 to (0, 0.3, 5); the 0.3 lifts them off
            // flat ground.
            place.transform().setLocalPosition(dirs[i] * 5.f + Vec3{0, 0.3f, 0});
        }
        // Comes after the named children are made, so parts that look for them can find them.
        // carTemplate takes PlayerCar from the root straight after baseCar and dereferences it
        // unchecked, so it has to be there by then.
        scenes::gameplay::addDrivableParts(root, 0, {0, 1});
    } else {
        // Kinematic, so neither gravity nor a bump moves a parked car from its place, where
        // parkedAt expects it.
        rb.isKinematic = true;
        // A second box on the same root, beside the solid hull. It reaches 2.5 m to each side and
        // 3 m to front and back; with places 12 m apart, neighbouring volumes never overlap.
        auto& zone = root.addComponent<engine::BoxCollider>();
        zone.isTrigger = true;
        zone.size = {5.f, 2.f, 6.f};
        zone.center = {0, 1.f, 0};
        scenes::gameplay::addParkedParts(root, 0, {0, 1});
    }
    root.setLayer(layer);
    // Runs after the parts are added, so children they made directly under the root get the layer
    // too. The loop goes one level deep.
    for (engine::Transform* ch : root.transform().children()) ch->gameObject().setLayer(layer);
}

// Both kinds name the built object alike, "Car3" for id 3; only the template's own name,
// "Drivable3" or "Parked3", tells them apart.
inline engine::TemplatePtr carTemplate(int id, bool drivable) {
    auto t = std::make_shared<engine::Template>();
    t->name = std::string(drivable ? "Drivable" : "Parked") + std::to_string(id);
    // Captured by value because the function outlives this call and runs when a car is made from
    // the template.
    t->build = [id, drivable](GameObject& root) {
        root.name = "Car" + std::to_string(id);
        baseCar(root, drivable);
        if (drivable)
            root.getComponent<PlayerCar>()->id = id;
        else
            root.getComponent<DummyCar>()->id = id;
    };
    return t;
}

// Without a parent the object becomes a root of the scene. It is switched on or off before the
// caller adds components, so those of an inactive object are added while it is already off.
inline GameObject& obj(engine::Engine& e, const std::string& name, bool active = true,
                       GameObject* parent = nullptr) {
    GameObject& go = e.createObject(name, parent ? &parent->transform() : nullptr);
    go.setActive(active);
    return go;
}

// A fill of 1 is a full bar and 0 an empty one. The image is set to a fill method first, so the
// amount has a direction to act along.
inline engine::Image& img(engine::Engine& e, const std::string& name, float fill = 1) {
    auto& i = obj(e, name).addComponent<engine::Image>();
    i.fillMethod = engine::FillMethod::Horizontal;
    i.setFillAmount(fill);
    return i;
}

// The scene: GameManager (every reference set), GameplayUI, TimePause, GameVehicleHooks.
inline void buildScene(engine::Engine& e) {
    GameObject& ground = e.createObject("Ground");
    auto& mesh = ground.addComponent<engine::MeshCollider>();
    const float h = 500;
    mesh.vertices = {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
    // Both triangles wind the same way, with the cross product of their edges pointing up: for 0,
    // 2, 1 it is (2h, 0, 2h) x (2h, 0, 0), along +y. Swapping two indices would turn half of the
    // ground over.
    mesh.indices = {0, 2, 1, 0, 3, 2};

    GameObject& gmGo = e.createObject("GameManager");
    auto& gm = gmGo.addComponent<GameManager>();

    GameObject& character = obj(e, "Character");
    character.tag = "Player";
    // The capsule's lowest point is at the object's origin (0.9 centre less half of 1.8), so this
    // starts the feet 2 cm clear of the ground instead of in it.
    character.transform().setPosition({0, 0.02f, 0});
    auto& body = character.addComponent<engine::Rigidbody>();
    body.mass = 70;
    auto& capsule = character.addComponent<engine::CapsuleCollider>();
    capsule.radius = 0.35f;
    capsule.height = 1.8f;
    capsule.center = {0, 0.9f, 0};
    character.addComponent<engine::WalkingCharacter>().useKeyboard = false;
    character.addComponent<PlayerTriggers>();
    obj(e, "Model", true, &character).addComponent<engine::Animator>();
    // Spawn place and ray point are children, so they follow the character. Both lie to its right:
    // the place 4 m out, the ray starting 1 m up and looking the same way.
    GameObject& spawnPos = obj(e, "CarSpawnPos", true, &character);
    spawnPos.transform().setLocalPosition({4, 0.05f, 0});
    GameObject& rayPoint = obj(e, "RaycastPoint", true, &character);
    rayPoint.transform().setLocalPosition({0, 1, 0});
    rayPoint.transform().setLocalRotation(engine::Quat::lookRotation({1, 0, 0}, Vec3::up()));
    gm.Character = &character;
    gm.CarSpawnPos = &spawnPos;
    gm.RaycastPoint = &rayPoint;

    GameObject& ui = obj(e, "CharacterUI");
    ui.addComponent<engine::Canvas>();
    gm.CharacterUI = &ui;
    GameObject& charCam = obj(e, "CharacterCamera");
    gm.CharacterCamComponent = &charCam.addComponent<engine::Camera>();
    charCam.addComponent<engine::WaterDistortionEffect>().setEnabled(false);
    charCam.addComponent<engine::ColorClampEffect>().setEnabled(false);
    gm.CharacterCamera = &charCam;
    // Starts inactive while the character's camera is active, so the scene opens on foot with one
    // view.
    GameObject& carCam = obj(e, "VehicleCamera", false);
    gm.CarCamComponent = &carCam.addComponent<engine::Camera>();
    gm.VehicleCamera = &carCam.addComponent<engine::ChaseCamera>();
    carCam.addComponent<engine::WaterDistortionEffect>().setEnabled(false);
    carCam.addComponent<engine::ColorClampEffect>().setEnabled(false);

    GameObject& carData = obj(e, "CarData", false);
    gm.CarData = &carData;
    gm.VehicleCanvas = &carData.addComponent<engine::Canvas>();
    // The buttons enter VehicleButtons in this order, each with its own image and its own hidden
    // "Pressed" child.
    for (const char* n : {"Gas", "Brake", "Handbrake", "Left", "Right"}) {
        GameObject& b = obj(e, n, true, &carData);
        auto& button = b.addComponent<engine::DriveButton>();
        button.image = &b.addComponent<engine::Image>();
        GameObject& lit = obj(e, "Pressed", false, &b);
        button.pressedIndicator = &lit;
        gm.VehicleButtons.push_back(&button);
    }
    gm.Dog = &obj(e, "Dog");
    for (int i = 0; i < 5; ++i) {
        GameObject& p = obj(e, "Place" + std::to_string(i));
        p.transform().setPosition({placeX(i), 0.05f, kPlaceZ});
        gm.DummyCarPos.push_back(&p);
    }
    for (int id = 0; id < kCars; ++id) {
        gm.Cars.push_back(carTemplate(id, true));
        gm.DummyCars.push_back(carTemplate(id, false));
        // The first value grows by 0.1 with the id, 5.0 for car 0 and 5.3 for car 3, so a test can
        // tell whose spec is in use.
        gm.CamSpecs.push_back({5.f + 0.1f * static_cast<float>(id), 2.f, 8.f, 3.f});
    }
    gm.CarEnter = &obj(e, "CarEnter", false);
    gm.CarSwitch = &obj(e, "CarSwitch", false);
    gm.ExitBtn = &obj(e, "ExitBtn", false);
    gm.MoneyAnim = &obj(e, "MoneyAnim", false);
    gm.MoneyParticle = &obj(e, "MoneyParticle", false);

    GameObject& roadsGo = e.createObject("Roads");
    auto& roads = roadsGo.addComponent<engine::RoadNetwork>();
    // The loop lies about 2 km out, far past the ground's edge at 500 m, so the spawner has a road
    // while its traffic stays away from the tested places.
    roads.addLoop({{2000, 0, 2000}, {2000, 0, 2100}, {2100, 0, 2100}}, 40);
    GameObject& trafficGo = e.createObject("TrafficSpawner");
    auto& traffic = trafficGo.addComponent<engine::TrafficSpawner>();
    traffic.roads = &roads;
    traffic.mainCamera = gm.CharacterCamComponent;
    gm.TrafficSpawner = &traffic;

    gm.FuelbarPng = &img(e, "Fuel");
    gm.DamagebarPng = &img(e, "Damage");
    gm.NosFill = &img(e, "Nos");
    gm.FuelFillPng = &img(e, "FuelFill", 0);
    gm.DamageFillPng = &img(e, "DamageFill", 0);
    gm.ContinueFuel = &obj(e, "ContinueFuel", false);
    gm.ContinueDamage = &obj(e, "ContinueDamage", false);
    auto& lowFuel = obj(e, "LowFuel").addComponent<engine::Animation>();
    lowFuel.setEnabled(false);
    gm.lowFuelAnim = &lowFuel;
    auto& lowDamage = obj(e, "LowDamage").addComponent<engine::Animation>();
    lowDamage.setEnabled(false);
    gm.lowDamageAnim = &lowDamage;
    gm.CarSpeed = &obj(e, "Speed").addComponent<engine::Text>();
    gm.SpeedZero1 = &obj(e, "SpeedZero1");
    gm.SpeedZero2 = &obj(e, "SpeedZero2");
    gm.PopupPanel = &obj(e, "PopupPanel", false);
    gm.AdPopupFuel = &obj(e, "AdPopupFuel", false);
    gm.AdPopupDamage = &obj(e, "AdPopupDamage", false);
    gm.WastedPanelChar = &obj(e, "WastedChar", false);
    gm.WastedPanelCar = &obj(e, "WastedCar", false);
    // Points at the on-foot panel to begin with, matching the start on foot.
    gm.WastedPanel = gm.WastedPanelChar;
    gm.WastedCamera = &charCam;
    gm.nosParticles = &obj(e, "NosParticles", false);
    gm.MobilePannel = &obj(e, "Mobile", false);
    gm.MainMenuMobile = &obj(e, "MobileHome", false);
    gm.CarPickMobile = &obj(e, "MobileCars", false);
    gm.AdPopupMobile = &obj(e, "MobileAdvert", false);
    gm.RewardPannelMobile = &obj(e, "MobileReward", false);
    gm.SpawnText = &obj(e, "SpawnText", false);
    GameObject& reset = obj(e, "Reset");
    gm.CarResetBtn = &reset.addComponent<engine::Button>();
    gm.SpeedPanel = &obj(e, "SpeedPanel", false);
    GameObject& wings = obj(e, "WingsParent");
    wings.transform().setLocalPosition({0, 1, 0});
    gm.WingsParent = &wings;
    // One value per wing, by index, so this list and the loop below must keep the same length.
    gm.WingsNosValues = {0, 2, -1};
    for (int i = 0; i < 3; ++i) gm.Wings.push_back(&obj(e, "Wing" + std::to_string(i), false, &wings));

    GameObject& menuGo = e.createObject("PauseMenu");
    auto& menu = menuGo.addComponent<GameplayUI>();
    menu.PausePanel = &obj(e, "PausePanel", false);
    menu.SettingPanel = &obj(e, "SettingPanel", false);
    menu.PausePopup = &obj(e, "PausePopup");
    for (int i = 0; i < 3; ++i) menu.ControlsPressBtns.push_back(&obj(e, "Control" + std::to_string(i)));
    menu.MusicSlider = &obj(e, "MusicSlider").addComponent<engine::Slider>();
    e.createObject("TimePause").addComponent<TimePause>();
    e.createObject("VehicleHooks").addComponent<GameVehicleHooks>();
}

// The run-long objects of the launch scene: GameData, the wallet and the sound manager.
inline void buildRunLong(engine::Engine& e) {
    e.createObject("GameData").addComponent<GameData>();
    e.createObject("Economy").addComponent<Tessel::RacingGame::Economy>();
    GameObject& sm = e.createObject("Sound");
    auto& s = sm.addComponent<Tessel::RacingGame::GamePlaySoundManager>();
    // One silent clip serves all the sources, so no sound file is needed.
    auto clip = std::make_shared<const engine::AudioClip>(engine::AudioClip::silence("Quiet", 1));
    auto source = [&](const char* name) {
        auto& a = e.createObject(name, &sm.transform()).addComponent<engine::AudioSource>();
        a.clip = clip;
        a.loop = true;
        // Nothing sounds on load; a source found playing was started by the code under test.
        a.playOnAwake = false;
        return engine::Ref<engine::AudioSource>(&a);
    };
    s.buttonClick = source("Click");
    s.MainMenuBG = source("MenuMusic");
    s.PlayerMusic = source("GameMusic");
    s.MobileRing = source("Ring");
    s.MissionSuccess = source("Success");
    // An alias of the menu music, not another source: stopping one stops the other.
    s.backgroundMusic = s.MainMenuBG;
}

// Fixture for tests of the gameplay scene. Call start() first, since the helpers need the loaded
// scene; walkTo and enter then act on a parked car by its place, not its id.
class GameplayWorld : public StateWorld {
  protected:
    explicit GameplayWorld(double frameTime = 1.0 / 60.0) : StateWorld(frameTime) {
        // Process-wide, so the destructor sets it back to 0 for the tests that follow.
        engine::Device::setMemoryMB(8000);
        // A run-long flag: each test is a fresh run.
        GameManager::OnetimePlayerAmbience = false;
        scene("Launch", buildRunLong);
        // These scenes are empty; registering them lets code under test load them by name.
        scene("Loading");
        scene("MainMenu");
        scene("LoadingScreen");
        scene("GamePlay", buildScene);
    }
    ~GameplayWorld() override {
        engine::Device::setMemoryMB(0);
        // A test may end paused or slowed; without this the next one would start with that time
        // scale.
        engine::Time::setTimeScale(1);
    }
    // With runLong the launch scene runs a frame first, so GameData, the wallet and the sound
    // manager exist before GamePlay is built. With false they are not made here. The two closing
    // frames let the new scene start up.
    void start(bool runLong = true) {
        if (runLong) boot("Launch");
        if (runLong) w.frames(1);
        boot("GamePlay");
        w.frames(2);
    }
    // Dereferences the instance unchecked, so it is valid only once the gameplay scene is up.
    GameManager& gm() { return *GameManager::instance; }
    // Looks at root objects only; a parked car placed under a parent would not be listed.
    std::vector<DummyCar*> parked() {
        std::vector<DummyCar*> out;
        for (GameObject* r : e().roots())
            if (auto* d = r->getComponent<DummyCar>()) out.push_back(d);
        return out;
    }
    // Allows half a metre along x and z and ignores height, so a car settling a little still
    // counts. Null when the place is empty.
    DummyCar* parkedAt(int place) {
        for (DummyCar* d : parked()) {
            const Vec3 p = d->transform().position();
            if (std::abs(p.x - placeX(place)) < 0.5f && std::abs(p.z - kPlaceZ) < 0.5f) return d;
        }
        return nullptr;
    }
    // The walking character stands by the parked car at `place`, inside its volume.
    void walkTo(int place) {
        // Two metres to the car's left: within the trigger's 2.5 m, yet outside the hull's 0.9 m
        // plus the capsule's 0.35 m. The frames after it let physics report the contact and the
        // offer appear.
        gm().Character->transform().setPosition({placeX(place) - 2.f, 0.05f, kPlaceZ});
        w.frames(3);
    }
    void enter(int place) {
        walkTo(place);
        // A failed ASSERT leaves only this helper; the calling test carries on unless it checks
        // for the failure itself.
        ASSERT_TRUE(gm().CarEnter->activeSelf()) << "no get-in offer at place " << place;
        // Switches control directly instead of pressing the get-in control, which is why the offer
        // is checked first.
        gm().ControlSwitch(true);
        w.frames(2);
    }
};

}  // namespace gameplay_test
