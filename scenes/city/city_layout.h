// The city as data, before any object is made: the street grid, what stands on each block, the
// props along the pavements, the stunt area's ramps and platform, and the places of city.h.
//
// It comes from the text map in city_layout.cpp, one letter a block, north at the top:
//
//   T  towers: four high-rises          M  mid-rise: nine smaller buildings
//   H  houses with pitched roofs        P  park with a lake, trees and paths
//   S  stunt area: ramps and a platform D  drift ground: open asphalt
//   C  car park: where the player starts, beside the five parked cars
//
// Changing a letter changes the block; the streets are always the full grid.
#pragma once

#include <string>
#include <vector>

#include "platform/core/math.h"
#include "scenes/city/city.h"

namespace citydrive::city {

struct Rect {
    float x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    engine::Vec3 centre() const { return {(x0 + x1) / 2, 0, (z0 + z1) / 2}; }
    float width() const { return x1 - x0; }
    float depth() const { return z1 - z0; }
    bool contains(engine::Vec3 p, float margin = 0) const {
        return p.x >= x0 - margin && p.x <= x1 + margin && p.z >= z0 - margin && p.z <= z1 + margin;
    }
    bool overlaps(const Rect& o) const { return x0 < o.x1 && o.x0 < x1 && z0 < o.z1 && o.z0 < z1; }
    Rect inset(float d) const { return {x0 + d, z0 + d, x1 - d, z1 - d}; }
};

enum class BlockKind { Towers, MidRise, Houses, Park, Stunt, Drift, CarPark };

struct Building {
    Rect footprint;
    float height = 10;
    engine::Color wall;
    engine::Color roof;
    bool pitched = false;  // a house's gable roof above `height`
};

enum class PropKind { LampPost, Hydrant, Bin, Bench, Tree, Cone, Barrier };

struct Prop {
    PropKind kind;
    engine::Vec3 position;
    float yaw = 0;   // degrees
    float size = 1;  // trees: the crown's scale
};

// A wedge rising from the ground along its forward (yaw) over `length` to `height`. A kicker ends
// in a drop; the platform's ramp ends at the platform's edge. A curved one rises along an arc of a
// circle from level at its foot, so a fast car is turned up gradually and leaves it at its lip's
// steeper angle (twice that of a straight wedge of the same length and height).
struct Ramp {
    engine::Vec3 foot;  // the middle of its low edge
    float yaw = 0;
    float length = 12, width = 6, height = 2;
    bool curved = false;
    // Its far side: 0 a drop, else a slope down to the ground over this many metres, so that a
    // car meeting the kicker from behind drives over it rather than into a wall.
    float back = 0;
    // The surface's height `along` metres from the foot (0 before it, `height` past its lip).
    float heightAt(float along) const;
    float lipDegrees() const;
};

struct Block {
    int column = 0, row = 0;
    BlockKind kind = BlockKind::MidRise;
    Rect land;   // kerb to kerb: the pavement ring and what it encloses
    Rect inner;  // inside the pavement
    std::vector<Building> buildings;
    std::vector<Prop> props;
};

struct CityLayout {
    std::vector<std::string> map;  // as written, north row first
    int columns = 0, rows = 0;     // blocks; the junctions are one more each way
    float spacing = 170;           // metres between junction centres
    float laneWidth = 3.5f;
    int lanesEachWay = 2;
    float pavementWidth = 4;
    float junctionRadius = 12;  // from a junction's centre to where its street lanes begin
    // Each block's corners are cut back this far along both kerbs, so cars turning right keep
    // to the asphalt.
    float cornerCut = 3;
    float speedLimit = 50;  // km/h
    engine::Vec3 origin;    // the junction at column 0, row 0 (the south-west corner)

    std::vector<Block> blocks;      // row by row from the south, west to east
    std::vector<Prop> streetProps;  // lamp posts and hydrants on the pavements
    Rect lake;
    Rect platform;
    float platformHeight = 6;
    std::vector<Ramp> ramps;  // the platform's ramp first
    // The jump road: the street along the city's west edge, which the traffic does not use (nor
    // the last length of each street that meets it), with curved kickers in both halves, each
    // facing the way that half is driven. A car at 80 to 120 km/h leaves one flying more than
    // 5 m above the road, which is what counts as a jump; the jump missions start at its south end.
    int jumpRoadColumn = 0;
    std::vector<Ramp> jumpRamps;
    Rect drift;
    CityPlaces places;  // everything but the street places, which come from the road network

    float roadHalfWidth() const { return static_cast<float>(lanesEachWay) * laneWidth; }
    engine::Vec3 junction(int column, int row) const {
        return origin +
               engine::Vec3{static_cast<float>(column) * spacing, 0, static_cast<float>(row) * spacing};
    }
    Rect extent() const;  // the whole grid, kerb to kerb round the outside streets
    // On the road surface between the kerbs (a street or a junction).
    bool onCarriageway(engine::Vec3 p) const;
    // Inside the block's kerb (its land less the cut corners).
    bool onLand(const Block& b, engine::Vec3 p) const;
    // On a pavement: within pavementWidth inside a block's kerb.
    bool onPavement(engine::Vec3 p) const;
    // The building whose footprint (grown by `margin`) holds p; nullptr when none.
    const Building* buildingAt(engine::Vec3 p, float margin = 0) const;
};

// The game's city, made once.
const CityLayout& cityLayout();
// A layout from any map (rows of equal length, north first; unknown letters raise).
CityLayout makeLayout(const std::vector<std::string>& map);

}  // namespace citydrive::city
