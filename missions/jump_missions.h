// The jump measurement. While the player drives, it watches the driven car's body: when no solid
// ground lies within 5 m below it the car is jumping; the chase camera swings out, the air time
// and the horizontal distance show live, and on landing the camera swings back, the coin reward
// is shown and, one second of game time later, the jump counts toward a running jump mission.
//
// The body comes from `GameManager::WatchedBodyChanged` (entry hands it over, exit takes it away).
// The ground ray passes through the car's own colliders and sees solid colliders only: a trigger
// volume (a speed camera, a cash bundle, a checker) is not ground. It also switches the stunt
// objects on and off on request.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"
#include "platform/tween.h"

namespace engine {
class Rigidbody;
class Text;
}  // namespace engine

class JumpMissions : public engine::Component {
  public:
    static engine::Ref<JumpMissions> Instance;

    engine::Ref<engine::Rigidbody> carBody;
    bool CanJump = false;  // true: jumps are not measured at all
    std::vector<engine::Ref<engine::GameObject>> Stunts;
    // The jump missions' kickers along the jump road, in the order a drive from the missions' start
    // meets them: each object stands at the middle of its foot, facing up its slope (maps show them).
    std::vector<engine::Ref<engine::GameObject>> Ramps;
    bool onetimeStuntOn = false;
    engine::Ref<engine::Text> TextJumpHeight;
    engine::Ref<engine::Text> TextJumpDistance;
    float AirTime = 0;
    engine::Tween DistanceTween;
    engine::Tween HeightTween;
    engine::Tween PitchAngleTween;

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDestroy() override;
    void Update() override;

    void StuntsOn();
    void StuntsOff();

    bool jumping() const { return isJumping; }
    float distance() const { return jumpDistance; }

    // The ray's length: a car this far or less above solid ground is on it.
    static constexpr float kGroundRay = 5.f;
    static constexpr float kRayLift = 0.5f;

  private:
    bool inAir() const;
    void takeOff();
    void fly();
    void land();
    engine::Routine _TextOff();

    engine::Vec3 startPosition;
    bool isJumping = false;
    float maxHeight = 0;
    float jumpDistance = 0;
    bool m_textsReset = false;
    std::uint64_t m_bodyListener = 0;
};
