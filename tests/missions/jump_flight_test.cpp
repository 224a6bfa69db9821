// The jump measurement in flight, on the gameplay test scene: the measured minimum of free fall
// from just above and just below, a hard landing that is no second jump, the car's own underbody,
// the camera's swing out and back with the live texts, and a jump left open by getting out.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gameplay/gameplay_world.h"
#include "missions/jump_missions.h"
#include "platform/ui/text.h"
#include "platform/vehicle/chase_camera.h"
#include "state/tags_and_layers.h"

using namespace gameplay_test;

namespace {

class JumpMissionsTest : public GameplayWorld {
  protected:
    void SetUp() override {
        start();
        GameObject& go = e().createObject("JumpMissions");
        jumps = &go.addComponent<JumpMissions>();
        jumps->TextJumpHeight = &obj(e(), "TextJumpHeight").addComponent<engine::Text>();
        jumps->TextJumpDistance = &obj(e(), "TextJumpDistance").addComponent<engine::Text>();
        w.frames(1);
        enter(1);
    }
    void TearDown() override { jumps = nullptr; }

    // The driven car's body stands still with its origin `height` metres above the ground.
    void lift(float height, Vec3 velocity = {}) {
        GameObject& car = *gm().PlayerCar;
        const Vec3 p = car.transform().position();
        car.transform().setPosition({p.x, height, p.z});
        gm().rb->setVelocity(velocity);
    }
    std::string heightText() const { return jumps->TextJumpHeight->text; }
    std::string distanceText() const { return jumps->TextJumpDistance->text; }

