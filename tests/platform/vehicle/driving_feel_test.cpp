// How the player's car feels under digital controls (keys, pad buttons, on-screen pedals):
// steering that ramps in and narrows with speed, brakes that stop before reversing, a handbrake
// that slides the car round, and a chase camera that keeps the car in the middle of the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/core/input.h"
#include "platform/graphics/camera.h"
#include "platform/physics/physics.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/car_wheel.h"
#include "platform/vehicle/chase_camera.h"
#include "platform/vehicle/vehicle_system.h"
#include "scenes/proving_ground.h"
#include "support/test_world.h"

using namespace engine;

namespace {

// The test ground's drivable hatchback as the game ships it; its origin is the middle of its
// body, 0.85 m above the road at rest, and its axles 0.6 m below that.
TemplatePtr hatchback() { return scenes::testCarTemplate(); }

class DrivingFeelTest : public ::testing::Test {
  protected:
    TestWorld world;

    void SetUp() override {
        Engine::BuildScope build(world.engine());
        auto& mesh = world.make("Ground").addComponent<MeshCollider>();
        const float h = 3000;
        mesh.vertices = {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
        mesh.indices = {0, 2, 1, 0, 3, 2};
    }

    VehicleSystem& vehicles() { return world.engine().service<VehicleSystem>(); }
    Input& input() { return world.engine().input(); }

    CarController& playerCar(int preset) {
        vehicles().settings.behaviorIndex = preset;
        CarController& car = vehicles().spawn(hatchback(), {0, 0.9f, 0}, Quat::identity(), true, true, true);
        world.seconds(0.5);
        return car;
    }
    void hold(Key k) { input().queueKeyDown(k); }
    void lift(Key k) { input().queueKeyUp(k); }
    bool reach(CarController& car, float kmh) {
        hold(Key::Up);
        for (int i = 0; i < 60 * 40 && car.speed < kmh; ++i) world.frames(1);
        lift(Key::Up);
        return car.speed >= kmh;
    }
    // Degrees between where the car points and where its rear axle goes: 0 in a turn that grips.
    static float slide(const CarController& car) {
        const Transform& t = car.transform();
        const Vec3 v = car.rigidbody().getPointVelocity(t.transformPoint({0, -0.6f, -1.3f}));
        const Vec3 f = t.forward();
        if (v.magnitude() < 1) return 0;
        return std::atan2(Vec3::dot(v, car.transform().right()), Vec3::dot(v, f)) * kRad2Deg;
    }
};

// A full keyboard turn, held for four seconds from any speed with the throttle held or let go:
// the default preset's tail stays behind it, and the car keeps turning the way it is steered.
// The Drift preset is the one meant to slide.
TEST_F(DrivingFeelTest, FullKeyboardTurnNeverSpinsTheDefaultPreset) {
    constexpr float kSpinSlide = 15.f;  // degrees at the rear axle; a spin goes far past it
    struct Case {
        int preset;
        float kmh;
        bool throttle;
        bool slides;
    } cases[] = {
        {0, 20, true, false},  {0, 20, false, false},  {0, 40, true, false},  {0, 40, false, false},
        {0, 60, true, false},  {0, 60, false, false},  {0, 90, true, false},  {0, 90, false, false},
        {0, 120, true, false}, {0, 120, false, false}, {0, 160, true, false}, {0, 160, false, false},
        {4, 60, true, true},   {4, 90, true, true},
    };
    ASSERT_EQ(vehicles().settings.behaviorIndex, 0) << "the cases' preset 0 is the default";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "preset " << c.preset << ", " << c.kmh << " km/h"
                                        << (c.throttle ? ", throttle held" : ", lifting off"));
        CarController& car = playerCar(c.preset);
        ASSERT_TRUE(reach(car, c.kmh));
        if (c.throttle) hold(Key::Up);
        hold(Key::Right);
        float worst = 0;
        float leftYaw = 0;  // the most the car turned against the steering, degrees a second
        for (int i = 0; i < 60 * 4; ++i) {
            world.frames(1);
            worst = std::max(worst, std::fabs(slide(car)));
            leftYaw = std::max(leftYaw, -car.rigidbody().angularVelocity().y * kRad2Deg);
        }
        if (c.slides) {
            EXPECT_GT(worst, 25) << "the Drift preset slides under power";
        } else {
            EXPECT_LT(worst, kSpinSlide);
            EXPECT_LT(leftYaw, 5) << "a car turning right never yaws left: that is a spin coming back";
        }
        lift(Key::Right);
        if (c.throttle) lift(Key::Up);
        world.engine().destroy(car.gameObject());
        world.frames(2);
    }
}

// Held keys ramp the steering in, slower at speed, and letting go brings it back quicker than it
// went out; a steering wheel or a script's steering is taken as it comes.
TEST_F(DrivingFeelTest, DigitalSteeringRampsInAndReturnsToCentreBySpeed) {
    CarController& car = playerCar(0);
    auto secondsToFull = [&](float& back) {
        hold(Key::Right);
        int frames = 0;
        while (car.steerInput < 0.999f && frames < 120) {
            world.frames(1);
            ++frames;
        }
        lift(Key::Right);
        int backFrames = 0;
        while (car.steerInput > 0.001f && backFrames < 120) {
            world.frames(1);
            ++backFrames;
        }
        back = static_cast<float>(backFrames * world.frameTime());
        return static_cast<float>(frames * world.frameTime());
    };
    float backStanding = 0, backFast = 0;
    const float standing = secondsToFull(backStanding);
    EXPECT_NEAR(standing, 1.f / car.digitalSteerIn, 0.05f);
    EXPECT_LT(backStanding, standing);

    ASSERT_TRUE(reach(car, 125));
    hold(Key::Up);
    const float fast = secondsToFull(backFast);
    lift(Key::Up);
    EXPECT_GT(fast, 2.5f * standing) << "at speed a held key turns in slowly";
    EXPECT_LT(backFast, backStanding) << "and straightens quicker";

    // The script's steering is not ramped.
    vehicles().scriptDrive.active = true;
    vehicles().scriptDrive.inputs.steer = 0.6f;
    world.frames(1);
    EXPECT_FLOAT_EQ(car.steerInput, 0.6f);
}

