// The city: a grid of streets about a kilometre across with its blocks of buildings, a park with a
// lake, a stunt area, a drift ground and a car park, built from the text map in city_layout.cpp
// (see city_layout.h for the layout as data, and docs/city.md for the map and the layers).
//
// buildCity makes the static city and its road network and answers the places the gameplay scene
// puts things at. It makes no cameras, no traffic spawner and no cars: the gameplay scene does,
// on the network and at the places given here.
#pragma once

#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"

namespace engine {
class Camera;
class RoadNetwork;
}  // namespace engine

namespace citydrive::city {

// The layers the city's objects are on (docs/city.md has the table and the draw distances); the
// ones the game's logic also knows are named in state/tags_and_layers.h.
inline constexpr int kGroundLayer = 0;  // ground, streets, pavements, markings; the tall blocks
// Blocks of towers and mid-rise stand on the ground layer, so the skyline is seen to the far
// plane; the low blocks (houses, park, stunt area, drift ground, car park, layers::kLowBlocks)
// stop at 300 m.
inline constexpr int kSkylineLayer = kGroundLayer;

struct Place {
    engine::Vec3 position;
    engine::Quat rotation;
};

struct SpeedCameraSpot {
    Place place;        // on the pavement beside the road, facing along the traffic it watches
    int limitKmh = 60;  // the speed it checks against
};

struct CityPlaces {
    Place playerSpawn;  // the walking character's start, on the car park's pavement
    // Where the five parked cars stand (element 0 takes the chosen car), at a car's origin height
    // (cars::kOriginHeight), facing out of their bays.
    std::vector<Place> parkedCars;
    // The phone's car call, relative to the walking character: the room test's ray (origin and
    // forward direction) and where the called car stands.
    Place phoneRoomTestLocal;
    Place phoneSpawnLocal;
    Place dogPlace;
    // Places on the streets a car can be put back at (in a kerb lane, facing along it, at a car's
    // origin height).
    std::vector<Place> carResetPlaces;
    std::vector<SpeedCameraSpot> speedCameras;
    std::vector<Place> cashBundles;  // on the streets' lanes, a little above the road
    // The stunt area: the jump ramps' take-off edges and the raised platform's top.
    std::vector<Place> ramps;
    Place platformTop;
    float platformHeight = 0;
    // The jump road's kickers (their take-off edges, facing the way they are driven off), and
    // where a jump mission puts the car: on the road at its south end, facing the first kicker.
    std::vector<Place> jumpRamps;
    Place jumpStart;
    std::vector<engine::GameObject*> jumpRampObjects;  // as jumpRamps, each at its foot, facing up it
    // The drift ground: its centre and half size.
    engine::Vec3 driftCentre;
    engine::Vec3 driftHalfSize;
    engine::Vec3 lakeCentre;
    // The road network buildCity made (traffic drives on it).
    engine::RoadNetwork* roads = nullptr;
};

// Builds the city into the active scene (inside a BuildScope of its own).
CityPlaces buildCity(engine::Engine& e);

// Gives a camera the city's sky: the horizon colour the fog fades to and the colour overhead.
void dressCamera(engine::Camera& camera);

}  // namespace citydrive::city
