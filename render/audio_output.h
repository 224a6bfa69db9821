// The sound device: 44.1 kHz stereo float through SDL. Each frame the main thread asks the
// engine's mixer for that frame's sound and queues it in a lock-free ring; SDL's audio thread only
// drains the ring (it never touches the engine). Without a device the game plays silently.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/audio_ring.h"

namespace engine {
class AudioMixer;
}

namespace citydrive::render {

class AudioOutput {
  public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;
    // Sound queued beyond this is dropped, so a stalled device cannot build up lag (seconds).
    static constexpr double kMaxQueuedSeconds = 0.2;

    AudioOutput();
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // False (and `note` says why) when no device could be opened: the game then runs silent.
    bool open(std::string& note);
    bool active() const { return m_device != 0; }

    // Main thread, after each frame: the mixer's sound for `seconds` of unscaled time. A null
    // mixer (a scene without sound) queues silence.
    void feed(const engine::AudioMixer* mixer, double seconds);

    // Samples (both channels) waiting for the device.
    std::size_t queued() const { return m_ring.size(); }
    std::uint64_t dropped() const { return m_dropped; }

    // The device thread's side: fills `out` with `count` samples, silence where the ring ran dry.
    void drain(float* out, std::size_t count);

  private:
    AudioRing m_ring;
    std::vector<float> m_mix;
    double m_owedFrames = 0;  // the fraction of a sample frame each frame leaves over
    std::uint32_t m_device = 0;
    bool m_started = false;
    int m_deviceFrames = 1024;
    std::uint64_t m_dropped = 0;
};

}  // namespace citydrive::render
