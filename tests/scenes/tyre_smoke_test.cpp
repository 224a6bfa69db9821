// The drift's tyre smoke on every drivable car: one plume at each rear wheel, near the ground,
// blowing back and up out of the car rather than forwards into its body, where the chase camera
// never saw it; light against the asphalt; hidden until the drift detector shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gameplay/player_car.h"
#include "platform/graphics/particle_system.h"
#include "platform/vehicle/car_wheel.h"
#include "scenes/cars/car_models.h"
#include "scenes/gameplay_cars.h"
#include "support/test_world.h"

namespace {

namespace cars = citydrive::cars;
using engine::Vec3;

// Builds each car model in turn with its drivable parts, then checks its smoke object while it is
// still hidden. Every rear wheel is paired with the plume closest to its hub, and that plume's
// place, direction, colour and rate are tested. The car is destroyed before the next model is
// built.
TEST(TyreSmoke, EveryDrivableCarPuffsBehindEachRearWheel) {
    TestWorld w;
    for (const cars::CarModel& model : cars::carModels()) {
        SCOPED_TRACE(model.objectName);
        engine::GameObject* root = nullptr;
        {
            engine::Engine::BuildScope scope(w.engine());
            root = &cars::buildCar(w.engine(), model.id, cars::CarBuild::Drivable);
            scenes::gameplay::addDrivableParts(*root, model.id, {model.paintSlot, model.lightSlot});
        }
        const PlayerCar& car = *root->getComponent<PlayerCar>();
        ASSERT_TRUE(car.Smokes);
        EXPECT_FALSE(car.Smokes->activeSelf()) << "no smoke until a drift";

        std::vector<const engine::CarWheel*> rear;
        for (const engine::CarWheel* wheel : root->getComponentsInChildren<engine::CarWheel>(true))
            if (!wheel->front) rear.push_back(wheel);
        ASSERT_EQ(rear.size(), 2u);
        // Smokes is inactive at this point, so the search has to include inactive objects.
        const std::vector<engine::ParticleSystem*> plumes =
            car.Smokes->getComponentsInChildren<engine::ParticleSystem>(true);
        ASSERT_EQ(plumes.size(), rear.size()) << "one plume a rear wheel";

        const Vec3 carForward = root->transform().forward();
        for (const engine::CarWheel* wheel : rear) {
            const Vec3 hub = wheel->transform().position();
            // Pairs by distance, so the order of the plumes doesn't matter. The size checks above
            // ensure that there is one to find.
            const auto nearest = std::min_element(plumes.begin(), plumes.end(), [&](auto* a, auto* b) {
                return Vec3::distance(a->transform().position(), hub) <
                       Vec3::distance(b->transform().position(), hub);
            });
            const engine::Transform& t = (*nearest)->transform();
            EXPECT_LT(Vec3::distance(t.position(), hub), 0.8f) << wheel->gameObject().name;
            EXPECT_LT(t.position().y, hub.y + 0.2f) << "down by the tyre";
            // Both vectors have unit length, so a dot product below -0.8 keeps the plume within
            // about 37 degrees of straight back.
            EXPECT_LT(Vec3::dot(t.forward(), carForward), -0.8f) << "blowing back, out of the car";
            EXPECT_GT(t.forward().y, 0.2f) << "and up";
            const engine::Color c = (*nearest)->startColor;
            // Testing the smallest channel rules out a tint: 1, 1, 0.8 would give 0.8 and fail.
            EXPECT_GT(std::min({c.r, c.g, c.b}), 0.9f) << "light against the asphalt";
            EXPECT_GE((*nearest)->rateOverTime, 30.f);
        }
        // Two wheels could both pick the same plume above, so this checks the pair itself. Offsets
        // of 0.7 and -0.7 give true and false, which differ.
        EXPECT_NE(plumes[0]->transform().position().x - root->transform().position().x > 0,
                  plumes[1]->transform().position().x - root->transform().position().x > 0)
            << "one on each side";
        w.engine().destroy(*root);
        w.frames(1);
    }
}

}  // namespace
