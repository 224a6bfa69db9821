// Keeps the city's traffic around the player: up to maxActiveVehicles computer-driven cars on
// the road network, all within spawnRadius of the main camera. New cars appear on the lanes
// inside the radius (out of the camera's view where the roads allow), never within `clearance`
// of another car or body; cars beyond the radius are removed. A count of 0 means no traffic.
//
// The first frame fills the count at once; after that one car comes every spawnInterval while
// the count is short. Choices (which place, which template, which turn) come from the spawner's
// own generator, seeded from `seed` (0: the run's seed), so they never disturb the game's draws.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace engine {

class Camera;
class RoadNetwork;
class TrafficCar;

class TrafficSpawner : public Component {
  public:
    int maxActiveVehicles = 10;
    float spawnRadius = 250.f;  // metres around the main camera
    Ref<Camera> mainCamera;     // empty: Camera::main(), else the spawner's own position
    Ref<RoadNetwork> roads;     // empty: the first RoadNetwork in the scene
    std::vector<TemplatePtr> vehicles;
    int vehicleLayer = -1;          // the layer of every object of a new car; -1 keeps the template's
    float minSpawnDistance = 40.f;  // metres from the camera (at most half the radius)
    float clearance = 12.f;         // metres between a new car and any other car or body
    float spawnInterval = 0.5f;     // seconds, scaled
    float candidateSpacing = 8.f;   // metres between the places tried along a lane
    std::uint32_t seed = 0;

    int activeCount() const;
    std::vector<TrafficCar*> activeVehicles() const;
    // The same without making a list: may hold empty references and cars about to go.
    const std::vector<Ref<TrafficCar>>& vehicleRefs() const { return m_cars; }
    // Where the traffic gathers: the main camera, else the spawner's own position.
    Vec3 centre() const;
    // A new car from template `templateIndex` (-1: a random one) on the lane at the distance.
    // Raises on a bad lane or template index, or when there are no templates.
    TrafficCar& spawnOnLane(int lane, float distance, int templateIndex = -1);
    // A uniform choice among `options` (nonempty) from the spawner's generator.
    int pick(const std::vector<int>& options);

    void Awake() override;
    void Update() override;

  private:
    struct Place {
        int lane;
        float distance;
    };
    Camera* viewCamera() const;
    RoadNetwork* network() const;
    bool isClear(Vec3 p) const;
    bool inView(const Camera& cam, Vec3 p) const;
    bool spawnOne();
    int randomBelow(int n);

    std::vector<Ref<TrafficCar>> m_cars;
    std::mt19937 m_rng;
    float m_timer = 0;
    bool m_filled = false;
};

}  // namespace engine
