/*
 * Synthesises the game's sound clips from tones, noise and silence, so no audio files are
 * involved. Each builder makes short local clips, layers them with mix and joins them end to end
 * with concat, both of which take pointers to clips that must still be alive at the call. The
 * musical builders share note() for pitch and kMusicRate for the sample rate, and layers meant to
 * play together are given equal lengths. gameSounds() runs the builders on its first call and
 * hands out the same shared, constant clips from then on.
 */
#include "scenes/game_sounds.h"

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace scenes {
namespace {

using engine::AudioClip;
using engine::Envelope;
using engine::Tone;
using engine::Waveform;

// Music does not need more; it keeps the loops small.
constexpr int kMusicRate = 22050;

// Equal temperament from A4 = 440 Hz; n semitones away from A4.
float note(int n) { return 440.f * std::pow(2.f, static_cast<float>(n) / 12.f); }

AudioClip click() {
    Tone blip{1400, 700, 0.035f, Waveform::Triangle, {0.001f, 0.01f, 0.4f, 0.015f}, 0.6f};
    AudioClip tone = AudioClip::tone("click tone", blip);
    AudioClip tick = AudioClip::noise("click noise", 0.02f, {0.0005f, 0.005f, 0.3f, 0.01f}, 0.35f, 7, 0.9f);
    return AudioClip::mix("click", {&tone, &tick});
}

// Four bars, two seconds each: a soft pad, a bass note and an arpeggio over C, Am, F, G.
AudioClip menuMusic() {
    // Semitones from A4, lowest note first: -9, -5, -2 is C, E, G, with note(-9) about 261.6 Hz.
    const std::array<std::array<int, 3>, 4> chords{
        {{-9, -5, -2}, {-12, -9, -5}, {-16, -12, -9}, {-14, -10, -7}}};
    std::vector<AudioClip> bars;
    bars.reserve(chords.size());
    for (std::size_t i = 0; i < chords.size(); ++i) {
        const auto& c = chords[i];
        const std::array<float, 3> pad{note(c[0]), note(c[1]), note(c[2])};
        AudioClip padClip = AudioClip::chord(
            "pad", pad, {0, 0, 2.f, Waveform::Triangle, {0.3f, 0.5f, 0.7f, 0.4f}, 0.3f}, kMusicRate);
        // An octave below the chord's first note; for the C bar, note(-21) is about 130.8 Hz.
        AudioClip bass = AudioClip::tone(
            "bass", {note(c[0] - 12), 0, 2.f, Waveform::Sine, {0.02f, 0.3f, 0.6f, 0.3f}, 0.3f}, kMusicRate);
        // Eight notes of 0.25 s fill the same 2 s as the pad and the bass. The line climbs the
        // chord an octave up, peaks two octaves up on the fourth note and comes back down.
        const std::array<float, 8> run{note(c[0] + 12), note(c[1] + 12), note(c[2] + 12), note(c[0] + 24),
                                       note(c[2] + 12), note(c[1] + 12), note(c[0] + 12), note(c[1] + 12)};
        AudioClip arp = AudioClip::arpeggio(
            "arp", run, {0, 0, 0.25f, Waveform::Sine, {0.01f, 0.08f, 0.4f, 0.08f}, 0.18f}, kMusicRate);
        bars.push_back(AudioClip::mix("bar " + std::to_string(i), {&padClip, &bass, &arp}));
    }
    // The bars are listed by hand, so a fifth chord would need a fifth entry here. Their addresses
    // are taken after the loop, when the vector no longer grows.
    return AudioClip::concat("menu music", {&bars[0], &bars[1], &bars[2], &bars[3]});
}

// Driving music: a pumping saw bass in eighths, a hi-hat on every eighth and a square lead, four
// bars of 1.6 s over Am, F, C, G.
AudioClip gameplayMusic() {
    const std::array<int, 4> roots{-12, -16, -9, -14};
    constexpr float kEighth = 0.2f;
    std::vector<AudioClip> bars;
    bars.reserve(roots.size());
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const int r = roots[i];
        // The root an octave down, lifted to the root itself on the third and sixth eighths and
        // ending on the fifth. For A (r = -12) that is 110 Hz, 220 Hz and finally about 164.8 Hz.
        const std::array<float, 8> bassLine{note(r - 12), note(r - 12), note(r),      note(r - 12),
                                            note(r - 12), note(r),      note(r - 12), note(r + 7 - 12)};
        AudioClip bass = AudioClip::arpeggio(
            "bass", bassLine, {0, 0, kEighth, Waveform::Saw, {0.005f, 0.08f, 0.5f, 0.05f}, 0.22f},
            kMusicRate);
        AudioClip hat = AudioClip::noise("hat", 0.05f, {0.001f, 0.02f, 0.2f, 0.02f}, 0.12f,
                                         11 + static_cast<std::uint32_t>(i), 1.f, kMusicRate);
        // Fills the eighth after the 0.05 s hat: 0.05 + 0.15 = 0.2 s, so eight pairs last 1.6 s,
        // like the bass and the lead.
        AudioClip rest = AudioClip::silence("rest", kEighth - 0.05f, kMusicRate);
        std::vector<const AudioClip*> hats;
        for (int k = 0; k < 8; ++k) {
            hats.push_back(&hat);
            hats.push_back(&rest);
        }
        AudioClip hatLine = AudioClip::concat("hats", hats);
        const std::array<float, 4> lead{note(r + 24), note(r + 24 + 3), note(r + 24 + 7), note(r + 24 + 3)};
        AudioClip leadLine = AudioClip::arpeggio(
            "lead", lead, {0, 0, 2 * kEighth, Waveform::Square, {0.01f, 0.1f, 0.5f, 0.1f}, 0.07f},
            kMusicRate);
        bars.push_back(AudioClip::mix("bar " + std::to_string(i), {&bass, &hatLine, &leadLine}));
    }
    return AudioClip::concat("gameplay music", {&bars[0], &bars[1], &bars[2], &bars[3]});
}

// A telephone's double ring, then a pause; the source loops it.
AudioClip phoneRing() {
    const std::array<float, 2> pair{400.f, 450.f};
    AudioClip ring = AudioClip::chord(
        "ring", pair, {0, 0, 0.4f, Waveform::Sine, {0.01f, 0.02f, 0.9f, 0.03f}, 0.5f}, kMusicRate);
    AudioClip gap = AudioClip::silence("gap", 0.2f, kMusicRate);
    AudioClip pause = AudioClip::silence("pause", 1.5f, kMusicRate);
    // One pass lasts 0.4 + 0.2 + 0.4 + 1.5 = 2.5 s; the closing pause is what separates the double
    // rings when looped.
    return AudioClip::concat("phone ring", {&ring, &gap, &ring, &pause});
}

// Up the C major triad, then the chord an octave higher.
AudioClip missionSuccess() {
    const std::array<float, 3> run{note(3), note(7), note(10)};
    AudioClip up = AudioClip::arpeggio(
        "run", run, {0, 0, 0.12f, Waveform::Triangle, {0.005f, 0.04f, 0.7f, 0.03f}, 0.45f}, kMusicRate);
    // Notes 15, 19 and 22 are the run's 3, 7 and 10 plus twelve semitones; 27 doubles the root on
    // top.
    const std::array<float, 4> top{note(15), note(19), note(22), note(27)};
    AudioClip chord = AudioClip::chord(
        "top", top, {0, 0, 0.7f, Waveform::Triangle, {0.01f, 0.15f, 0.6f, 0.35f}, 0.5f}, kMusicRate);
    return AudioClip::concat("mission success", {&up, &chord});
}

template <class F>
engine::AudioClipPtr make(F build) {
    return std::make_shared<const AudioClip>(build());
}

}  // namespace

const GameSounds& gameSounds() {
    // The order must follow the fields of GameSounds. They all have one type, so swapped entries
    // would still compile and play the wrong sound.
    static const GameSounds sounds{make(click), make(menuMusic), make(gameplayMusic), make(phoneRing),
                                   make(missionSuccess)};
    return sounds;
}

}  // namespace scenes
