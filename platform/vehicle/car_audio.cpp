/*
 * Makes a car's sound from its driving state: a synthesised engine note, a looping tyre squeal,
 * and one-shot gear and crash sounds. Awake builds the four child sources, Start sets the two
 * loops playing at zero volume, and Update then steers them by volume. m_note is the engine
 * source's generator: Update stores targets in it through set(), and generate() glides towards
 * them. Crashes arrive through OnCollisionEnter, apart from Update.
 */
#include "platform/vehicle/car_audio.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/physics.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/car_wheel.h"

namespace engine {

namespace {

constexpr float kTwoPi = 2.f * kPi;

// The clips are made once and shared by every car.
AudioClipPtr squealClip() {
    static const AudioClipPtr clip = [] {
        // Two close, slightly detuned voices beat against each other: the howl of a sliding tyre.
        Tone voice;
        voice.seconds = 1.f;
        voice.wave = Waveform::Triangle;
        voice.envelope = {0.f, 0.f, 1.f, 0.f};
        voice.amplitude = 0.6f;
        // 930 and 951 lie 21 Hz apart, so their sum swells and fades 21 times a second; the third
        // voice sits well above them.
        const float freqs[] = {930.f, 951.f, 1402.f};
        AudioClip howl = AudioClip::chord("TyreSquealHowl", freqs, voice);
        AudioClip hiss = AudioClip::noise("TyreSquealHiss", 1.f, {0.f, 0.f, 1.f, 0.f}, 0.25f, 7, 0.6f);
        return std::make_shared<const AudioClip>(AudioClip::mix("TyreSqueal", {&howl, &hiss}));
    }();
    return clip;
}

AudioClipPtr gearClip() {
    static const AudioClipPtr clip = [] {
        AudioClip knock = AudioClip::noise("GearKnock", 0.08f, {0.001f, 0.03f, 0.2f, 0.04f}, 0.7f, 3, 0.25f);
        Tone thud;
        thud.frequency = 110;
        thud.endFrequency = 70;
        thud.seconds = 0.09f;
        thud.envelope = {0.001f, 0.04f, 0.3f, 0.04f};
        thud.amplitude = 0.6f;
        AudioClip low = AudioClip::tone("GearThud", thud);
        return std::make_shared<const AudioClip>(AudioClip::mix("GearChange", {&knock, &low}));
    }();
    return clip;
}

AudioClipPtr crashClip() {
    static const AudioClipPtr clip = [] {
        AudioClip crunch =
            AudioClip::noise("CrashCrunch", 0.45f, {0.002f, 0.12f, 0.35f, 0.25f}, 0.9f, 11, 0.45f);
        AudioClip rattle = AudioClip::noise("CrashRattle", 0.3f, {0.01f, 0.1f, 0.2f, 0.15f}, 0.4f, 12, 0.9f);
        Tone boom;
        boom.frequency = 70;
        boom.endFrequency = 40;
        boom.seconds = 0.35f;
        boom.envelope = {0.002f, 0.1f, 0.3f, 0.2f};
        boom.amplitude = 0.7f;
        AudioClip low = AudioClip::tone("CrashBoom", boom);
        return std::make_shared<const AudioClip>(AudioClip::mix("Crash", {&crunch, &rattle, &low}));
    }();
    return clip;
}

float saturate(float v) { return std::clamp(v, 0.f, 1.f); }

}  // namespace

// ---- the engine note -------------------------------------------------------------------------------

void EngineNote::set(float rpm, float load, bool running) {
    // Only the targets change here; the audible values move in generate(), so a jump in rpm or a
    // stopped engine is heard as a glide over the next buffer rather than a click.
    m_targetRpm = std::max(rpm, 0.f);
    m_targetLoad = saturate(load);
    m_targetOn = running ? 1.f : 0.f;
}

void EngineNote::generate(std::span<float> stereo, int sampleRate, float gain) {
    const std::size_t frames = stereo.size() / 2;
    if (frames == 0 || sampleRate <= 0) return;
    const float n = static_cast<float>(frames);
    const float rpm0 = m_rpm, load0 = m_load, on0 = m_on;
    const float dtRate = 1.f / static_cast<float>(sampleRate);
    for (std::size_t i = 0; i < frames; ++i) {
        // t reaches 1 on the last frame (0.25, 0.5, 0.75, 1 for four frames), so the next buffer
        // can start from the targets this one ended on.
        const float t = static_cast<float>(i + 1) / n;
        const float rpm = rpm0 + (m_targetRpm - rpm0) * t;
        const float load = load0 + (m_targetLoad - load0) * t;
        const float on = on0 + (m_targetOn - on0) * t;
        const float fire = firingFrequency(rpm);
        // The phase runs in turns of the half-order rumble; the firing tone is twice that.
        m_phase += static_cast<double>(fire * 0.5f * dtRate);
        // Dropping 1024 whole turns leaves the sines below unchanged, since each uses a whole
        // multiple of p, and keeps the sum small enough to stay precise.
        if (m_phase > 1024.0) m_phase -= 1024.0;
        const float p = static_cast<float>(m_phase - std::floor(m_phase)) * kTwoPi;
        // Body: rumble, firing tone and its second and third harmonics, falling away.
        const float body = 0.35f * std::sin(p) + 0.9f * std::sin(2 * p) + 0.45f * std::sin(4 * p + 0.6f) +
                           0.2f * std::sin(6 * p + 1.1f);
        // Load: the rasp of the upper harmonics, a clipped wave that grows with the throttle.
        const float raspWave = std::tanh(3.f * (std::sin(6 * p) + 0.6f * std::sin(8 * p + 0.3f)));
        // Intake noise, dulled, breathing with the firing.
        m_noise = m_noise * 1664525u + 1013904223u;
        // The multiplication wraps at 32 bits; the top 24 bits divided by 2^24 give 0 to just
        // under 1, stretched to -1 to just under 1. The low-pass below then moves 15% of the way
        // to each new value, which takes the edge off the hiss.
        const float white = static_cast<float>(m_noise >> 8) / static_cast<float>(1u << 24) * 2.f - 1.f;
        m_noiseLow += 0.15f * (white - m_noiseLow);
        const float breath = m_noiseLow * (0.6f + 0.4f * std::sin(2 * p));
        // Load raises both the rasp and the overall loudness: at load 0 only the body is left, at
        // 0.45 of the full factor.
        const float sample =
            (0.55f * body + load * (0.5f * raspWave + 0.5f * breath)) * (0.45f + 0.55f * load);
        const float v = std::clamp(sample * level * on * gain, -1.f, 1.f);
        // Added, not assigned, so whatever the buffer already holds is kept; the clamp limits only
        // this note's share.
        stereo[2 * i] += v;
        stereo[2 * i + 1] += v;
    }
    m_rpm = m_targetRpm;
    m_load = m_targetLoad;
    m_on = m_targetOn;
}

// ---- the car's sounds ------------------------------------------------------------------------------

void CarAudio::Awake() {
    m_car = getComponent<CarController>();
    auto source = [&](const char* name, bool loop) {
        GameObject& go = engine().createObject(name, &transform());
        go.setLayer(gameObject().layer());
        auto& s = go.addComponent<AudioSource>();
        s.playOnAwake = false;
        s.loop = loop;
        return Ref<AudioSource>(&s);
    };
    m_engine = source("EngineSound", true);
    m_engine->generator = m_note;
    m_squealSource = source("TyreSquealSound", true);
    m_squealSource->clip = squealClip();
    m_gear = source("GearSound", false);
    m_gear->clip = gearClip();
    m_crash = source("CrashSound", false);
    m_crash->clip = crashClip();
}

void CarAudio::Start() {
    if (AudioSource* s = m_engine.get()) {
        s->volume = 0;
        s->play();
    }
    if (AudioSource* s = m_squealSource.get()) {
        s->volume = 0;
        s->play();
    }
    // Without this, a car whose gear differs from the initial m_lastGear would count and play a
    // gear change on its first Update.
    if (const CarController* car = m_car.get()) m_lastGear = car->gear;
}

float CarAudio::gain() const {
    // An empty volumeSource counts as full volume; both factors are clamped, so the product stays
    // within 0..1.
    const float v = volumeSource ? volumeSource() : 1.f;
    return saturate(volume) * saturate(v);
}

void CarAudio::Update() {
    const CarController* car = m_car.get();
    if (!car) return;
    const float g = gain();
    // Load is the throttle pushing the engine, or the brake in reverse; with the engine off the
    // note dies away.
    const float pedal = car->direction < 0 ? car->brakeInput : car->throttleInput;
    m_note->set(car->engineRpm, pedal, car->engineRunning);
    if (AudioSource* s = m_engine.get()) s->volume = engineVolume * g;

    if (car->gear != m_lastGear) {
        // Noted before the volume test, so a change made while muted is counted but not played
        // later when the sound returns.
        m_lastGear = car->gear;
        ++m_gearChanges;
        if (AudioSource* s = m_gear.get(); s && g > 0) {
            s->volume = gearVolume * g;
            s->play();
        }
    }

    // The squeal follows the worst grounded tyre's slide past its grip; a crawl does not squeal.
    float worst = 0;
    for (const CarWheel* w : car->wheels()) {
        if (!w->grounded) continue;
        // Slip is measured in units of the tyre's peak, and the two parts combine as a length: 0.9
        // and 1.2 give 1.5. The floor of 1e-4 keeps a zero peak from dividing by zero.
        const float x = w->slipRatio / std::max(car->tyre.peakSlipRatio, 1e-4f);
        const float y = w->slipAngle / std::max(car->tyre.peakSlipAngle, 1e-4f);
        worst = std::max(worst, std::sqrt(x * x + y * y));
    }
    const float span = std::max(squealFullSlip - squealStartSlip, 1e-3f);
    const float slide = saturate((worst - squealStartSlip) / span);
    // Silent up to a speed of 5 and full from 15, so 10 gives half.
    const float moving = saturate((car->speed - 5.f) / 10.f);
    m_squeal = slide * moving;
    if (AudioSource* s = m_squealSource.get()) s->volume = squealVolume * m_squeal * g;
}

void CarAudio::OnCollisionEnter(const Collision& collision) {
    const float speed = collision.relativeVelocity.magnitude();
    if (speed < impactMinSpeed) return;
    // With a minimum of 2 and a full speed of 10, a hit at 6 gives 0.5 here and 0.1 + 0.45 = 0.55
    // after the next step.
    m_impact = saturate((speed - impactMinSpeed) / std::max(impactFullSpeed - impactMinSpeed, 1e-3f));
    // The quietest knock that is heard at all is a tenth of the loudest.
    m_impact = 0.1f + 0.9f * m_impact;
    ++m_impacts;
    if (AudioSource* s = m_crash.get()) {
        s->volume = impactVolume * m_impact * gain();
        s->play();
    }
}

}  // namespace engine
