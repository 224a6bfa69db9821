// The sound of a car, made by the program from what the car does: the engine note from its engine
// speed and throttle, a clunk and the note's drop at each gear change, tyre squeal from how far the
// tyres slide, and a crash from the collision speed. On the car's root object, beside its
// CarController (its collisions arrive there). The nitro and blow-off sounds stay the
// controller's own (CarController::nitroSound).
//
// Every source goes through the engine's mixer at `volume` times what `volumeSource` answers each
// frame (the game hands it the stored sound volume), so a muted game is silent and a game without
// a sound device plays on unheard.
#pragma once

#include <functional>
#include <memory>

#include "platform/audio.h"
#include "platform/core/object.h"

namespace engine {

class CarController;

// The engine note: two layered voices on the engine's firing frequency. The body (the firing
// tone, its half-order crank rumble and a few harmonics) is always there; the load voice (the
// upper harmonics, rasping) and the intake noise rise with the throttle, so the same engine speed
// sounds different pulling and coasting. Speed and load glide across each span, so nothing clicks.
class EngineNote : public SoundGenerator {
  public:
    int cylinders = 4;
    float level = 0.35f;  // peak of the whole note at full load, before the source's volume

    // Set each frame: revolutions a minute, load 0..1, and whether the engine runs at all.
    void set(float rpm, float load, bool running);
    float rpm() const { return m_targetRpm; }
    float load() const { return m_targetLoad; }
    // Hz: a four-stroke fires every cylinder once in two turns.
    float firingFrequency(float rpm) const { return rpm / 60.f * static_cast<float>(cylinders) * 0.5f; }

    void generate(std::span<float> stereo, int sampleRate, float gain) override;

  private:
    float m_targetRpm = 0, m_targetLoad = 0, m_targetOn = 0;
    float m_rpm = 0, m_load = 0, m_on = 0;
    double m_phase = 0;  // of the crank, in turns of the half-order rumble
    std::uint32_t m_noise = 0x9e3779b9u;
    float m_noiseLow = 0;
};

class CarAudio : public Component {
  public:
    float volume = 1;                     // of every sound of the car
    std::function<float()> volumeSource;  // read every frame; empty: 1
    float engineVolume = 0.8f;
    float squealVolume = 0.5f;
    float gearVolume = 0.6f;
    float impactVolume = 1.f;
    // Collision speeds (m/s): quieter ones make no sound, harder ones are at full volume.
    float impactMinSpeed = 1.5f;
    float impactFullSpeed = 14.f;
    // Combined tyre slip (in peaks) at which the squeal starts, and where it is loudest.
    float squealStartSlip = 1.1f;
    float squealFullSlip = 2.5f;

    // ---- what it last did, for the dashboard's tests and the game ----------------------------
    float squealLevel() const { return m_squeal; }
    float lastImpactLevel() const { return m_impact; }
    int gearChanges() const { return m_gearChanges; }
    int impacts() const { return m_impacts; }
    const EngineNote& engineNote() const { return *m_note; }
    AudioSource* engineSource() const { return m_engine.get(); }
    AudioSource* squealSource() const { return m_squealSource.get(); }

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnCollisionEnter(const Collision& collision) override;

  private:
    float gain() const;

    Ref<CarController> m_car;
    std::shared_ptr<EngineNote> m_note = std::make_shared<EngineNote>();
    Ref<AudioSource> m_engine, m_squealSource, m_gear, m_crash;
    int m_lastGear = 0;
    float m_squeal = 0;
    float m_impact = 0;
    int m_gearChanges = 0;
    int m_impacts = 0;
};

}  // namespace engine
