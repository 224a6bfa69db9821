// Drift points. The drift detector, in the driven car's drift step, calls the car drifting while
// the mean sideways slip of its rear wheels is above 0.25, and switches the tyre smoke with it.
// `DriftPointSystem` turns a drift above `speedThreshold` km/h into points once two seconds of it
// have added up: points flow at the body's speed times a multiplier that grows by
// `driftIncreaseRate` a second up to `maxMultiplier`; when the drift ends the bar drains over a
// second, the final score shows in its box, and 100 points or more pay the coin reward.
//
// Clocks: drift time, points and the bar's tweens are game time.
#pragma once

#include <cstdint>

#include "gameplay/shown_number.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"

namespace engine {
class CarController;
class Image;
class Rigidbody;
class Text;
}  // namespace engine

class PlayerCar;

class DriftPointSystem : public engine::Component {
  public:
    static engine::Ref<DriftPointSystem> Instance;

    engine::Ref<engine::GameObject> DriftPointBG;
    engine::Ref<engine::GameObject> DriftPointBGAnimated;
    engine::Ref<engine::Text> driftPointsText;
    engine::Ref<engine::Text> driftPointsTextAnimated;
    engine::Ref<engine::GameObject> MultiplierBG;
    engine::Ref<engine::Text> multiplierText;
    float driftMultiplier = 1;
    float maxMultiplier = 5;
    float minMultiplier = 1;
    float driftPoints = 0;
    float driftDecayRate = 0.1f;
    float driftIncreaseRate = 0.2f;
    engine::Ref<engine::Image> DriftBar;
    bool isDrifting = false;
    engine::Ref<engine::Rigidbody> carBody;
    float speedThreshold = 50;
    float lateralSpeedThreshold = 2;

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDestroy() override;
    void Update() override;

    bool scoring() const { return onetime; }
    float driftTime() const { return time; }

    static constexpr float kStartSeconds = 2.f;
    static constexpr float kRewardPoints = 100.f;

  private:
    void raiseMultiplier(float dt);
    void addPoints(float dt);
    void endDrift();
    void display();

    bool onetime = false;
    bool oneTimeDriftParticle = false;
    float time = 0;
    bool m_shownOnce = false;
    std::uint64_t m_bodyListener = 0;
    ShownNumber m_pointsShown, m_multiplierShown;
};

// The drift detector: listens to the vehicle package's drift step of the player's car while it is
// enabled (one in the gameplay scene).
class DriftDetector : public engine::Component {
  public:
    void OnEnable() override;
    void OnDisable() override;

    // `kept`: the driven car's PlayerCar as last found, used while the car is the same (looked up
    // again, and kept, when not).
    static void detect(engine::CarController& car, engine::Ref<PlayerCar>* kept = nullptr);
    static constexpr float kDriftSlip = 0.25f;

  private:
    std::uint64_t m_listener = 0;
    engine::Ref<PlayerCar> m_driven;
};
