/*
 * Builds sound clips from synthesis settings, from other clips or from WAV data, and plays them
 * through sources that a mixer sums into stereo. Clips hold interleaved float samples, and the
 * playing code reads them through one bounds-checked accessor. A source only keeps its state and
 * position; the mixer's per-frame step moves the position on and records the span that sounded.
 * Mixing then reads that record without changing it, so the step has to run before the mix of the
 * same frame. Sources enter the mixer's list when enabled and leave it when disabled or destroyed.
 */
#include "platform/audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

#include "platform/log.h"

namespace engine {

// ---- clips ---------------------------------------------------------------------------------------

float Envelope::level(float t, float length) const {
    // The range is half open: a time equal to the length is already silent.
    if (t < 0 || t >= length) return 0;
    float l = sustain;
    if (attack > 0 && t < attack) {
        l = t / attack;
    } else if (decay > 0 && t < attack + decay) {
        // Falls linearly from 1 to the sustain level. With attack 0.1, decay 0.2 and sustain 0.5,
        // time 0.2 gives 1 - 0.5 * 0.1 / 0.2 = 0.75.
        l = 1 - (1 - sustain) * (t - attack) / decay;
    }
    // The release is counted back from the end and multiplies whatever stage is running, so it
    // overlaps attack or decay in a short sound. With length 1 and release 0.2, time 0.9 gives a
    // factor of 0.5.
    if (release > 0) l *= std::min(1.f, (length - t) / release);
    return l;
}

// Frames past the end read as silence, which lets callers mix parts of unequal length. A mono clip
// gives its one channel for whatever channel is asked, and that is how mono becomes stereo in mix,
// concat and the mixer. In a stereo clip, frame 3 of channel 1 is samples[7].
float AudioClip::sample(std::size_t frame, int channel) const {
    if (channels <= 0 || frame >= frameCount()) return 0;
    const int c = channels == 1 ? 0 : std::clamp(channel, 0, channels - 1);
    return samples[frame * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
}

namespace {

// The one place where seconds become frames, so clips made with equal lengths and rates have equal
// frame counts. Zero or negative lengths give no frames; 0.5 s at 44100 Hz gives 22050.
std::size_t framesFor(float seconds, int sampleRate) {
    return seconds > 0 ? static_cast<std::size_t>(std::lround(static_cast<double>(seconds) * sampleRate)) : 0;
}

// Expects a phase in cycles from 0 up to but not including 1; except for the sine, the formulas
// leave the -1 to 1 range or stop repeating outside it. The triangle starts at -1, reaches 1 at
// phase 0.5 and falls back.
float wave(Waveform w, double phase) {
    switch (w) {
        case Waveform::Sine:
            return static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * phase));
        case Waveform::Square:
            return phase < 0.5 ? 1.f : -1.f;
        case Waveform::Triangle:
            return static_cast<float>(1.0 - 4.0 * std::fabs(phase - 0.5));
        case Waveform::Saw:
            return static_cast<float>(2.0 * phase - 1.0);
    }
    return 0;
}

// Adds one voice onto what `out` already holds and lengthens it if needed, but never shortens it.
// This lets chord call it repeatedly on one buffer. The frequency and amplitude arguments replace
// those in the tone, whose own frequency serves only for the glide ratio.
void addTone(std::vector<float>& out, const Tone& t, float frequency, float amplitude, int sampleRate) {
    const std::size_t n = framesFor(t.seconds, sampleRate);
    if (out.size() < n) out.resize(n, 0.f);
    const double f0 = frequency;
    // The glide is kept as a ratio, so each note of a chord slides by the same interval. A tone
    // going from 440 to 220 makes a 660 Hz note end at 330. An end frequency of 0 means a steady
    // pitch.
    const double f1 =
        t.endFrequency > 0 && t.frequency > 0 ? frequency * (t.endFrequency / t.frequency) : frequency;
    double phase = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double time = static_cast<double>(i) / sampleRate;
        const float env = t.envelope.level(static_cast<float>(time), t.seconds);
        out[i] += amplitude * env * wave(t.wave, phase);
        // The pitch moves linearly from the first frame to the last; the test on n avoids dividing
        // by zero for a single frame.
        const double f = f0 + (f1 - f0) * (n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0);
        // The phase is accumulated step by step, because multiplying a changing frequency by the
        // elapsed time would give the wrong pitch during a glide. Dropping the whole cycles keeps
        // it in the range that wave needs.
        phase += f / sampleRate;
        phase -= std::floor(phase);
    }
}

