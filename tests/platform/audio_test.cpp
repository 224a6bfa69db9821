/*
 * Drives sources through the engine's mixer and checks clocks, play state and mixed samples, then
 * checks clips on their own. A playback test builds a source in a TestWorld, starts it, steps
 * whole frames of 0.02 s, and asks the mixer for the sound of the last frame. Clips of one
 * constant level make each expected sample plain arithmetic: sounding sources add up, and volume
 * scales them. The mixer must be asked after the frames have run, since frames move the clocks and
 * mixing does not. The clip tests need no world; they compare generated, combined and WAV-loaded
 * samples directly.
 */
#include "platform/audio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "support/test_world.h"

using namespace engine;

namespace {

constexpr int kOutRate = 48000;

// A clip that holds one level on each channel, so the mix can be read off exactly.
AudioClipPtr level(float left, float seconds = 1, std::optional<float> right = std::nullopt) {
    auto c = std::make_shared<AudioClip>();
    c->name = "level";
    c->sampleRate = 8000;
    c->channels = right ? 2 : 1;
    // Half a second at 8000 Hz gives 4000 frames. A frame is one sample per channel, stored left
    // then right, so a stereo clip of that length holds 8000 values.
    const std::size_t frames = static_cast<std::size_t>(seconds * c->sampleRate);
    for (std::size_t i = 0; i < frames; ++i) {
        c->samples.push_back(left);
        if (right) c->samples.push_back(*right);
    }
    return c;
}

// Fields are set while the build scope is open. playOnAwake is on by default and a source built
// that way is already playing when its scope closes, so it is cleared here and the caller decides
// when sound starts.
AudioSource& source(TestWorld& w, const std::string& name, AudioClipPtr clip, bool loop = true) {
    Engine::BuildScope build(w.engine());
    auto& s = w.make(name).addComponent<AudioSource>();
    s.clip = std::move(clip);
    s.loop = loop;
    s.playOnAwake = false;
    return s;
}

// Left and right of the first frame of the last frame's mix, and whether it is the same
// throughout.
struct Mixed {
    float left, right;
    bool steady;
};
// The mixer returns interleaved stereo, so even indexes are left and odd ones right. At 48000 Hz a
// 0.02 s frame makes 960 frames, or 1920 floats.
Mixed mixed(TestWorld& w) {
    std::vector<float> out = w.engine().service<AudioMixer>().mixFrame(kOutRate);
    EXPECT_EQ(out.size(), static_cast<std::size_t>(std::lround(kOutRate * w.frameTime())) * 2);
    bool steady = true;
    // Each sample is compared with the first one of its own channel, picked by i % 2, so a stereo
    // level that differs left from right still counts as steady.
    for (std::size_t i = 2; i < out.size(); ++i)
        if (std::fabs(out[i] - out[i % 2]) > 1e-6f) steady = false;
    return {out.empty() ? 0.f : out[0], out.size() < 2 ? 0.f : out[1], steady};
}

}  // namespace

// The two levels differ so that the sum tells who is sounding: 0.75 is both, 0.5 the music alone
// and 0.25 the effect alone.
TEST(AudioPause, GlobalPauseHoldsAllButExemptSources) {
    TestWorld w(0.02);
    AudioSource& effect = source(w, "Effect", level(0.25f, 2));
    AudioSource& music = source(w, "Music", level(0.5f, 2));
    music.ignoreListenerPause = true;
    effect.play();
    music.play();
    w.frames(10);
    EXPECT_NEAR(effect.time(), 0.2f, 1e-4f);
    EXPECT_NEAR(mixed(w).left, 0.75f, 1e-5f);

    AudioListener::setPause(true);
    w.frames(10);
    EXPECT_NEAR(effect.time(), 0.2f, 1e-4f) << "a paused source's clock stands";
    EXPECT_NEAR(music.time(), 0.4f, 1e-4f) << "an exempt source goes on";
    EXPECT_TRUE(effect.isPlaying()) << "a source held by the global pause still reports playing";
    EXPECT_FALSE(effect.isAudible());
    // Mixing does not move the clocks: the music stood at 0.2 s when it was first mixed, and ten
    // frames later it is at 0.4 s, not beyond.
    Mixed m = mixed(w);
    EXPECT_NEAR(m.left, 0.5f, 1e-5f) << "only the exempt source is heard";
    EXPECT_NEAR(m.right, 0.5f, 1e-5f);
    EXPECT_TRUE(m.steady);

    // The exemption is read every frame: marking the source during the pause lets it sound.
    effect.ignoreListenerPause = true;
    w.frames(1);
    // One frame on top of the held 0.2 s. The clock goes on from where it stood and does not catch
    // up the ten paused frames.
    EXPECT_NEAR(effect.time(), 0.22f, 1e-4f);
    EXPECT_NEAR(mixed(w).left, 0.75f, 1e-5f);

    // Both changes come before the next frame, so no frame is lost in between: 0.22 s plus five
    // frames of 0.02 s is 0.32 s.
    effect.ignoreListenerPause = false;
    AudioListener::setPause(false);
    w.frames(5);
    EXPECT_NEAR(effect.time(), 0.32f, 1e-4f);
    EXPECT_FALSE(AudioListener::paused());
}

