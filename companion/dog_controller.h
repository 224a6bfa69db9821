// The pet dog that trots beside the walking player and fetches a thrown ball.
//
// Three states follow from two flags: following (isFollowingPlayer), fetching (isFetchingBall) and
// returning (neither). Every physics step moves the dog by its state, on the step's game time. A
// throw (`ballThrowing`, the walking interface's throw control) runs the waiting routine
// `ThrowBall` on scaled game time: the character's throw, the bark, then the ball. From the throw
// request until the dog is back beside the player (`nextBall`) further requests start nothing.
//
// The gameplay controller hides the dog while the player drives; hiding stops a running throw,
// and every showing puts the dog back into following and clears away a ball left lying about.
//
// Gaits go to `dogAnimation` as the bools "IsWalking" and "IsRunning" (the dog's pose reads them);
// the throw goes to the character's `playerAnim` as the trigger "BallThrow".
#pragma once

#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"

namespace engine {
class Animator;
class AudioSource;
}  // namespace engine

class dogController : public engine::Component {
  public:
    // The walking character: its place and axes, and the physics body whose speed sets the gait.
    engine::Ref<engine::GameObject> player;
    engine::Ref<engine::Animator> playerAnim;
    float distanceFromPlayer = 2;  // sideways, along the player's right
    float forwardDistance = 2;     // ahead of the player
    float upwardDistance = 1;      // above the player (follow) or the ball (fetch)
    float walkSpeedThreshold = 1;  // player speed, m/s, from which the dog runs
    float followSpeed = 5;         // smoothing rate per second
    float fetchSpeed = 10;         // m/s toward the ball
    float returnSpeed = 5;         // m/s back to the player
    engine::Ref<engine::Animator> dogAnimation;
    // The thrown ball while it exists; anything may destroy it, and the dog then waits.
    engine::Ref<engine::GameObject> ball;
    engine::TemplatePtr ballTemplate;  // with a Rigidbody
    engine::Ref<engine::AudioSource> dogSound;
    // Set by a throw request, cleared when the dog is back. Nothing reads it.
    bool adShow = false;

    void OnEnable() override;
    void FixedUpdate() override;

    // The throw control. Starts a throw (and asks for an interstitial when the game has an advert
    // handler) unless one is under way or a ball is still lying about.
    void ballThrowing();

    bool following() const { return isFollowingPlayer; }
    bool fetching() const { return !isFollowingPlayer && isFetchingBall; }
    bool returning() const { return !isFollowingPlayer && !isFetchingBall; }
    bool throwUnderway() const { return nextBall; }

  private:
    void follow(float dt);
    void fetch(float dt);
    void comeBack(float dt);
    void gait(bool walking, bool running);
    engine::Routine ThrowBall();

    bool isFollowingPlayer = true;
    bool isFetchingBall = false;
    bool nextBall = false;
};

// Turns `t` to look at `target`. A target at its own position or straight above or below gives no
// direction to look along, so the rotation is kept as it was.
void lookAtKeeping(engine::Transform& t, engine::Vec3 target);