// Validates the parts and returns their common rate, and 2 channels if at least one part is
// stereo, otherwise 1. Zero marks the rate as not yet known, so the first part sets it and the
// rest are compared with it; nothing here resamples.
void checkParts(const std::vector<const AudioClip*>& parts, const std::string& name, int& sampleRate,
                int& channels) {
    ENGINE_CHECK(!parts.empty(), "sound '" + name + "' is made of no parts: give it at least one clip");
    sampleRate = 0;
    channels = 1;
    for (const AudioClip* p : parts) {
        ENGINE_CHECK(p, "sound '" + name + "' has an empty part: every part must be a clip");
        ENGINE_CHECK(p->channels == 1 || p->channels == 2,
                     "sound '" + name + "': part '" + p->name + "' must be mono or stereo");
        if (sampleRate == 0) sampleRate = p->sampleRate;
        ENGINE_CHECK(p->sampleRate == sampleRate,
                     "sound '" + name + "': part '" + p->name + "' is at " + std::to_string(p->sampleRate) +
                         " Hz, the others at " + std::to_string(sampleRate) + " Hz; make them at one rate");
        channels = std::max(channels, p->channels);
    }
}

}  // namespace

AudioClip AudioClip::tone(std::string name, const Tone& t, int sampleRate) {
    AudioClip c{std::move(name), sampleRate, 1, {}};
    addTone(c.samples, t, t.frequency, t.amplitude, sampleRate);
    c.samples.resize(framesFor(t.seconds, sampleRate), 0.f);
    return c;
}

AudioClip AudioClip::chord(std::string name, std::span<const float> frequencies, const Tone& voice,
                           int sampleRate) {
    AudioClip c{std::move(name), sampleRate, 1, {}};
    c.samples.resize(framesFor(voice.seconds, sampleRate), 0.f);
    if (frequencies.empty()) return c;
    // Splitting the amplitude keeps the sum of the notes within the level of a single voice: 0.6
    // over three notes is 0.2 each. With no frequencies the clip has already been returned as
    // silence of full length.
    const float share = voice.amplitude / static_cast<float>(frequencies.size());
    for (float f : frequencies) addTone(c.samples, voice, f, share, sampleRate);
    return c;
}

// Plays the notes one after another, each with its own full envelope, so the length is the note
// length times the number of frequencies.
AudioClip AudioClip::arpeggio(std::string name, std::span<const float> frequencies, const Tone& note,
                              int sampleRate) {
    AudioClip c{std::move(name), sampleRate, 1, {}};
    for (float f : frequencies) {
        std::vector<float> one;
        addTone(one, note, f, note.amplitude, sampleRate);
        one.resize(framesFor(note.seconds, sampleRate), 0.f);
        c.samples.insert(c.samples.end(), one.begin(), one.end());
    }
    return c;
}

// The same seed gives the same clip: the standard fixes the generator's output, and the scaling is
// done by hand because the library's distributions may differ between implementations.
AudioClip AudioClip::noise(std::string name, float seconds, const Envelope& envelope, float amplitude,
                           std::uint32_t seed, float brightness, int sampleRate) {
    AudioClip c{std::move(name), sampleRate, 1, {}};
    const std::size_t n = framesFor(seconds, sampleRate);
    c.samples.resize(n);
    std::mt19937 gen(seed);
    // The lower limit keeps the filter moving and the divisor below away from zero. At 1 the
    // filter passes white noise through unchanged.
    const float a = std::clamp(brightness, 0.001f, 1.f);
    // A one-pole low-pass keeps a/(2-a) of white noise's power; this brings the level back up.
    const float makeup = std::sqrt((2 - a) / a);
    float y = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float x = static_cast<float>(static_cast<double>(gen()) / 4294967295.0 * 2.0 - 1.0);
        y += a * (x - y);
        const float env = envelope.level(static_cast<float>(static_cast<double>(i) / sampleRate), seconds);
        // The makeup gain can push peaks past full scale (a = 0.5 gives a gain of about 1.73), so
        // they are clamped before the amplitude is applied, which then bounds the result.
        c.samples[i] = std::clamp(y * makeup, -1.f, 1.f) * amplitude * env;
    }
    return c;
}