TEST(AudioPause, NothingPlayingMixesSilence) {
    TestWorld w(0.02);
    // The source has a loud clip but is never started, so any leak into the mix would show as 0.9.
    AudioSource& s = source(w, "Idle", level(0.9f));
    w.frames(3);
    Mixed m = mixed(w);
    EXPECT_EQ(m.left, 0.f);
    EXPECT_EQ(m.right, 0.f);
    EXPECT_TRUE(m.steady);
    EXPECT_FALSE(s.isPlaying());
}

// The clip lasts 0.5 s, which is 25 frames. Only frames spent playing count towards it: 10 before
// the pause, then 5, 9 and 1 after it.
TEST(AudioSourceTest, StopPauseResumeAndTheEndOfAOneShotClip) {
    TestWorld w(0.02);
    AudioSource& s = source(w, "Jingle", level(0.5f, 0.5f), /*loop=*/false);
    s.play();
    w.frames(10);
    EXPECT_NEAR(s.time(), 0.2f, 1e-4f);

    s.pause();
    // This differs from the global pause, under which a source still reports playing.
    EXPECT_FALSE(s.isPlaying()) << "its own pause makes a source report not playing";
    EXPECT_TRUE(s.isPaused());
    w.frames(10);
    EXPECT_NEAR(s.time(), 0.2f, 1e-4f);
    EXPECT_EQ(mixed(w).left, 0.f);

    s.unPause();
    w.frames(5);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_NEAR(s.time(), 0.3f, 1e-4f);

    // 0.3 s in, 0.2 s to go: ten more frames reach the end.
    w.frames(9);
    // Nine frames bring the clock to 0.48 s, one frame short of the end.
    EXPECT_TRUE(s.isPlaying());
    w.frames(1);
    EXPECT_FALSE(s.isPlaying()) << "a one-shot clip ends by itself";
    EXPECT_EQ(s.time(), 0.f);
    // The frame in which the clip ended still held its last 0.02 s of sound, so one more has to
    // pass before the mix is silent.
    w.frames(1);
    EXPECT_EQ(mixed(w).left, 0.f);

    // play() starts over; stop() rewinds, and unPause cannot bring a stopped source back.
    s.play();
    w.frames(5);
    EXPECT_NEAR(s.time(), 0.1f, 1e-4f);
    // Calling play() on a source that is already playing rewinds it at once, before any frame
    // runs.
    s.play();
    EXPECT_EQ(s.time(), 0.f);
    // Moves the clock off zero, so that the rewind by stop() can be told from a clock that never
    // started.
    w.frames(1);
    s.stop();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(s.time(), 0.f);
    s.unPause();
    w.frames(1);
    EXPECT_FALSE(s.isPlaying());
}

TEST(AudioSourceTest, LoopingClipWrapsAndKeepsPlaying) {
    TestWorld w(0.02);
    AudioSource& s = source(w, "Ring", level(0.5f, 0.5f), /*loop=*/true);
    s.play();
    // 35 frames are 0.7 s; less one pass of the 0.5 s clip, that leaves the clock at 0.2 s.
    w.frames(35);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_NEAR(s.time(), 0.2f, 1e-3f);
    EXPECT_NEAR(mixed(w).left, 0.5f, 1e-5f);
}

