// A particle effect (nitro exhaust, tyre smoke, coins) reduced to what the game and the window
// need: whether it plays, whether it emits, and how many particles are alive. Runs on scaled game
// time, so a paused game freezes its particles.
#pragma once

#include <vector>

#include "platform/core/math.h"
#include "platform/core/object.h"

namespace engine {

class ParticleSystem : public Component {
  public:
    bool playOnAwake = true;  // plays each time it becomes enabled on a shown object
    bool looping = true;
    float duration = 5;       // seconds of emission per pass
    float rateOverTime = 10;  // particles per second while emitting
    float startLifetime = 1;  // seconds each particle lives
    float startSize = 0.2f;   // metres, for the window
    float startSpeed = 2;     // metres per second, for the window
    Color startColor = Color::white();
    int maxParticles = 200;
    bool emissionEnabled = true;

    void play();
    // Emission ends; the particles alive live out their lifetime, unless `clear`.
    void stop(bool clear = false);
    void clear();
    // Adds particles at once (up to maxParticles), playing or not.
    void emit(int count);
    // From play() until stop(), or until a pass that does not loop has ended and its last
    // particle has died.
    bool isPlaying() const { return m_playing; }
    bool isEmitting() const;
    // Particles are alive.
    bool isAlive() const { return !m_ages.empty(); }
    int particleCount() const { return static_cast<int>(m_ages.size()); }
    // Seconds into the current pass.
    float time() const { return m_time; }
    // Each alive particle's age in seconds, for the window.
    const std::vector<float>& particleAges() const { return m_ages; }

    void OnEnable() override;
    void OnDisable() override;

    // Internal: the render model's frame step, with the scaled frame time.
    void advance(float dt);

  private:
    std::vector<float> m_ages;
    float m_time = 0;
    float m_emitDebt = 0;  // fractional particles owed by the emission rate
    bool m_playing = false;
};

}  // namespace engine