AudioClip AudioClip::silence(std::string name, float seconds, int sampleRate) {
    AudioClip c{std::move(name), sampleRate, 1, {}};
    c.samples.assign(framesFor(seconds, sampleRate), 0.f);
    return c;
}

AudioClip AudioClip::mix(std::string name, const std::vector<const AudioClip*>& parts) {
    int rate = 0, channels = 1;
    // Has to come before the name is moved into the clip, since the error messages use it.
    checkParts(parts, name, rate, channels);
    std::size_t frames = 0;
    for (const AudioClip* p : parts) frames = std::max(frames, p->frameCount());
    AudioClip c{std::move(name), rate, channels, {}};
    c.samples.assign(frames * static_cast<std::size_t>(channels), 0.f);
    for (const AudioClip* p : parts)
        for (std::size_t f = 0; f < p->frameCount(); ++f)
            for (int ch = 0; ch < channels; ++ch) c.samples[f * channels + ch] += p->sample(f, ch);
    // Clamped only after all parts are in, so loud parts of opposite sign can still cancel. The
    // parts are not scaled down to make room.
    for (float& s : c.samples) s = std::clamp(s, -1.f, 1.f);
    return c;
}

// Joins the parts in the order given, without gaps or crossfades. If one is stereo, the mono ones
// are written to both channels.
AudioClip AudioClip::concat(std::string name, const std::vector<const AudioClip*>& parts) {
    int rate = 0, channels = 1;
    checkParts(parts, name, rate, channels);
    AudioClip c{std::move(name), rate, channels, {}};
    for (const AudioClip* p : parts)
        for (std::size_t f = 0; f < p->frameCount(); ++f)
            for (int ch = 0; ch < channels; ++ch) c.samples.push_back(p->sample(f, ch));
    return c;
}

// ---- WAV files -----------------------------------------------------------------------------------

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

// Writes the low 16 bits with the low byte first, as WAV requires, whatever the byte order of the
// machine.
void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}
std::uint32_t get16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t get32(const unsigned char* p) { return get16(p) | (get16(p + 2) << 16); }

// Returns false so that a failing caller can report and return in one statement. A null `error`
// drops the text.
bool setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

}  // namespace

// Writes 32-bit float samples as they are, without clamping or rounding. The whole file is built
// in memory first, so the checks on the clip fail before an existing file is truncated.
bool AudioClip::writeWav(const std::filesystem::path& file, std::string* error) const {
    if (channels != 1 && channels != 2)
        return setError(error, "sound '" + name + "' has " + std::to_string(channels) +
                                   " channels; only 1 or 2 are written");
    if (sampleRate <= 0) return setError(error, "sound '" + name + "' has no sample rate");
    const std::uint32_t frames = static_cast<std::uint32_t>(frameCount());
    const std::uint32_t blockAlign = 4u * static_cast<std::uint32_t>(channels);
    const std::uint32_t dataBytes = frames * blockAlign;
    std::string out;
    // The headers take 58 bytes: 12 for RIFF and WAVE, 26 for the format chunk, 12 for the fact
    // chunk and 8 for the data chunk's header.
    out.reserve(58 + dataBytes);
    out += "RIFF";
    // The RIFF size leaves out its own 8-byte header, so it is 50 plus the data. Samples are 4
    // bytes each, so the data size is even and needs no padding byte.
    put32(out, 4 + (8 + 18) + (8 + 4) + (8 + dataBytes));
    out += "WAVE";
    out += "fmt ";
    put32(out, 18);
    put16(out, kFormatFloat);
    put16(out, static_cast<std::uint32_t>(channels));
    put32(out, static_cast<std::uint32_t>(sampleRate));
    put32(out, static_cast<std::uint32_t>(sampleRate) * blockAlign);
    put16(out, blockAlign);
    put16(out, 32);
    // The size of the format extension: none follows, but the field itself makes the chunk 18
    // bytes instead of 16.
    put16(out, 0);
    out += "fact";
    put32(out, 4);
    put32(out, frames);
    out += "data";
    put32(out, dataBytes);
    for (std::size_t i = 0; i < static_cast<std::size_t>(frames) * channels; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &samples[i], 4);
        put32(out, bits);
    }
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    if (!f) return setError(error, "cannot create " + file.string());
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
    // Closing flushes the buffer, so a write that fails only then, on a full disk for example, is
    // still caught by the test after it.
    f.close();
    if (!f) return setError(error, "cannot write " + file.string());
    return true;
}