    JumpMissions* jumps = nullptr;
};

// Just above the measured minimum the short fall is a jump, paid at landing, its texts cleared a
// second later; just below it nothing happens. The car then hits the ground at 7 to 10 m/s, hard
// enough to push its origin into the road: that is no second jump and no second reward.
TEST_F(JumpMissionsTest, AJumpNeedsMoreThanFiveMetresOfFreeFall) {
    const struct {
        float height;
        bool jump;
    } cases[] = {{5.25f, true}, {4.8f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        gm().MoneyAnim->setActive(false);
        gm().MoneyParticle->setActive(false);
        lift(c.height);
        w.frames(1);
        EXPECT_EQ(jumps->jumping(), c.jump);
        EXPECT_EQ(heightText() != "", c.jump);
        w.seconds(0.3);
        EXPECT_FALSE(jumps->jumping());
        EXPECT_EQ(gm().MoneyAnim->activeSelf(), c.jump);
        EXPECT_EQ(gm().MoneyParticle->activeSelf(), c.jump);
        gm().MoneyAnim->setActive(false);
        w.seconds(1.2);  // down on the road and a second after the landing
        EXPECT_FALSE(jumps->jumping());
        EXPECT_FALSE(gm().MoneyAnim->activeSelf()) << "the landing on the road read as another jump";
        EXPECT_EQ(heightText(), "");
        EXPECT_EQ(distanceText(), "");
    }
}

// The ray passes through the car's own colliders (here an underbody hanging below the origin) and
// through trigger volumes; a solid block the same size under the car is ground.
TEST_F(JumpMissionsTest, OnlySolidCollidersOtherThanTheCarsOwnAreGround) {
    GameObject& under = obj(e(), "Underbody", true, &*gm().PlayerCar);
    auto& hang = under.addComponent<engine::BoxCollider>();
    hang.size = {1, 3, 1};
    hang.center = {0, -2.f, 0};
    under.setLayer(layers::kDrivenCar);
    const struct {
        bool trigger;
        bool flying;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trigger ? "a trigger volume below" : "a solid block below");
        GameObject& block = obj(e(), "Block");
        block.transform().setPosition({placeX(1), 55, kPlaceZ});
        auto& box = block.addComponent<engine::BoxCollider>();
        box.size = {20, 2, 20};
        box.isTrigger = c.trigger;
        lift(60);
        w.frames(2);
        EXPECT_EQ(jumps->jumping(), c.flying);
        e().destroy(block);
        lift(4);  // the underbody clear of the ground
        w.frames(2);
        EXPECT_FALSE(jumps->jumping());
    }
}

// While the car flies the camera swings out and the texts run; the frame of the take-off already
// counts; after the landing the camera swings back to the car's own view.
TEST_F(JumpMissionsTest, TheFlightShowsItsAirTimeAndDistanceAndSwingsTheCamera) {
    engine::ChaseCamera& cam = *gm().VehicleCamera;
    gm().ExitBtn->setActive(true);
    lift(40, {12, 0, 16});  // 20 m/s across the ground
    w.frames(1);
    ASSERT_TRUE(jumps->jumping());
    EXPECT_FLOAT_EQ(jumps->AirTime, static_cast<float>(w.frameTime()));
    EXPECT_FALSE(gm().ExitBtn->activeSelf());
    w.seconds(1.6);
    EXPECT_NEAR(cam.distance, 10.5f, 1e-3);
    EXPECT_NEAR(cam.height, 6.4f, 1e-3);
    EXPECT_NEAR(cam.pitchAngle, 40.f, 1e-3);
    const float air = jumps->AirTime;
    EXPECT_NEAR(air, 1.6 + w.frameTime(), 0.02);
    char expected[64];
    std::snprintf(expected, sizeof expected, "Jump Air Time: %.1fs", air);
    EXPECT_EQ(heightText(), expected);
    EXPECT_EQ(distanceText().rfind("Jump Distance: ", 0), 0u);
    const float shown = std::stof(distanceText().substr(15));
    EXPECT_NEAR(shown, 20.f * air, 0.8f);  // drag takes a little off
    w.seconds(3);
    ASSERT_FALSE(jumps->jumping());
    EXPECT_TRUE(gm().ExitBtn->activeSelf());
    const CamData& spec = gm().CamSpecs[static_cast<std::size_t>(gm().CarId)];
    EXPECT_NEAR(cam.distance, spec.DefaultCamDistance, 1e-3);
    EXPECT_NEAR(cam.height, spec.DefaultCamHeight, 1e-3);
    EXPECT_NEAR(cam.pitchAngle, 5.2f, 1e-3);
    EXPECT_EQ(jumps->AirTime, 0.f);
}

TEST_F(JumpMissionsTest, AStraightDropShowsNoDistance) {
    lift(12);
    w.seconds(0.5);
    ASSERT_TRUE(jumps->jumping());
    EXPECT_EQ(distanceText(), "Jump Distance: 0.0m");
}

// Getting out mid-flight leaves the jump open; the next frame on the ground after driving again
// lands it.
TEST_F(JumpMissionsTest, AJumpLeftInTheAirLandsWhenThePlayerDrivesAgain) {
    lift(30);
    w.frames(2);
    ASSERT_TRUE(jumps->jumping());
    ASSERT_TRUE(static_cast<bool>(jumps->carBody));
    gm().ControlSwitch(false);
    w.frames(1);
    EXPECT_FALSE(static_cast<bool>(jumps->carBody));
    w.seconds(2);
    EXPECT_TRUE(jumps->jumping());
    EXPECT_NE(heightText(), "");
    EXPECT_FALSE(gm().MoneyAnim->activeSelf());
    // The parked twin came back up where the car was left: back to its place on the ground.
    for (DummyCar* d : parked())
        if (d->transform().position().y > 10) d->transform().setPosition({placeX(1), 0.05f, kPlaceZ});
    enter(1);
    w.frames(2);
    EXPECT_FALSE(jumps->jumping());
    EXPECT_TRUE(gm().MoneyAnim->activeSelf());
}

TEST_F(JumpMissionsTest, StuntsSwitchOnAndOff) {
    for (int i = 0; i < 3; ++i) jumps->Stunts.push_back(&obj(e(), "Stunt" + std::to_string(i), false));
    jumps->StuntsOn();
    for (const auto& s : jumps->Stunts) EXPECT_TRUE(s->activeSelf());
    jumps->StuntsOff();
    for (const auto& s : jumps->Stunts) EXPECT_FALSE(s->activeSelf());
}

}  // namespace
