// The drawn wheels of a car with no controller: they roll by the body's speed along the car, the
// front pair turns into the body's curve (and only the front pair), and they stand still and
// straight when the car does. With no window they are left alone, and nothing a script reads changes.
#include "platform/vehicle/rolling_wheels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/runner/session.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "support/test_world.h"

using namespace engine;

namespace {

class RollingWheelsTest : public ::testing::Test {
  protected:
    TestWorld world{0.02};
    Rigidbody* body = nullptr;
    RollingWheels* wheels = nullptr;
    GameObject* parts[4] = {};

    void SetUp() override {
        // The wheels turn for a window to draw them.
        Application::setHeadless(false);
        Engine::BuildScope scope(world.engine());
        GameObject& car = world.make("Car");
        car.transform().setPosition({0, 5, 0});
        body = &car.addComponent<Rigidbody>();
        body->useGravity = false;
        body->drag = 0;
        body->angularDrag = 0;
        car.addComponent<BoxCollider>().size = {1.8f, 1.2f, 4.2f};
        const char* names[4] = {"FL", "FR", "RL", "RR"};
        for (int i = 0; i < 4; ++i) {
            parts[i] = &world.make(names[i], &car.transform());
            parts[i]->transform().setLocalPosition({i % 2 ? 0.8f : -0.8f, -0.3f, i < 2 ? 1.3f : -1.3f});
        }
        wheels = &car.addComponent<RollingWheels>();
        wheels->wheelNames = {"FL", "FR", "RL", "RR"};
        wheels->radius = 0.3f;
        wheels->wheelBase = 2.6f;
    }
    void TearDown() override { Application::setHeadless(true); }
    // How far the wheel is turned to the car's right, in degrees, read from its axle (which its
    // rolling leaves alone): the axle swings back on the right as the wheel turns right.
    float heading(int i) const {
        const Vec3 axle = parts[i]->transform().localRotation() * Vec3::right();
        return std::atan2(-axle.z, axle.x) * kRad2Deg;
    }
};

TEST_F(RollingWheelsTest, TheyRollWithTheSpeedAlongTheCar) {
    body->setVelocity({0, 0, 6});  // 6 m/s straight ahead: 20 rad/s on 0.3 m wheels
    world.frames(1);
    const float before = wheels->spinAngle();
    world.seconds(0.1);
    const float turned = std::fmod(wheels->spinAngle() - before + 360.f, 360.f);
    EXPECT_NEAR(turned, 20.f * 0.1f * kRad2Deg, 6.f);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(heading(i), 0, 0.5f) << "driving straight, wheel " << i;

    body->setVelocity({0, 0, 0});
    world.frames(1);
    const float stopped = wheels->spinAngle();
    world.seconds(0.5);
    EXPECT_FLOAT_EQ(wheels->spinAngle(), stopped) << "a car standing still has still wheels";
}

TEST_F(RollingWheelsTest, TheFrontPairTurnsIntoTheCurveTheBodyFollows) {
    // Which way does a positive turn about up take the car's nose? Whichever it is, the front
    // wheels must point that way and the rear ones stay straight.
    body->setVelocity({0, 0, 8});
    body->setAngularVelocity({0, 0.5f, 0});
    world.seconds(0.6);
    const Vec3 nose = body->transform().forward();
    const Vec3 local = body->transform().inverseTransformDirection(body->velocity());
    ASSERT_GT(local.z, 1.f);
    const float turnSide = nose.x > 0 ? 1.f : -1.f;  // started facing +z
    // Bicycle model: atan(2.6 * 0.5 / 8) is about 9.2 degrees.
    EXPECT_NEAR(heading(0) * turnSide, 9.2f, 2.f);
    EXPECT_NEAR(heading(1) * turnSide, 9.2f, 2.f);
    EXPECT_NEAR(heading(2), 0, 0.5f);
    EXPECT_NEAR(heading(3), 0, 0.5f);
    EXPECT_GT(wheels->steerAngle() * turnSide, 0);
}

TEST_F(RollingWheelsTest, WithNoWindowTheWheelsAreLeftAsTheTemplateHasThem) {
    Application::setHeadless(true);
    const Quat rest = parts[0]->transform().localRotation();
    body->setVelocity({0, 0, 8});
    body->setAngularVelocity({0, 0.5f, 0});
    world.seconds(0.5);
    for (GameObject* w : parts) EXPECT_EQ(w->transform().localRotation(), rest);
    // A window that opens later sees them roll from there on.
    Application::setHeadless(false);
    world.seconds(0.2);
    EXPECT_GT(std::fabs(heading(0)), 1.f);
}

TEST_F(RollingWheelsTest, AMissingWheelIsReportedAndTheOthersStillRoll) {
    wheels->wheelNames[3] = "Nowhere";
    {
        Engine::BuildScope scope(world.engine());
        GameObject& other = world.make("Other");
        other.addComponent<Rigidbody>().useGravity = false;
        auto& w = other.addComponent<RollingWheels>();
        w.wheelNames = {"Missing"};
    }
    body->setVelocity({0, 0, 6});
    world.seconds(0.2);
    EXPECT_TRUE(world.logged("no wheel named Missing"));
    EXPECT_NE(wheels->spinAngle(), 0.f);
}

// What the wheels' look leaves undone with no window changes nothing a script can read: a drive up
// an avenue among the city's traffic dumps the same with the window's flag on and off.
TEST(WheelsWithoutAWindow, LeaveWhatAScriptReadsAsItIs) {
    const std::string script =
        "allow error \"[error] Ads: 2\"\nframes 1\nload GamePlay\nframes 2\nenter nearest\n"
        "teleport @car -166.5 0.6 -300 0\ndrive 0.7 0\nseconds 12\ndrive 0.4 0.3\nseconds 4\ndump\n";
    auto dumped = [&](bool headless) {
        std::ostringstream out, err;
        citydrive::SessionConfig cfg;
        cfg.headless = headless;
        cfg.out = &out;
        cfg.err = &err;
        engine::log::clearLines();
        nlohmann::json dump;
        {
            citydrive::Session session(cfg);
            EXPECT_TRUE(session.boot());
            const citydrive::script::Script parsed = session.parse(script, "wheels.txt");
            EXPECT_TRUE(parsed.ok());
            EXPECT_EQ(session.run(parsed).exitCode, 0) << err.str();
            dump = nlohmann::json::parse(out.str());
        }
        Application::setHeadless(true);
        // The driven car's object id counts the objects every run in this process has made.
        dump["car"].erase("id");
        return dump;
    };
    const nlohmann::json headless = dumped(true);
    ASSERT_EQ(headless["scene"], "GamePlay");
    ASSERT_GT(headless["car"]["speed"].get<double>(), 40) << "the car drove up the avenue";
    EXPECT_EQ(dumped(false), headless);
}

}  // namespace