// Walks the chunks first and decodes afterwards, so the format and data chunks may come in either
// order and unknown chunks are skipped. On failure it returns no clip, and the error text starts
// with the file's path.
std::optional<AudioClip> AudioClip::readWav(const std::filesystem::path& file, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<AudioClip> {
        setError(error, file.string() + ": " + why);
        return std::nullopt;
    };
    std::ifstream f(file, std::ios::binary);
    if (!f) return fail("cannot be opened");
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return fail("not a WAV file (no RIFF/WAVE header)");

    bool haveFormat = false;
    std::uint32_t format = 0, channels = 0, rate = 0, blockAlign = 0, bits = 0;
    const unsigned char* data = nullptr;
    std::size_t dataSize = 0;
    std::size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const unsigned char* chunk = bytes.data() + pos;
        const std::size_t size = get32(chunk + 4);
        // Compared by subtraction, which cannot wrap because the loop condition guarantees that 8
        // bytes remain. Past this test the whole chunk body lies inside `bytes`.
        if (size > bytes.size() - pos - 8) return fail("a chunk runs past the end of the file");
        const unsigned char* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) return fail("the format chunk is too short");
            format = get16(body);
            channels = get16(body + 2);
            rate = get32(body + 4);
            blockAlign = get16(body + 12);
            bits = get16(body + 14);
            if (format == kFormatExtensible) {
                if (size < 40) return fail("the extensible format chunk is too short");
                // In the extensible form the real format code is the first two bytes of the
                // sub-format identifier, 24 bytes into the chunk.
                format = get16(body + 24);
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Points into `bytes`, which must stay unchanged until the samples are decoded.
            data = body;
            dataSize = size;
        }
        // Chunks start on even offsets, so an odd size is followed by a padding byte: a 5-byte
        // chunk moves the position on by 14.
        pos += 8 + size + (size & 1);
    }
    if (!haveFormat) return fail("no format chunk");
    if (!data) return fail("no data chunk");
    if (channels != 1 && channels != 2)
        return fail(std::to_string(channels) + " channels; only mono and stereo are read");
    if (rate == 0) return fail("a sample rate of 0");
    const bool isFloat = format == kFormatFloat;
    if (!isFloat && format != kFormatPcm)
        return fail("format " + std::to_string(format) + " is neither PCM nor float");
    if (isFloat ? bits != 32 : (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return fail(std::to_string(bits) + "-bit samples are not read in this format");
    const std::uint32_t bytesPerSample = bits / 8;
    // The decoding loop assumes tightly packed samples, so a layout with padding inside a frame is
    // refused.
    if (blockAlign != bytesPerSample * channels)
        return fail("the block size does not match the channels and bits");

    AudioClip c;
    c.name = file.stem().string();
    c.sampleRate = static_cast<int>(rate);
    c.channels = static_cast<int>(channels);
    // Rounds down to whole frames: 10 bytes of 16-bit stereo hold 5 samples, of which 4 are kept.
    const std::size_t count = dataSize / bytesPerSample / channels * channels;
    c.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* p = data + i * bytesPerSample;
        float v = 0;
        if (isFloat) {
            const std::uint32_t u = get32(p);
            std::memcpy(&v, &u, 4);
        } else if (bits == 8) {
            // 8-bit samples are unsigned with silence at 128, unlike the wider formats: 0 becomes
            // -1 and 255 about 0.992.
            v = (static_cast<int>(p[0]) - 128) / 128.f;
        } else if (bits == 16) {
            v = static_cast<std::int16_t>(get16(p)) / 32768.f;
        } else if (bits == 24) {
            std::int32_t s = static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
            // Extends the sign of the 24-bit value by hand: 0xFFFFFF becomes -1.
            if (s & 0x800000) s -= 0x1000000;
            v = static_cast<float>(s / 8388608.0);
        } else {
            v = static_cast<float>(static_cast<std::int32_t>(get32(p)) / 2147483648.0);
        }
        c.samples[i] = v;
    }
    return c;
}