// The brake stops the car whichever way it rolls, a spun car rolling backwards included; only
// standing still with it held does it select reverse and drive backwards.
TEST_F(DrivingFeelTest, BrakeStopsTheCarBeforeReverseEngages) {
    struct Case {
        const char* name;
        float forwardMs;  // the car's roll along its heading when the brake goes down
    } cases[] = {{"braking from 50 km/h", 14}, {"after a spin, rolling backwards", -8}, {"standing", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CarController& car = playerCar(0);
        car.rigidbody().setVelocity(car.transform().forward() * c.forwardMs);
        hold(Key::Down);
        float speedWhenReversed = -1;
        double stoodFor = 0, stood = 0;
        for (int i = 0; i < 60 * 6; ++i) {
            const float before = std::fabs(car.forwardSpeed());
            world.frames(1);
            if (car.direction == 1) {
                EXPECT_LE(std::fabs(car.forwardSpeed()), before + 0.05f)
                    << "the brake only slows, frame " << i;
                stood = std::fabs(car.forwardSpeed()) < 0.8f ? stood + world.frameTime() : 0;
                stoodFor = std::max(stoodFor, stood);
            } else if (speedWhenReversed < 0) {
                speedWhenReversed = car.speed;
            }
        }
        EXPECT_EQ(car.direction, -1) << "held at a standstill, it reverses";
        EXPECT_LT(speedWhenReversed, 3) << "reverse engaged on a moving car";
        EXPECT_GE(stoodFor, car.reverseDelay - 0.05) << "it stands a moment first";
        EXPECT_LT(car.forwardSpeed(), -2) << "then the brake drives it backwards";
        lift(Key::Down);
        world.engine().destroy(car.gameObject());
        world.frames(2);
    }
}

TEST_F(DrivingFeelTest, HandbrakeLocksTheRearWheelsAndSlidesTheCarRoundATightTurn) {
    CarController& car = playerCar(0);
    ASSERT_TRUE(reach(car, 60));
    const Vec3 start = car.transform().forward();
    hold(Key::Up);  // a player often keeps the throttle down: the handbrake still locks
    hold(Key::Space);
    hold(Key::Right);
    float rearSpin = 0;
    world.frames(10);
    for (int i = 0; i < 80; ++i) {
        world.frames(1);
        for (const CarWheel* w : car.wheels())
            if (!w->front) rearSpin = std::max(rearSpin, std::fabs(w->angularVelocity));
    }
    const Vec3 now = car.transform().forward();
    const float turned = std::acos(std::clamp(Vec3::dot(start, now), -1.f, 1.f)) * kRad2Deg;
    EXPECT_LT(rearSpin, 1) << "rad/s: the rear wheels stand still";
    EXPECT_GT(turned, 80) << "degrees in a second and a half";
    EXPECT_LT(car.speed, 40) << "and the slide scrubs the speed off";
    EXPECT_GT(std::fabs(slide(car)), 20) << "the tail is out: a slide, not a grip turn";
}

// Every manoeuvre leaves the car in the middle third of the picture, where no on-screen control
// sits.
TEST_F(DrivingFeelTest, ChaseCameraKeepsTheCarInTheMiddleThird) {
    CarController& car = playerCar(0);
    Camera* cam = nullptr;
    {
        Engine::BuildScope build(world.engine());
        GameObject& go = world.make("VehicleCamera");
        cam = &go.addComponent<Camera>();
        auto& chase = go.addComponent<ChaseCamera>();
        chase.distance = 6;
        chase.height = 2;
        chase.pitchAngle = 5.2f;  // the test ground's: on its own it puts the car low in the picture
    }
    constexpr float kAspect = 16.f / 9.f;
    float worstX = 0, worstY = 0;
    auto watch = [&](double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            world.frames(1);
            const Transform& view = cam->transform();
            // The middle of the body, seen from the camera.
            const Vec3 p = view.inverseTransformPoint(car.transform().transformPoint({0, 0.85f, 0}));
            ASSERT_GT(p.z, 0.5f) << "the car is in front of the camera";
            const float t = std::tan(cam->fieldOfView * 0.5f * kDeg2Rad);
            worstX = std::max(worstX, std::fabs(p.x / (p.z * t * kAspect)));
            worstY = std::max(worstY, std::fabs(p.y / (p.z * t)));
        }
    };
    watch(0.5);
    hold(Key::Up);
    watch(4);  // off the line to speed
    hold(Key::Right);
    watch(3);  // a full-lock turn
    hold(Key::Space);
    watch(1.5);  // a handbrake slide
    lift(Key::Space);
    lift(Key::Right);
    lift(Key::Up);
    hold(Key::Down);
    watch(3);  // a stop and into reverse
    lift(Key::Down);
    // Normalised device units: the middle third is within 1/3 of the centre.
    EXPECT_LT(worstX, 1.f / 3.f);
    EXPECT_LT(worstY, 1.f / 3.f);
}

}  // namespace
