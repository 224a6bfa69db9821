// Keeps the city's traffic around the player: up to maxActiveVehicles computer-driven cars on
// the road network, within spawnRadius of the main camera. A count of 0 means no traffic.
//
// No car appears or goes where the player could see it happen: new cars come only on open-road
// lanes between minSpawnDistance and the radius, outside the camera's view (a place in the
// view's direction but past the distance the camera draws the cars' layer counts as unseen), and
// never within `clearance` of another car or body; when there is no such place the spawner waits
// and tries again. A car goes when it is beyond the radius and out of view; when the count is
// lowered, the farthest cars out of view and beyond minSpawnDistance go first, the others as
// soon as they are too.
//
// Cars are pooled: one that goes is parked out of the world (its body still, its renderers off)
// and comes back as a later new car, so steady driving among traffic makes no new objects.
//
// The spawner also keeps the list of objects tagged `watchTag` (the player's car and the walking
// character) that every traffic car looks out for, wherever they stand across its lane.
//
// The first frame fills the count at once; after that one car comes every spawnInterval while
// the count is short. Choices (which place, which template, which turn) come from the spawner's
// own generator, seeded from `seed` (0: the run's seed), so they never disturb the game's draws.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/traffic/traffic_path.h"

namespace engine {

class BoxCollider;
class Camera;
class Collider;
class MeshRenderer;
class RoadNetwork;
class Rigidbody;
class TrafficCar;

class TrafficSpawner : public Component {
  public:
    int maxActiveVehicles = 10;
    float spawnRadius = 250.f;  // metres around the main camera
    Ref<Camera> mainCamera;     // empty: Camera::main(), else the spawner's own position
    Ref<RoadNetwork> roads;     // empty: the first RoadNetwork in the scene
    std::vector<TemplatePtr> vehicles;
    int vehicleLayer = -1;          // the layer of every object of a new car; -1 keeps the template's
    float minSpawnDistance = 70.f;  // metres from the camera (at most half the radius)
    float clearance = 12.f;         // metres between a new car and any other car or body
    float spawnInterval = 0.5f;     // seconds, scaled
    float candidateSpacing = 8.f;   // metres between the places tried along a lane
    // The camera's whole horizontal view, degrees; 0: from its vertical field of view on a 16:9
    // picture. A car this many metres outside the picture's edge still counts as seen.
    float viewAngle = 0.f;
    float viewMargin = 4.f;
    std::string watchTag = "Player";
    // Beyond farDistance metres of the camera and of every watched object, and out of the
    // camera's view (with a margin), a car drives its lanes without a physics body; it is a full
    // body again within nearDistance of any of them or once in view, so it is one before anything
    // can see or touch it. 0: every car is always a full body.
    float farDistance = 130.f;
    float nearDistance = 100.f;  // at most farDistance
    Vec3 garage{0, 1000, 0};     // where pooled cars wait, out of everyone's way
    std::uint32_t seed = 0;

    struct Watched {
        Ref<GameObject> object;
        Ref<Rigidbody> body;
        Ref<Collider> collider;
        Ref<BoxCollider> box;  // the collider when it is a box, found with it
    };