// ---- sources -------------------------------------------------------------------------------------

void AudioSource::warnOnce(std::string_view why) {
    // One flag covers all reasons, and neither play nor stop resets it, so a source tried every
    // frame does not flood the log, and a later, different reason is silent too.
    if (m_warned) return;
    m_warned = true;
    log::warningf("Audio", "{} cannot play: {}", gameObject().path(), why);
}

// Restarts from the beginning even if already playing. The source is not heard until the mixer's
// next step marks it as sounding.
void AudioSource::play() {
    if (!isActiveAndEnabled()) {
        warnOnce("the source is not enabled on a shown object");
        return;
    }
    if (!clip && !generator) {
        warnOnce("it has no clip");
        return;
    }
    m_state = State::Playing;
    m_time = 0;
    m_sounded = false;
}

void AudioSource::stop() {
    m_state = State::Stopped;
    m_time = 0;
    m_sounded = false;
}

void AudioSource::pause() {
    if (m_state != State::Playing) return;
    m_state = State::Paused;
    // Takes the source out of a mix made later in the same frame, while the position is kept for
    // unPause.
    m_sounded = false;
}

void AudioSource::unPause() {
    if (m_state == State::Paused) m_state = State::Playing;
}

// A paused mixer does not change the source's state. The mixer's step merely skips it, so its
// position stands still and it continues from there. Volume plays no part here.
bool AudioSource::isAudible() const {
    if (m_state != State::Playing) return false;
    if (ignoreListenerPause) return true;
    const AudioMixer* mixer = engine().findService<AudioMixer>();
    return !(mixer && mixer->paused());
}

// Moves only the position for the next step; a span already recorded for this frame is mixed from
// its old start. Without a clip the position becomes 0.
void AudioSource::setTime(float seconds) {
    const float len = clip ? clip->length() : 0.f;
    m_time = std::clamp(seconds, 0.f, len);
}

void AudioSource::OnEnable() {
    engine().service<AudioMixer>().add(*this);
    if (playOnAwake && clip) play();
}

void AudioSource::OnDisable() {
    // Also rewinds, so a source that is enabled again does not resume where it was.
    stop();
    if (AudioMixer* m = engine().findService<AudioMixer>()) m->remove(*this);
}

void AudioSource::OnDestroy() {
    if (AudioMixer* m = engine().findService<AudioMixer>()) m->remove(*this);
}

// ---- mixer ---------------------------------------------------------------------------------------

AudioMixer::AudioMixer(Engine&) { m_sources.reserve(64); }

void AudioMixer::setMasterVolume(float v) { m_masterVolume = std::clamp(v, 0.f, 1.f); }

void AudioMixer::add(AudioSource& s) {
    // A source listed twice would advance twice per frame and be mixed at double level.
    if (std::find(m_sources.begin(), m_sources.end(), &s) == m_sources.end()) m_sources.push_back(&s);
}

void AudioMixer::remove(AudioSource& s) { std::erase(m_sources, &s); }

int AudioMixer::soundingCount() const {
    return static_cast<int>(
        std::count_if(m_sources.begin(), m_sources.end(), [](const AudioSource* s) { return s->m_sounded; }));
}

