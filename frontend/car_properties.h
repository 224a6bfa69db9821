// One car's stats as the designers note them beside the showroom; nothing in the game reads them.
#pragma once

namespace Tessel::RacingGame {

struct CarProperties {
    float CarAcceleration = 0;
    float CarTopSpeed = 0;
    float CarHandling = 0;
    float CarNitro = 0;
};

}  // namespace Tessel::RacingGame