    // What every traffic car senses of the others and of the watched objects, gathered once a
    // physics step for all of them (bodies do not move between two steps): each active car's
    // pose, and each watched object's bounds, ground velocity and outline on the ground (a box
    // collider's own corners and edge middles, else its bounds' corners, after the middle).
    struct CarPose {
        TrafficCar* car;
        Vec3 position, forward;
        // Its halfLength (whatever its sign) + halfWidth: how far beyond a stretch of road its
        // middle may lie while its ends and its side still reach into it.
        float reach;
        const Rigidbody* body;
        // Its lane and the ways through a junction it holds and waits on, kept as they change
        // while the cars step: a car at a junction looks through these for the few that matter.
        int lane, junctionMovement, waitingForMovement;
        // The junctions of those two ways (kNoJunction for none), and its size, so that a car
        // looking through the others reads this list alone, not every car's object.
        int holdsAt, waitsAt;
        float halfLength, halfWidth;
        // Driving its lanes without a body, and not stepped since it was gathered: a far car
        // moves on one step in several, so on the others its pose is taken as it stands.
        bool far = false, stepped = true;
    };
    static constexpr int kNoJunction = std::numeric_limits<int>::min();
    struct WatchedShape {
        const GameObject* object;
        Vec3 lo, hi, mid, velocity;
        std::array<Vec3, 9> outline;
        int outlineCount = 0;
    };
    std::span<const CarPose> carPoses() const;
    std::span<const WatchedShape> watchedShapes() const;
    // Calls f(pose) for each gathered car within `radius` of `p`, in the order of carPoses(), looking
    // only at the cells of a grid of the cars that the circle touches.
    template <class F>
    void forEachCarNear(Vec3 p, float radius, F&& f) const;
    // The same for only the cars whose middle lies in `box` grown by their `reach`, looking only at
    // the cells that both the circle and the box touch.
    template <class F>
    void forEachCarNear(Vec3 p, float radius, const TrafficPath::GroundBox& box, F&& f) const;

    int activeCount() const;
    std::vector<TrafficCar*> activeVehicles() const;
    // The same without making a list: may hold empty references and cars about to go.
    const std::vector<Ref<TrafficCar>>& vehicleRefs() const { return m_cars; }
    // Cars parked in the pool, ready to come back.
    int pooledCount() const;
    const std::vector<Watched>& watchedObjects() const { return m_watched; }
    // Where the traffic gathers: the main camera, else the spawner's own position.
    Vec3 centre() const;
    // Whether a car at `p` would be in the camera's picture.
    bool inView(Vec3 p) const;
    // Whether a car at `p` drives as a full body (else on its lanes alone), given that it is one
    // now (`hasBody`): the two distances and the view's two margins keep it from turning back and
    // forth at the edge.
    bool wantsBody(Vec3 p, bool hasBody) const;
    // A new car from template `templateIndex` (-1: a random one) on the lane at the distance.
    // Raises on a bad lane or template index, or when there are no templates.
    TrafficCar& spawnOnLane(int lane, float distance, int templateIndex = -1);
    // A uniform choice among `options` (nonempty) from the spawner's generator.
    int pick(const std::vector<int>& options);
    int pick(std::span<const int> options);

    void Awake() override;
    void Update() override;

  private:
    friend class TrafficCar;  // keeps its pose's junction state as it steps
    void keepState(const TrafficCar& car) const;
    static CarPose poseOf(TrafficCar& car);
    struct Place {
        int lane;
        float distance;
        Vec3 position;
    };
    struct Slot {
        Ref<TrafficCar> car;
        int templateIndex = 0;
        bool active = false;
        std::vector<Ref<MeshRenderer>> renderers;
    };
    Camera* viewCamera() const;
    RoadNetwork* network() const;
    bool isClear(Vec3 p, Vec3 along) const;
    // The camera's view as the tests for what it sees need it, taken once for many tests.
    struct View {
        bool on = false;
        Vec3 position, forward, right, up;
        float range = 0, cosH = 1, sinH = 0, cosV = 1, sinV = 0;
    };
    View viewNow() const;
    static bool seen(const View& view, Vec3 p, float margin);
    bool spawnOne();
    int randomBelow(int n);
    void refreshPlaces(const RoadNetwork& net);
    void refreshWatched();
    void park(Slot& slot);
    Slot* slotOf(const TrafficCar* car);
    void trimPool(int keep);
    void gatherStep() const;
    void buildGrid() const;
    bool moveInGrid() const;
    void fillCells() const;
    int cellIndex(float v, float origin, int cells) const;