// Advances by unscaled time, so sounds keep their speed when game time is slowed or stopped. For
// each source it records where the frame's span starts before moving the position, because mix has
// to replay exactly that stretch.
void AudioMixer::tweens(float dt, float unscaledDt) {
    m_lastFrameSeconds = unscaledDt;
    for (AudioSource* s : m_sources) {
        s->m_sounded = false;
        if (!s->isAudible()) continue;
        // A generator takes precedence over a clip and has no length here, so it sounds until it
        // is stopped or paused.
        if (s->generator) {
            s->m_sounded = true;
            continue;
        }
        const float len = s->clip ? s->clip->length() : 0.f;
        if (len <= 0) {
            s->stop();
            continue;
        }
        s->m_spanStart = s->m_time;
        s->m_sounded = true;
        float t = s->m_time + unscaledDt;
        if (t >= len) {
            if (s->loop) {
                // Keeps the overshoot, so the loop stays in time: at 1.9 s of a 2 s clip, a step
                // of 0.25 s leads to 0.15 s.
                t = std::fmod(t, len);
            } else {
                // Sets the state directly because stop() would also clear m_sounded, and the
                // clip's last stretch would be missing from this frame's mix.
                s->m_state = AudioSource::State::Stopped;
                t = 0;
            }
        }
        s->m_time = t;
    }
}

// Replaces the buffer's contents with the spans recorded by the last step. It changes no source's
// position, so clips give the same result if mixed again.
void AudioMixer::mix(std::span<float> stereo, int sampleRate) const {
    std::fill(stereo.begin(), stereo.end(), 0.f);
    if (sampleRate <= 0) return;
    const std::size_t frames = stereo.size() / 2;
    for (const AudioSource* s : m_sources) {
        if (!s->m_sounded) continue;
        if (s->generator) {
            const float gain = std::clamp(s->volume, 0.f, 1.f) * m_masterVolume;
            // The buffer already holds the sources mixed before this one, so a generator has to
            // add to it and not overwrite it.
            s->generator->generate(stereo, sampleRate, gain);
            continue;
        }
        if (!s->clip) continue;
        const AudioClip& clip = *s->clip;
        const std::size_t clipFrames = clip.frameCount();
        if (clipFrames == 0 || clip.sampleRate <= 0) continue;
        const float gain = std::clamp(s->volume, 0.f, 1.f) * m_masterVolume;
        if (gain <= 0) continue;
        const double len = static_cast<double>(clipFrames) / clip.sampleRate;
        for (std::size_t i = 0; i < frames; ++i) {
            double t = s->m_spanStart + static_cast<double>(i) / sampleRate;
            if (t >= len) {
                if (!s->loop) break;
                t = std::fmod(t, len);
            }
            // The position in clip frames may be fractional, and blending two neighbours also
            // converts the rate. A 22050 Hz clip mixed at 44100 Hz has its second output frame at
            // position 0.5, midway between frames 0 and 1.
            const double pos = t * clip.sampleRate;
            const std::size_t i0 = std::min(static_cast<std::size_t>(pos), clipFrames - 1);
            std::size_t i1 = i0 + 1;
            // At the last frame a loop blends towards the first, which avoids a step at the seam;
            // otherwise the last frame is held.
            if (i1 >= clipFrames) i1 = s->loop ? 0 : i0;
            const float frac = static_cast<float>(pos - static_cast<double>(i0));
            for (int ch = 0; ch < 2; ++ch) {
                const float a = clip.sample(i0, ch);
                const float b = clip.sample(i1, ch);
                stereo[2 * i + ch] += gain * (a + (b - a) * frac);
            }
        }
    }
    for (float& v : stereo) v = std::clamp(v, -1.f, 1.f);
}

// Gives the audio for the last step's duration, two floats per frame: 1/60 s at 48000 Hz is 800
// frames, or 1600 floats. A rate of 0 or less gives an empty result.
std::vector<float> AudioMixer::mixFrame(int sampleRate) const {
    const std::size_t frames =
        sampleRate > 0
            ? static_cast<std::size_t>(std::lround(static_cast<double>(m_lastFrameSeconds) * sampleRate))
            : 0;
    std::vector<float> out(frames * 2);
    mix(out, sampleRate);
    return out;
}

}  // namespace engine