TEST(AudioSourceTest, MixWrapsALoopWithinOneFrame) {
    // A 10 ms looping clip of two halves heard over a 20 ms frame: both halves come round twice.
    TestWorld w(0.02);
    // The clip's rate equals the rate asked of the mixer below, so one output frame matches one
    // clip frame and the samples can be compared one to one.
    auto c = std::make_shared<AudioClip>();
    c->sampleRate = 1000;
    c->samples = {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f};
    AudioSource& s = source(w, "Buzz", c, /*loop=*/true);
    s.play();
    w.frames(1);
    std::vector<float> out = w.engine().service<AudioMixer>().mixFrame(1000);
    ASSERT_EQ(out.size(), 40u);
    // Only the left channel is read, at 2 * i. Output frame 13 falls on clip frame 3 of the second
    // pass, in the 0.1 half; frame 17 falls on clip frame 7, in the 0.3 half.
    for (int i = 0; i < 20; ++i) EXPECT_NEAR(out[2 * i], (i % 10) < 5 ? 0.1f : 0.3f, 1e-6f) << "frame " << i;
}

TEST(AudioSourceTest, DisablingStopsAndPlayOnAwakePlaysOnEveryEnable) {
    TestWorld w(0.02);
    GameObject* go = nullptr;
    AudioSource* s = nullptr;
    {
        Engine::BuildScope build(w.engine());
        go = &w.make("Music");
        s = &go->addComponent<AudioSource>();
        s->clip = level(0.5f, 5);
        s->loop = true;
    }
    EXPECT_TRUE(s->isPlaying()) << "playOnAwake is on by default";
    w.frames(5);
    // The state and the mixer's list are checked before another frame runs, so hiding the object
    // has to stop and unregister the source immediately.
    go->setActive(false);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(w.engine().service<AudioMixer>().sources().empty());
    w.frames(1);
    EXPECT_EQ(mixed(w).left, 0.f);

    s->play();
    EXPECT_FALSE(s->isPlaying()) << "a source on a hidden object cannot play";
    EXPECT_TRUE(w.logged("cannot play"));

    go->setActive(true);
    EXPECT_TRUE(s->isPlaying());
    // It had played for five frames before being hidden. Showing it again starts the clip from the
    // beginning and does not resume at 0.1 s.
    EXPECT_EQ(s->time(), 0.f);

    w.engine().destroy(*go);
    w.frames(1);
    EXPECT_TRUE(w.engine().service<AudioMixer>().sources().empty());
}

// Expected values are the clip's level times the volume, held to 0..1, times the master volume:
// 0.4 * 0.5 * 0.5 = 0.1 on the left. The channels differ in sign and size, so a swap or a mono mix
// would fail.
TEST(AudioMix, VolumeAndMasterVolumeScaleTheMix) {
    struct Case {
        float volume, master, left, right;
    };
    const Case cases[] = {
        {1.f, 1.f, 0.4f, -0.8f},   {0.5f, 1.f, 0.2f, -0.4f},
        {0.5f, 0.5f, 0.1f, -0.2f}, {2.f, 1.f, 0.4f, -0.8f},  // held to 1
        {-1.f, 1.f, 0.f, 0.f},                               // held to 0
        {1.f, 0.f, 0.f, 0.f},
    };
    for (const Case& c : cases) {
        TestWorld w(0.02);
        AudioSource& s = source(w, "Stereo", level(0.4f, 1, -0.8f));
        s.volume = c.volume;
        AudioListener::setVolume(c.master);
        s.play();
        w.frames(2);
        Mixed m = mixed(w);
        EXPECT_NEAR(m.left, c.left, 1e-5f) << "volume " << c.volume << " master " << c.master;
        EXPECT_NEAR(m.right, c.right, 1e-5f) << "volume " << c.volume << " master " << c.master;
        EXPECT_TRUE(m.steady);
    }
}

TEST(AudioMix, SumIsHeldWithinFullScale) {
    TestWorld w(0.02);
    source(w, "A", level(0.8f)).play();
    source(w, "B", level(0.7f)).play();
    w.frames(1);
    // 0.8 + 0.7 is 1.5, which the mixer cuts to 1. Both sources still count as sounding.
    EXPECT_FLOAT_EQ(mixed(w).left, 1.f);
    EXPECT_EQ(w.engine().service<AudioMixer>().soundingCount(), 2);
}

// ---- clips -------------------------------------------------------------------------------------

TEST(AudioClipTest, ToneHasItsLengthPitchAndEnvelope) {
    Tone t;
    t.frequency = 100;
    t.seconds = 1;
    t.amplitude = 0.5f;
    t.envelope = {0.01f, 0.f, 1.f, 0.01f};
    const AudioClip c = AudioClip::tone("beep", t, 8000);
    ASSERT_EQ(c.frameCount(), 8000u);
    EXPECT_FLOAT_EQ(c.length(), 1.f);
    int crossings = 0;
    float peak = 0;
    for (std::size_t i = 1; i < c.frameCount(); ++i) {
        // Zero is grouped with the positive samples, so a wave that lands exactly on zero while
        // changing sign counts once. A 100 Hz tone crosses twice a cycle, hence about 200 in one
        // second.
        if ((c.samples[i - 1] < 0) != (c.samples[i] < 0)) ++crossings;
        peak = std::max(peak, std::fabs(c.samples[i]));
    }
    EXPECT_NEAR(crossings, 200, 2);
    EXPECT_NEAR(peak, 0.5f, 0.01f);
    EXPECT_EQ(c.samples.front(), 0.f);
    EXPECT_LT(std::fabs(c.samples.back()), 0.01f) << "the release brings the tone down at its end";
}

TEST(AudioClipTest, ChordArpeggioNoiseMixAndConcat) {
    Tone note;
    note.seconds = 0.1f;
    note.amplitude = 0.9f;
    const std::array<float, 3> triad{262, 330, 392};
    // A chord sounds its notes together, so it lasts as long as one note, 0.1 s or 800 frames, and
    // its peak stays within the amplitude of a single note. An arpeggio plays them in turn, 3 *
    // 800 frames.
    const AudioClip chord = AudioClip::chord("chord", triad, note, 8000);
    EXPECT_EQ(chord.frameCount(), 800u);
    EXPECT_LE(*std::max_element(chord.samples.begin(), chord.samples.end()), 0.9f + 1e-5f);
    const AudioClip arp = AudioClip::arpeggio("arp", triad, note, 8000);
    EXPECT_EQ(arp.frameCount(), 2400u);

    const AudioClip n1 = AudioClip::noise("crash", 0.2f, {}, 0.5f, 7, 0.3f, 8000);
    const AudioClip n2 = AudioClip::noise("crash", 0.2f, {}, 0.5f, 7, 0.3f, 8000);
    const AudioClip n3 = AudioClip::noise("crash", 0.2f, {}, 0.5f, 8, 0.3f, 8000);
    EXPECT_EQ(n1.samples, n2.samples) << "the same seed makes the same noise";
    EXPECT_NE(n1.samples, n3.samples);

    AudioClip stereo{"st", 8000, 2, {0.5f, -0.5f, 0.5f, -0.5f}};
    AudioClip mono{"mo", 8000, 1, {0.75f, 0.75f, 0.75f}};
    // The mono clip goes to both channels and sums are cut at full scale: 0.5 + 0.75 becomes 1,
    // and -0.5 + 0.75 is 0.25. The third frame has only the longer mono clip left, so it stays
    // 0.75.
    const AudioClip mixed = AudioClip::mix("m", {&stereo, &mono});
    EXPECT_EQ(mixed.channels, 2);
    EXPECT_EQ(mixed.samples, (std::vector<float>{1.f, 0.25f, 1.f, 0.25f, 0.75f, 0.75f}));
    // The result takes the larger channel count, so the three mono frames are doubled into six
    // samples before the stereo ones follow unchanged.
    const AudioClip joined = AudioClip::concat("j", {&mono, &stereo});
    EXPECT_EQ(joined.samples,
              (std::vector<float>{0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.5f, -0.5f, 0.5f, -0.5f}));

    // Its rate differs from the 8000 Hz of the others, and clips of different rates cannot be
    // combined. An empty list is refused too.
    AudioClip other{"hi", 44100, 1, {0.f}};
    EXPECT_THROW(AudioClip::mix("bad", {&mono, &other}), EngineError);
    EXPECT_THROW(AudioClip::concat("none", {}), EngineError);
}

TEST(AudioClipTest, WavRoundTripKeepsEverySample) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("citydrive-wav-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Tone t;
    t.seconds = 0.05f;
    const AudioClip left = AudioClip::tone("l", t, 22050);
    const AudioClip right = AudioClip::noise("r", 0.07f, {}, 0.4f, 3, 1, 22050);
    AudioClip st{"st", 22050, 2, {}};
    for (std::size_t i = 0; i < std::max(left.frameCount(), right.frameCount()); ++i) {
        st.samples.push_back(left.sample(i, 0));
        st.samples.push_back(right.sample(i, 0));
    }
    std::string error;
    ASSERT_TRUE(st.writeWav(dir / "click.wav", &error)) << error;
    auto back = AudioClip::readWav(dir / "click.wav", &error);
    ASSERT_TRUE(back) << error;
    // The name comes from the file's stem, not from the clip's own name "st", which is not
    // restored.
    EXPECT_EQ(back->name, "click");
    EXPECT_EQ(back->sampleRate, 22050);
    EXPECT_EQ(back->channels, 2);
    // Exact float equality: the written file has to hold the samples without rounding them to 16
    // bits.
    EXPECT_EQ(back->samples, st.samples);

    // A 16-bit PCM file as other tools write it, with an extra chunk before the data.
    std::string pcm = "RIFF";
    // Writes the low byte first, as RIFF demands, whatever the byte order of the machine.
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) pcm += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    auto u16 = [&](std::uint32_t v) {
        for (int i = 0; i < 2; ++i) pcm += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    // The RIFF size counts what follows it: "WAVE" (4), the format chunk (8 + 16), LIST (8 + 5 + 1
    // pad) and data (8 + 6).
    u32(4 + 24 + 14 + 14);
    pcm += "WAVEfmt ";
    u32(16);
    u16(1), u16(1), u32(8000), u32(16000), u16(2), u16(16);
    pcm += "LIST";
    // The chunk declares 5 bytes but takes up 6. A reader that skips only the declared size would
    // look for the next chunk one byte early and miss the data.
    u32(5);
    pcm += std::string("abcde") + '\0';  // odd size, padded
    pcm += "data";
    u32(6);
    // Samples are signed and divided by 32768: 0x4000 is 16384, giving 0.5; 0x8000 is -32768,
    // giving -1; 0x7fff gives 0.99997, which is why that one is checked with a tolerance.
    u16(0x4000), u16(0x8000), u16(0x7fff);
    std::ofstream(dir / "pcm.wav", std::ios::binary) << pcm;
    auto p = AudioClip::readWav(dir / "pcm.wav", &error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->channels, 1);
    EXPECT_EQ(p->sampleRate, 8000);
    ASSERT_EQ(p->samples.size(), 3u);
    EXPECT_FLOAT_EQ(p->samples[0], 0.5f);
    EXPECT_FLOAT_EQ(p->samples[1], -1.f);
    EXPECT_NEAR(p->samples[2], 1.f, 1e-4f);

    // The data chunk claims 0x7fffffff bytes and only two follow. The explicit length of 22 is
    // needed because the text holds zero bytes, at which a plain C string would end.
    const std::string overrun("RIFF\x10\0\0\0WAVEdata\xff\xff\xff\x7f\1\2", 22);
    std::ofstream(dir / "junk.wav", std::ios::binary) << overrun;
    EXPECT_FALSE(AudioClip::readWav(dir / "junk.wav", &error));
    EXPECT_NE(error.find("junk.wav"), std::string::npos) << error;
    EXPECT_NE(error.find("past the end"), std::string::npos) << error;
    EXPECT_FALSE(AudioClip::readWav(dir / "missing.wav", &error));
    std::filesystem::remove_all(dir);
}
