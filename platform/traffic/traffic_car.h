// A computer-driven car: a dynamic body that drives itself along the lanes of a road network. It
// keeps its distance to the traffic ahead, slows for corners, waits its turn at junctions, and
// brakes smoothly for anything in or beside its path: the player's car and the walking character
// (the objects its spawner watches, wherever they stand across the lane), other bodies, and what
// its forward sensor (a ray from its front bumper) sees. Stopped behind something that stands
// still, it waits a moment and then goes round on the lane beside when that lane is free.
//
// The body is dynamic and drives by forces no stronger than its tyres' grip, so a contact is
// resolved with its mass: it pushes like a car of that mass, and is pushed back. Gravity is off
// (it has no wheels); it holds itself at the road's height and upright. A hit reaches the other
// car's OnCollisionEnter with this car's object and layer.
//
// Far from the player and out of view (the spawner's farDistance), it drives on without a body:
// the same driving decides its speed and its way, and it moves along its lanes at that speed,
// its colliders off and its body out of the world (nothing meets it, nothing integrates it). It is a full
// body again, where the lane motion has brought it and at its speed, before it comes within the
// spawner's nearDistance or into view.
#pragma once

#include <array>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/physics/physics.h"
#include "platform/traffic/traffic_path.h"

namespace engine {

class Collider;
class RoadNetwork;
struct TimeState;
class Rigidbody;
class TrafficSpawner;

class TrafficCar : public Component {
  public:
    float maxSpeed = 60.f;     // km/h; the lane's limit may be lower
    float cornerSpeed = 18.f;  // km/h through a right-angle turn
    float acceleration = 3.f;  // m/s²
    float braking = 7.f;       // m/s²
    float grip = 9.f;          // m/s²: the most its tyres give, for any push or stop
    float stopDistance = 3.f;  // metres of free road it keeps ahead when it stands
    float timeGap = 1.2f;      // seconds behind the car ahead
    float halfLength = 2.2f;   // metres from the centre to either bumper
    float halfWidth = 0.9f;
    float sideMargin = 0.6f;    // metres beside its own width that it keeps clear
    float sensorHeight = 0.6f;  // metres above the car's base
    float sensorRange = 30.f;   // metres ahead of the bumper
    int sensorMask = kDefaultRaycastLayers;
    float aimAhead = 5.f;   // metres ahead along the road where it points its nose
    float passWait = 1.5f;  // seconds standing behind something still before it goes round
    float maxDodge = 1.8f;  // metres it edges aside for something half in its lane

    Ref<RoadNetwork> roads;
    Ref<TrafficSpawner> spawner;  // the other cars, the watched objects, the turns; may be empty

    // ---- state -----------------------------------------------------------------------------------
    int lane = -1;
    float laneDistance = 0;       // metres along the lane
    int nextLane = -1;            // -1: the road ends there
    float speed = 0;              // m/s it means to drive at
    float gapAhead = 0;           // metres of free road ahead, up to the sensor's range
    bool blocked = false;         // something stands within the sensor's range
    float laneOffset = 0;         // metres to the right of the lane's centre it drives at
    bool passing = false;         // going round something on the lane beside
    int junctionMovement = -1;    // the way through a junction it holds
    int waitingForMovement = -1;  // the way it has asked for and waits on
    double waitingSince = 0;      // game time of that request
    float standingTime = 0;       // seconds it has stood behind something still

    // Puts the car on the lane at the distance, facing along it, standing (at once).
    void placeOnLane(int lane, float distance);
    Rigidbody& body() const;
    Vec3 position() const;  // the body's, as of the last physics step
    Vec3 forward() const;
    // Metres its forward sensor looked at its last cast (only as far as the path runs straight).
    float sensorReach() const { return m_sensorReach; }
    // Driving its lanes without a body, far from the player (see TrafficSpawner::farDistance).
    bool isFar() const { return m_far; }
    // Far from everyone it is stepped (looks about it, decides, moves on) on one physics step in
    // this many, over the time since: nothing near enough to matter changes within a tenth of a
    // second, and no one is near enough to see it move in hops.
    static constexpr int kFarLookEvery = 5;
    // Its velocity over the ground: the body's, or the lane motion's while far.
    Vec3 velocity() const;

