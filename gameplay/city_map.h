// What the map of the city shows, read from the live gameplay scene: the streets of its road
// network and the places of what a player looks for (the player, the parked cars, the car the
// phone called, the speed cameras, the cash bundles lying in the streets, and during a jump
// mission the ramps and the one to make for). The window draws it in a corner and as a full map;
// nothing here changes the scene.
//
// The streets and the lists of objects are gathered when a gameplay scene is new and again every
// half second (cars are called, parked and driven off); the places are read at every update.
// Outside the gameplay scene (no `GameManager`) the map is empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"

class DummyCar;
class MoneyCollection;
namespace engine {
class RoadNetwork;
}
namespace Tessel::RacingGame {
class SpeedCamera;
}

enum class MapMarkerKind { Player, ParkedCar, CalledCar, SpeedCamera, Cash, Ramp, Target };

struct MapMarker {
    MapMarkerKind kind = MapMarkerKind::Player;
    engine::Vec3 position;
    float heading = 0;  // degrees clockwise from +z (north on the map), as the object faces
};

// A stretch of road lane: the map draws it `width` wide, so the lanes of a street lie side by side.
struct MapStreet {
    engine::Vec3 from, to;
    float width = 3.5f;
};

class CityMap {
  public:
    void update(engine::Engine& engine);

    // A gameplay scene with a road network is being shown.
    bool available() const { return !m_streets.empty(); }
    const std::vector<MapStreet>& streets() const { return m_streets; }
    // The corners of the streets' area (x and z; y is 0).
    engine::Vec3 boundsMin() const { return m_min; }
    engine::Vec3 boundsMax() const { return m_max; }
    // Every marker of this update; the player's, when there is one, comes first.
    const std::vector<MapMarker>& markers() const { return m_markers; }
    bool hasPlayer() const { return !m_markers.empty() && m_markers.front().kind == MapMarkerKind::Player; }
    // The running mission's objective ("Make 3 jumps within 2 minutes"); empty without one.
    const std::string& objective() const { return m_objective; }

    // Frames between two gatherings of the streets and the objects' lists.
    static constexpr int kGatherEvery = 30;

  private:
    void gather(engine::Engine& engine);
    void closedStreets(const engine::RoadNetwork& roads);
    void place(engine::Engine& engine);

    const void* m_scene = nullptr;  // the GameManager of the scene gathered
    int m_sinceGather = 0;
    std::vector<MapStreet> m_streets;
    engine::Vec3 m_min, m_max;
    std::vector<engine::Ref<DummyCar>> m_parked;
    std::vector<engine::Ref<Tessel::RacingGame::SpeedCamera>> m_cameras;
    std::vector<engine::Ref<MoneyCollection>> m_cash;
    std::vector<MapMarker> m_markers;
    std::string m_objective;
};
