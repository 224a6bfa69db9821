/*
 * Carries the game's sound from the main thread to SDL's callback thread, with m_ring as the one
 * thing both sides touch. open creates the device paused; feed mixes and queues, and starts
 * playback once enough is waiting; drain empties the ring from the callback. Until open has
 * succeeded, feed does nothing.
 */
#include "render/audio_output.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <span>

#include "platform/audio.h"

namespace citydrive::render {

namespace {

// SDL counts in bytes while drain counts floats: a buffer of 1024 stereo frames is 8192 bytes, so
// 2048 samples.
void callback(void* user, Uint8* stream, int bytes) {
    static_cast<AudioOutput*>(user)->drain(reinterpret_cast<float*>(stream),
                                           static_cast<std::size_t>(bytes) / sizeof(float));
}

}  // namespace

// One second of stereo, 88200 samples, well above the 0.2 s that feed lets queue up.
AudioOutput::AudioOutput() : m_ring(static_cast<std::size_t>(kSampleRate * kChannels)) {}

AudioOutput::~AudioOutput() {
    if (m_device) {
        // Closing stops the callback, which must happen before m_ring is destroyed after this
        // body.
        SDL_CloseAudioDevice(m_device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

bool AudioOutput::open(std::string& note) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        note = std::string("no sound: ") + SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = kChannels;
    want.samples = 1024;
    want.callback = &callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts to whatever the device really takes.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_device == 0) {
        note = std::string("no sound: ") + SDL_GetError();
        // Gives the subsystem back here, since the destructor does so only when a device is open.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    m_deviceFrames = have.samples > 0 ? have.samples : 1024;
    note = std::string("sound through '") +
           (SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?") + "' at 44100 Hz stereo";
    return true;
}

void AudioOutput::drain(float* out, std::size_t count) {
    const std::size_t got = m_ring.read(out, count);
    std::fill(out + got, out + count, 0.f);
}

void AudioOutput::feed(const engine::AudioMixer* mixer, double seconds) {
    if (!m_device || seconds <= 0) return;
    // The fraction is carried over so sound keeps pace with time: at 144 frames a second each call
    // owes 306.25 sample frames, so 306 are mixed and 0.25 waits.
    m_owedFrames += seconds * kSampleRate;
    const auto frames = static_cast<std::size_t>(std::floor(m_owedFrames));
    m_owedFrames -= static_cast<double>(frames);
    if (frames == 0) return;
    m_mix.resize(frames * kChannels);
    if (mixer)
        mixer->mix(std::span<float>(m_mix), kSampleRate);
    else
        std::fill(m_mix.begin(), m_mix.end(), 0.f);

    const auto limit = static_cast<std::size_t>(kMaxQueuedSeconds * kSampleRate * kChannels);
    // The limit is about 17640 samples, twelve blocks of 1470 at 60 frames a second. A block that
    // would pass it is dropped whole, and the sound already queued stays.
    if (m_ring.size() + m_mix.size() > limit) {
        m_dropped += m_mix.size();
    } else {
        const std::size_t taken = m_ring.write(m_mix.data(), m_mix.size());
        m_dropped += m_mix.size() - taken;
    }
    // The device starts once two of its buffers are waiting, so its first calls find sound.
    if (!m_started && m_ring.size() >= static_cast<std::size_t>(2 * m_deviceFrames * kChannels)) {
        // With 1024-frame buffers the threshold is 4096 samples, about 46 ms of sound.
        SDL_PauseAudioDevice(m_device, 0);
        m_started = true;
    }
}

}  // namespace citydrive::render
