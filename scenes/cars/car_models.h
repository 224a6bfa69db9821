// The ten car models of the game, one per showroom car id (0 the free car), and the builder that
// puts one together in a scene: the drivable car the player drives, the parked car that stands in
// the street and is entered, and the looks-only car of the menus' pedestals.
//
// A model is a handful of numbers: the body's profile (length, width, heights of its bonnet,
// cabin and boot), its wheels, its paint, how it handles (mass, engine, grip, top speed) and how
// the chase camera follows it. Its meshes are made from these once per run and shared by every
// car of that model (platform/graphics/mesh_asset.h).
//
// What buildCar makes, under the root object named `objectName` (every car the same):
//
//   <objectName>            root. Drivable: Rigidbody, BoxCollider (the lower body), CarController;
//                           tag "Player", every object on layer 21 (layers::kDrivenCar).
//                           Parked: a kinematic Rigidbody, the same BoxCollider and a trigger
//                           BoxCollider round the car where the player is offered the car (the
//                           entry zone); every object on layer 29 (layers::kSolidProps).
//                           Showroom: no physics, layer 0.
//     Body                  MeshRenderer of the body; material slots kPaintSlot .. kAccentSlot.
//       Mirrors             the body's first child: the door mirrors, their own renderer (slot 0
//                           is the paint on the car named "Mazda", trim on the others).
//     Cabin                 BoxCollider of the cabin (Drivable and Parked).
//     WheelFrontLeft        tag "LeftWheel"   } a MeshRenderer each (tyre slot 0, rim slot 1);
//     WheelFrontRight       tag "RightWheel"  } Drivable: a CarWheel each (front ones steer).
//     WheelRearLeft, WheelRearRight
//     ExitLeft, ExitRight   where the walking character steps out on the driver's left and right:
//                           on the ground beside the front door.
//     LeftChecker, RightChecker
//                           door-side volumes (a trigger BoxCollider each, Drivable only) along
//                           the doors, for the side checkers the game adds.
//     ResetProbe0 .. 3      hidden probe anchors of the reset-place search; probe i stands in the
//                           car and looks (its forward) towards ResetPlace i, kResetProbeDistance
//                           long. The chain order is 0, 1, 2, 3 (left, right, behind, ahead).
//     ResetPlace0 .. 3      the car's candidate reset places: 5 m to the left, right, behind and
//                           ahead, a little above the car's resting height so a reset car drops in.
//     Shadow                a soft dark patch on the ground under the car.
//     Sounds                (Drivable) the nitro loop and blow-off sources the controller plays.
//
// The root is the car's origin: it sits inside the body, kOriginHeight above the ground when the
// car rests on its wheels, so a ray cast down from it starts above the road. A place for a car
// (CityPlaces) is given at that height.
#pragma once

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/graphics/mesh_asset.h"

namespace citydrive::cars {

// Metres from the ground to every car's root at rest.
inline constexpr float kOriginHeight = 0.55f;
inline constexpr float kResetProbeDistance = 6.f;
inline constexpr int kResetPlaceCount = 4;

// The body's material slots (PlayerCar's ColorMaterialNumber and LightMaterialNumber).
inline constexpr int kPaintSlot = 0;
inline constexpr int kGlassSlot = 1;
inline constexpr int kTrimSlot = 2;  // bumpers, grille, sills: painted on the "Huracan"
inline constexpr int kHeadlightSlot = 3;
inline constexpr int kBrakeLightSlot = 4;  // lit by the "_EMISSION" keyword
inline constexpr int kAccentSlot = 5;      // stripes and spoiler: painted on the "Centenario"
inline constexpr int kBodySlotCount = 6;

inline constexpr const char* kWheelNames[4] = {"WheelFrontLeft", "WheelFrontRight", "WheelRearLeft",
                                               "WheelRearRight"};

enum class BodyStyle { Hatchback, Saloon, Coupe, Pickup, Suv, Van, Supercar };

struct BodyShape {
    BodyStyle style = BodyStyle::Saloon;
    float length = 4.4f;  // bumper to bumper, metres
    float width = 1.8f;
    float clearance = 0.18f;    // ground to the sills
    float beltHeight = 0.9f;    // ground to the bonnet and the bottom of the side windows
    float roofHeight = 1.45f;   // ground to the roof
    float bonnetLength = 1.1f;  // front bumper to the windscreen's foot
    float windscreenRun = 0.7f;
    float roofLength = 1.3f;
    float rearWindowRun = 0.55f;  // the rest, to the rear bumper, is the boot (or a pickup's bed)
    float cabinInset = 0.14f;     // the roof is this much narrower each side than the body
    float noseDrop = 0.12f;       // the front face stands this much lower than the bonnet
    float tailDrop = 0.08f;
    bool spoiler = false;
    bool stripes = false;
    float wheelRadius = 0.33f;
    float wheelWidth = 0.22f;
    float wheelBase = 2.6f;
};

enum class DriveLayout { FrontWheels, RearWheels, AllWheels };

struct Handling {
    float mass = 1300;         // kilograms
    float engineTorque = 300;  // newton metres at the peak (the car's power)
    float topSpeed = 200;      // km/h
    float tyreGrip = 1.f;      // scales the behaviour preset's grip
    DriveLayout drive = DriveLayout::RearWheels;
    float maxSteerAngle = 34;  // degrees
    float downforce = 1.2f;    // newtons per (m/s)²
    float nitroForce = 6000;   // newtons
};

// The chase camera's values for this car: what the game's per-car camera record holds.
struct ChaseCameraValues {
    float defaultDistance = 6;
    float defaultHeight = 2;
    float newDistance = 8;  // further back while nitro burns
    float newHeight = 2.5f;
};

struct CarModel {
    int id = 0;
    std::string objectName;   // the root object's name; "Mazda", "Huracan", "Centenario" for three
    std::string displayName;  // as the showroom shows it
    BodyShape body;
    engine::Color paint;
    engine::Color accent;  // stripes, spoiler (the paint itself on the Centenario)
    Handling handling;
    ChaseCameraValues camera;
    int paintSlot = kPaintSlot;
    int lightSlot = kBrakeLightSlot;
};

// Ten entries, index == id.
const std::vector<CarModel>& carModels();
// The model of `id`; a bad id raises.
const CarModel& carModel(int id);

// The shared meshes of a model, made the first time they are asked for.
struct CarMeshes {
    engine::MeshAssetPtr body;
    engine::MeshAssetPtr mirrors;
    engine::MeshAssetPtr wheel;
    engine::MeshAssetPtr shadow;
};
const CarMeshes& carMeshes(int id);

enum class CarBuild { Drivable, Parked, Showroom };

// Builds one car's objects (see the top of this file) under `parent`, or at the scene's root. For
// a template, call it on the template's root through buildCarInto. A bad id raises.
engine::GameObject& buildCar(engine::Engine& e, int id, CarBuild kind, engine::GameObject* parent = nullptr);
// Gives `root` (a template's fresh root object) the car's components and children; its name
// becomes the model's objectName.
void buildCarInto(engine::GameObject& root, int id, CarBuild kind);
// A template that builds the car (made once per id and kind, so instances share it).
engine::TemplatePtr carTemplate(int id, CarBuild kind);

// The city's traffic: everyday models in everyday paints, each a dynamic body with a
// TrafficCar on the model's shared meshes (body, mirrors, wheels, shadow; no exits, probes or
// controller). The traffic spawner puts every object on its own layer.
const std::vector<engine::TemplatePtr>& trafficTemplates();

}  // namespace citydrive::cars
