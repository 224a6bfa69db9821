// The edges of a scene's world for its cars: on any object of the scene. As it wakes it stands
// four static walls along the sides of the box (unless edgeWalls is off), and every physics
// step it puts any car that has left the box anyway (fallen through the floor, below min.y, or
// past a side) back onto the nearest of the reset points, standing still at the point's heading.
#pragma once

#include <vector>

#include "platform/core/math.h"
#include "platform/core/object.h"

namespace engine {

struct ResetPoint {
    Vec3 position;      // where the car's body is put (its origin: mind the ride height)
    float heading = 0;  // degrees about up, 0 facing +Z
};

class WorldBounds : public Component {
  public:
    Vec3 min{-500, -50, -500};
    Vec3 max{500, 1000, 500};
    bool edgeWalls = true;
    float wallTop = 12.f;  // the walls reach from min.y up to this height
    // Where a car that left the world comes back (set points on the road). With none, it is put
    // 2 m up where it left, brought 5 m inside the sides.
    std::vector<ResetPoint> resetPoints;
    int putBackCount = 0;  // cars put back since the scene began

    bool contains(Vec3 p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
    }
    // The reset point nearest (across the ground) to where a car left.
    ResetPoint nearestReset(Vec3 from) const;

    void Awake() override;
    void FixedUpdate() override;
};

}  // namespace engine