    std::vector<Ref<TrafficCar>> m_cars;  // the active ones
    std::vector<Slot> m_slots;            // every car made, active or pooled
    std::vector<Watched> m_watched;
    std::vector<GameObject*> m_found;
    std::vector<Place> m_places;
    std::vector<int> m_candidates;
    std::vector<TrafficCar*> m_order;
    const RoadNetwork* m_placesFor = nullptr;
    std::size_t m_placesLanes = 0;
    std::mt19937 m_rng;
    float m_timer = 0;
    int m_watchCountdown = 0;
    bool m_filled = false;
    mutable std::vector<CarPose> m_poses;
    mutable std::vector<WatchedShape> m_shapes;
    mutable std::vector<Vec3> m_lookers;  // the camera and the watched objects, as gathered
    mutable View m_view;
    // The gathered cars by grid cell: the cars of cell k are m_cellCars[m_cellStart[k] ..
    // m_cellStart[k + 1]), in the order of m_poses.
    mutable std::vector<int> m_cellOf, m_cellStart, m_cellFill, m_cellCars;
    mutable std::vector<int> m_reread;  // the poses read again at the last gathering
    mutable float m_gridX = 0, m_gridZ = 0, m_cellSize = 1;
    mutable float m_mostReach = 0;    // the largest reach among the gathered cars
    mutable bool m_allFinite = true;  // every gathered car's place is a number
    mutable int m_cellsX = 0, m_cellsZ = 0;
    mutable double m_gatheredAt = -1;    // the physics time of the step it was gathered in
    mutable bool m_posesMatch = false;   // m_poses holds m_cars' cars, in order, since last gathered
    const TimeState* m_clock = nullptr;  // its engine's, kept at waking: every car asks each step
};

template <class F>
void TrafficSpawner::forEachCarNear(Vec3 p, float radius, F&& f) const {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    forEachCarNear(p, radius, TrafficPath::GroundBox{-kInf, -kInf, kInf, kInf}, f);
}

template <class F>
void TrafficSpawner::forEachCarNear(Vec3 p, float radius, const TrafficPath::GroundBox& box, F&& f) const {
    gatherStep();
    const float r2 = radius * radius;
    auto inBox = [&box](const CarPose& c) {
        return !(c.position.x < box.x0 - c.reach || c.position.x > box.x1 + c.reach ||
                 c.position.z < box.z0 - c.reach || c.position.z > box.z1 + c.reach);
    };
    // Those found, put back in the gathered order (a few; a crowd falls back to the whole list).
    constexpr std::size_t kMost = 64;
    std::array<int, kMost> found;
    std::size_t count = 0;
    int x0 = cellIndex(p.x - radius, m_gridX, m_cellsX), x1 = cellIndex(p.x + radius, m_gridX, m_cellsX);
    int z0 = cellIndex(p.z - radius, m_gridZ, m_cellsZ), z1 = cellIndex(p.z + radius, m_gridZ, m_cellsZ);
    // (A car whose place is not a number sits in the first cell, wherever the box is.)
    if (m_allFinite) {
        x0 = std::max(x0, cellIndex(box.x0 - m_mostReach, m_gridX, m_cellsX));
        x1 = std::min(x1, cellIndex(box.x1 + m_mostReach, m_gridX, m_cellsX));
        z0 = std::max(z0, cellIndex(box.z0 - m_mostReach, m_gridZ, m_cellsZ));
        z1 = std::min(z1, cellIndex(box.z1 + m_mostReach, m_gridZ, m_cellsZ));
    }
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) {
            const std::size_t cell = static_cast<std::size_t>(z * m_cellsX + x);
            for (int k = m_cellStart[cell]; k < m_cellStart[cell + 1]; ++k) {
                const int i = m_cellCars[static_cast<std::size_t>(k)];
                const CarPose& c = m_poses[static_cast<std::size_t>(i)];
                if (!inBox(c) || (c.position - p).sqrMagnitude() > r2) continue;
                if (count == kMost) {
                    for (const CarPose& pose : m_poses)
                        if (inBox(pose) && (pose.position - p).sqrMagnitude() <= r2) f(pose);
                    return;
                }
                found[count++] = i;
            }
        }
    std::sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(count));
    for (std::size_t k = 0; k < count; ++k) f(m_poses[static_cast<std::size_t>(found[k])]);
}

}  // namespace engine
