// The ten car models: every build has the children the game looks for, on the layers the game
// gives meaning to; the body's origin is inside the body and above the wheels' contact points, so
// a drivable car settles with its root at kOriginHeight; the meshes are made once per model; the
// stored colour's extra slots exist on the three cars named for them; and the handling numbers
// really make the cars drive differently.
#include "scenes/cars/car_models.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "platform/graphics/graphics_model.h"
#include "platform/physics/physics.h"
#include "platform/traffic/traffic_car.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/car_wheel.h"
#include "platform/vehicle/vehicle_system.h"
#include "state/stored_car_color.h"
#include "state/tags_and_layers.h"
#include "support/test_world.h"

namespace cars = citydrive::cars;
using engine::GameObject;
using engine::Vec3;

namespace {

// A path can name a nested child, with a slash between the steps, as in Body/Mirrors. The result
// is null when nothing has that path, which is what lets the tests below assert that a child
// exists.
GameObject* childOf(GameObject& root, const std::string& path) {
    engine::Transform* t = root.transform().find(path);
    return t ? &t->gameObject() : nullptr;
}

// Calls f on the object itself first and then on its whole subtree, depth first, so a check made
// with it covers the root too. The child list is being walked while f runs, so f should leave the
// hierarchy alone.
void everyObject(GameObject& go, const std::function<void(GameObject&)>& f) {
    f(go);
    for (engine::Transform* ch : go.transform().children()) everyObject(ch->gameObject(), f);
}

// A flat square of 1000 m by 1000 m at height zero. The mesh is filled in while the build scope is
// still open, as the scope closes only when the function returns.
void groundPlane(TestWorld& world) {
    engine::Engine::BuildScope build(world.engine());
    GameObject& ground = world.make("Ground");
    auto& mesh = ground.addComponent<engine::MeshCollider>();
    // Half the side length. The throttle test starts at z -400, which leaves it 900 m of ground
    // towards positive z.
    const float h = 500;
    mesh.vertices = {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
    // Both triangles are wound the same way: for 0, 2, 1 the cross product of the edges 0 to 2 and
    // 0 to 1 points up, and so it does for 0, 3, 2. Swapping two indices would turn a triangle to
    // face down.
    mesh.indices = {0, 2, 1, 0, 3, 2};
}

TEST(CarModels, TenModelsIndexedByIdWithTheThreeNamesThePaintNeeds) {
    const auto& models = cars::carModels();
    ASSERT_EQ(models.size(), 10u);
    std::set<std::string> names;
    int mazda = 0, huracan = 0, centenario = 0;
    for (std::size_t i = 0; i < models.size(); ++i) {
        EXPECT_EQ(models[i].id, static_cast<int>(i));
        names.insert(models[i].objectName);
        // The comparison adds one when the name contains the word and zero when it does not, so
        // each counter ends as the number of models carrying that word, upper and lower case told
        // apart.
        mazda += models[i].objectName.find("Mazda") != std::string::npos;
        huracan += models[i].objectName.find("Huracan") != std::string::npos;
        centenario += models[i].objectName.find("Centenario") != std::string::npos;
    }
    // The set drops duplicates, so ten entries mean ten different names.
    EXPECT_EQ(names.size(), 10u);
    EXPECT_EQ(mazda, 1);
    EXPECT_EQ(huracan, 1);
    EXPECT_EQ(centenario, 1);
    // The first id past the end and the first below zero: a bad id must throw, not be clamped to a
    // neighbouring model.
    EXPECT_THROW(cars::carModel(10), engine::EngineError);
    EXPECT_THROW(cars::carModel(-1), engine::EngineError);
}

TEST(CarModels, EveryBuildHasTheChildrenTheGameLooksFor) {
    TestWorld world;
    for (const cars::CarModel& m : cars::carModels())
        for (cars::CarBuild kind :
             {cars::CarBuild::Drivable, cars::CarBuild::Parked, cars::CarBuild::Showroom}) {
            SCOPED_TRACE(m.objectName + " build " + std::to_string(static_cast<int>(kind)));
            GameObject& car = cars::buildCar(world.engine(), m.id, kind);
            EXPECT_EQ(car.name, m.objectName);
            GameObject* body = childOf(car, "Body");
            // The lines below dereference the body, so a missing one has to end the test here; the
            // models and builds after it are then not tried.
            ASSERT_TRUE(body);
            auto* look = body->getComponent<engine::MeshRenderer>();
            ASSERT_TRUE(look);
            EXPECT_EQ(look->materialCount(), cars::kBodySlotCount);
            EXPECT_GE(look->meshAsset->highestSlot(), cars::kBrakeLightSlot);
            // The next line reads child 0, so the order of the body's children matters: the first
            // one must have a renderer.
            ASSERT_GT(body->transform().childCount(), 0);
            EXPECT_TRUE(body->transform().child(0).gameObject().getComponent<engine::MeshRenderer>());
            for (const char* name : {"ExitLeft", "ExitRight", "LeftChecker", "RightChecker", "Shadow"})
                EXPECT_TRUE(childOf(car, name)) << name;
            for (int i = 0; i < cars::kResetPlaceCount; ++i) {
                GameObject* probe = childOf(car, "ResetProbe" + std::to_string(i));
                ASSERT_TRUE(probe);
                EXPECT_FALSE(probe->activeSelf()) << "a probe runs when it is shown";
                EXPECT_TRUE(childOf(car, "ResetPlace" + std::to_string(i)));
            }
            EXPECT_EQ(childOf(car, cars::kWheelNames[0])->tag, "LeftWheel");
            EXPECT_EQ(childOf(car, cars::kWheelNames[1])->tag, "RightWheel");
            const bool drivable = kind == cars::CarBuild::Drivable;
            // Comparing with the flag checks both directions: the drivable build must have the
            // controller, and the parked and showroom builds must lack it. The wheels and the
            // rigid body below are checked in the same way.
            EXPECT_EQ(car.getComponent<engine::CarController>() != nullptr, drivable);
            for (const char* w : cars::kWheelNames)
                EXPECT_EQ(childOf(car, w)->getComponent<engine::CarWheel>() != nullptr, drivable);
            auto* rb = car.getComponent<engine::Rigidbody>();
            EXPECT_EQ(rb != nullptr, kind != cars::CarBuild::Showroom);
            if (kind == cars::CarBuild::Parked) {
                EXPECT_TRUE(rb->isKinematic);
            }
            if (drivable) {
                EXPECT_EQ(car.tag, "Player");
            }
            const int layer = drivable                         ? layers::kDrivenCar
                              : kind == cars::CarBuild::Parked ? layers::kSolidProps
                                                               : 0;
            // One layer holds for the whole car, root included, so a single child left on another
            // layer fails and is reported by its path.
            everyObject(car, [&](GameObject& go) { EXPECT_EQ(go.layer(), layer) << go.path(); });
            // The exits stand clear of the body, one each side.
            const Vec3 left = childOf(car, "ExitLeft")->transform().localPosition();
            const Vec3 right = childOf(car, "ExitRight")->transform().localPosition();
            // The exits are measured from the root's centre line: for a body 2 m wide, the left
            // one must lie below -1 and the right one above 1.
            EXPECT_LT(left.x, -m.body.width / 2);
            EXPECT_GT(right.x, m.body.width / 2);
            world.engine().destroy(car);
            world.frames(1);
        }
}

TEST(CarModels, TheStoredColoursExtraSlotsPaintTheirCars) {
    TestWorld world;
    const engine::Color blue{0, 0, 1, 1};
    for (const cars::CarModel& m : cars::carModels()) {
        SCOPED_TRACE(m.objectName);
        GameObject& car = cars::buildCar(world.engine(), m.id, cars::CarBuild::Parked);
        auto& body = *childOf(car, "Body")->getComponent<engine::MeshRenderer>();
        body.material(m.paintSlot).color = blue;
        // Called for all ten models, so it must also cope with a car that has no extra slot to
        // paint.
        EXPECT_NO_THROW(StoredCarColor::PaintExtraSlots(car, body, blue));
        auto& mirrors = *childOf(car, "Body/Mirrors")->getComponent<engine::MeshRenderer>();
        const bool mazda = m.objectName.find("Mazda") != std::string::npos;
        // Blue on the Mazda and not blue on the rest. This relies on no other model having mirrors
        // that are pure blue to begin with.
        EXPECT_EQ(mirrors.drawnMaterial(0).color == blue, mazda);
        // What the extra slots paint was drawn in the paint before: the car looks painted whole.
        if (m.objectName.find("Huracan") != std::string::npos) {
            EXPECT_EQ(body.drawnMaterial(cars::kTrimSlot).color, blue);
            // The shared material still holds the model's own paint, so the new colour went to
            // this car alone and other cars using that material keep theirs.
            EXPECT_EQ(body.sharedMaterial(cars::kTrimSlot)->color, m.paint);
        }
        if (m.objectName.find("Centenario") != std::string::npos) {
            EXPECT_EQ(body.drawnMaterial(cars::kAccentSlot).color, blue);
            EXPECT_EQ(body.sharedMaterial(cars::kAccentSlot)->color, m.paint);
        }
    }
}

TEST(CarModels, MeshesAreMadeOncePerModelAndShared) {
    TestWorld world;
    // Asks for all the meshes first, so that the count read next can only rise if building a car
    // makes a mesh again.
    for (int id = 0; id < 10; ++id) cars::carMeshes(id);
    const std::uint64_t before = engine::MeshAsset::builtCount();
    GameObject& a = cars::buildCar(world.engine(), 7, cars::CarBuild::Drivable);
    GameObject& b = cars::buildCar(world.engine(), 7, cars::CarBuild::Showroom);
    // The third car comes from a template while the first two are built directly, so both routes
    // must lead to the same mesh.
    GameObject& c = world.engine().instantiate(cars::carTemplate(7, cars::CarBuild::Parked), {5, 0, 0},
                                               engine::Quat::identity());
    EXPECT_EQ(engine::MeshAsset::builtCount(), before);
    auto body = [&](GameObject& car) {
        return childOf(car, "Body")->getComponent<engine::MeshRenderer>()->meshAsset;
    };
    EXPECT_EQ(body(a), body(b));
    EXPECT_EQ(body(a), body(c));
    // Without this, the two checks above would also pass if all models shared one mesh.
    EXPECT_NE(body(a), cars::carMeshes(8).body);
    EXPECT_EQ(cars::carTemplate(7, cars::CarBuild::Parked), cars::carTemplate(7, cars::CarBuild::Parked));
}

TEST(CarModels, TrafficCarsWearTheModelsMeshesInTheirOwnPaints) {
    TestWorld world;
    const auto& templates = cars::trafficTemplates();
    ASSERT_GE(templates.size(), 6u);
    std::set<std::uint32_t> paints;
    for (const engine::TemplatePtr& t : templates) {
        GameObject& car = world.engine().instantiate(t, {0, 0, 0}, engine::Quat::identity());
        ASSERT_TRUE(car.getComponent<engine::TrafficCar>()) << t->name;
        ASSERT_TRUE(car.getComponent<engine::Rigidbody>());
        // Dynamic: the traffic package drives it by forces, so a contact meets its mass.
        EXPECT_FALSE(car.getComponent<engine::Rigidbody>()->isKinematic);
        auto* body = childOf(car, "Body")->getComponent<engine::MeshRenderer>();
        ASSERT_TRUE(body);
        bool shared = false;
        // True once the body's mesh is that of any of the ten models; which one does not matter.
        for (int id = 0; id < 10; ++id) shared = shared || body->meshAsset == cars::carMeshes(id).body;
        EXPECT_TRUE(shared) << t->name;
        const engine::Color c = body->drawnMaterial(cars::kPaintSlot).color;
        // Packs the paint into one number, eight bits a channel: red 1, green 0.5, blue 0 becomes
        // 255, 127, 0. Fractions are cut off, so paints that differ by less than one step can
        // count as the same.
        paints.insert(static_cast<std::uint32_t>(c.r * 255) << 16 |
                      static_cast<std::uint32_t>(c.g * 255) << 8 | static_cast<std::uint32_t>(c.b * 255));
        // The tyres stand on the road (where the traffic car's root is).
        GameObject* wheel = childOf(car, cars::kWheelNames[0]);
        ASSERT_TRUE(wheel);
        const auto* tyre = wheel->getComponent<engine::MeshRenderer>();
        // The tyre's lowest point plus the wheel's height above the root: a mesh reaching 0.33 m
        // below its centre needs its wheel at 0.33 m, give or take 1 cm.
        EXPECT_NEAR(tyre->meshAsset->boundsMin().y + wheel->transform().localPosition().y, 0.f, 0.01f);
    }
    EXPECT_EQ(paints.size(), templates.size());
}

// Each drivable car, dropped on flat ground, comes to rest on its four wheels with its root at
// the origin height and its body clear of the road.
TEST(CarModels, DrivableCarsSettleOnTheirWheelsAtTheOriginHeight) {
    TestWorld world;
    groundPlane(world);
    std::vector<engine::CarController*> spawned;
    // The cars stand 8 m apart in a row, from x 0 to x 72, so that they settle without touching
    // each other.
    for (int id = 0; id < 10; ++id)
        spawned.push_back(&engine::Vehicles::spawn(cars::carTemplate(id, cars::CarBuild::Drivable),
                                                   {static_cast<float>(id) * 8.f, cars::kOriginHeight, 0},
                                                   engine::Quat::identity(), false, false, true));
    world.seconds(3);
    for (engine::CarController* car : spawned) {
        SCOPED_TRACE(car->gameObject().name);
        const Vec3 p = car->transform().position();
        EXPECT_NEAR(p.y, cars::kOriginHeight, 0.05f);
        for (engine::CarWheel* w : car->wheels()) EXPECT_TRUE(w->grounded);
        // The loop above passes on an empty list, so the number of wheels is checked as well.
        EXPECT_EQ(car->wheels().size(), 4u);
        EXPECT_LT(car->speed, 0.5f);
    }
}

// Full throttle on a straight from a standstill: the free hatch, the heavy van and the Centenario
// are three different cars.
TEST(CarModels, HandlingMakesThemDriveDifferently) {
    // Each run has a world of its own, so no car can affect another's result.
    auto speedAfter = [](int id, float seconds) {
        TestWorld world;
        groundPlane(world);
        engine::CarController& car = engine::Vehicles::spawn(cars::carTemplate(id, cars::CarBuild::Drivable),
                                                             {0, cars::kOriginHeight, -400},
                                                             engine::Quat::identity(), false, false, true);
        // Half a second to settle on the wheels before the throttle opens, so the drop is not part
        // of the timed run.
        world.seconds(0.5);
        car.throttleInput = 1;
        world.seconds(seconds);
        return car.speed;
    };
    const float hatch = speedAfter(0, 6), van = speedAfter(6, 6), hyper = speedAfter(9, 6);
    // The two checks below are relative, so this one makes sure that the hatch really drove. At 80
    // km/h for the hatch, the Centenario must pass 104 and the van must stay under 84.
    EXPECT_GT(hatch, 40.f);
    EXPECT_GT(hyper, hatch * 1.3f);
    EXPECT_LT(van, hatch * 1.05f);
}

}  // namespace
