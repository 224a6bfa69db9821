// The jump measurement on the test scene's flat ground: a car held high is in the air, measured
// with the camera swung out, and its landing pays the coin reward and counts a jump one second
// later; a car near the ground, or with CanJump set, is never jumping.
#include "missions/jump_missions.h"

#include "missions/mission_world.h"
#include "platform/vehicle/chase_camera.h"

using missions_test::MissionWorld;

namespace {

JumpMissions& jumps() { return *JumpMissions::Instance; }

TEST_F(MissionWorld, AJumpIsMeasuredLiveAndItsLandingPaysAndCounts) {
    ASSERT_TRUE(JumpMissions::Instance);
    ASSERT_TRUE(jumps().carBody) << "the entry handed over no body";
    engine::Rigidbody& rb = *gm().rb;
    const engine::Vec3 start = rb.transform().position();
    rb.transform().setPosition(start + engine::Vec3{0, 12, 0});
    rb.setVelocity({0, 0, 12});
    w.frames(2);
    ASSERT_TRUE(jumps().jumping());
    w.seconds(0.5);
    EXPECT_NE(jumps().TextJumpHeight->text.find("Jump Air Time: "), std::string::npos);
    EXPECT_NE(jumps().TextJumpDistance->text.find("Jump Distance: "), std::string::npos);
    EXPECT_FALSE(gm().ExitBtn->activeSelf());
    EXPECT_GT(gm().VehicleCamera->distance, gm().CamSpecs[gm().CarId].DefaultCamDistance);
    const int jumpsBefore = mh().JumpCount;
    const int coinsBefore = coinsHeld();
    for (int i = 0; i < 600 && jumps().jumping(); ++i) w.frames(1);
    ASSERT_FALSE(jumps().jumping());
    EXPECT_TRUE(gm().MoneyAnim->activeSelf());
    EXPECT_TRUE(gm().ExitBtn->activeSelf());
    EXPECT_EQ(mh().JumpCount, jumpsBefore) << "counted before its second";
    w.seconds(1.1);
    EXPECT_EQ(mh().JumpCount, jumpsBefore - 1);
    EXPECT_EQ(jumps().TextJumpHeight->text, "");
    w.seconds(2);
    EXPECT_EQ(coinsHeld(), coinsBefore + 50);
}

// Below the ray's 5 m a car is on the ground; the car's own colliders and trigger volumes under it
// are never ground.
TEST_F(MissionWorld, HeightAboveSolidGroundDecidesTheAirAndTriggersAreNotGround) {
    engine::Rigidbody& rb = *gm().rb;
    const engine::Vec3 p = rb.transform().position();
    {
        engine::Engine::BuildScope scope(e());
        engine::GameObject& volume = e().createObject("Volume");
        volume.transform().setPosition({p.x, p.y + 20, p.z});
        auto& box = volume.addComponent<engine::BoxCollider>();
        box.isTrigger = true;
        box.size = {10, 2, 10};
    }
    struct Case {
        float above;
        bool air;
    };
    for (const Case c : {Case{3.f, false}, Case{4.7f, false}, Case{5.6f, true}, Case{24.f, true}}) {
        SCOPED_TRACE(c.above);
        rb.transform().setPosition({p.x, c.above, p.z});
        rb.setVelocity({0, 0, 0});
        rb.isKinematic = true;
        w.frames(1);
        EXPECT_EQ(jumps().jumping(), c.air);
        rb.isKinematic = false;
        rb.transform().setPosition(p);
        w.seconds(2);
        ASSERT_FALSE(jumps().jumping());
    }
}

TEST_F(MissionWorld, WithCanJumpSetNothingIsMeasured) {
    jumps().CanJump = true;
    engine::Rigidbody& rb = *gm().rb;
    rb.transform().setPosition(rb.transform().position() + engine::Vec3{0, 30, 0});
    w.frames(3);
    EXPECT_FALSE(jumps().jumping());
    EXPECT_FALSE(gm().MoneyAnim->activeSelf());
}

}  // namespace
