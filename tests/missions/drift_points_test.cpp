// Drift points on the gameplay test scene, beside drift_point_system_test.cpp: a drift too slow to
// count, short drifts that add up to the warm-up, the points' rate, a drift frozen while the player
// walks, and the tyre smoke without drift points in the scene.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gameplay/gameplay_world.h"
#include "missions/drift_point_system.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

using namespace gameplay_test;

namespace {

class DriftPointsTest : public GameplayWorld {
  protected:
    explicit DriftPointsTest(double frameTime = 1.0 / 60.0) : GameplayWorld(frameTime) {}
    void SetUp() override {
        start();
        GameObject& go = e().createObject("DriftPointSystem");
        drift = &go.addComponent<DriftPointSystem>();
        drift->DriftPointBG = &obj(e(), "DriftPointBG", false);
        drift->MultiplierBG = &obj(e(), "MultiplierBG", false);
        drift->DriftPointBGAnimated = &obj(e(), "DriftPointBGAnimated", false);
        drift->driftPointsText = &obj(e(), "DriftPoints", false).addComponent<engine::Text>();
        drift->multiplierText = &obj(e(), "Multiplier", false).addComponent<engine::Text>();
        drift->driftPointsTextAnimated = &obj(e(), "FinalPoints").addComponent<engine::Text>();
        drift->DriftBar = &img(e(), "DriftBar", 0);
        w.frames(1);
        enter(1);
    }
    void TearDown() override { drift = nullptr; }

    // Slides for `s` seconds of game time at `speed` m/s (straight on, the drift flag held by hand:
    // no detector in this scene).
    void slide(double s, float speed, bool drifting = true) {
        const int n = static_cast<int>(std::lround(s / w.frameTime()));
        for (int i = 0; i < n; ++i) {
            drift->isDrifting = drifting;
            gm().rb->setVelocity({0, 0, speed});
            w.frames(1);
        }
    }
    bool boxesShown() const { return drift->DriftPointBG->activeSelf() && drift->MultiplierBG->activeSelf(); }

    DriftPointSystem* drift = nullptr;
};

constexpr float kFast = 20.f;  // 72 km/h
constexpr float kSlow = 12.f;  // 43 km/h

TEST_F(DriftPointsTest, BelowTheSpeedThresholdNothingCounts) {
    slide(4, kSlow);
    EXPECT_FALSE(drift->scoring());
    EXPECT_EQ(drift->driftTime(), 0.f);
    EXPECT_EQ(drift->driftPoints, 0.f);
    EXPECT_FALSE(boxesShown());
}

// Short drifts above the threshold add up until one passes two seconds.
TEST_F(DriftPointsTest, ShortDriftsAddUpToTheWarmUp) {
    slide(1.5, kFast);
    slide(1, kFast, false);
    EXPECT_FALSE(drift->scoring());
    EXPECT_NEAR(drift->driftTime(), 1.5f, 0.02f);
    EXPECT_EQ(drift->driftPoints, 0.f);
    slide(0.4, kFast);
    EXPECT_FALSE(drift->scoring());
    slide(0.2, kFast);
    EXPECT_TRUE(drift->scoring());
    EXPECT_GT(drift->driftPoints, 0.f);
    EXPECT_TRUE(boxesShown());
    EXPECT_TRUE(drift->driftPointsText->gameObject().activeSelf());
}

// A second of scoring at 20 m/s with the multiplier growing from 1 to 1.2: about 22 points.
TEST_F(DriftPointsTest, PointsFlowAtSpeedTimesTheMultiplier) {
    slide(2, kFast);
    ASSERT_FALSE(drift->scoring());
    slide(1, kFast);
    EXPECT_NEAR(drift->driftMultiplier, 1.2f, 0.01f);
    EXPECT_NEAR(drift->driftPoints, 22.f, 0.8f);
    EXPECT_EQ(drift->driftPointsText->text, fmt::format("{:.0f}", drift->driftPoints));
    EXPECT_EQ(drift->multiplierText->text, "x1.2");
    // The bar fills while the multiplier grows.
    EXPECT_GT(drift->DriftBar->fillAmount(), 0.5f);
}

// Getting out during a scoring drift freezes it on screen; it ends (and pays) in the first frame
// after the player drives again without drifting.
TEST_F(DriftPointsTest, ADriftLeftForAWalkEndsWhenThePlayerDrivesAgain) {
    slide(8, kFast);
    ASSERT_TRUE(drift->scoring());
    ASSERT_GE(drift->driftPoints, 100.f);
    const float points = drift->driftPoints;
    const std::string shown = drift->driftPointsText->text;
    gm().ControlSwitch(false);
    drift->isDrifting = false;
    w.seconds(3);
    EXPECT_TRUE(drift->scoring());
    EXPECT_EQ(drift->driftPoints, points);
    EXPECT_EQ(drift->driftPointsText->text, shown);
    EXPECT_TRUE(boxesShown());
    // Back in: the car was parked where it was left, 160 m up the road.
    DummyCar* left = nullptr;
    for (DummyCar* d : parked())
        if (!left || d->transform().position().z > left->transform().position().z) left = d;
    ASSERT_NE(left, nullptr);
    const Vec3 p = left->transform().position();
    gm().Character->transform().setPosition({p.x - 2.f, 0.05f, p.z});
    w.frames(3);
    ASSERT_TRUE(gm().CarEnter->activeSelf());
    gm().ControlSwitch(true);
    w.frames(2);
    EXPECT_FALSE(drift->scoring());
    w.seconds(1.1);
    EXPECT_TRUE(gm().MoneyAnim->activeSelf());
    EXPECT_EQ(drift->driftPoints, 0.f);
}

// The detector switches the tyre smoke by the rear wheels' sideways slip, with or without drift
// points in the scene, and tells the drift points when they are there.
TEST_F(DriftPointsTest, TheDetectorSwitchesTheTyreSmokeAndTheDriftFlag) {
    e().createObject("DriftDetector").addComponent<DriftDetector>();
    PlayerCar& car = *gm().PlayerCar->getComponent<PlayerCar>();
    const auto sideways = [&](float v, int frames) {
        for (int i = 0; i < frames; ++i) {
            gm().rb->setVelocity({v, 0, 0});  // across a car that faces north
            w.frames(1);
        }
    };
    sideways(8, 20);
    EXPECT_TRUE(car.AllowTireSmokes);
    EXPECT_TRUE(car.Smokes->activeSelf());
    EXPECT_TRUE(drift->isDrifting);
    sideways(0, 60);
    EXPECT_FALSE(car.AllowTireSmokes);
    EXPECT_FALSE(car.Smokes->activeSelf());
    EXPECT_FALSE(drift->isDrifting);
    // Without drift points the smoke still follows the slide.
    e().destroy(drift->gameObject());
    drift = nullptr;
    w.frames(1);
    sideways(8, 20);
    EXPECT_TRUE(car.Smokes->activeSelf());
    sideways(0, 60);
    EXPECT_FALSE(car.Smokes->activeSelf());
}

}  // namespace
