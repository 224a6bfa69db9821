// The tags and layers the game's logic and its scenes agree on: a scene puts an object on one, and
// the logic recognises the object by it (the water that ends a run, the driven car a speed camera
// captures, the traffic and solid props whose knocks damage the car, the layers with their own draw
// distances). Both sides name them from here, so the number or the text is written once.
//
// To add one: name it here with what it marks, use the name on both sides, and give a new layer's
// draw distance in missions/cull_distance.cpp if it needs one (docs/city.md lists the layers).
#pragma once

#include <string_view>

namespace tags {

inline constexpr std::string_view kPlayer = "Player";  // the walking character and the driven car
inline constexpr std::string_view kWater = "Water";    // water: driving or walking into it ends the run
// The driven car's front wheels, which a nitro burst enlarges.
inline constexpr std::string_view kLeftWheel = "LeftWheel";
inline constexpr std::string_view kRightWheel = "RightWheel";

}  // namespace tags

namespace layers {

inline constexpr int kLowBlocks = 7;    // houses, the park, the stunt area, the drift ground, the car park
inline constexpr int kDrivenCar = 21;   // every object of the car the player drives
inline constexpr int kTraffic = 26;     // computer-driven cars: hitting one damages the driven car
inline constexpr int kSmallProps = 27;  // cones, bins, benches: no collider
inline constexpr int kTrees = 28;       // tree crowns
// Lamp posts, hydrants, trunks, barriers and the parked cars: hitting one damages the driven car.
inline constexpr int kSolidProps = 29;
inline constexpr int kStunts = 30;  // ramps and the raised platform, drawn furthest

}  // namespace layers
