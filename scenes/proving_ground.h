// The proving ground, the scene "TestGround": a flat field to try the driving, traffic and walking
// packages on, and the car templates it uses. Layout (metres; +z is north):
//   - the player's car at the origin, facing north; the walking character at (-12, 0, -12);
//   - "Ramp": 30 m long, 8 m wide, from z = 10 at x = -40 rising to 6.5 m at z = 40, where it
//     ends in a drop;
//   - "Wall": 24 m long along z at x = 40, 3 m high;
//   - "Water": a trigger pool tagged "Water" at (0, 0, -50), 20 m square;
//   - "Checkpoint1".."Checkpoint3": trigger volumes on the field;
//   - a road loop round the field (the square of half-size 80, a lane each way) with traffic on
//     layer 26, around the chase camera.
#pragma once

#include "platform/core/engine.h"

namespace scenes {

void buildTestGround(engine::Engine& e);

// The drivable hatchback: rear-wheel drive, tagged "Player" on layer 21, wheels tagged
// "LeftWheel" and "RightWheel" at the front.
engine::TemplatePtr testCarTemplate();
// A traffic saloon (a 1,400 kg body driven by TrafficCar).
engine::TemplatePtr trafficSaloonTemplate();

}  // namespace scenes
