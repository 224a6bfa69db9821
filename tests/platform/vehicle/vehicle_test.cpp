// The vehicle package: a car on flat ground driven by its inputs, the spawn operation and the
// player's vehicle, the drift measure, the hooks, and the player's controls.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/core/input.h"
#include "platform/device.h"
#include "platform/physics/physics.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/car_wheel.h"
#include "platform/vehicle/chase_camera.h"
#include "platform/vehicle/dashboard.h"
#include "platform/vehicle/drive_button.h"
#include "platform/vehicle/steering_wheel_control.h"
#include "platform/vehicle/vehicle_system.h"
#include "platform/vehicle/world_bounds.h"
#include "scenes/proving_ground.h"
#include "state/tags_and_layers.h"
#include "support/test_world.h"

using namespace engine;

namespace {

constexpr int kCarLayer = layers::kDrivenCar;

// The test ground's drivable hatchback as the game ships it: 1200 kg, rear-wheel drive, the
// package's own wheel and engine values, wheels tagged "LeftWheel" and "RightWheel" at the front.
TemplatePtr carTemplate() { return scenes::testCarTemplate(); }

// Shared fixture for the vehicle tests, with a world of its own for each test. SetUp lays a flat
// floor, the helpers put a settled car on it and bring it up to speed, and the tests then write
// the car's inputs and step the world to see what comes of them. The controls and landing fixtures
// further down build on it.
class VehicleTest : public ::testing::Test {
  protected:
    TestWorld world;

