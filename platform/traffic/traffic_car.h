// A computer-driven car: a solid body moved kinematically along the lanes of a road network. It
// keeps its distance to the traffic car ahead, slows for corners, and stops for anything its
// forward sensor (a ray cast from its front bumper) sees, moving on when the way is clear.
//
// Its Rigidbody is kinematic: it pushes whatever it meets and is not pushed back, so a car that
// hits it feels a solid obstacle, and the hit reaches that car's OnCollisionEnter with this car's
// object and layer.
#pragma once

#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/physics/physics.h"

namespace engine {

class RoadNetwork;
class Rigidbody;
class TrafficSpawner;

class TrafficCar : public Component {
  public:
    float maxSpeed = 60.f;     // km/h; the lane's limit may be lower
    float cornerSpeed = 18.f;  // km/h through a right-angle turn
    float acceleration = 3.f;  // m/s²
    float braking = 7.f;       // m/s²
    float stopDistance = 3.f;  // metres of free road it keeps ahead when it stands
    float timeGap = 1.2f;      // seconds behind the car ahead
    float halfLength = 2.2f;   // metres from the centre to either bumper
    float halfWidth = 0.9f;
    float sensorHeight = 0.6f;  // metres above the car's base
    float sensorRange = 25.f;   // metres ahead of the bumper
    int sensorMask = kDefaultRaycastLayers;
    float aimAhead = 5.f;  // metres ahead along the road where it points its nose

    Ref<RoadNetwork> roads;
    Ref<TrafficSpawner> spawner;  // picks its turns; empty: always the first lane on

    // ---- state -----------------------------------------------------------------------------------
    int lane = -1;
    float laneDistance = 0;  // metres along the lane
    int nextLane = -1;       // -1: the road ends there
    float speed = 0;         // m/s
    float gapAhead = 0;      // metres of free road ahead, up to the sensor's range
    bool blocked = false;    // something stands within the sensor's range

    // Puts the car on the lane at the distance, facing along it (at once: the body follows).
    void placeOnLane(int lane, float distance);
    Rigidbody& body() const;

    void Awake() override;
    void FixedUpdate() override;

  private:
    float freeRoad() const;
    Vec3 pointAhead(float metres) const;
    int pickNext(int fromLane) const;
    Ref<Rigidbody> m_body;
};

}  // namespace engine
