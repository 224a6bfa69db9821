// The door-side checkers, the reset probe's one look, and the per-layer draw distances.
#include <gtest/gtest.h>

#include "gameplay/player_car.h"
#include "missions/cull_distance.h"
#include "missions/left_checker.h"
#include "missions/left_raycast.h"
#include "missions/right_checker.h"
#include "platform/graphics/camera.h"
#include "platform/physics/physics.h"
#include "support/test_world.h"

using namespace engine;

namespace {

// Builds each car by hand in an empty TestWorld and moves bodies by setting their transforms. The
// checkers therefore see just the overlaps a test sets up.
class SideCheckersTest : public ::testing::Test {
  protected:
    TestWorld w;
    Engine& e() { return w.engine(); }

    // Kinematic, so gravity and contacts leave the body at `at` until the test moves it. The
    // collider is a half-unit cube, which spans 0.25 to each side of `at`.
    GameObject& body(const std::string& name, Vec3 at) {
        GameObject& go = w.make(name);
        go.transform().setPosition(at);
        auto& rb = go.addComponent<Rigidbody>();
        rb.isKinematic = true;
        go.addComponent<BoxCollider>().size = {0.5f, 0.5f, 0.5f};
        return go;
    }
};

// The left trigger reaches from z -1 to 1 around the car. A covers z 0.25 to 0.75 and B covers
// -0.75 to -0.25, so both stand in it at once. Moving A away clears the flag while B still
// overlaps, which a counter of bodies would not do.
TEST_F(SideCheckersTest, OneFlagNotACountAnyLeaverFreesTheDoor) {
    GameObject& carGo = w.make("Car");
    auto& car = carGo.addComponent<PlayerCar>();
    GameObject& left = w.make("LeftChecker", &carGo.transform());
    left.transform().setLocalPosition({-2, 1, 0});
    left.addComponent<BoxCollider>().isTrigger = true;
    left.getComponent<BoxCollider>()->size = {1, 1, 2};
    left.addComponent<LeftChecker>().car = &car;
    GameObject& right = w.make("RightChecker", &carGo.transform());
    right.transform().setLocalPosition({2, 1, 0});
    right.addComponent<BoxCollider>().isTrigger = true;
    right.getComponent<BoxCollider>()->size = {1, 1, 2};
    right.addComponent<RightChecker>().car = &car;

    GameObject& a = body("A", {-2, 1, 0.5f});
    GameObject& b = body("B", {-2, 1, -0.5f});
    // The flags change through trigger callbacks, so physics needs a few frames after each
    // placement or move before they can be read.
    w.frames(3);
    EXPECT_TRUE(car.leftRaycastchecker);
    EXPECT_FALSE(car.rightRaycastchecker);
    a.transform().setPosition({-10, 1, 0});
    w.frames(3);
    EXPECT_FALSE(car.leftRaycastchecker) << "B still stands there, yet the door counts as free";
    (void)b;
    // C is made only now, so the check above could show that bodies on the left leave the right
    // flag alone.
    body("C", {2, 1, 0});
    w.frames(3);
    EXPECT_TRUE(car.rightRaycastchecker);
}

TEST_F(SideCheckersTest, AProbeOutsideItsCarsResetPlacesIsAFaultOfTheTemplate) {
    GameObject& carGo = w.make("Car");
    carGo.addComponent<PlayerCar>();
    GameObject& probe = w.make("Probe", &carGo.transform());
    // The probe is switched off while it is put together, so ResetNumber is already 2 when the
    // component first runs. The test gives the car no reset places, which puts index 2 out of
    // range.
    probe.setActive(false);
    probe.addComponent<LeftRaycast>().ResetNumber = 2;
    probe.setActive(true);
    w.frames(2);
    EXPECT_GE(e().errorCount(), 1u);
    EXPECT_TRUE(w.logged("ResetPositions"));
    EXPECT_TRUE(probe.activeSelf()) << "the failed look is logged, the probe waits for a fixed template";
}

TEST(CullDistanceTest, TheCameraGetsItsLayerTableAndOtherLayersKeepTheFarPlane) {
    TestWorld w;
    GameObject& go = w.make("Camera");
    auto& cam = go.addComponent<Camera>();
    cam.farClipPlane = 500;
    go.addComponent<CullDistance>();
    w.frames(1);
    // Layers 7 and 26 to 30 have distances of their own. Layers 0, 21 and 31 stand for those
    // without one and must report the far plane of 500 set above.
    const struct {
        int layer;
        float drawn;
    } cases[] = {{7, 300},  {26, 80}, {27, 80},  {28, 90}, {29, 300},
                 {30, 350}, {0, 500}, {21, 500}, {31, 500}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(cam.drawDistance(c.layer), c.drawn) << "layer " << c.layer;
}

}  // namespace
