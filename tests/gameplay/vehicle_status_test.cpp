// The status display while driving: fuel, condition and collision damage, speed, nitro with its
// hooks, the decorations, and the fuel and damage pop-ups.
#include <gtest/gtest.h>

#include "gameplay/dummy_car.h"
#include "gameplay/game_manager.h"
#include "gameplay/player_car.h"
#include "gameplay_world.h"

using namespace gameplay_test;

namespace {

// Drives a car in the gameplay scene and checks the gauges, pop-ups and effects that gm() updates.
// Each driving test calls start() and then enter(), after which cruise() supplies steady motion
// for burning fuel and knock() supplies collisions of exact strength. Fuel and damage are held
// twice, on the visible bar and on DummyCarSwitch, and the tests expect the two to agree.
class VehicleStatusTest : public GameplayWorld {
  protected:
    // The default makes one frame equal to one fuel tick, which the tick-by-tick tests rely on;
    // FuelRateTest passes other frame times.
    explicit VehicleStatusTest(double frameTime = 1.0 / 60.0) : GameplayWorld(frameTime) {}
    // Holds the driven car at a steady 10 m/s for `s` seconds of game time.
    void cruise(double s) {
        // Rounded, not cut off: 10.0 / 60 divided by the frame time may come out a hair under 10,
        // and losing that frame would shift every tick count that follows.
        const int n = static_cast<int>(std::lround(s / w.frameTime()));
        for (int i = 0; i < n; ++i) {
            // Set again before each frame, because drag and the wheels change the speed and a
            // standing car burns nothing.
            gm().rb->setVelocity({0, 0, 10});
            w.frames(1);
        }
    }
    // A knock from a body on `layer` at `speed` m/s.
    void knock(int layer, float speed) {
        GameObject& other = e().createObject("Knocker");
        other.setLayer(layer);
        engine::Collision c;
        c.gameObject = &other;
        c.relativeVelocity = {0, 0, speed};
        // Calls the handler directly with a hand-made collision, so the layer and speed are
        // exactly those asked for and the car is not actually pushed.
        gm().PlayerCar->getComponent<PlayerCar>()->OnCollisionEnter(c);
        e().destroy(other);
    }
};

// The parameter is a frame rate, which the constructor turns into the frame time of the world.
class FuelRateTest : public VehicleStatusTest, public testing::WithParamInterface<int> {
  protected:
    FuelRateTest() : VehicleStatusTest(1.0 / GetParam()) {}
};

// The design's figure is per frame at 60 frames a second; the tank lasts as long at any rate.
TEST_P(FuelRateTest, FuelBurnsPerSixtiethOfASecondOfGameTime) {
    start();
    enter(1);
    cruise(1.0);
    // Sixty ticks of 0.00015 take 0.009 and leave 0.991. The tolerance is just over one tick,
    // which allows for rounding at the ends of the second.
    EXPECT_NEAR(gm().FuelbarPng->fillAmount(), 1.f - 60 * 0.00015f, 0.00016f);
    EXPECT_FLOAT_EQ(gm().DummyCarSwitch->FuelAmount, gm().FuelbarPng->fillAmount());
}
// Burning per frame instead of per time would use 0.0045 at 30 frames a second and 0.036 at 240,
// both far outside the tolerance.
INSTANTIATE_TEST_SUITE_P(FrameRates, FuelRateTest, testing::Values(30, 60, 144, 240));

TEST_F(VehicleStatusTest, AStandingCarBurnsNothingAndNothingBurnsAtTimeScaleZero) {
    start();
    enter(1);
    w.seconds(1);
    EXPECT_FLOAT_EQ(gm().FuelbarPng->fillAmount(), 1.f);
    // The status update on its own, at time scale 0 with the car still rolling.
    engine::Time::setTimeScale(0);
    // Calls Update() directly instead of stepping the world: no pop-up holds the stop here, so a
    // real frame would let the keeper set the scale back to 1.
    for (int i = 0; i < 30; ++i) {
        gm().rb->setVelocity({0, 0, 10});
        gm().Update();
    }
    EXPECT_FLOAT_EQ(gm().FuelbarPng->fillAmount(), 1.f);
}

TEST_F(VehicleStatusTest, TheTankWarnsAfterSixThousandTicksAndEmptiesAfter6667IntoThePopup) {
    start();
    enter(1);
    // 5990 ticks' worth already burnt: 1 - 5990 x 0.00015.
    gm().FuelbarPng->setFillAmount(1.f - 5990 * 0.00015f);
    // Ten ticks bring the count to 6000, and 1 - 6000 x 0.00015 is 0.1. The warning needs less
    // than that, so it comes with tick 6001 just below.
    cruise(10.0 / 60);
    EXPECT_FALSE(gm().lowFuelAnim->enabled()) << "6000 ticks bring it to exactly 0.1";
    cruise(1.0 / 60);
    EXPECT_TRUE(gm().lowFuelAnim->enabled());
    EXPECT_TRUE(gm().onetimeFuelAnimPlay);
    // Brings the count to 6666, which leaves 1 - 0.9999 = 0.0001. The next tick asks for 0.00015,
    // more than is left, so the bar stops at exactly zero and the pop-up opens.
    cruise(665.0 / 60);
    EXPECT_GT(gm().FuelbarPng->fillAmount(), 0.f);
    EXPECT_FALSE(gm().PopupOn);
    cruise(1.0 / 60);
    EXPECT_EQ(gm().FuelbarPng->fillAmount(), 0.f);
    EXPECT_TRUE(gm().PopupOn);
    EXPECT_TRUE(gm().AdPopupFuel->activeSelf());
    EXPECT_TRUE(gm().PopupPanel->activeSelf());
    EXPECT_EQ(engine::Time::timeScale(), 0.f);
    EXPECT_FLOAT_EQ(gm().rb->drag, 2.f);
    EXPECT_FALSE(gm().CarScript->engineRunning);
    EXPECT_FALSE(gm().ContinueFuel->activeSelf());
    // The pop-up's fill runs on real time: the game clock stands still under it.
    w.seconds(3.1);
    EXPECT_TRUE(gm().ContinueFuel->activeSelf());
    EXPECT_EQ(engine::Time::timeScale(), 0.f) << "the keeper leaves a pop-up's stop alone";

    // Has to undo everything the empty tank caused: the pop-up and its hold, the stopped time, the
    // drag of 2, the dead engine and the low-fuel warning.
    gm().FuelSuccess();
    w.frames(1);
    EXPECT_FALSE(gm().PopupOn);
    EXPECT_EQ(engine::Time::timeScale(), 1.f);
    // Full again (less the tick of this frame's rolling).
    EXPECT_NEAR(gm().FuelbarPng->fillAmount(), 1.f, 0.00016f);
    EXPECT_NEAR(gm().DummyCarSwitch->FuelAmount, 1.f, 0.00016f);
    EXPECT_FLOAT_EQ(gm().rb->drag, 0.01f);
    EXPECT_TRUE(gm().CarScript->engineRunning);
    EXPECT_FALSE(gm().AdPopupFuel->activeSelf());
    EXPECT_FALSE(gm().ContinueFuel->activeSelf());
    EXPECT_FALSE(gm().lowFuelAnim->enabled());
    // The same car can run dry again.
    gm().FuelbarPng->setFillAmount(0.0001f);
    cruise(2.0 / 60);
    EXPECT_TRUE(gm().PopupOn);
}

TEST_F(VehicleStatusTest, CollisionDamageKeepsItsCooldownItsLayersAndItsSpeedThreshold) {
    start();
    enter(1);
    // The rows build on one another, and waitFirst is the pause before each knock. The second
    // comes 1 s after the first hit and is ignored; the third comes at 2.1 s and counts. The last
    // follows two ignored knocks without a wait and still does damage, so a knock that does
    // nothing must not start the cooldown.
    const struct {
        int layer;
        float speed;
        float waitFirst;
        float expected;
    } cases[] = {
        {26, 6, 0, 0.9f},     // a damaging hit
        {26, 6, 1.0f, 0.9f},  // inside the 2 s cooldown
        {29, 6, 1.1f, 0.8f},  // after it
        {26, 5, 2.1f, 0.8f},  // exactly 5 does nothing
        {27, 9, 0, 0.8f},     // another layer
        {29, 5.1f, 0, 0.7f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.layer << " " << c.speed);
        w.seconds(c.waitFirst);
        knock(c.layer, c.speed);
        EXPECT_NEAR(gm().DamagebarPng->fillAmount(), c.expected, 1e-5f);
        EXPECT_NEAR(gm().DummyCarSwitch->DamageAmount, c.expected, 1e-5f);
    }
    // No damage while a pop-up stands.
    w.seconds(2.1);
    // The cooldown has run out by now, so only the pop-up can be what stops this knock.
    gm().PopupOn = true;
    knock(26, 9);
    EXPECT_NEAR(gm().DamagebarPng->fillAmount(), 0.7f, 1e-5f);
}

TEST_F(VehicleStatusTest, TenKnocksWreckTheCarTheEighthWarnsAndTheRepairBringsItBack) {
    start();
    enter(1);
    // Each knock takes a tenth. The eighth leaves 0.2 and starts the warning, and the tenth leaves
    // nothing and opens the pop-up.
    for (int hit = 1; hit <= 10; ++hit) {
        SCOPED_TRACE(hit);
        knock(26, 8);
        EXPECT_EQ(gm().lowDamageAnim->enabled(), hit >= 8);
        EXPECT_EQ(gm().PopupOn, hit == 10);
        // Just over the 2 s cooldown, so that each knock counts. There is no wait after the tenth,
        // so the checks below see the pop-up as it opens.
        if (hit < 10) w.seconds(2.05);
    }
    EXPECT_EQ(gm().DamagebarPng->fillAmount(), 0.f);
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.05f);
    EXPECT_TRUE(gm().AdPopupDamage->activeSelf());
    EXPECT_FALSE(gm().CarScript->engineRunning);
    EXPECT_FLOAT_EQ(gm().rb->drag, 2.f);
    // At 0.05 the game clock would need a minute; the fill is on real time.
    w.seconds(3.1);
    EXPECT_TRUE(gm().ContinueDamage->activeSelf());
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.05f);
    gm().DamageSuccess();
    w.frames(1);
    EXPECT_FALSE(gm().PopupOn);
    EXPECT_FLOAT_EQ(gm().DamagebarPng->fillAmount(), 1.f);
    EXPECT_FLOAT_EQ(gm().DummyCarSwitch->DamageAmount, 1.f);
    EXPECT_TRUE(gm().CarScript->engineRunning);
    EXPECT_FALSE(gm().lowDamageAnim->enabled());
    EXPECT_EQ(engine::Time::timeScale(), 1.f);
}

