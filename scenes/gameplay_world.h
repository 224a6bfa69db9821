// What the gameplay scene stands on: the world it is built in and the places it puts things at,
// and the check that the scene builder left no reference of GameManager unset.
#pragma once

#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"

class GameManager;

namespace engine {
class RoadNetwork;
}

namespace scenes::gameplay {

struct Place {
    engine::Vec3 position;
    engine::Quat rotation;
};

struct WorldPlaces {
    Place playerSpawn;
    std::vector<Place> parkedCars;  // five; element 0 takes the chosen car
    // Relative to the walking character: the phone's room test (origin, forward) and where the
    // called car stands.
    Place phoneRoomTestLocal;
    Place phoneSpawnLocal;
    Place dogPlace;
    engine::RoadNetwork* roads = nullptr;
};

// Builds the static world with its road network.
WorldPlaces buildWorld(engine::Engine& e);

// Every scene reference GameManager's operations rely on is set, and the per-car arrays match:
// otherwise an error naming GameManager's object and the field, at scene build.
void checkGameManager(const GameManager& gm);

}  // namespace scenes::gameplay
