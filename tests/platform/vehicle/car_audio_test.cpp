// The car's sounds: an engine note made from the engine speed and the throttle, gear changes,
// tyre squeal from the slide and a crash from the collision speed, all through the mixer.
#include "platform/vehicle/car_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/audio.h"
#include "platform/physics/physics.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/car_wheel.h"
#include "platform/vehicle/vehicle_system.h"
#include "support/test_world.h"

using namespace engine;

namespace {

constexpr int kRate = 44100;

// The power of one frequency in a stereo buffer's left channel (Goertzel).
double power(const std::vector<float>& stereo, double hz) {
    // Samples are interleaved left and right, so half the size is the frame count. The buffer must
    // not be empty, since the result is divided by n squared.
    const std::size_t n = stereo.size() / 2;
    const double w = 2 * kPi * hz / kRate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double s = stereo[2 * i] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // Dividing by the frame count squared makes the result independent of length: a sine of
    // amplitude A at hz gives about A * A / 4.
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / static_cast<double>(n * n);
}

std::vector<float> render(EngineNote& note, float rpm, float load, double seconds = 0.5) {
    std::vector<float> buf(static_cast<std::size_t>(seconds * kRate) * 2);
    note.set(rpm, load, true);
    note.generate(std::span<float>(buf.data(), 2 * 256), kRate, 1.f);  // the glide settles
    // The settling frames are wiped so the measured buffer holds a single steady render, whether
    // generate adds to its buffer or overwrites it.
    std::fill(buf.begin(), buf.end(), 0.f);
    note.generate(buf, kRate, 1.f);
    return buf;
}

TEST(EngineNote, ItsPitchFollowsTheEngineSpeedAndTheThrottleBringsInTheLoadVoice) {
    EngineNote note;
    // A four-cylinder fires twice a turn: 3000 rpm is a 100 Hz note.
    const struct { float rpm; } speeds[] = {{1500}, {3000}, {6000}};
    // At 3000 rpm the peaks are at 100 and 50 Hz, and the comparison points, 137 and 71 Hz, fall
    // between the multiples of 50 Hz. Half a second of sound resolves about 2 Hz, so they are well
    // clear of the peaks.
    for (const auto& s : speeds) {
        SCOPED_TRACE(s.rpm);
        const double f = note.firingFrequency(s.rpm);
        const std::vector<float> b = render(note, s.rpm, 0.5f);
        EXPECT_GT(power(b, f), 20 * power(b, f * 1.37)) << "a peak at the firing frequency";
        EXPECT_GT(power(b, f / 2), 5 * power(b, f * 0.71)) << "and the crank's half-order rumble";
    }
    // The same engine speed pulling and coasting: the load voice (upper harmonics) rises far more
    // than the body's firing tone.
    const double f = note.firingFrequency(4000);
    const std::vector<float> coast = render(note, 4000, 0), pull = render(note, 4000, 1);
    // Both gains divide pulling by coasting at the same pitch, which cancels a voice's base level.
    // At 4000 rpm f is 133 Hz, so the upper pair is 400 and 533 Hz.
    const double upperGain =
        (power(pull, 3 * f) + power(pull, 4 * f)) / (power(coast, 3 * f) + power(coast, 4 * f));
    const double bodyGain = power(pull, f) / power(coast, f);
    EXPECT_GT(upperGain, 4 * bodyGain);
    EXPECT_GT(bodyGain, 1.5) << "the whole note is louder under load";

    note.set(4000, 1, false);
    std::vector<float> off(2 * 4096);
    note.generate(off, kRate, 1.f);  // dies away across this span
    // Clearing after the fade leaves the second call alone to be judged, and its 4096 frames must
    // be exactly zero, not just quiet.
    std::fill(off.begin(), off.end(), 0.f);
    note.generate(off, kRate, 1.f);
    for (float v : off) ASSERT_EQ(v, 0.f) << "an engine that is off is silent";
}

TEST(EngineNote, ASpeedChangeGlidesWithoutAClick) {
    EngineNote note;
    render(note, 1000, 0.3f);
    // No settling call follows this change, so the jump from 1000 to 7000 rpm and to full load
    // falls inside the 2048 frames (46 ms) measured next.
    note.set(7000, 1, true);
    std::vector<float> b(2 * 2048);
    note.generate(b, kRate, 1.f);
    float biggestStep = 0;
    for (std::size_t i = 2; i < b.size(); i += 2)
        biggestStep = std::max(biggestStep, std::fabs(b[i] - b[i - 2]));
    EXPECT_LT(biggestStep, 0.2f);
}

// Builds a four-wheeled car whose root sits at road level: the hull spans y 0.4 to 1.3 and the
// wheel centres are at 0.25. The centre of mass is level with the hull's underside, which resists
// tipping in the handbrake turn.
TemplatePtr soundingCar() {
    auto t = std::make_shared<Template>();
    t->name = "SoundingCar";
    t->build = [](GameObject& root) {
        auto& rb = root.addComponent<Rigidbody>();
        rb.mass = 1200;
        rb.centerOfMass = {0, 0.4f, 0};
        auto& body = root.addComponent<BoxCollider>();
        body.size = {1.8f, 0.9f, 4.2f};
        body.center = {0, 0.85f, 0};
        root.addComponent<CarController>();
        root.addComponent<CarAudio>();
        const Vec3 at[] = {
            {-0.8f, 0.25f, 1.3f}, {0.8f, 0.25f, 1.3f}, {-0.8f, 0.25f, -1.3f}, {0.8f, 0.25f, -1.3f}};
        for (int i = 0; i < 4; ++i) {
            GameObject& go = root.engine().createObject("Wheel" + std::to_string(i), &root.transform());
            go.transform().setLocalPosition(at[i]);
            auto& w = go.addComponent<CarWheel>();
            w.front = i < 2;
            w.powered = i >= 2;
        }
    };
    return t;
}

class CarAudioTest : public ::testing::Test {
  protected:
    TestWorld world;
    void SetUp() override {
        Engine::BuildScope build(world.engine());
        auto& mesh = world.make("Ground").addComponent<MeshCollider>();
        const float h = 2000;
        mesh.vertices = {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
        mesh.indices = {0, 2, 1, 0, 3, 2};
    }
    CarController& spawn(Vec3 at = {0, 0.05f, 0}) {
        // The three flags are player's vehicle, controllable and engine running. With the first
        // two off, the player's controls do not overwrite the inputs the tests write.
        CarController& car = world.engine().service<VehicleSystem>().spawn(
            soundingCar(), at, Quat::identity(), false, false, true);
        world.seconds(0.5);
        return car;
    }
    // Root mean square over both channels, so scaling the samples by a quarter scales the result
    // by a quarter. An empty frame counts as silence instead of dividing by zero.
    float loudness() {
        const std::vector<float> f = world.engine().service<AudioMixer>().mixFrame(kRate);
        double sum = 0;
        for (float v : f) sum += v * v;
        return f.empty() ? 0.f : static_cast<float>(std::sqrt(sum / static_cast<double>(f.size())));
    }
};

TEST_F(CarAudioTest, TheEngineIsHeardThroughTheMixerAtTheStoredVolume) {
    CarController& car = spawn();
    CarAudio& audio = *car.getComponent<CarAudio>();
    float stored = 1;
    // The local is captured by reference, so a later write to stored changes the volume with no
    // further call to the audio.
    audio.volumeSource = [&stored] { return stored; };
    car.throttleInput = 1;
    world.seconds(1);
    const float full = loudness();
    EXPECT_GT(full, 0.01f);
    EXPECT_NEAR(audio.engineNote().rpm(), car.engineRpm, 1);
    EXPECT_FLOAT_EQ(audio.engineNote().load(), 1);
    stored = 0.25f;
    world.frames(2);
    EXPECT_NEAR(loudness(), full * 0.25f, full * 0.1f) << "the stored volume scales it";
    stored = 0;
    world.frames(2);
    EXPECT_EQ(loudness(), 0.f) << "muted is silent";
}

TEST_F(CarAudioTest, GearChangesTyreSquealAndACrashAreHeard) {
    CarController& car = spawn();
    CarAudio& audio = *car.getComponent<CarAudio>();
    car.throttleInput = 1;
    world.seconds(12);
    EXPECT_GE(audio.gearChanges(), 2) << "up through the gears";
    // Cruising straight, the tyres are quiet (the launch may well have chirped).
    car.throttleInput = 0.3f;
    float cruising = 0;
    // The level is read after each frame and its highest value kept, so a short chirp cannot hide
    // behind a quiet final reading.
    for (int i = 0; i < 60 * 2; ++i) {
        world.frames(1);
        cruising = std::max(cruising, audio.squealLevel());
    }
    EXPECT_LT(cruising, 0.05f);

    // A handbrake turn slides the tyres: they squeal.
    car.throttleInput = 0;
    car.handbrakeInput = 1;
    car.steerInput = 1;
    float slideSqueal = 0;
    for (int i = 0; i < 60; ++i) {
        world.frames(1);
        slideSqueal = std::max(slideSqueal, audio.squealLevel());
    }
    EXPECT_GT(slideSqueal, 0.5f);
    EXPECT_GT(audio.squealSource()->volume, 0.f);
    car.handbrakeInput = 0;
    car.steerInput = 0;
    car.brakeInput = 1;
    world.seconds(4);
    car.brakeInput = 0;

    // Into a wall: the harder, the louder.
    struct Hit {
        float speed;  // m/s
    } hits[] = {{4}, {16}};
    float levels[2] = {};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(hits[i].speed);
        // The wall's centre is 4 m ahead; less 2.1 m of car and 0.5 m of wall, the gap is 1.4 m.
        // At 4 m/s that takes 0.35 s, so the slower hit also falls within the half second run
        // below.
        Vec3 p = car.transform().position() + car.transform().forward() * 4.f;
        GameObject* wall = nullptr;
        {
            Engine::BuildScope build(world.engine());
            wall = &world.make("Wall");
            wall->transform().setPosition(p + Vec3{0, 1, 0});
            wall->transform().setRotation(car.transform().rotation());
            wall->addComponent<BoxCollider>().size = {20, 2, 1};
        }
        const int before = audio.impacts();
        car.rigidbody().setVelocity(car.transform().forward() * hits[i].speed);
        world.seconds(0.5);
        // One collision must count once, with no extra impacts from the bounce or from resting
        // against the wall.
        EXPECT_EQ(audio.impacts(), before + 1);
        levels[i] = audio.lastImpactLevel();
        world.engine().destroy(*wall);
        world.seconds(1);
    }
    EXPECT_GT(levels[1], levels[0] + 0.4f);
    EXPECT_GT(levels[1], 0.9f);
}

}  // namespace