TEST_F(VehicleStatusTest, TheSpeedReadOutShowsLeadingZeros) {
    start();
    enter(1);
    // The text is rounded, but the zeros follow the unrounded speed: 9.9 reads "10" and still
    // shows both zeros, while 10 itself drops the first. The same happens at 99.9 and 100 with the
    // second.
    const struct {
        float speed;
        const char* text;
        bool zero1, zero2;
    } cases[] = {{9.9f, "10", true, true},
                 {10, "10", false, true},
                 {99.9f, "100", false, true},
                 {100, "100", false, false},
                 {0, "0", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        gm().CarScript->speed = c.speed;
        // Updates the display by hand, so no simulated frame comes between and replaces the speed
        // just written.
        gm().Update();
        EXPECT_EQ(gm().CarSpeed->text, c.text);
        EXPECT_EQ(gm().SpeedZero1->activeSelf(), c.zero1);
        EXPECT_EQ(gm().SpeedZero2->activeSelf(), c.zero2);
    }
}

TEST_F(VehicleStatusTest, ANitroBurstPullsTheCameraBackEnlargesTheWheelsAndTheBrakeEndsIt) {
    start();
    enter(1);
    // Copied before the burst, as the figures the camera must return to once the brake has ended
    // it.
    const CamData spec = gm().CamSpecs[gm().CarId];
    gm().NosFill->setFillAmount(0.99f);
    gm().NosInput();
    EXPECT_EQ(engine::Vehicles::boostInput(), 0.f) << "only a full gauge starts a burst";

    gm().NosFill->setFillAmount(1);
    gm().NosInput();
    EXPECT_EQ(engine::Vehicles::boostInput(), 1.f);
    EXPECT_TRUE(gm().nosParticles->activeSelf());
    // Slightly longer than the wheel tween, whose end also brings out the wing.
    w.seconds(1.1);
    EXPECT_NEAR(gm().CarWheelLeft->transform().localScale().x, 2.f, 0.01f);
    EXPECT_NEAR(gm().CarWheelRight->transform().localScale().x, 2.f, 0.01f);
    int shown = 0;
    for (auto& wing : gm().Wings) shown += wing->activeSelf() ? 1 : 0;
    EXPECT_EQ(shown, 1) << "the nitro decoration comes at the end of the wheel tween";
    EXPECT_EQ(gm().WingsParent->transform().localPosition(), gm().WingsNosValues);
    // The camera is checked only after this further second, 2.1 s into the burst.
    w.seconds(1);
    EXPECT_NEAR(gm().VehicleCamera->distance, 9.f, 0.01f);
    EXPECT_NEAR(gm().VehicleCamera->height, 3.f, 0.01f);

    // The brake, driving forwards, ends it.
    gm().rb->setVelocity({0, 0, 8});
    auto* brake = gm().CarData->find("Brake")->getComponent<engine::DriveButton>();
    ASSERT_TRUE(brake->pointerDown({0, 0}));
    EXPECT_EQ(engine::Vehicles::boostInput(), 0.f);
    EXPECT_FALSE(gm().nosParticles->activeSelf());
    EXPECT_FLOAT_EQ(gm().rb->drag, 2.f);
    // The second material of the car body glows only while the brake is held; the check after
    // pointerUp() expects it dark again.
    EXPECT_TRUE(
        gm().PlayerCar->getComponent<PlayerCar>()->CarBody->material(1).isKeywordEnabled("_EMISSION"));
    // The wing has to vanish with the press itself, whereas the wheels and the camera take about a
    // second to go back.
    shown = 0;
    for (auto& wing : gm().Wings) shown += wing->activeSelf() ? 1 : 0;
    EXPECT_EQ(shown, 0);
    w.seconds(1.1);
    EXPECT_NEAR(gm().CarWheelLeft->transform().localScale().x, 1.f, 0.01f);
    EXPECT_NEAR(gm().VehicleCamera->distance, spec.DefaultCamDistance, 0.01f);
    EXPECT_NEAR(gm().VehicleCamera->height, spec.DefaultCamHeight, 0.01f);
    brake->pointerUp();
    EXPECT_FLOAT_EQ(gm().rb->drag, 0.01f);
    EXPECT_FALSE(
        gm().PlayerCar->getComponent<PlayerCar>()->CarBody->material(1).isKeywordEnabled("_EMISSION"));
}

TEST_F(VehicleStatusTest, TheBrakeWhileReversingAndTheControlsWhileWalkingLeaveTheDragAlone) {
    start();
    auto* brake = gm().CarData->find("Brake")->getComponent<engine::DriveButton>();
    // Switched on by hand so that the button can take a press although nobody is driving.
    gm().CarData->setActive(true);
    EXPECT_TRUE(brake->pointerDown({0, 0}));  // walking: nothing to act on, nothing breaks
    brake->pointerUp();
    gm().CarData->setActive(false);
    EXPECT_EQ(e().errorCount(), 0u);

    enter(1);
    gm().CarScript->direction = -1;
    // A value that neither braking (2) nor free rolling (0.01) uses. Finding 0.01 afterwards shows
    // that a press with direction -1 sets the rolling drag and does not brake.
    gm().rb->drag = 0.3f;
    brake->pointerDown({0, 0});
    EXPECT_FLOAT_EQ(gm().rb->drag, 0.01f);
}

TEST_F(VehicleStatusTest, TheNitroGaugeFollowsTheReserveAndRefillsThreeSecondsAfterTheBurn) {
    start();
    enter(1);
    engine::CarController& car = *gm().CarScript;
    // Thirty units a second, so one second of burst takes the reserve from 100 to about 70 and the
    // gauge, which shows the reserve divided by 100, to about 0.7.
    car.nitroConsumption = 30;
    gm().NosInput();
    engine::VehicleSystem& sys = engine::Vehicles::system();
    // Feeds the throttle from the test in place of the player's controls. It is switched off again
    // at the end because the vehicle system is shared.
    sys.scriptDrive.active = true;
    sys.scriptDrive.inputs.throttle = 1;
    w.seconds(1);
    EXPECT_NEAR(car.nitroReserve, 70.f, 1.f);
    EXPECT_NEAR(gm().NosFill->fillAmount(), car.nitroReserve / 100.f, 1e-4f);
    engine::Vehicles::setBoostInput(0);
    // Stays just inside the three-second delay, so the reserve must not have moved yet.
    w.seconds(2.9);
    const float held = car.nitroReserve;
    EXPECT_NEAR(held, 70.f, 1.f);
    // About 0.1 s of this is still delay. The remaining 0.9 s at 20 units a second adds roughly
    // 18, which lies between the two bounds below.
    w.seconds(1);
    EXPECT_GT(car.nitroReserve, held + 10.f) << "refills at two thirds of the burn rate";
    EXPECT_LT(car.nitroReserve, held + 20.f);
    EXPECT_LT(gm().NosFill->fillAmount(), 1.f);
    w.seconds(4);
    EXPECT_FLOAT_EQ(gm().NosFill->fillAmount(), 1.f);
    sys.scriptDrive.active = false;
}

TEST_F(VehicleStatusTest, ABurstWithTheReserveDownToEightIsUndoneNextFrame) {
    start();
    enter(1);
    gm().CarScript->nitroReserve = 8;
    // The gauge is filled by hand while the reserve stays at 8. The start looks only at the gauge
    // and lets the burst begin; the next frame looks at the reserve and ends it.
    gm().NosFill->setFillAmount(1);
    gm().NosInput();
    EXPECT_EQ(engine::Vehicles::boostInput(), 1.f);
    w.frames(1);
    EXPECT_EQ(engine::Vehicles::boostInput(), 0.f);
    EXPECT_FALSE(gm().nosParticles->activeSelf());
}

TEST_F(VehicleStatusTest, DecorationsPickTheirOwnIndexAndAnEmptyListIsSkipped) {
    start();
    gm().DriftWingsOn();
    int shown = 0;
    for (auto& wing : gm().Wings) shown += wing->activeSelf() ? 1 : 0;
    EXPECT_EQ(shown, 1);
    gm().DriftWingsOff();
    shown = 0;
    for (auto& wing : gm().Wings) shown += wing->activeSelf() ? 1 : 0;
    EXPECT_EQ(shown, 0);

    // With no wings there is no index to pick, so each of the four calls must return without
    // touching the list; an error from any of them would show in the count.
    gm().Wings.clear();
    gm().WingsForNosOn();
    gm().DriftWingsOn();
    gm().WingsForNosOff();
    gm().DriftWingsOff();
    EXPECT_EQ(e().errorCount(), 0u);
}

}  // namespace
