// The walking character: an upright capsule body that walks and runs where its input points and
// turns to face the way it goes, with the gait shown through its Animator.
//
// Input: a direction on the ground (x right, y forwards, length 0..1) from the keyboard (arrows
// and WASD, Left Shift to run), an on-screen stick, or code (a script's `walk`). It is read
// relative to the heading of `viewFrom` (the walking camera), or to the world's axes when that
// is empty. A push of runThreshold or more runs.
//
// The body keeps its own switches: a kinematic body stands frozen where it is (the phone is open,
// the run is wrecked), and a body without gravity does not fall. The character never tips over:
// its body's rotation is frozen to contacts (freezeRotation, set at Awake) and it turns only
// about the vertical, by its own hand.
//
// Walls stop it: where it touches a steep face, the part of its wanted velocity that goes into
// the face is taken away, so it slides along a wall at the speed across it and never presses
// into it (the physics world stops its body at the statics it would step into). A ledge in its
// way no higher than stepHeight, with a walkable top, it steps up onto.
//
// Animator parameters it writes: the bools "IsWalking", "IsRunning" and "IsGrounded", the float
// "Speed" (metres per second across the ground). Others ("BallThrow") are the game's to set.
#pragma once

#include <vector>

#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/physics/physics.h"

namespace engine {

class Animator;
class TouchStick;

class WalkingCharacter : public Component {
  public:
    float walkSpeed = 2.f;  // metres per second
    float runSpeed = 5.5f;
    float runThreshold = 0.7f;  // input length from which it runs
    float acceleration = 25.f;  // metres per second², across the ground
    float turnSpeed = 600.f;    // degrees per second
    // How far below the capsule's bottom the ground still counts as under its feet.
    float groundTolerance = 0.15f;
    // The highest ledge (a kerb, a stair) it steps up onto as it walks; 0: none.
    float stepHeight = 0.3f;
    bool useKeyboard = true;
    Ref<GameObject> viewFrom;  // input is relative to its heading; empty: the world's axes
    Ref<TouchStick> stick;     // may be empty
    Ref<Animator> animator;    // empty: the first Animator on the object or below it, found at Awake

    // ---- state -----------------------------------------------------------------------------------
    bool grounded = false;
    bool walking = false;  // moving at a walk
    bool running = false;
    Vec3 moveDirection{};  // world, on the ground, length 0..1: where the input points now

    // Input from code, held until changed; (0, 0) lets the keyboard and the stick speak again.
    void setMoveInput(Vec2 input) { m_codeInput = input; }
    Vec2 moveInput() const { return m_codeInput; }
    Rigidbody& body() const;

    void Awake() override;
    void FixedUpdate() override;
    void Update() override;

  private:
    Vec2 gatherInput(bool& runKey) const;
    bool checkGround() const;
    // The capsule's bottom point and radius in the world.
    void feet(Vec3& bottom, float& radius, float& height) const;
    // The wanted velocity across the ground without what goes into the walls it touches.
    Vec3 offWalls(Vec3 want);
    // A ledge no higher than stepHeight in the way, met within this step or already under the
    // front of the feet, with the height of its top.
    bool ledgeAhead(Vec3 across, float dt, float& top) const;

    Ref<Rigidbody> m_body;
    Vec2 m_codeInput{};
    bool m_climbing = false;
    std::vector<BodyContact> m_contacts;  // reused each step
};

}  // namespace engine
