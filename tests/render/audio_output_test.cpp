/*
 * Checks the path sound takes from the engine to the device. A ring buffer is tested first, alone
 * and then shared by two threads; the output that queues mixed sound for SDL follows. The output
 * tests step a small scene with a playing source, hand its mixer to `feed`, and read the result
 * back through `queued` and `drain`. They pick SDL's sound driver through an environment variable,
 * which has to be set before `open`.
 */
#include "render/audio_output.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "render/audio_ring.h"
#include "support/test_world.h"

using citydrive::render::AudioOutput;
using citydrive::render::AudioRing;

namespace {

TEST(AudioRing, KeepsOrderAcrossTheWrapAndRefusesWhatDoesNotFit) {
    AudioRing ring(8);
    ASSERT_EQ(ring.capacity(), 15u);  // the next power of two, less the slot that tells full from empty
    std::vector<float> in(10), out(10);
    float next = 0, expect = 0;
    // Seven rounds push 70 samples through 15 places, so blocks of 10 come to straddle the end of
    // the storage at different offsets.
    for (int round = 0; round < 7; ++round) {
        for (float& v : in) v = next++;
        ASSERT_EQ(ring.write(in.data(), in.size()), 10u);
        ASSERT_EQ(ring.size(), 10u);
        ASSERT_EQ(ring.read(out.data(), out.size()), 10u);
        for (float v : out) ASSERT_EQ(v, expect++);
    }
    // Each round read back all it wrote, so the ring is empty here and the full 15 places are
    // free.
    std::vector<float> many(40, 1.f);
    EXPECT_EQ(ring.write(many.data(), many.size()), 15u) << "a full ring takes what fits";
    EXPECT_EQ(ring.write(many.data(), 1), 0u);
    std::vector<float> all(40);
    EXPECT_EQ(ring.read(all.data(), all.size()), 15u) << "an empty ring gives what it has";
    EXPECT_EQ(ring.read(all.data(), 1), 0u);
}

TEST(AudioRing, OneWriterAndOneReaderOnTwoThreadsLoseNothing) {
    AudioRing ring(1024);
    // Small enough that a float holds every count exactly (whole numbers are exact up to 2^24), so
    // the reader can compare with `!=`.
    constexpr int kTotal = 400000;
    std::thread reader([&] {
        std::vector<float> buf(300);
        int expect = 0;
        while (expect < kTotal) {
            const std::size_t n = ring.read(buf.data(), buf.size());
            for (std::size_t i = 0; i < n; ++i) {
                if (buf[i] != static_cast<float>(expect)) {
                    ADD_FAILURE() << "sample " << expect << " read as " << buf[i];
                    return;
                }
                ++expect;
            }
        }
    });
    std::vector<float> chunk(257);
    int sent = 0;
    while (sent < kTotal) {
        const int n = std::min<int>(static_cast<int>(chunk.size()), kTotal - sent);
        for (int i = 0; i < n; ++i) chunk[static_cast<std::size_t>(i)] = static_cast<float>(sent + i);
        // A nearly full ring may take only part of the chunk. Counting just what was accepted
        // makes the next pass rebuild the refused tail from `sent`.
        sent += static_cast<int>(ring.write(chunk.data(), static_cast<std::size_t>(n)));
    }
    reader.join();
}

// A scene with one looping tone, stepped one frame, as the window does before it feeds the device.
struct ToneWorld {
    TestWorld world;
    ToneWorld() {
        engine::Tone tone;
        tone.frequency = 441;
        tone.seconds = 0.5f;
        tone.amplitude = 0.8f;
        auto& src = world.make("Speaker").addComponent<engine::AudioSource>();
        src.clip = std::make_shared<const engine::AudioClip>(engine::AudioClip::tone("beep", tone));
        src.loop = true;
        src.play();
        world.frames(1);
    }
    const engine::AudioMixer* mixer() { return world.engine().findService<engine::AudioMixer>(); }
};

TEST(AudioOutput, QueuesTheFramesSoundForTheDevice) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ToneWorld w;
    ASSERT_NE(w.mixer(), nullptr);
    AudioOutput out;
    std::string note;
    if (!out.open(note)) GTEST_SKIP() << "SDL's dummy sound driver is missing here: " << note;
    // One frame at 60 Hz is 735 sample frames: too few to start the device, so the queue is ours to read.
    out.feed(w.mixer(), 1.0 / 60.0);
    // Each sample frame holds two floats, one per channel, hence the doubling.
    ASSERT_EQ(out.queued(), 735u * 2);
    // The filler 5 shows that `drain` itself writes the zeros in the last 100 places.
    std::vector<float> got(735 * 2 + 100, 5.f);
    out.drain(got.data(), got.size());
    float peak = 0;
    for (std::size_t i = 0; i < 735 * 2; ++i) peak = std::max(peak, std::fabs(got[i]));
    EXPECT_GT(peak, 0.1f) << "the tone reached the device";
    for (std::size_t i = 735 * 2; i < got.size(); ++i) ASSERT_EQ(got[i], 0.f) << "a dry ring plays silence";
    // Frame times that are not whole samples add up instead of drifting.
    for (int i = 0; i < 3; ++i) out.feed(nullptr, 1.0 / 144.0);
    EXPECT_EQ(out.queued(), 918u * 2);  // 3 × 306.25, rounded down
}

TEST(AudioOutput, NoDeviceMeansSilenceNotFailure) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ToneWorld w;
    AudioOutput out;
    std::string note;
    EXPECT_FALSE(out.open(note));
    EXPECT_FALSE(out.active());
    EXPECT_NE(note.find("no sound"), std::string::npos) << note;
    out.feed(w.mixer(), 1.0 / 60.0);
    EXPECT_EQ(out.queued(), 0u);
    // The variable belongs to the whole process, so later tests in the same run would otherwise
    // inherit the bad driver name.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace
