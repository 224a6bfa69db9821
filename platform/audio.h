// The sound model: clips held in memory, sources that play them, the global sound pause, and the
// mixer that turns the sources of a frame into one stereo signal for the sound output.
//
// Time: a source's position advances with unscaled frame time, so music and the button click go
// on while the game runs slow or stands still. What stops a source's clock is its own pause,
// stop, the end of a clip that does not loop, and the global pause (AudioListener::setPause),
// which holds every source except those marked ignoreListenerPause. The exemption is read every
// frame, so a source marked after the pause began sounds again from the next frame.
//
// isPlaying() is true from play() until stop() or the end of a one-shot clip, also while the
// global pause holds the source, as on a phone engine: game code that looks for a free source
// must not take one that is only held by the pause. A source's own pause() makes it false.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/object.h"

namespace engine {

enum class Waveform { Sine, Square, Triangle, Saw };

// Attack, decay and release in seconds; sustain is a level 0..1. The release ends the sound.
struct Envelope {
    float attack = 0.005f;
    float decay = 0.05f;
    float sustain = 0.8f;
    float release = 0.05f;
    // The level at `t` seconds into a sound `length` seconds long.
    float level(float t, float length) const;
};

// One generated note.
struct Tone {
    float frequency = 440;   // Hz
    float endFrequency = 0;  // Hz at the end, for a glide; 0 keeps `frequency`
    float seconds = 0.25f;
    Waveform wave = Waveform::Sine;
    Envelope envelope{};
    float amplitude = 0.5f;  // peak level, 0..1
};

struct AudioClip {
    static constexpr int kDefaultSampleRate = 44100;

    std::string name;
    int sampleRate = kDefaultSampleRate;
    int channels = 1;            // 1 or 2
    std::vector<float> samples;  // interleaved frames, -1..1

    std::size_t frameCount() const {
        return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
    }
    // Seconds.
    float length() const {
        return sampleRate > 0 ? static_cast<float>(static_cast<double>(frameCount()) / sampleRate) : 0.f;
    }
    // 0 past the end; a mono clip answers the same for every channel.
    float sample(std::size_t frame, int channel) const;

    // ---- generated sounds ----------------------------------------------------------------------
    static AudioClip tone(std::string name, const Tone& tone, int sampleRate = kDefaultSampleRate);
    // The voices sound together, each the given tone at its own frequency; the tone's amplitude
    // is shared out between them.
    static AudioClip chord(std::string name, std::span<const float> frequencies, const Tone& voice,
                           int sampleRate = kDefaultSampleRate);
    // The notes one after another, each the given tone at its own frequency.
    static AudioClip arpeggio(std::string name, std::span<const float> frequencies, const Tone& note,
                              int sampleRate = kDefaultSampleRate);
    // A burst of noise, the same for the same seed. Brightness 1 is white noise; lower values
    // dull it (a one-pole low-pass), down to a rumble near 0.
    static AudioClip noise(std::string name, float seconds, const Envelope& envelope, float amplitude,
                           std::uint32_t seed, float brightness = 1, int sampleRate = kDefaultSampleRate);
    static AudioClip silence(std::string name, float seconds, int sampleRate = kDefaultSampleRate);
    // The parts sounding together from their start, summed and held within -1..1; as long as the
    // longest. The parts must share one sample rate; a mono part plays on both channels of a
    // stereo result. Raises an error on mismatched rates or no parts.
    static AudioClip mix(std::string name, const std::vector<const AudioClip*>& parts);
    // The parts one after another, under the same rules.
    static AudioClip concat(std::string name, const std::vector<const AudioClip*>& parts);

    // ---- files ---------------------------------------------------------------------------------
    // 32-bit float WAV, so a clip reads back sample for sample. On failure `error` says why.
    bool writeWav(const std::filesystem::path& file, std::string* error = nullptr) const;
    // Reads 8, 16, 24 or 32-bit integer and 32-bit float WAV files, mono or stereo (more
    // channels are refused). The clip is named after the file's stem.
    static std::optional<AudioClip> readWav(const std::filesystem::path& file, std::string* error = nullptr);
};
using AudioClipPtr = std::shared_ptr<const AudioClip>;

// A voice the program makes as it plays, in place of a clip: an engine note that follows the
// engine's speed. The mixer asks it for each mixed span of sound in turn, so it keeps its own
// phase from one span to the next.
class SoundGenerator {
  public:
    virtual ~SoundGenerator() = default;
    // Adds `gain` times its next `stereo.size() / 2` stereo frames at `sampleRate` into `stereo`.
    virtual void generate(std::span<float> stereo, int sampleRate, float gain) = 0;
};

class AudioMixer;

// A sound source on an object. Registered with the mixer while enabled on a shown object;
// disabling it (or hiding its object) stops it.
class AudioSource : public Component {
  public:
    AudioClipPtr clip;
    // When set, the source plays this instead of its clip, for as long as it plays (no end).
    std::shared_ptr<SoundGenerator> generator;
    float volume = 1;  // 0..1; values outside are held to it when mixed
    bool loop = false;
    bool playOnAwake = true;  // plays each time the source becomes enabled on a shown object
    bool ignoreListenerPause = false;

    // From the start of the clip. Without a clip, or on a source that is not enabled on a shown
    // object, nothing plays and a warning is logged (once per source).
    void play();
    void stop();
    // Holds the source where it is; unPause goes on from there. Both do nothing when stopped.
    void pause();
    void unPause();
    bool isPlaying() const { return m_state == State::Playing; }
    bool isPaused() const { return m_state == State::Paused; }
    // Playing, not held by its own pause nor by the global one: its clock runs and it is heard.
    bool isAudible() const;
    // Seconds into the clip (unscaled time).
    float time() const { return m_time; }
    void setTime(float seconds);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    friend class AudioMixer;
    enum class State { Stopped, Playing, Paused };
    void warnOnce(std::string_view why);

    State m_state = State::Stopped;
    float m_time = 0;
    // What the last frame played: from m_spanStart for the frame's length (see AudioMixer::mix).
    float m_spanStart = 0;
    bool m_sounded = false;
    bool m_warned = false;
};

// The engine service that keeps every enabled source: it advances their clocks once a frame and
// mixes what they played. The sound output asks for the mix after each frame.
class AudioMixer : public Subsystem {
  public:
    explicit AudioMixer(Engine& engine);

    // The global pause, and the level every source is multiplied by (0..1).
    void setPaused(bool paused) { m_paused = paused; }
    bool paused() const { return m_paused; }
    void setMasterVolume(float v);
    float masterVolume() const { return m_masterVolume; }

    // Enabled sources on shown objects, in the order they were enabled.
    const std::vector<AudioSource*>& sources() const { return m_sources; }
    // Sources heard in the last frame.
    int soundingCount() const;

    // Fills `stereo` (interleaved left, right; size / 2 frames at `sampleRate`) with the last
    // frame's sound: every source heard in that frame, from where it stood when the frame began.
    // Silence when nothing was heard.
    void mix(std::span<float> stereo, int sampleRate) const;
    // The same for exactly the last frame's unscaled length.
    std::vector<float> mixFrame(int sampleRate) const;

    // Advances the sources; the tween phase is the frame's hook that is handed unscaled time.
    void tweens(float dt, float unscaledDt) override;

    // Internal: the sources' OnEnable / OnDisable.
    void add(AudioSource& s);
    void remove(AudioSource& s);

  private:
    std::vector<AudioSource*> m_sources;
    float m_masterVolume = 1;
    float m_lastFrameSeconds = 0;
    bool m_paused = false;
};

// Game-facing calls on the current engine's mixer.
struct AudioListener {
    static void setPause(bool paused) { Engine::current().service<AudioMixer>().setPaused(paused); }
    static bool paused() { return Engine::current().service<AudioMixer>().paused(); }
    static void setVolume(float v) { Engine::current().service<AudioMixer>().setMasterVolume(v); }
    static float volume() { return Engine::current().service<AudioMixer>().masterVolume(); }
};

}  // namespace engine