    void Awake() override;
    void FixedUpdate() override;

  private:
    friend class TrafficSpawner;  // gathers each car's body with its pose
    static constexpr int kRouteLanes = 10;
    static constexpr int kPathPoints = kRouteLanes + 2;
    static_assert(kPathPoints <= TrafficPath::kMostPoints);
    enum class Blocker { None, Traffic, Watched, Sensor, Junction, RoadEnd };
    struct Sensed {
        float gap;
        Blocker by = Blocker::None;
        bool still = false;  // what blocks stands still
        float farEnd = 0;    // metres along the path to its far side
        float lateral = 0;   // metres to the right of the path of its nearest part in the way
        const TrafficCar* car = nullptr;
    };

    void advance();
    void fillRoute();
    void buildPath();
    bool project(Vec3 q, float offset, float& along, float& lateral) const;
    void senseTraffic(Sensed& s, float offset, float fromAlong, float toAlong, bool countAll) const;
    void senseWatched(Sensed& s, float offset, float fromAlong, float toAlong) const;
    void senseRay(Sensed& s, float offset) const;
    bool isTrafficBody(const Rigidbody& rb) const;
    Sensed sense(float offset, float fromAlong = 0.f) const;
    bool passingLaneFree(float offset, bool oncoming, float farEnd) const;
    bool dodgeFree(float offset, float farEnd) const;
    float roomBehind() const;
    void updateJunction(Sensed& s);
    bool mayEnter(int movement) const;
    float decide(float dt);
    float safeSpeed(float free, bool standing) const;
    float nextSpeed(float target, float dt) const;
    void drive(float target, float dt);
    int pickAfter(int fromLane) const;
    void takeNextLane();
    void goFar();
    void comeNear();
    void moveAlongLanes(float way, float dt);

    // A lane's shape as the car uses it every step, read from the network once, when the lane
    // joins the route.
    struct LaneShape {
        int lane = -1;
        Vec3 start, end, dir;
        float length = 0;
        float turn = 0;  // radians from the lane before it on the route
        Quat facing;     // along it, upright
    };
    LaneShape shapeOf(int lane) const;

    Ref<Rigidbody> m_body;
    LaneShape m_here;                        // the lane it is on
    std::array<int, kRouteLanes> m_route{};  // lanes after the current one, in order
    std::array<LaneShape, kRouteLanes> m_routeShape{};
    int m_routeCount = 0;
    std::array<Vec3, kPathPoints> m_path{};
    std::array<float, kPathPoints> m_pathAlong{};
    TrafficPath m_track;  // the path measured, for the projections
    int m_pathCount = 0;
    float m_passOffset = 0;
    float m_passUntil = 0;    // metres still to drive before it goes back to its lane
    float m_reverseLeft = 0;  // metres it is backing away from something at its bumper
    bool m_placed = false;    // put on a lane since the last step: the body has not moved there yet
    bool m_far = false;       // driving its lanes without a body
    float m_farSide = 0;      // metres right of the lane's centre it drives at while far
    int m_farWait = 0;        // steps to its next look
    float m_farElapsed = 0;   // seconds since its last look
    float m_farStopLeft = 0;  // metres to the line it means to stop at, if that stands still
    bool m_farHold = false;   // it has just left its body and moves on from the next step
    // The colliders of its tree, and which of them it turned off going far.
    std::vector<Ref<Collider>> m_colliders;
    std::vector<bool> m_turnedOff;
    // Every car reads every other's pose several times a step, and a body's pose does not change
    // between two steps: it is read from the body once a step.
    struct PoseCache {
        double steppedTo = -1;  // the physics time it was read at
        Vec3 position, forward;
        Quat rotation;
    };
    const PoseCache& pose() const;
    mutable PoseCache m_pose;
    const TimeState* m_clock = nullptr;  // its engine's, kept at waking: the pose is asked for often
    mutable float m_sensorReach = 0;
    int m_poseIndex = -1;  // its place among the spawner's gathered poses
};

}  // namespace engine
