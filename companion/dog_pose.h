// The dog's body language, from its gait and its state: the legs swing at a walk and faster and
// wider at a run, the tail wags (hardest while it runs for the ball), the dog sits when it has
// stood still a moment beside the player, and it carries the ball in its mouth on the way back.
//
// It only turns the model's parts about their joints; where the dog goes is dogController's.
// Runs on scaled frame time, so the pause menu freezes the pose with the game.
#pragma once

#include <vector>

#include "platform/core/object.h"
#include "platform/core/ref.h"

namespace engine {
class Animator;
}
class dogController;

class DogPose : public engine::Component {
  public:
    engine::Ref<engine::Animator> animator;  // "IsWalking", "IsRunning"
    engine::Ref<dogController> dog;
    // Joints at the top of each leg, turned about their x axis: front left, front right, hind
    // left, hind right.
    std::vector<engine::Ref<engine::GameObject>> legs;
    engine::Ref<engine::GameObject> tail;       // turned about y (wag) at its root
    engine::Ref<engine::GameObject> body;       // tipped back about x to sit
    engine::Ref<engine::GameObject> mouthBall;  // shown while the dog brings the ball back
    float sitAfter = 0.6f;                      // seconds standing before the dog sits

    bool sitting() const { return m_sitting; }

    void Update() override;

  private:
    float m_phase = 0;     // radians, the leg cycle
    float m_wag = 0;       // radians, the tail's cycle
    float m_standing = 0;  // seconds since the dog last moved
    bool m_sitting = false;
};
