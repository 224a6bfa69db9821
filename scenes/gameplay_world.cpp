/*
 * Assembles the gameplay scene's static surroundings from primitive shapes and hands back the
 * positions at which the rest of the scene is to be placed. Ground, roads, buildings, lamps and
 * lake are created in one pass through buildWorld, which shares small helpers for drawn-only and
 * solid shapes. The returned WorldPlaces carries coordinates that fit this layout, so moving the
 * car park or the roads means changing those numbers too. The second half is independent: it
 * checks a GameManager whose fields have already been filled and reports a gap by object path and
 * field name.
 */
#include "scenes/gameplay_world.h"

#include <memory>
#include <string>

#include "gameplay/game_manager.h"
#include "platform/graphics/graphics_model.h"
#include "platform/physics/physics.h"
#include "platform/traffic/road_network.h"
#include "scenes/cars/car_models.h"

namespace scenes::gameplay {

using engine::Color;
using engine::GameObject;
using engine::Vec3;

namespace {

constexpr int kBuildingLayer = 7;
constexpr int kSolidPropLayer = 29;

engine::MaterialPtr material(const char* name, Color c) {
    return std::make_shared<engine::Material>(name, c);
}

// Adds a renderer and no collider, so whatever gets its shape from here alone, such as the road
// strips and the lake surface, can be seen but not touched.
void look(GameObject& go, engine::MeshKind kind, Vec3 size, engine::MaterialPtr mat) {
    auto& r = go.addComponent<engine::MeshRenderer>();
    r.mesh = kind;
    r.size = size;
    r.setSharedMaterial(std::move(mat));
}

// The collider and the mesh take the same size, so what is seen is what is hit. The position is
// the centre of the box: one standing on the ground needs y at half its height.
GameObject& box(engine::Engine& e, const std::string& name, Vec3 centre, Vec3 size, engine::MaterialPtr mat,
                int layer) {
    GameObject& go = e.createObject(name);
    go.transform().setPosition(centre);
    go.addComponent<engine::BoxCollider>().size = size;
    look(go, engine::MeshKind::Box, size, std::move(mat));
    go.setLayer(layer);
    return go;
}

}  // namespace

// A small town square until the city grid stands here: a field with a road loop round it, a row
// of buildings, a lake and the car park where the five cars wait.
WorldPlaces buildWorld(engine::Engine& e) {
    GameObject& sun = e.createObject("Sun");
    sun.transform().setRotation(engine::Quat::euler(50, -30, 0));
    sun.addComponent<engine::Light>().intensity = 1.1f;

    GameObject& ground = e.createObject("Ground");
    // Half the edge length, so the ground spans -400 to 400 on both axes and the drawn plane is
    // 800 wide.
    const float h = 400;
    auto& mesh = ground.addComponent<engine::MeshCollider>();
    mesh.vertices = {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
    // Index order decides which way a triangle faces. For 0, 2, 1 the edges (2h, 0, 2h) and (2h,
    // 0, 0) have the cross product (0, 4h², 0), which points up, and 0, 3, 2 gives the same.
    // Swapping two indices turns that triangle to face down.
    mesh.indices = {0, 2, 1, 0, 3, 2};
    look(ground, engine::MeshKind::Plane, {2 * h, 0, 2 * h}, material("Grass", {0.35f, 0.55f, 0.3f}));

    GameObject& roadsGo = e.createObject("Roads");
    auto& roads = roadsGo.addComponent<engine::RoadNetwork>();
    // The two loops list their corners in opposite directions, this one setting off along +z and
    // the next along +x, which makes one lane each way, 4 apart.
    roads.addLoop({{-80, 0, -80}, {-80, 0, 80}, {80, 0, 80}, {80, 0, -80}}, 50);
    roads.addLoop({{-84, 0, -84}, {84, 0, -84}, {84, 0, 84}, {-84, 0, 84}}, 50);
    const engine::MaterialPtr asphalt = material("Asphalt", {0.18f, 0.18f, 0.2f});
    // A strip centred on 82 and 9 wide covers 77.5 to 86.5, leaving 2.5 outside each lane at 80
    // and 84. The length of 175 reaches 87.5, enough to close the corners. The height of 0.01
    // keeps the strips from flickering against the ground plane at y 0.
    const struct {
        const char* name;
        Vec3 at, size;
    } strips[] = {{"RoadWest", {-82, 0.01f, 0}, {9, 0, 175}},
                  {"RoadEast", {82, 0.01f, 0}, {9, 0, 175}},
                  {"RoadNorth", {0, 0.01f, 82}, {175, 0, 9}},
                  {"RoadSouth", {0, 0.01f, -82}, {175, 0, 9}},
                  {"CarPark", {0, 0.01f, 20}, {70, 0, 16}}};
    for (const auto& s : strips) {
        GameObject& go = e.createObject(s.name, &roadsGo.transform());
        go.transform().setPosition(s.at);
        look(go, engine::MeshKind::Plane, s.size, asphalt);
    }

    const Color facades[4] = {
        {0.75f, 0.7f, 0.62f}, {0.55f, 0.6f, 0.7f}, {0.7f, 0.5f, 0.45f}, {0.6f, 0.65f, 0.55f}};
    for (int i = 0; i < 8; ++i) {
        // (i * 5) % 4 runs 0, 1, 2, 3 and repeats, giving heights of 12, 19, 26 and 33.
        const float height = 12.f + 7.f * static_cast<float>((i * 5) % 4);
        // Centres run from x -70 to 70 with gaps of 6. The last building ends at x 77, just short
        // of the east road's edge at 77.5.
        box(e, "Building" + std::to_string(i), {-70.f + 20.f * static_cast<float>(i), height / 2, 60},
            {14, height, 12}, material("Facade", facades[i % 4]), kBuildingLayer);
    }
    for (int i = 0; i < 6; ++i)
        box(e, "Lamp" + std::to_string(i), {-50.f + 20.f * static_cast<float>(i), 2.5f, 32}, {0.3f, 5, 0.3f},
            material("Steel", {0.4f, 0.42f, 0.45f}), kSolidPropLayer);

    GameObject& water = e.createObject("Lake");
    water.tag = "Water";
    water.transform().setPosition({-40, 0.75f, -40});
    // A trigger reports overlap without blocking, so bodies can enter the lake. The volume reaches
    // from y 0 to 1.5, while the drawn surface lies at 0.75 - 0.73 = 0.02, just above the ground.
    auto& volume = water.addComponent<engine::BoxCollider>();
    volume.size = {30, 1.5f, 24};
    volume.isTrigger = true;
    GameObject& surface = e.createObject("Surface", &water.transform());
    surface.transform().setLocalPosition({0, -0.73f, 0});
    look(surface, engine::MeshKind::Plane, {30, 0, 24}, material("Water", {0.15f, 0.35f, 0.7f, 0.85f}));

    WorldPlaces places;
    places.playerSpawn = {{0, 0.02f, 8}, engine::Quat::identity()};
    // The cars stand at x -24, -12, 0, 12 and 24 along the centre line of the car park, which
    // spans x -35 to 35.
    for (int i = 0; i < 5; ++i)
        places.parkedCars.push_back(
            {{-24.f + 12.f * static_cast<float>(i), citydrive::cars::kOriginHeight, 20},
             engine::Quat::identity()});
    // The room test looks to the character's right from chest height; the called car stands there.
    places.phoneRoomTestLocal = {{0, 1, 0}, engine::Quat::lookRotation(Vec3::right())};
    places.phoneSpawnLocal = {{4, citydrive::cars::kOriginHeight, 0}, engine::Quat::identity()};
    places.dogPlace = {{1.5f, 0, 7}, engine::Quat::identity()};
    // Borrowed pointer: the component belongs to the Roads object and must not be used after that
    // object is gone.
    places.roads = &roads;
    return places;
}

namespace {

template <class T>
void need(const GameManager& gm, const T& ref, const char* field) {
    if (!ref) engine::raise(gm.gameObject().path() + ": GameManager." + field + " is not set");
}

}  // namespace

// A reference added to GameManager is not covered until it gets its own line here. Equal sizes are
// all the per-car arrays need, so three empty ones pass, and CamSpecs is compared by size alone.
void checkGameManager(const GameManager& gm) {
// #f turns the field's name into the text of the message, so the two cannot drift apart when a
// field is renamed.
#define CITYDRIVE_NEED(f) need(gm, gm.f, #f)
    CITYDRIVE_NEED(Character);
    CITYDRIVE_NEED(CharacterUI);
    CITYDRIVE_NEED(CharacterCamera);
    CITYDRIVE_NEED(VehicleCamera);
    CITYDRIVE_NEED(CarData);
    CITYDRIVE_NEED(Dog);
    CITYDRIVE_NEED(CarEnter);
    CITYDRIVE_NEED(CarSwitch);
    CITYDRIVE_NEED(ExitBtn);
    CITYDRIVE_NEED(TrafficSpawner);
    CITYDRIVE_NEED(CharacterCamComponent);
    CITYDRIVE_NEED(CarCamComponent);
    CITYDRIVE_NEED(FuelbarPng);
    CITYDRIVE_NEED(DamagebarPng);
    CITYDRIVE_NEED(NosFill);
    CITYDRIVE_NEED(FuelFillPng);
    CITYDRIVE_NEED(DamageFillPng);
    CITYDRIVE_NEED(ContinueFuel);
    CITYDRIVE_NEED(ContinueDamage);
    CITYDRIVE_NEED(PopupPanel);
    CITYDRIVE_NEED(AdPopupFuel);
    CITYDRIVE_NEED(AdPopupDamage);
    CITYDRIVE_NEED(WastedPanelChar);
    CITYDRIVE_NEED(WastedPanelCar);
    CITYDRIVE_NEED(MobilePannel);
    CITYDRIVE_NEED(MainMenuMobile);
    CITYDRIVE_NEED(CarPickMobile);
    CITYDRIVE_NEED(AdPopupMobile);
    CITYDRIVE_NEED(RewardPannelMobile);
    CITYDRIVE_NEED(SpawnText);
    CITYDRIVE_NEED(RaycastPoint);
    CITYDRIVE_NEED(CarSpawnPos);
    CITYDRIVE_NEED(CarResetBtn);
#undef CITYDRIVE_NEED
    if (gm.DummyCarPos.size() != 5)
        engine::raise(gm.gameObject().path() + ": GameManager.DummyCarPos needs 5 places");
    for (std::size_t i = 0; i < gm.DummyCarPos.size(); ++i)
        if (!gm.DummyCarPos[i])
            engine::raise(gm.gameObject().path() + ": GameManager.DummyCarPos[" + std::to_string(i) +
                          "] is not set");
    // Must come before the loop below, which indexes DummyCars with the size of Cars.
    if (gm.Cars.size() != gm.DummyCars.size() || gm.Cars.size() != gm.CamSpecs.size())
        engine::raise(gm.gameObject().path() +
                      ": GameManager.Cars, DummyCars and CamSpecs must share car ids");
    for (std::size_t id = 0; id < gm.Cars.size(); ++id)
        if (!gm.Cars[id] || !gm.DummyCars[id])
            engine::raise(gm.gameObject().path() + ": GameManager has no template for car " +
                          std::to_string(id));
}

}  // namespace scenes::gameplay
