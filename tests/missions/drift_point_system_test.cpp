// Drift points driven by the detector's flag and the car's speed: two seconds of drift above the
// threshold before points flow, the multiplier's cap, the end of a drift with its final box, and
// the coin reward at 100 points but not below.
#include "missions/drift_point_system.h"

#include "missions/mission_world.h"

using missions_test::MissionWorld;

namespace {

DriftPointSystem& drift() { return *DriftPointSystem::Instance; }

class DriftWorld : public MissionWorld {
  protected:
    // Holds the drift flag and the speed (km/h, and the body's velocity to match) for `s` seconds.
    void hold(bool drifting, float kmh, double s) {
        for (int i = 0, n = static_cast<int>(s * 60 + 0.5); i < n; ++i) {
            speed(kmh);
            gm().rb->setVelocity({0, 0, kmh / 3.6f});
            drift().isDrifting = drifting;
            w.frames(1);
        }
    }
};

TEST_F(DriftWorld, PointsFlowOnlyAfterTwoSecondsAboveTheThreshold) {
    hold(true, 40, 3);
    EXPECT_FALSE(drift().scoring()) << "below 50 km/h nothing counts";
    EXPECT_FLOAT_EQ(drift().driftPoints, 0);
    hold(true, 72, 1);
    hold(false, 72, 0.5);  // a short drift's time is carried into the next
    hold(true, 72, 0.9);
    EXPECT_FALSE(drift().scoring());
    hold(true, 72, 0.3);
    EXPECT_TRUE(drift().scoring());
    EXPECT_GT(drift().driftPoints, 0);
    EXPECT_TRUE(drift().DriftPointBG->activeSelf());
    EXPECT_EQ(drift().multiplierText->text.substr(0, 2), "x1");
}

TEST_F(DriftWorld, TheMultiplierSettlesAtItsCapAndShowsFivePointZero) {
    hold(true, 72, 2.1);
    hold(true, 72, 22);
    EXPECT_GE(drift().driftMultiplier, drift().maxMultiplier);
    EXPECT_LT(drift().driftMultiplier, drift().maxMultiplier + 0.01f);
    EXPECT_EQ(drift().multiplierText->text, "x5.0");
}

// 20 m/s at multiplier ~1 earns about 20 points a second: a drift ended just under 100 pays
// nothing, one ended at 100 or more pays 50 once; the final score shows in its box.
TEST_F(DriftWorld, ADriftOfAHundredPointsPaysOnceAndLessPaysNothing) {
    struct Case {
        double scoringSeconds;
        bool pays;
    };
    for (const Case c : {Case{3.3, false}, Case{4.0, true}}) {
        SCOPED_TRACE(c.scoringSeconds);
        const int before = coinsHeld();
        hold(true, 72, 2.0);
        hold(true, 72, c.scoringSeconds);
        const float points = drift().driftPoints;
        EXPECT_EQ(points >= 100.f, c.pays) << points;
        hold(false, 72, 1.2);
        EXPECT_FALSE(drift().scoring());
        EXPECT_FLOAT_EQ(drift().driftPoints, 0);
        EXPECT_TRUE(drift().DriftPointBGAnimated->activeSelf());
        EXPECT_EQ(drift().driftPointsTextAnimated->text, fmt::format("{:.0f}", points));
        hold(false, 0, 3);
        EXPECT_EQ(coinsHeld(), before + (c.pays ? 50 : 0));
    }
}

TEST_F(DriftWorld, TheDetectorSwitchesTheTyreSmokeWithTheRearSlip) {
    PlayerCar& car = *gm().PlayerCar->getComponent<PlayerCar>();
    EXPECT_FALSE(car.Smokes->activeSelf());
    // A car sliding sideways: the rear wheels report the slip.
    gm().CarScript->setEnabled(true);
    gm().rb->setVelocity({12, 0, 2});
    w.frames(3);
    EXPECT_TRUE(drift().isDrifting);
    EXPECT_TRUE(car.AllowTireSmokes);
    EXPECT_TRUE(car.Smokes->activeSelf());
    gm().rb->setVelocity({0, 0, 0});
    w.seconds(1);
    EXPECT_FALSE(drift().isDrifting);
    EXPECT_FALSE(car.Smokes->activeSelf());
}

}  // namespace