    void SetUp() override {
        Engine::BuildScope build(world.engine());
        GameObject& ground = world.make("Ground");
        auto& mesh = ground.addComponent<MeshCollider>();
        // Half the side of the floor, so the square runs from -2000 to 2000 on X and Z at height
        // 0. Cars driven flat out for many seconds stay on it.
        const float h = 2000;
        mesh.vertices = {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
        // Two triangles share the diagonal from corner 0 to corner 2. For both, the cross product
        // of the first two edges points to +Y, so the floor faces up; a changed index order would
        // turn a triangle to face down.
        mesh.indices = {0, 2, 1, 0, 3, 2};
    }

    VehicleSystem& vehicles() { return world.engine().service<VehicleSystem>(); }

    // `asPlayer` is passed twice: once to register the car as the player's vehicle and once to
    // make it controllable. The engine is running from the start. Half a second of world time
    // passes in here, so timers, counters and contact watchers that should not see the settling
    // must be set up after this call.
    CarController& spawnCar(Vec3 at = {0, 0.9f, 0}, float yaw = 0, bool asPlayer = false) {
        CarController& car =
            vehicles().spawn(carTemplate(), at, Quat::euler(0, yaw, 0), asPlayer, asPlayer, true);
        world.seconds(0.5);  // settles on its springs
        return car;
    }

    // Full throttle until the car is at `kmh` (false if it never gets there).
    bool reachSpeed(CarController& car, float kmh, double maxSeconds = 30) {
        // The time limit is turned into frames at 60 a second, so the default of 30 s allows 1800
        // of them. A car already at the speed skips the loop and gets no throttle.
        for (int i = 0; i < static_cast<int>(maxSeconds * 60) && car.speed < kmh; ++i) {
            car.throttleInput = 1;
            world.frames(1);
        }
        // Released on success and on timeout alike, so the caller takes over a coasting car.
        // Steering, brake and boost are left as they were.
        car.throttleInput = 0;
        return car.speed >= kmh;
    }

    // Degrees from +Z towards +X: a forward of (0, 0, 1) gives 0 and (1, 0, 0) gives 90. The
    // result lies between -180 and 180, so two headings on either side of the rear seam differ by
    // nearly 360 and need wrapping before they are compared.
    static float heading(const CarController& car) {
        const Vec3 f = car.transform().forward();
        return std::atan2(f.x, f.z) * kRad2Deg;
    }
};

TEST_F(VehicleTest, ReachesSpeedOnFlatGroundAndStopsUnderDrag) {
    CarController& car = spawnCar();
    EXPECT_LT(car.speed, 0.5f) << "a car left alone stands still";

    // World time, not wall-clock time, so the measured acceleration does not depend on how fast
    // the machine runs the test. It is read after the car has settled, which keeps that half
    // second out of the result.
    const double start = world.engine().time().time;
    ASSERT_TRUE(reachSpeed(car, 100, 15)) << "stuck at " << car.speed << " km/h";
    const double seconds = world.engine().time().time - start;
    EXPECT_GT(seconds, 4.0) << "a family car is no rocket";
    EXPECT_GT(car.gear, 1);
    EXPECT_EQ(car.direction, 1);
    EXPECT_NEAR(std::fabs(heading(car)), 0, 2) << "full throttle in a straight line stays straight";

    // Coasting barely slows it; drag 2 (the game's brake and engine-off drag) stops it.
    world.seconds(2);
    EXPECT_GT(car.speed, 70);
    car.rigidbody().drag = 2;
    world.seconds(4);
    EXPECT_LT(car.speed, 1);
}

TEST_F(VehicleTest, FootBrakeStopsShortWithoutLockingTheWheels) {
    struct Case {
        bool antiLock;
        bool locks;
    } cases[] = {{true, false}, {false, true}};
    // Both passes use the same spot, so the car of one pass is destroyed and a frame is run before
    // the next one is spawned there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.antiLock ? "anti-lock" : "no anti-lock");
        CarController& car = spawnCar();
        car.antiLock = c.antiLock;
        ASSERT_TRUE(reachSpeed(car, 100));
        car.brakeInput = 1;
        // A wheel turning slower than the road passes beneath it has a negative ratio, and one
        // near -1 hardly turns at all. Starting from 0 and taking minima keeps the worst braking
        // slip over the four wheels and ignores wheelspin.
        float lowestSlip = 0;
        const double start = world.engine().time().time;
        // The loop has to end near 1 km/h, because a brake held at a standstill puts the car into
        // reverse. The 10 s limit ends it for a car that does not stop.
        while (car.speed > 1 && world.engine().time().time - start < 10) {
            world.frames(1);
            // Samples at 20 km/h and below are left out, so the last metres before the stop do not
            // decide whether the wheels count as locked.
            if (car.speed > 20)
                for (const CarWheel* w : car.wheels()) lowestSlip = std::min(lowestSlip, w->slipRatio);
        }
        const double seconds = world.engine().time().time - start;
        if (c.locks) {
            EXPECT_LT(lowestSlip, -0.9f) << "without help the pedal locks the wheels";
        } else {
            EXPECT_GT(lowestSlip, -0.3f);
            // 100 km/h is 27.8 m/s, so stopping inside 4 s asks for an average of about 7 m/s²
            // from the anti-lock brakes.
            EXPECT_LT(seconds, 4.0) << "from 100 km/h";
        }
        world.engine().destroy(car.gameObject());
        world.frames(1);
    }
}

TEST_F(VehicleTest, EngineOffGivesNoDrive) {
    CarController& car = spawnCar();
    car.stopEngine();
    // The throttle stays down for the rest of the test. Starting the engine is then the one thing
    // that changes between standing still and driving off.
    car.throttleInput = 1;
    world.seconds(3);
    EXPECT_LT(car.speed, 0.5f);
    car.startEngine();
    world.seconds(2);
    EXPECT_GT(car.speed, 15);
}

TEST_F(VehicleTest, SteeringTurnsTheCarAndTheFrontWheels) {
    // The wheels' objects are posed for a window to draw them.
    Application::setHeadless(false);
    // The headless switch belongs to the application and not to this test's world. A failed ASSERT
    // returns from the test at once, and the destructor still puts the switch back for the tests
    // that run afterwards.
    struct Restore {
        ~Restore() { Application::setHeadless(true); }
    } restore;
    struct Case {
        float steer;
        float sign;
    } cases[] = {{1, 1}, {-1, -1}, {0.4f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steer);
        CarController& car = spawnCar({0, 0.9f, 0});
        ASSERT_TRUE(reachSpeed(car, 30));
        car.throttleInput = 0.3f;
        car.steerInput = c.steer;
        world.seconds(0.5);
        const CarWheel* front = nullptr;
        // There is no break, so this ends with the last front wheel in the list.
        for (const CarWheel* w : car.wheels())
            if (w->front) front = w;
        ASSERT_NE(front, nullptr);
        // The drawn wheel points where the controller steers: its axle, seen from the car.
        const Vec3 axle = car.transform().inverseTransformDirection(front->transform().right());
        // A wheel turned right by an angle a has its axle at (cos a, 0, -sin a) in the car's
        // frame, hence the minus on z. At 10 degrees the axle is (0.985, 0, -0.174), and
        // atan2(0.174, 0.985) gives 10 again.
        EXPECT_NEAR(std::atan2(-axle.z, axle.x) * kRad2Deg, car.steerAngle, 0.5f);
        EXPECT_GT(car.steerAngle * c.sign, 1);
        world.seconds(3);
        // The turn asked for grows with the steering: 30 degrees at full lock, 12 at 0.4.
        // Multiplying by the sign lets one comparison serve both sides. The heading flips sign
        // past 180, so a car that had turned more than half a circle would fail here.
        EXPECT_GT(heading(car) * c.sign, 30 * std::fabs(c.steer)) << "heading " << heading(car);
        EXPECT_GT(car.transform().position().x * c.sign, 3);
        world.engine().destroy(car.gameObject());
        world.frames(1);
    }
}

TEST_F(VehicleTest, SteeringNarrowsWithSpeed) {
    CarController& car = spawnCar();
    car.steerInput = 1;
    world.seconds(0.5);
    const float standing = car.steerAngle;
    EXPECT_NEAR(standing, car.maxSteerAngle, 0.5f);
    // The wheel is straightened before the run up to 100 km/h; left at full lock, the car would
    // circle instead of gathering speed in a line.
    car.steerInput = 0;
    ASSERT_TRUE(reachSpeed(car, 100));
    car.steerInput = 1;
    // A third of a second, which gives the steering time to move to its new angle before it is
    // read.
    world.frames(20);
    EXPECT_LT(car.steerAngle, standing / 4) << "full lock at 100 km/h is a few degrees";
    EXPECT_GT(car.steerAngle, car.minSteerAngle - 0.01f);
}

TEST_F(VehicleTest, BrakeHeldAtAStandstillReverses) {
    CarController& car = spawnCar();
    car.brakeInput = 1;
    // One held pedal covers the whole change: the car stands, so the brake selects reverse and
    // then drives backwards. The sign of the motion is read from forwardSpeed.
    world.seconds(3);
    EXPECT_EQ(car.direction, -1);
    EXPECT_EQ(car.gear, -1);
    EXPECT_LT(car.forwardSpeed(), -2);
    EXPECT_LE(car.speed, car.maxReverseSpeed + 1);
    // The throttle brakes the backwards roll, then drives forwards again.
    car.brakeInput = 0;
    car.throttleInput = 1;
    world.seconds(3);
    EXPECT_EQ(car.direction, 1);
    EXPECT_GT(car.forwardSpeed(), 2);
}

// ---- the drift measure -----------------------------------------------------------------------------

struct SlipRun {
    float maxSlip = 0;        // of |mean rear sideways slip|
    double longestAbove = 0;  // seconds in a row above the drift limit
};

TEST_F(VehicleTest, RearSlipStaysLowInOrdinaryDrivingAndPassesTheDriftLimitInSlides) {
    constexpr float kDriftLimit = 0.25f;
    // Each row is a preset, an entry speed and a set of held inputs. `handbrakeSeconds` is how
    // long the handbrake stays on, and `drifts` tells which of the two limits the run is measured
    // against.
    struct Case {
        const char* name;
        int preset;
        float kmh;
        float throttle, steer, handbrake;
        double handbrakeSeconds;
        bool drifts;
    } cases[] = {
        {"straight, grip", 3, 80, 0.6f, 0, 0, 0, false},
        {"straight, drift", 4, 80, 0.6f, 0, 0, 0, false},
        {"cornering, grip", 3, 80, 0.5f, 0.5f, 0, 0, false},
        {"cornering, drift", 4, 80, 0.5f, 0.5f, 0, 0, false},
        {"cornering, balanced", 0, 80, 0.5f, 0.5f, 0, 0, false},
        {"full throttle and lock, grip", 3, 80, 1, 1, 0, 0, false},
        {"handbrake turn, grip", 3, 70, 0, 1, 1, 1.0, true},
        {"handbrake turn, drift", 4, 70, 0, 1, 1, 1.0, true},
        {"handbrake turn, balanced", 0, 60, 0, 1, 1, 1.0, true},
        {"power slide at 60, drift", 4, 60, 1, 1, 0, 0, true},
        {"power slide at 80, drift", 4, 80, 1, 1, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the spawn, since a car takes its preset when it is made and a later
        // plain write to the index does not reach it.
        vehicles().settings.behaviorIndex = c.preset;
        CarController& car = spawnCar();
        ASSERT_TRUE(reachSpeed(car, c.kmh));
        car.throttleInput = c.throttle;
        car.steerInput = c.steer;
        car.handbrakeInput = c.handbrake;
        SlipRun run;
        double above = 0;
        const double dt = world.frameTime();
        for (double t = 0; t < 4; t += dt) {
            // The handbrake is let go once its time is up, while throttle and steering stay as
            // set. Rows with 0 seconds clear it before the first frame.
            if (t >= c.handbrakeSeconds) car.handbrakeInput = 0;
            world.frames(1);
            const float slip = std::fabs(car.rearSidewaysSlip());
            run.maxSlip = std::max(run.maxSlip, slip);
            // Adds up unbroken time over the limit and drops back to zero on the first frame at or
            // below it. Two slides of 0.6 s with a gap between them therefore count as 0.6 s, not
            // 1.2 s.
            above = slip > kDriftLimit ? above + dt : 0;
            run.longestAbove = std::max(run.longestAbove, above);
        }
        if (c.drifts) {
            EXPECT_GE(run.longestAbove, 1.0) << "max slip " << run.maxSlip;
        } else {
            // Half the limit, 0.125, so ordinary driving has to keep a clear margin and not merely
            // stay below the point where a drift would count.
            EXPECT_LT(run.maxSlip, kDriftLimit / 2) << "well below the drift limit";
        }
        world.engine().destroy(car.gameObject());
        world.frames(1);
    }
}

TEST_F(VehicleTest, SlipIsSignedByTheSideTheWheelSlidesTo) {
    CarController& car = spawnCar();
    // Pushed sideways to the right while standing: every contact slides right of its wheel.
    car.rigidbody().setVelocity({6, 0, 0});
    world.seconds(0.02);
    for (const CarWheel* w : car.wheels()) EXPECT_GT(w->sidewaysSlip, 0.5f) << w->gameObject().name;
    EXPECT_GT(car.rearSidewaysSlip(), 0.5f);
}

// ---- spawning, the player's vehicle and behaviour presets -------------------------------------------

TEST_F(VehicleTest, SpawnMakesTheCarAsAskedAndRegistersThePlayersVehicle) {
    CarController& npc =
        vehicles().spawn(carTemplate(), {10, 0.9f, 0}, Quat::identity(), false, false, false);
    EXPECT_FALSE(npc.engineRunning);
    EXPECT_FALSE(npc.controllable);
    EXPECT_TRUE(vehicles().playerVehicle().empty());

    CarController& mine =
        Vehicles::spawn(carTemplate(), {0, 0.9f, 20}, Quat::euler(0, 90, 0), true, true, true);
    EXPECT_EQ(Vehicles::playerVehicle().get(), &mine);
    EXPECT_TRUE(mine.controllable);
    EXPECT_TRUE(mine.engineRunning);
    // Checked before a frame has run, so the pose is the one handed to spawn and not one changed
    // by the springs.
    EXPECT_NEAR(Vec3::distance(mine.transform().position(), {0, 0.9f, 20}), 0, 1e-4f);
    EXPECT_NEAR(heading(mine), 90, 1e-3f);

    // The player's keys drive the registered, controllable car only.
    world.engine().input().queueKeyDown(Key::W);
    world.seconds(2);
    EXPECT_GT(mine.speed, 10);
    EXPECT_LT(npc.speed, 0.5f);

    // A second car taken as the player's leaves the first one driving, no longer controllable.
    CarController& next =
        Vehicles::spawn(carTemplate(), {-10, 0.9f, -20}, Quat::identity(), true, true, true);
    EXPECT_EQ(Vehicles::playerVehicle().get(), &next);
    EXPECT_FALSE(mine.controllable);
    world.engine().destroy(next.gameObject());
    // The frame lets the destruction go through before the player's vehicle is looked up again.
    world.frames(1);
    EXPECT_TRUE(Vehicles::playerVehicle().empty()) << "a destroyed car is nobody's vehicle";
}

TEST_F(VehicleTest, SpawningSomethingThatIsNotACarRaisesAndLeavesNothing) {
    auto crate = std::make_shared<Template>();
    crate->name = "Crate";
    // The template builds a valid object that has a collider but no car controller, so spawn finds
    // out after something has been built. The null template below fails with nothing built.
    crate->build = [](GameObject& root) { root.addComponent<BoxCollider>(); };
    // Counted with the fixture's floor already in place. Comparing against it after a frame shows
    // that the refused crate was taken away again.
    const std::size_t before = world.engine().objectCount();
    EXPECT_THROW(Vehicles::spawn(crate, {}, Quat::identity(), true, true, true), EngineError);
    EXPECT_THROW(Vehicles::spawn(nullptr, {}, Quat::identity(), true, true, true), EngineError);
    world.frames(1);
    EXPECT_EQ(world.engine().objectCount(), before);
    EXPECT_TRUE(Vehicles::playerVehicle().empty());
}

TEST_F(VehicleTest, BehaviorPresetsApplyByIndex) {
    VehicleSettings& s = Vehicles::settings();
    // An ASSERT, because presets 3 and 4 are indexed right below and a shorter list would be read
    // out of bounds.
    ASSERT_GE(s.behaviors.size(), 5u);
    EXPECT_GT(s.behaviors[3].rearGrip, s.behaviors[4].rearGrip) << "3 is the grippy one, 4 the loose one";

    CarController& car = spawnCar();
    EXPECT_EQ(car.behavior.name, s.behaviors[0].name) << "a new car takes the selected preset";
    s.behaviorIndex = 4;  // a plain write: cars already driving keep theirs
    world.frames(1);
    EXPECT_EQ(car.behavior.name, s.behaviors[0].name);
    CarController& later = spawnCar({20, 0.9f, 0});
    EXPECT_EQ(later.behavior.name, s.behaviors[4].name);

    // Unlike the plain write above, this call also retunes the cars already driving, down to the
    // angular drag of their rigid bodies.
    Vehicles::applyBehavior(3);
    EXPECT_EQ(s.behaviorIndex, 3);
    EXPECT_EQ(car.behavior.name, s.behaviors[3].name);
    EXPECT_EQ(later.behavior.name, s.behaviors[3].name);
    EXPECT_FLOAT_EQ(car.rigidbody().angularDrag, s.behaviors[3].angularDrag);
    // With five presets, 5 is the first index past the end. A refused index must leave the
    // selection at 3, which the last line checks.
    EXPECT_THROW(Vehicles::applyBehavior(5), EngineError);
    EXPECT_THROW(Vehicles::applyBehavior(-1), EngineError);
    EXPECT_EQ(s.behaviorIndex, 3);
}

// ---- nitro -------------------------------------------------------------------------------------------

TEST_F(VehicleTest, NitroBurnsTheReservePushesAndRefillsAfterAPause) {
    // Two separate clips, so the test can tell by pointer that the blow-off played one of the
    // car's own clips. Either is accepted.
    AudioClipPtr blowA = std::make_shared<AudioClip>(AudioClip::silence("BlowA", 0.3f));
    AudioClipPtr blowB = std::make_shared<AudioClip>(AudioClip::silence("BlowB", 0.3f));
    CarController& car = spawnCar();
    // A second car runs beside the first with the same throttle and no boost. Comparing the two
    // shows what the nitro adds, whatever the engine does by itself.
    CarController& plain = spawnCar({12, 0.9f, 0});
    {
        Engine::BuildScope build(world.engine());
        GameObject& sounds = world.make("Sounds", &car.transform());
        auto& loop = sounds.addComponent<AudioSource>();
        loop.clip = std::make_shared<AudioClip>(AudioClip::silence("Nitro", 1));
        loop.loop = true;
        loop.playOnAwake = false;
        auto& blow = world.make("Blow", &car.transform()).addComponent<AudioSource>();
        blow.playOnAwake = false;
        car.nitroSound = &loop;
        car.blowOffSound = &blow;
        car.blowOffClips = {blowA, blowB};
    }
    for (CarController* c : {&car, &plain}) {
        c->throttleInput = 1;
        c->boostInput = c == &car ? 1.f : 0.f;
    }
    world.seconds(2);
    // Two seconds of burning take twice the consumption per second from a full 100. The tolerance
    // of 1.5 leaves room for the burn starting or ending a step off.
    EXPECT_NEAR(car.nitroReserve, 100 - car.nitroConsumption * 2, 1.5f);
    EXPECT_FLOAT_EQ(plain.nitroReserve, 100);
    EXPECT_TRUE(car.nitroSound->isPlaying());
    EXPECT_GT(car.speed, plain.speed + 5) << "nitro pushes";

    car.boostInput = 0;
    world.frames(2);
    EXPECT_FALSE(car.nitroSound->isPlaying());
    EXPECT_TRUE(car.blowOffSound->isPlaying()) << "a burn ends with a blow-off";
    EXPECT_TRUE(car.blowOffSound->clip == blowA || car.blowOffSound->clip == blowB);

    const float stopped = car.nitroReserve;
    // Together with the two frames above this is about 2.83 s since the burn, still inside the 3 s
    // pause, so the reserve has to be unchanged.
    world.seconds(2.8);
    EXPECT_FLOAT_EQ(car.nitroReserve, stopped) << "no refill for 3 s after the last burn";
    // Brings the total to about 4 s, so the refill has run for roughly one second. The check below
    // asks for 0.8 × 0.9 = 0.72 s worth of it, which leaves a margin for when the pause ends.
    world.seconds(1.2);
    EXPECT_GT(car.nitroReserve, stopped + car.nitroRegeneration * 0.8f * 0.9f);
    world.seconds(10);
    // Ten more seconds fill the reserve, and the exact comparison shows that it stops at 100 and
    // does not run over.
    EXPECT_FLOAT_EQ(car.nitroReserve, 100);

    // Below the minimum reserve nothing burns.
    car.nitroReserve = 5;
    // The throttle is still down from the start of the test, so the low reserve is what keeps the
    // nitro from burning.
    car.boostInput = 1;
    world.seconds(1);
    EXPECT_FALSE(car.nitroBurning());
}

// ---- hooks ---------------------------------------------------------------------------------------------

TEST_F(VehicleTest, HooksRunAtTheirMoments) {
    VehicleHooks& hooks = Vehicles::hooks();
    std::vector<std::string> wheelsStarted;
    int nitroSteps = 0, driftSteps = 0;
    float lastDt = 0;
    std::vector<std::string> controls;
    hooks.wheelStart.addListener([&](CarWheel& w) {
        // Before the package's own set-up: the car does not know the wheel yet.
        const auto known = w.car()->wheels();
        EXPECT_EQ(std::find(known.begin(), known.end(), &w), known.end());
        // Tag and name are recorded together, so the checks below cover the order in which the
        // wheels start as well as the side each front wheel is tagged with.
        wheelsStarted.push_back(w.gameObject().tag + "/" + w.gameObject().name);
    });
    hooks.nitroStep.addListener([&](CarController& c, float dt) {
        EXPECT_TRUE(c.isPlayerVehicle());
        ++nitroSteps;
        lastDt = dt;
    });
    hooks.driftStep.addListener([&](CarController& c) {
        EXPECT_TRUE(c.isPlayerVehicle());
        ++driftSteps;
    });
    // The button's `pressed` flag is already updated when these two hooks run, so a listener can
    // rely on it.
    hooks.controlPressed.addListener([&](DriveButton& b) {
        EXPECT_TRUE(b.pressed);
        controls.push_back("down " + b.gameObject().name);
    });
    hooks.controlReleased.addListener([&](DriveButton& b) {
        EXPECT_FALSE(b.pressed);
        controls.push_back("up " + b.gameObject().name);
    });

    CarController& other = spawnCar({15, 0.9f, 0});
    // An ASSERT, because the next two lines index into the list. The wheels have started by the
    // time spawnCar returns.
    ASSERT_EQ(wheelsStarted.size(), 4u);
    EXPECT_EQ(wheelsStarted[0], "LeftWheel/WheelFrontLeft");
    EXPECT_EQ(wheelsStarted[1], "RightWheel/WheelFrontRight");
    EXPECT_EQ(nitroSteps, 0) << "only the player's car runs the game's nitro step";
    EXPECT_EQ(driftSteps, 0);

    CarController& mine = spawnCar({0, 0.9f, 0}, 0, true);
    EXPECT_EQ(wheelsStarted.size(), 8u);
    // spawnCar has already run half a second with the player's car registered, so both counters
    // hold steps from that time and are cleared before the measured stretch.
    nitroSteps = driftSteps = 0;
    const std::uint64_t frame0 = world.engine().time().frameCount;
    const double time0 = world.engine().time().time;
    world.frames(90);  // 1.5 s at 60 frames a second: 75 physics steps
    EXPECT_EQ(driftSteps, static_cast<int>(world.engine().time().frameCount - frame0));
    // Nitro steps follow physics and drift steps follow frames: 1.5 s / 0.02 s = 75 against 90.
    // The tolerance of just over one allows for a physics step falling on either side of the
    // stretch.
    EXPECT_NEAR(nitroSteps, (world.engine().time().time - time0) / 0.02, 1.01);
    EXPECT_FLOAT_EQ(lastDt, 0.02f);

    // With the game's nitro rule in place the package keeps its hands off the reserve.
    mine.controllable = false;
    mine.throttleInput = 1;
    mine.boostInput = 1;
    world.seconds(1);
    EXPECT_TRUE(mine.nitroBurning());
    EXPECT_FLOAT_EQ(mine.nitroReserve, 100);
    other.throttleInput = 1;
    other.boostInput = 1;
    world.seconds(1);
    EXPECT_LT(other.nitroReserve, 100) << "cars that are not the player's keep the package's own rule";

    GameObject* brake = nullptr;
    {
        Engine::BuildScope build(world.engine());
        brake = &world.make("Brake");
        brake->addComponent<DriveButton>();
    }
    auto& button = *brake->getComponent<DriveButton>();
    EXPECT_TRUE(button.pointerDown({}));
    button.pointerUp();
    EXPECT_EQ(controls, (std::vector<std::string>{"down Brake", "up Brake"}));
}

// ---- the player's controls ------------------------------------------------------------------------------

class DriveControlsTest : public VehicleTest {
  protected:
    std::vector<DriveButton*> buttons;
    SteeringWheelControl* wheel = nullptr;
    GameObject* canvas = nullptr;

    void SetUp() override {
        // The base set-up comes first, so the controls are added to a world that already has its
        // floor.
        VehicleTest::SetUp();
        Engine::BuildScope build(world.engine());
        canvas = &world.make("Controls");
        // The object names matter, because a button takes its role from its name. "Horn" stands
        // for a name without a driving role.
        for (const char* name : {"Gas", "Brake", "Handbrake", "Left", "Right", "Nitro", "Horn"}) {
            GameObject& go = world.make(name, &canvas->transform());
            auto& b = go.addComponent<DriveButton>();
            b.image = &go.addComponent<Image>();
            GameObject& lit = world.make("Pressed", &go.transform());
            lit.setActive(false);
            b.pressedIndicator = &lit;
            buttons.push_back(&b);
        }
        wheel = &world.make("SteeringWheel", &canvas->transform()).addComponent<SteeringWheelControl>();
    }

    // Finds a button by its object's name. A misspelt name throws, which fails the test with a
    // message instead of handing back a null button.
    DriveButton& button(const std::string& name) {
        for (DriveButton* b : buttons)
            if (b->gameObject().name == name) return *b;
        throw std::runtime_error("no button " + name);
    }

    // Steps one frame before reading, because presses, keys and tilt reach the player's inputs
    // during a frame. Calls therefore also move the world on, and a value has to be read through a
    // fresh call after the controls change.
    const DriveInputs& inputs() {
        world.frames(1);
        return vehicles().playerInputs();
    }
};

TEST_F(DriveControlsTest, ButtonsSetTheInputsTheirNamesSay) {
    struct Case {
        const char* name;
        // A pointer to member lets one loop check a different field of the inputs for each button.
        float DriveInputs::*field;
        float value;
    } cases[] = {{"Gas", &DriveInputs::throttle, 1},
                 {"Brake", &DriveInputs::brake, 1},
                 {"Handbrake", &DriveInputs::handbrake, 1},
                 {"Left", &DriveInputs::steer, -1},
                 {"Right", &DriveInputs::steer, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriveButton& b = button(c.name);
        ASSERT_TRUE(b.pointerDown({}));
        EXPECT_TRUE(b.pressed);
        EXPECT_TRUE(b.pressedIndicator->activeSelf());
        EXPECT_FLOAT_EQ(inputs().*c.field, c.value);
        b.pointerUp();
        EXPECT_FALSE(b.pressedIndicator->activeSelf());
        EXPECT_FLOAT_EQ(inputs().*c.field, 0);
    }
    EXPECT_EQ(button("Horn").role(), "");
    button("Horn").pointerDown({});
    const DriveInputs& none = inputs();
    // Steering goes in as an absolute value, since a steer of -1 would otherwise cancel a pedal at
    // 1 and hide both.
    EXPECT_EQ(none.throttle + none.brake + none.handbrake + std::fabs(none.steer), 0);
}

TEST_F(DriveControlsTest, NitroButtonAndShiftKeySetTheSharedBoostOnPressAndRelease) {
    button("Nitro").pointerDown({});
    // Read without a frame in between: the press and the release of the button write the shared
    // boost at once. The Shift key further down is queued, so it needs the frame that inputs()
    // runs.
    EXPECT_FLOAT_EQ(Vehicles::boostInput(), 1);
    button("Nitro").pointerUp();
    EXPECT_FLOAT_EQ(Vehicles::boostInput(), 0);

    // Between presses the value stays as the game last wrote it.
    Vehicles::setBoostInput(1);
    inputs();
    EXPECT_FLOAT_EQ(Vehicles::boostInput(), 1);

    Vehicles::setBoostInput(0);
    world.engine().input().queueKeyDown(Key::LeftShift);
    inputs();
    EXPECT_FLOAT_EQ(Vehicles::boostInput(), 1);
    world.engine().input().queueKeyUp(Key::LeftShift);
    inputs();
    EXPECT_FLOAT_EQ(Vehicles::boostInput(), 0);
}

TEST_F(DriveControlsTest, HiddenControlsTakeNoPressAndLetGoWhenHidden) {
    DriveButton& gas = button("Gas");
    gas.pointerDown({});
    canvas->setActive(false);
    EXPECT_FALSE(gas.pressed) << "a pedal hidden under the finger does not stick";
    EXPECT_FALSE(gas.pointerDown({}));
    EXPECT_FALSE(wheel->pointerDown({}));
    // Showing the controls again must not bring the old press back; the pedal stays up until it is
    // pressed anew.
    canvas->setActive(true);
    EXPECT_FLOAT_EQ(inputs().throttle, 0);
}

TEST_F(DriveControlsTest, SteeringFollowsTheSelectedInputType) {
    VehicleSettings& s = Vehicles::settings();
    Input& in = world.engine().input();

    s.steeringType = SteeringInput::Buttons;
    // Held through the change of type, so the 0 that follows comes from the selection and not from
    // a released button.
    button("Right").pointerDown({});
    EXPECT_FLOAT_EQ(inputs().steer, 1);
    s.steeringType = SteeringInput::Tilt;
    EXPECT_FLOAT_EQ(inputs().steer, 0) << "the buttons steer only when chosen";
    button("Right").pointerUp();

    // Small tilts are ignored and large ones end at full lock. The rows fit a dead zone of 0.03
    // and full lock at 0.45: a tilt of -0.24 gives (0.24 - 0.03) / (0.45 - 0.03) = 0.5, with the
    // sign put back.
    struct Tilt {
        float x, steer;
    } tilts[] = {{0, 0}, {0.02f, 0}, {0.45f, 1}, {0.9f, 1}, {-0.24f, -0.5f}};
    for (const Tilt& t : tilts) {
        in.setAcceleration({t.x, -1, 0});
        EXPECT_NEAR(inputs().steer, t.steer, 1e-4f) << "tilt " << t.x;
    }
    in.setAcceleration({});

    s.steeringType = SteeringInput::SteeringWheel;
    ASSERT_TRUE(wheel->pointerDown({}));
    // The wheel turns by drag times sensitivity, so this distance turns it through half its
    // greatest angle, which reads as a steer of 0.5.
    in.queueDrag(wheel->maxAngle / wheel->sensitivity / 2);
    EXPECT_NEAR(inputs().steer, 0.5f, 1e-4f);
    // Three full turns' worth back from +0.5 would come to -2.5, so a result of exactly -1 shows
    // the angle is clamped.
    in.queueDrag(-wheel->maxAngle / wheel->sensitivity * 3);
    EXPECT_FLOAT_EQ(inputs().steer, -1) << "held at full lock";
    EXPECT_NEAR(wheel->transform().localEulerAngles().z, 270, 0.5f) << "the drawn wheel turns with it";
    wheel->pointerUp();
    world.seconds(1);
    EXPECT_FLOAT_EQ(inputs().steer, 0) << "let go, it springs back";

    // The keyboard steers whatever the type.
    in.queueKeyDown(Key::A);
    EXPECT_FLOAT_EQ(inputs().steer, -1);
    in.queueKeyUp(Key::A);
}

TEST_F(DriveControlsTest, OnScreenPedalsDriveThePlayersCarAndTheDashboardShowsIt) {
    CarController& car = spawnCar({0, 0.9f, 0}, 0, true);
    Dashboard* dash = nullptr;
    Text* speedText = nullptr;
    {
        Engine::BuildScope build(world.engine());
        GameObject& go = world.make("Dashboard");
        dash = &go.addComponent<Dashboard>();
        speedText = &world.make("Speed", &go.transform()).addComponent<Text>();
        dash->speedText = speedText;
    }
    button("Gas").pointerDown({});
    world.seconds(3);
    EXPECT_GT(car.speed, 20);
    EXPECT_EQ(dash->direction, 1);
    EXPECT_FLOAT_EQ(dash->speed, car.speed);
    EXPECT_EQ(speedText->text, fmt::format("{:.0f}", car.speed));
    button("Gas").pointerUp();
    button("Brake").pointerDown({});
    // Five seconds cover both halves of the move: braking from the forward run to a standstill,
    // then pulling away backwards with the same pedal.
    world.seconds(5);
    EXPECT_EQ(dash->direction, -1) << "held at a standstill, the brake reverses";
    EXPECT_LT(car.forwardSpeed(), -1);
}

// ---- the chase camera -------------------------------------------------------------------------------------

TEST_F(VehicleTest, ChaseCameraSitsBehindAndAboveThePlayersCar) {
    CarController& car = spawnCar({0, 0.9f, 0}, 0, true);
    ChaseCamera* cam = nullptr;
    {
        Engine::BuildScope build(world.engine());
        cam = &world.make("VehicleCamera").addComponent<ChaseCamera>();
        cam->distance = 6;
        cam->height = 2;
        cam->pitchAngle = 10;
    }
    world.frames(1);
    auto expectBehind = [&](float tolerance) {
        const Vec3 c = cam->transform().position();
        const Vec3 p = car.transform().position();
        const Vec3 f = car.transform().forward();
        EXPECT_NEAR(c.y - p.y, cam->height, tolerance);
        EXPECT_NEAR(std::hypot(c.x - p.x, c.z - p.z), cam->distance, tolerance);
        // The offset from car to camera is projected on the car's forward direction. Straight
        // behind at distance 6 that gives -6, while a camera off to one side has the right
        // distance but a projection closer to zero and fails.
        EXPECT_LT(Vec3::dot(c - p, f), -cam->distance + tolerance) << "behind the car";
        EXPECT_NEAR(cam->transform().eulerAngles().x, cam->pitchAngle, 0.5f);
    };
    // The tight tolerance after a single frame means the camera starts in its place and does not
    // glide there from where it was created.
    expectBehind(0.01f);

    // Driving round a bend it lags a little and catches up once the car goes straight.
    car.throttleInput = 0.6f;
    car.steerInput = 1;
    world.seconds(3);
    car.steerInput = 0;
    world.seconds(4);
    expectBehind(1.0f);

    cam->distance = 9;  // as the nitro's pull-back tweens it
    world.seconds(2);
    expectBehind(1.0f);
}

TEST_F(VehicleTest, TheChaseCameraKeepsItsDistanceAtASteadySpeedEveryFrame) {
    // 60 Hz frames over 50 Hz physics: the car and the camera must move on every frame. The
    // player's car, driven here rather than by the player's controls.
    CarController& car = vehicles().spawn(carTemplate(), {0, 0.9f, 0}, Quat::identity(), true, false, true);
    ChaseCamera* cam = nullptr;
    {
        Engine::BuildScope build(world.engine());
        cam = &world.make("VehicleCamera").addComponent<ChaseCamera>();
    }
    // Throttle in proportion to the missing speed: 0.4 at 68 km/h, full at 65 and below, none from
    // 70 up, where the car coasts. It has to be worked out anew before each frame to hold the
    // speed steady.
    auto cruise = [&] { car.throttleInput = std::clamp((70.f - car.speed) * 0.2f, 0.f, 1.f); };
    for (int i = 0; i < 60 * 12; ++i) {
        cruise();
        world.frames(1);
    }
    // Start values beyond what can be measured, so the first sample replaces both.
    float nearest = 1e9f, farthest = 0;
    for (int i = 0; i < 60 * 3; ++i) {
        cruise();
        world.frames(1);
        const float d = Vec3::distance(cam->transform().position(), car.transform().position());
        nearest = std::min(nearest, d);
        farthest = std::max(farthest, d);
    }
    EXPECT_NEAR(car.speed, 70, 3);
    // At 70 km/h, or 19.4 m/s, a car moves 0.39 m in one 0.02 s physics step. If the car or the
    // camera stood still on frames without a step, the gap would jump by about that much, far over
    // 2 cm.
    EXPECT_LT(farthest - nearest, 0.02f);
}

TEST_F(VehicleTest, InTheAirNoTyreOrDownforcePushesAndAFallingCarStopsAtItsTerminalSpeed) {
    CarController& car = vehicles().spawn(carTemplate(), {0, 12000, 0}, Quat::identity(), false, false, true);
    world.frames(1);
    float lastSpeed = 0;
    for (int second = 0; second < 70; ++second) {
        car.throttleInput = 1;
        car.steerInput = 1;
        // Taken before each second is run, so after the loop it holds the speed one second before
        // the end. The last check uses the difference to show the fall has levelled out.
        lastSpeed = car.rigidbody().velocity().magnitude();
        world.seconds(1);
    }
    const Vec3 v = car.rigidbody().velocity();
    for (CarWheel* w : car.wheels()) EXPECT_FALSE(w->grounded);
    EXPECT_LT(std::hypot(v.x, v.z), 0.05f) << "tyres in the air push nothing";
    // Terminal speed: the weight held by the air drag (and the body's slight drag).
    const float terminal = std::sqrt(car.rigidbody().mass * 9.81f / car.airDrag);
    EXPECT_LT(v.magnitude(), terminal * 1.01f);
    EXPECT_GT(v.magnitude(), terminal * 0.9f);
    EXPECT_LT(v.magnitude() - lastSpeed, 0.1f) << "no longer speeding up";
}

TEST_F(VehicleTest, NoCarLeavesTheWorld) {
    WorldBounds* bounds = nullptr;
    {
        Engine::BuildScope build(world.engine());
        bounds = &world.make("WorldEdges").addComponent<WorldBounds>();
        bounds->min = {-100, -20, -100};
        bounds->max = {100, 300, 100};
        // Each entry is a position and a heading in degrees. The two differ in both, so the pose
        // after a reset tells which point was used.
        bounds->resetPoints = {{{0, 0.9f, 50}, 90}, {{0, 0.9f, -50}, 0}};
    }
    // Driving flat out at the edge: the wall stops it inside.
    CarController& car = spawnCar({0, 0.9f, 60});
    for (int i = 0; i < 60 * 12; ++i) {
        car.throttleInput = 1;
        world.frames(1);
        // Tested on each frame and not just at the end, so a car that slips past the edge for a
        // moment is caught as well.
        ASSERT_LT(car.rigidbody().position().z, 100.f);
    }
    EXPECT_EQ(bounds->putBackCount, 0);
    // Fallen through the floor: back on the nearest reset point, standing, at its heading.
    car.transform().setPosition({5, -30, -70});
    world.frames(6);
    EXPECT_EQ(bounds->putBackCount, 1);
    EXPECT_NEAR(car.rigidbody().position().x, 0, 0.3f);
    EXPECT_NEAR(car.rigidbody().position().z, -50, 0.3f);
    EXPECT_LT(car.rigidbody().velocity().magnitude(), 1.f);
    world.seconds(1);
    EXPECT_NEAR(heading(car), 0, 2);
    EXPECT_GT(car.rigidbody().position().y, 0.3f) << "on its wheels on the ground";
    EXPECT_EQ(world.errorLines(), 0);
}

TEST_F(VehicleTest, ACarWhoseOriginIsNotInsideItsBodyIsReportedWhenItStarts) {
    auto low = std::make_shared<Template>(*carTemplate());
    // A copy of the original builder is kept before it is replaced; the new one captures that copy
    // and calls it first. The template was copied too, so the shared car template stays as it is.
    const auto build = low->build;
    // The body's origin at the road, as a template that sits its root on the ground would.
    low->build = [build](GameObject& root) {
        build(root);
        // Raising the colliders and the children by 0.85 m has the same effect as lowering the
        // origin by that much. The spawn height of 0.05 further down is 0.9 - 0.85, which leaves
        // the body and the wheels where they normally start.
        for (Collider* c : root.getComponents<Collider>()) c->center = c->center.value() + Vec3{0, 0.85f, 0};
        for (Transform* ch : root.transform().children())
            ch->setLocalPosition(ch->localPosition() + Vec3{0, 0.85f, 0});
    };
    spawnCar();
    EXPECT_EQ(world.errorLines(), 0) << "the package's own car passes";
    vehicles().spawn(low, {10, 0.05f, 0}, Quat::identity(), false, false, true);
    world.frames(2);
    EXPECT_TRUE(world.logged("the body's origin is outside its hull"));
    EXPECT_TRUE(world.logged("below where wheel"));
    // A ray cast down from the package's car's origin starts above the ground and finds it.
    CarController& good = *vehicles().cars().front();
    RaycastHit hit;
    // The car's own body is left out of the ray; starting inside the hull, the ray is meant to
    // measure the way to the ground.
    ASSERT_TRUE(Physics::raycastIgnoring(good.rigidbody(), good.transform().position(), {0, -1, 0}, 5, hit));
    EXPECT_GT(hit.distance, 0.3f);
}

// ---- landings, the air and the edges of the world --------------------------------------------------

// Counts the hull's contacts with anything.
class HullContacts : public Component {
  public:
    int hits = 0;
    float hardest = 0;
    int firstFrame = -1;
    Vec3 where{};
    void OnCollisionEnter(const Collision& c) override {
        if (hits == 0) firstFrame = static_cast<int>(Time::frameCount());
        // The first contact point is kept in the hull's own frame, so a failure message tells
        // which part of the car touched. Both of these checks must come before the counter goes
        // up.
        if (hits == 0 && !c.contacts.empty()) where = transform().inverseTransformPoint(c.contacts[0].point);
        ++hits;
        hardest = std::max(hardest, c.relativeVelocity.magnitude());
    }
};

class LandingTest : public VehicleTest {
  protected:
    // The test ground's ramp: a wedge rising to 6.5 m from z 10 to z 40, then a sheer drop.
    void buildRamp() {
        Engine::BuildScope build(world.engine());
        auto& mesh = world.make("Ramp").addComponent<MeshCollider>();
        const float l = -4, r = 4, z0 = 10, z1 = 40, h = 6.5f;
        // Corners 0 and 1 are the foot of the slope, 2 and 3 its top edge, 4 and 5 the foot of the
        // drop below that edge. Rising 6.5 m over 30 m makes a slope of about 12 degrees.
        mesh.vertices = {{l, 0, z0}, {r, 0, z0}, {l, h, z1}, {r, h, z1}, {l, 0, z1}, {r, 0, z1}};
        mesh.indices = {0, 2, 3, 0, 3, 1, 4, 5, 3, 4, 3, 2, 0, 4, 2, 1, 3, 5, 0, 1, 5, 0, 5, 4};
    }
    // A 6 m high platform from z -60 to z 0, beside the ramp.
    void buildLedge() {
        Engine::BuildScope build(world.engine());
        GameObject& go = world.make("Ledge");
        // The box is placed by its centre: 20 × 6 × 60 m around this point covers x 20 to 40,
        // height 0 to 6 and z -60 to 0, clear of the ramp at x -4 to 4.
        go.transform().setPosition({30, 3, -30});
        go.addComponent<BoxCollider>().size = {20, 6, 60};
    }

    // What one jump showed. The float values are the largest seen, apart from `airTime`, which
    // adds up seconds; `firstHitFrame` stays -1 if the hull touched nothing.
    struct Landing {
        int hullHits = 0;
        float hardest = 0;
        int firstHitFrame = -1;
        Vec3 where{};
        float airTime = 0, maxAirRoll = 0, rebound = 0, maxPitchAfter = 0, headingChange = 0;
    };

    static float pitchOf(const Transform& t) {
        // The height of a unit forward vector is the sine of the pitch, so 0.5 means 30 degrees.
        // Rounding can push it slightly past 1, where asin gives NaN, hence the clamp.
        return std::asin(std::clamp(t.forward().y, -1.f, 1.f)) * kRad2Deg;
    }
    static float rollOf(const Transform& t) {
        return std::asin(std::clamp(t.right().y, -1.f, 1.f)) * kRad2Deg;
    }

    // Holds `kmh` with the throttle, wheel straight, until the car leaves the ground; then lets
    // go and watches for three seconds after it is back on its wheels.
    Landing jump(Vec3 start, float kmh, float restHeight) {
        CarController& car = spawnCar(start);
        // Added once the car has settled, so bumps while it drops onto its springs are not
        // counted.
        auto& hull = car.gameObject().addComponent<HullContacts>();
        Rigidbody& rb = car.rigidbody();
        rb.setVelocity(car.transform().forward() * (kmh / 3.6f));
        // The wheels are set to the spin that matches the road speed, v / r, with km/h divided by
        // 3.6 to get m/s. Left standing still under a car moving at 60 km/h, they would drag on
        // the ground and upset the run-up.
        for (CarWheel* w : car.wheels()) w->angularVelocity = kmh / 3.6f / w->radius;
        auto anyGrounded = [&] {
            for (CarWheel* w : car.wheels())
                if (w->grounded) return true;
            return false;
        };
        Landing out;
        const float heading0 = heading(car);
        bool flying = false;
        int frames = 0;
        for (; frames < 60 * 20; ++frames) {
            car.throttleInput = std::clamp((kmh - car.speed) * 0.3f, 0.f, 1.f);
            car.steerInput = 0;
            world.frames(1);
            if (!anyGrounded()) {
                flying = true;
                break;
            }
        }
        EXPECT_TRUE(flying) << "never left the ground";
        car.throttleInput = 0;
        // The frame counter goes on from the run-up, so the two phases together are limited to 40
        // s. The flight ends as soon as one wheel touches.
        for (; frames < 60 * 40 && !anyGrounded(); ++frames) {
            world.frames(1);
            out.airTime += static_cast<float>(world.frameTime());
            out.maxAirRoll = std::max(out.maxAirRoll, std::fabs(rollOf(car.transform())));
        }
        for (int i = 0; i < 180; ++i) {
            world.frames(1);
            // Measured against the height at rest. The maximum starts at 0, so the springs
            // pressing in below that height do not count; a bounce above it does.
            out.rebound = std::max(out.rebound, rb.position().y - restHeight);
            out.maxPitchAfter = std::max(out.maxPitchAfter, std::fabs(pitchOf(car.transform())));
            float d = std::fabs(heading(car) - heading0);
            // Takes the shorter way round the circle: headings of 179 and -179 differ by 358,
            // which becomes 2.
            out.headingChange = std::max(out.headingChange, std::min(d, 360.f - d));
        }
        out.hullHits = hull.hits;
        out.hardest = hull.hardest;
        out.firstHitFrame = hull.firstFrame;
        out.where = hull.where;
        return out;
    }
};

TEST_F(LandingTest, OffTheRampAndOffALedgeTheCarLandsOnItsWheels) {
    // How high the body rides at rest on flat ground.
    float rest = 0;
    {
        // Measured on open floor before the ramp and the ledge exist, as the reference for the
        // rebound. The extra second and a half lets the springs come fully to rest.
        CarController& car = spawnCar({50, 0.9f, 0});
        world.seconds(1.5);
        rest = car.rigidbody().position().y;
        world.engine().destroy(car.gameObject());
        world.frames(1);
    }
    buildRamp();
    buildLedge();
    struct Case {
        const char* what;
        Vec3 start;
        float kmh;
        float groundY;
    };
    // Cars start well short of the take-off edge to have a run-up. The ledge case starts at 6.9 m,
    // the 6 m platform plus the usual 0.9 m. `groundY` is the height of the landing ground, 0 in
    // these cases.
    const Case cases[] = {
        {"ramp at 60 km/h", {0, 0.9f, -30}, 60, 0},
        {"ramp at 80 km/h", {0, 0.9f, -30}, 80, 0},
        {"ramp at 110 km/h", {0, 0.9f, -40}, 110, 0},
        {"6 m drop at 50 km/h", {30, 6.9f, -40}, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Landing l = jump(c.start, c.kmh, rest + c.groundY);
        EXPECT_GT(l.airTime, 0.5f);
        EXPECT_EQ(l.hullHits, 0) << "only the wheels touch the ground; hardest " << l.hardest << " at "
                                 << l.firstHitFrame << " local " << l.where.x << "," << l.where.y << ","
                                 << l.where.z;
        EXPECT_LE(l.rebound, 0.3f) << "rises no more than 0.3 m above its ride height after touchdown";
        EXPECT_LE(l.maxPitchAfter, 15.f);
        EXPECT_LE(l.headingChange, 10.f) << "keeps its heading with the wheel straight";
        EXPECT_LT(l.maxAirRoll, 30.f);
        // Loops over a copy of the car list, so the loop stays valid even if destroying a car
        // changes the list itself. The frame afterwards clears the start area for the next case.
        for (CarController* car : std::vector<CarController*>(vehicles().cars()))
            world.engine().destroy(car->gameObject());
        world.frames(1);
    }
}

}  // namespace
