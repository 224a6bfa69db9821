/*
 * Adds the game's components to an already built car model and wires them to child objects looked
 * up by name. A drivable car gets a PlayerCar on its root as the hub: it holds the exit points,
 * reset places, first probe and smoke, while the door checkers point back to it. A parked car gets
 * a DummyCar instead, with only its id, body and paint slot. The model's children, wheels and
 * colliders must exist before either function runs, since a missing one raises an error.
 */
#include "scenes/gameplay_cars.h"

#include <string>

#include "gameplay/car_rumble.h"
#include "gameplay/dummy_car.h"
#include "gameplay/player_car.h"
#include "missions/left_checker.h"
#include "missions/left_raycast.h"
#include "missions/right_checker.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/graphics/particle_system.h"
#include "platform/physics/physics.h"
#include "platform/vehicle/car_wheel.h"
#include "state/tags_and_layers.h"

namespace scenes::gameplay {

using engine::GameObject;

namespace {

// Also the number of ResetPlace and ResetProbe children a drivable model must have, numbered from
// 0.
constexpr int kProbeCount = 4;
constexpr float kProbeDistance = 6.f;

GameObject& require(GameObject& root, const std::string& child, const char* what) {
    GameObject* go = root.find(child);
    if (!go) engine::raise(root.path() + "/" + child + " is missing: " + what);
    return *go;
}

engine::MeshRenderer& body(GameObject& root) {
    GameObject& go = require(root, "Body", "the car's body renderer carries its paint and lights");
    auto* r = go.getComponent<engine::MeshRenderer>();
    if (!r) engine::raise(go.path() + " has no MeshRenderer: the paint and the brake lights need one");
    return *r;
}

}  // namespace

// Shifting 1 by the layer number gives that layer's bit, and the inverted mask clears it while
// leaving the other default layers as they are.
int resetProbeLayers() { return engine::kDefaultRaycastLayers & ~(1 << layers::kDrivenCar); }

void addDrivableParts(GameObject& root, int id, CarSlots slots) {
    if (root.getComponentsInChildren<engine::CarWheel>(true).size() < 4)
        engine::raise(root.path() + " has fewer than four wheels (CarWheel): a drivable car needs them");

    auto& car = root.addComponent<PlayerCar>();
    car.id = id;
    root.addComponent<CarRumble>();
    car.riderPosLeft = &require(root, "ExitLeft", "the exit point on the driver's left");
    car.riderPosRight = &require(root, "ExitRight", "the exit point on the right");
    car.CarBody = &body(root);
    car.ColorMaterialNumber = slots.paint;
    car.LightMaterialNumber = slots.brakeLights;
    // Slots count from 0, so the default slots 0 and 1 need a body with at least two materials:
    // with one, 1 >= 1 raises the error.
    if (slots.paint >= car.CarBody->materialCount() || slots.brakeLights >= car.CarBody->materialCount())
        engine::raise(car.CarBody->gameObject().path() + " lacks the paint or brake-light material slot");

    GameObject& left = require(root, "LeftChecker", "the left door's volume");
    left.addComponent<LeftChecker>().car = &car;
    GameObject& right = require(root, "RightChecker", "the right door's volume");
    right.addComponent<RightChecker>().car = &car;

    GameObject* previous = nullptr;
    for (int i = 0; i < kProbeCount; ++i) {
        GameObject& place = require(root, "ResetPlace" + std::to_string(i), "a reset place");
        car.ResetPositions.push_back(&place);
        GameObject& probe = require(root, "ResetProbe" + std::to_string(i), "a reset probe");
        auto& ray = probe.addComponent<LeftRaycast>();
        ray.distance = kProbeDistance;
        ray.layers = resetProbeLayers();
        // Place i is pushed in the same pass, so this number is also the index of the probe's
        // place in ResetPositions.
        ray.ResetNumber = i;
        probe.setActive(false);
        // Each probe is linked one pass late, once its successor is found: pass 1 sets probe 0's
        // Next to probe 1. The last probe gets no Next here.
        if (previous) previous->getComponent<LeftRaycast>()->Next = &probe;
        previous = &probe;
    }
    car.LeftResetChecker = &require(root, "ResetProbe0", "the first reset probe");

    // The tyre smoke: one plume behind each rear wheel, blowing back and up out of the wheel arch,
    // dense and near white so that it reads against the asphalt from the chase camera. `Smokes`
    // is what the drift detector switches.
    GameObject& smoke = root.engine().createObject("Smokes", &root.transform());
    smoke.setLayer(root.layer());
    for (const engine::CarWheel* wheel : root.getComponentsInChildren<engine::CarWheel>(true)) {
        if (wheel->front) continue;
        // Smokes is given no pose of its own, so the wheel's position in the root's space serves
        // as the plume's local position.
        const engine::Vec3 at = root.transform().inverseTransformPoint(wheel->transform().position());
        GameObject& plume =
            root.engine().createObject(at.x < 0 ? "SmokeRearLeft" : "SmokeRearRight", &smoke.transform());
        plume.setLayer(root.layer());
        // Height is measured from the tyre's bottom: a wheel centre at 0.4 with radius 0.35 puts
        // the plume at 0.3.
        plume.transform().setLocalPosition({at.x, at.y - wheel->radius + 0.25f, at.z - 0.35f});
        // Facing back and 25 degrees up, a little out to its side.
        plume.transform().setLocalRotation(engine::Quat::euler(-25, at.x < 0 ? 190.f : 170.f, 0));
        auto& puff = plume.addComponent<engine::ParticleSystem>();
        puff.rateOverTime = 45;
        // At 45 puffs a second, a life of 0.9 s keeps about 40 alive in each plume.
        puff.startLifetime = 0.9f;
        puff.startSize = 0.5f;
        puff.startSpeed = 2.2f;
        puff.startColor = {0.96f, 0.96f, 0.96f, 0.55f};
    }
    smoke.setActive(false);
    car.Smokes = &smoke;
}

void addParkedParts(GameObject& root, int id, CarSlots slots) {
    bool zone = false;
    // Only colliders on the root itself count, and one trigger among them is enough.
    for (auto* c : root.getComponents<engine::Collider>()) zone = zone || c->isTrigger;
    if (!zone)
        engine::raise(root.path() + " has no trigger volume on its root: the car could never be entered");
    auto& car = root.addComponent<DummyCar>();
    car.id = id;
    car.CarBody = &body(root);
    car.ColorMaterialNumber = slots.paint;
}

}  // namespace scenes::gameplay
