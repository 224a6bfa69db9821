#include "scenes/city/city_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/core/error.h"
#include "scenes/cars/car_models.h"

namespace citydrive::city {

using engine::Color;
using engine::Quat;
using engine::Vec3;

namespace {

// The city. North is up; the player starts at the car park (C).
const std::vector<std::string> kMap = {
    "HHMMHH",  //
    "HMTTMP",  //
    "DMTTMH",  //
    "HMTTMM",  //
    "SMCMHH",  //
    "HHMHHH",  //
};

// A fixed pseudo-random number in [0, 1) for a block and a counter, the same on every run and
// every machine (so the city never changes under the player).
float hash01(int a, int b, int c) {
    std::uint32_t h = 2166136261u;
    for (int v : {a, b, c}) {
        h ^= static_cast<std::uint32_t>(v) + 0x9E3779B9u + (h << 6) + (h >> 2);
        h *= 16777619u;
    }
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0x1000000);
}

// Metres between the parked cars' bays.
constexpr float kBaySpacing = 5.4f;

float between(float lo, float hi, float t) { return lo + (hi - lo) * t; }

const Color kTowerWalls[] = {{0.55f, 0.6f, 0.66f, 1},
                             {0.42f, 0.5f, 0.6f, 1},
                             {0.7f, 0.68f, 0.62f, 1},
                             {0.36f, 0.4f, 0.46f, 1},
                             {0.62f, 0.66f, 0.7f, 1}};
const Color kMidWalls[] = {{0.74f, 0.55f, 0.42f, 1}, {0.82f, 0.76f, 0.62f, 1}, {0.6f, 0.42f, 0.36f, 1},
                           {0.7f, 0.72f, 0.7f, 1},   {0.56f, 0.6f, 0.52f, 1},  {0.85f, 0.82f, 0.76f, 1}};
const Color kHouseWalls[] = {{0.93f, 0.88f, 0.76f, 1},
                             {0.84f, 0.9f, 0.92f, 1},
                             {0.95f, 0.8f, 0.72f, 1},
                             {0.86f, 0.9f, 0.78f, 1},
                             {0.96f, 0.94f, 0.9f, 1}};
const Color kHouseRoofs[] = {{0.6f, 0.22f, 0.16f, 1}, {0.35f, 0.3f, 0.3f, 1}, {0.5f, 0.32f, 0.2f, 1}};
const Color kFlatRoof{0.42f, 0.42f, 0.44f, 1};

template <std::size_t N>
Color pick(const Color (&palette)[N], float t) {
    return palette[std::min(N - 1, static_cast<std::size_t>(t * static_cast<float>(N)))];
}

BlockKind kindOf(char c) {
    switch (c) {
        case 'T':
            return BlockKind::Towers;
        case 'M':
            return BlockKind::MidRise;
        case 'H':
            return BlockKind::Houses;
        case 'P':
            return BlockKind::Park;
        case 'S':
            return BlockKind::Stunt;
        case 'D':
            return BlockKind::Drift;
        case 'C':
            return BlockKind::CarPark;
        default:
            break;
    }
    throw engine::EngineError(std::string("city map: unknown block letter '") + c + "'");
}

// Buildings on a grid of plots in the block, each footprint a random share of its plot.
void plots(Block& b, int n, float gap, float minShare, float maxShare, float minH, float maxH,
           const Color* walls, std::size_t wallCount, bool houses) {
    const float plot = (b.inner.width() - gap * static_cast<float>(n - 1)) / static_cast<float>(n);
    int k = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j, ++k) {
            const float x0 = b.inner.x0 + static_cast<float>(i) * (plot + gap);
            const float z0 = b.inner.z0 + static_cast<float>(j) * (plot + gap);
            const float w = plot * between(minShare, maxShare, hash01(b.column, b.row, k * 7 + 1));
            const float d = plot * between(minShare, maxShare, hash01(b.column, b.row, k * 7 + 2));
            const float ox = (plot - w) * hash01(b.column, b.row, k * 7 + 3);
            const float oz = (plot - d) * hash01(b.column, b.row, k * 7 + 4);
            Building bl;
            bl.footprint = {x0 + ox, z0 + oz, x0 + ox + w, z0 + oz + d};
            // Floors of 3.2 m, so the window rows come out whole.
            const float h = between(minH, maxH, hash01(b.column, b.row, k * 7 + 5));
            bl.height = houses ? h : std::max(3.2f, std::round(h / 3.2f) * 3.2f);
            const float t = hash01(b.column, b.row, k * 7 + 6);
            bl.wall =
                walls[std::min(wallCount - 1, static_cast<std::size_t>(t * static_cast<float>(wallCount)))];
            bl.roof = houses ? pick(kHouseRoofs, hash01(b.column, b.row, k * 7 + 7)) : kFlatRoof;
            bl.pitched = houses;
            b.buildings.push_back(bl);
            if (houses && hash01(b.column, b.row, k + 100) < 0.6f) {
                // A garden tree in the plot's free corner.
                const Vec3 tree{x0 + (ox > plot / 3 ? 3.f : plot - 3.f), 0,
                                z0 + (oz > plot / 3 ? 3.f : plot - 3.f)};
                b.props.push_back(
                    {PropKind::Tree, tree, 0, between(0.7f, 1.1f, hash01(b.column, b.row, k + 200))});
            }
        }
}

void park(CityLayout& city, Block& b) {
    const Vec3 c = b.inner.centre();
    city.lake = {c.x - 36, c.z + 4, c.x + 30, c.z + 46};
    city.places.lakeCentre = city.lake.centre();
    // Trees scattered over the grass, kept off the lake, the paths (the two lines through the
    // centre) and the pavement.
    int placed = 0;
    for (int k = 0; placed < 46 && k < 400; ++k) {
        const Vec3 p{between(b.inner.x0 + 4, b.inner.x1 - 4, hash01(b.column, b.row, k * 3)), 0,
                     between(b.inner.z0 + 4, b.inner.z1 - 4, hash01(b.column, b.row, k * 3 + 1))};
        if (city.lake.contains(p, 5) || std::fabs(p.x - c.x) < 5 || std::fabs(p.z - c.z) < 5) continue;
        bool crowded = false;
        for (const Prop& q : b.props) crowded = crowded || Vec3::distance(q.position, p) < 7;
        if (crowded) continue;
        b.props.push_back({PropKind::Tree, p, 0, between(0.8f, 1.4f, hash01(b.column, b.row, k * 3 + 2))});
        ++placed;
    }
    for (float d : {-30.f, -15.f, 15.f, 30.f}) {
        b.props.push_back({PropKind::Bench, {c.x + d, 0, c.z - 3.2f}, 0});
        b.props.push_back({PropKind::Bench, {c.x - 3.2f, 0, c.z + (d < 0 ? d : -d - 6)}, 90});
    }
}

void stunt(CityLayout& city, Block& b) {
    const Rect& in = b.inner;
    // The platform in the north-east quarter, its ramp climbing to its south edge.
    city.platform = {in.x1 - 50, in.z1 - 44, in.x1 - 14, in.z1 - 8};
    const float rampLength = 42;
    const Vec3 platformSouth{(city.platform.x0 + city.platform.x1) / 2, 0, city.platform.z0};
    city.ramps.push_back({platformSouth - Vec3{0, 0, rampLength}, 0, rampLength, 10, city.platformHeight});
    // Two kickers in the south-west, facing east, and one facing north.
    city.ramps.push_back({{in.x0 + 18, 0, in.z0 + 30}, 90, 12, 7, 2.2f});
    city.ramps.push_back({{in.x0 + 18, 0, in.z0 + 60}, 90, 16, 7, 3.2f});
    city.ramps.push_back({{in.x0 + 80, 0, in.z0 + 14}, 0, 10, 6, 1.6f});
    city.places.platformHeight = city.platformHeight;
    city.places.platformTop = {city.platform.centre() + Vec3{0, city.platformHeight, 0}, Quat::identity()};
    for (std::size_t i = 1; i < city.ramps.size(); ++i) {
        const Ramp& r = city.ramps[i];
        const Quat q = Quat::euler(0, r.yaw, 0);
        city.places.ramps.push_back({r.foot + q * Vec3{0, r.height, r.length}, q});
    }
    // Barriers along the platform's open edges, so a car that falls off was meant to.
    const Rect& p = city.platform;
    for (float x = p.x0 + 2; x < p.x1 - 1; x += 4) {
        b.props.push_back({PropKind::Barrier, {x, city.platformHeight, p.z1 - 0.5f}, 90});
    }
}

// Kickers of the jump road: 2.5 m high over 12 m, curved to leave at 23.5 degrees. Off one at
// 80 km/h a car's body rises some 6 m above the road and comes down 45 m on; at 120 km/h about
// 11 m, 90 m on, past the junction and well short of the next kicker.
constexpr float kJumpRampLength = 12, kJumpRampHeight = 2.5f, kJumpRampWidth = 6;
// Behind its lip a kicker slopes down to the road: a car that strays into the other half meets
// the other way's kickers from behind and drives over them.
constexpr float kJumpRampBack = 20;
// From a kicker's lip to the middle of the junction it faces: room to land beyond the junction,
// and a long run-up from the last one.
constexpr float kJumpLipToJunction = 25;

void jumpRoad(CityLayout& city) {
    const float x = city.junction(city.jumpRoadColumn, 0).x;
    const float north = x + city.laneWidth, south = x - city.laneWidth;  // each half's middle
    const Quat up = Quat::identity(), down = Quat::euler(0, 180, 0);
    auto add = [&](float along, float z, const Quat& q, float yaw) {
        Ramp r{{along, 0, z}, yaw, kJumpRampLength, kJumpRampWidth, kJumpRampHeight, true, kJumpRampBack};
        r.foot = r.foot - q * Vec3{0, 0, kJumpRampLength};
        city.jumpRamps.push_back(r);
        city.places.jumpRamps.push_back({Vec3{along, kJumpRampHeight, z}, q});
    };
    // Northwards in the east half, then southwards in the west half, in the order a round trip
    // from the south end meets them; none before the last junction, whose landing is the wall.
    for (int r = 0; r + 1 < city.rows; ++r) add(north, city.junction(0, r + 1).z - kJumpLipToJunction, up, 0);
    for (int r = city.rows; r - 1 > 0; --r)
        add(south, city.junction(0, r - 1).z + kJumpLipToJunction, down, 180);
    // The start: on the road past the south-west corner, facing north up the east half.
    city.places.jumpStart = {{north, cars::kOriginHeight + 0.05f, city.junction(0, 0).z + 20}, up};
}

void drift(CityLayout& city, Block& b) {
    city.drift = b.inner.inset(6);
    city.places.driftCentre = city.drift.centre();
    city.places.driftHalfSize = {city.drift.width() / 2, 0, city.drift.depth() / 2};
    const Vec3 c = city.drift.centre();
    for (int k = 0; k < 24; ++k) {
        const float a = 360.f * static_cast<float>(k) / 24.f;
        const Vec3 p = c + Quat::euler(0, a, 0) * Vec3{0, 0, 22};
        b.props.push_back({PropKind::Cone, p, a});
    }
}

void carPark(CityLayout& city, Block& b) {
    const Rect& in = b.inner;
    // The kiosk in the far corner; two rows of bays along the south and north of the lot.
    Building kiosk;
    kiosk.footprint = {in.x1 - 14, in.z1 - 12, in.x1 - 4, in.z1 - 4};
    kiosk.height = 3.6f;
    kiosk.wall = {0.9f, 0.86f, 0.7f, 1};
    kiosk.roof = {0.3f, 0.55f, 0.35f, 1};
    b.buildings.push_back(kiosk);
    // The five parked cars in the south row's middle bays, nose to the aisle (north), far enough
    // apart that a player stands at one car at a time. The chosen car (the first) is the nearest
    // to where the player starts.
    const Vec3 mid = in.centre();
    const float bayZ = in.z0 + 8;
    for (int i = 0; i < 5; ++i) {
        const float x = mid.x + (static_cast<float>(i) - 2.f) * kBaySpacing;
        city.places.parkedCars.push_back({{x, cars::kOriginHeight, bayZ}, Quat::identity()});
    }
    // The player on the pavement south of the lot, facing the cars; the dog beside them.
    const float pavementZ = b.land.z0 + city.pavementWidth / 2;
    const float firstX = city.places.parkedCars.front().position.x;
    city.places.playerSpawn = {{firstX - 3, 0.05f, pavementZ}, Quat::identity()};
    city.places.dogPlace = {{firstX - 4.5f, 0.05f, pavementZ + 0.5f}, Quat::identity()};
}

// Lamp posts every 30 m along each side of each block, 0.8 m from the kerb, clear of the
// corners where people cross; a hydrant or a bin now and then between them, and trees along the
// tall blocks.
void pavementProps(CityLayout& city, const Block& b) {
    const float kerb = 0.8f;
    struct Side {
        Vec3 a, b;  // along the kerb
        Vec3 in;    // towards the block
    };
    const Rect& l = b.land;
    const Side sides[] = {{{l.x0, 0, l.z0}, {l.x1, 0, l.z0}, {0, 0, 1}},
                          {{l.x0, 0, l.z1}, {l.x1, 0, l.z1}, {0, 0, -1}},
                          {{l.x0, 0, l.z0}, {l.x0, 0, l.z1}, {1, 0, 0}},
                          {{l.x1, 0, l.z0}, {l.x1, 0, l.z1}, {-1, 0, 0}}};
    int k = 0;
    for (const Side& s : sides) {
        const float len = Vec3::distance(s.a, s.b);
        const Vec3 dir = (s.b - s.a) / len;
        const float yaw = std::atan2(s.in.x, s.in.z) * 180.f / engine::kPi;
        for (float d = 16; d <= len - 16; d += 30, ++k) {
            city.streetProps.push_back({PropKind::LampPost, s.a + dir * d + s.in * kerb, yaw});
            if (hash01(b.column, b.row, 500 + k) < 0.25f)
                city.streetProps.push_back({PropKind::Hydrant, s.a + dir * (d + 9) + s.in * kerb, yaw});
            else if (hash01(b.column, b.row, 700 + k) < 0.2f)
                city.streetProps.push_back({PropKind::Bin, s.a + dir * (d + 9) + s.in * (kerb + 0.6f), yaw});
            // The streets between the tall blocks are lined with small trees, midway between the
            // lamp posts.
            const bool avenue = b.kind == BlockKind::Towers || b.kind == BlockKind::MidRise;
            if (avenue && d + 15 <= len - 16)
                city.streetProps.push_back({PropKind::Tree, s.a + dir * (d + 15) + s.in * (kerb + 0.6f), 0,
                                            between(0.55f, 0.7f, hash01(b.column, b.row, 900 + k))});
        }
    }
}

// Speed cameras on the pavement at the middle of a block's side, watching the lanes beside that
// kerb. Traffic drives on the right, so it passes a kerb with the block on its right.
SpeedCameraSpot cameraAt(const CityLayout& city, int column, int row, char side, int limit) {
    const Rect l = city.blocks.at(static_cast<std::size_t>(row * city.columns + column)).land;
    const Vec3 c = l.centre();
    const float in = 2.2f;
    Vec3 p, dir;
    switch (side) {
        case 'S':
            p = {c.x + 18, 0, l.z0 + in};
            dir = {-1, 0, 0};
            break;
        case 'N':
            p = {c.x + 18, 0, l.z1 - in};
            dir = {1, 0, 0};
            break;
        case 'W':
            p = {l.x0 + in, 0, c.z + 18};
            dir = {0, 0, 1};
            break;
        default:
            p = {l.x1 - in, 0, c.z + 18};
            dir = {0, 0, -1};
            break;
    }
    return {{p, Quat::lookRotation(dir)}, limit};
}

}  // namespace

float Ramp::heightAt(float along) const {
    if (along <= 0) return 0;
    if (along >= length) return height;
    if (!curved) return height * along / length;
    // An arc through the foot (level there) and the lip: its radius from the chord.
    const float radius = (length * length + height * height) / (2 * height);
    return radius - std::sqrt(radius * radius - along * along);
}

float Ramp::lipDegrees() const {
    const float a = std::atan2(height, length) * 180.f / engine::kPi;
    return curved ? 2 * a : a;
}

Rect CityLayout::extent() const {
    const float hw = roadHalfWidth();
    const Vec3 a = junction(0, 0), b = junction(columns, rows);
    return {a.x - hw, a.z - hw, b.x + hw, b.z + hw};
}

bool CityLayout::onCarriageway(Vec3 p) const {
    if (!extent().contains(p)) return false;
    const float hw = roadHalfWidth();
    const float fx = (p.x - origin.x) / spacing, fz = (p.z - origin.z) / spacing;
    const float dx = std::fabs(fx - std::round(fx)) * spacing, dz = std::fabs(fz - std::round(fz)) * spacing;
    return dx <= hw || dz <= hw || (dx - hw) + (dz - hw) < cornerCut;
}

bool CityLayout::onLand(const Block& b, Vec3 p) const {
    if (!b.land.contains(p)) return false;
    const float dx = std::min(p.x - b.land.x0, b.land.x1 - p.x),
                dz = std::min(p.z - b.land.z0, b.land.z1 - p.z);
    return dx + dz >= cornerCut;
}

bool CityLayout::onPavement(Vec3 p) const {
    for (const Block& b : blocks)
        if (onLand(b, p) && !b.inner.contains(p, -0.001f)) return true;
    return false;
}

const Building* CityLayout::buildingAt(Vec3 p, float margin) const {
    for (const Block& b : blocks)
        if (b.land.contains(p, margin))
            for (const Building& bl : b.buildings)
                if (bl.footprint.contains(p, margin)) return &bl;
    return nullptr;
}

CityLayout makeLayout(const std::vector<std::string>& map) {
    ENGINE_CHECK(!map.empty() && !map[0].empty(), "city map: empty");
    CityLayout city;
    city.map = map;
    city.rows = static_cast<int>(map.size());
    city.columns = static_cast<int>(map[0].size());
    for (const std::string& row : map)
        ENGINE_CHECK(row.size() == map[0].size(), "city map: rows of unequal length");
    city.origin = {-city.spacing * static_cast<float>(city.columns) / 2, 0,
                   -city.spacing * static_cast<float>(city.rows) / 2};
    const float hw = city.roadHalfWidth();
    for (int r = 0; r < city.rows; ++r)
        for (int c = 0; c < city.columns; ++c) {
            Block b;
            b.column = c;
            b.row = r;
            b.kind = kindOf(map[static_cast<std::size_t>(city.rows - 1 - r)][static_cast<std::size_t>(c)]);
            const Vec3 sw = city.junction(c, r), ne = city.junction(c + 1, r + 1);
            b.land = {sw.x + hw, sw.z + hw, ne.x - hw, ne.z - hw};
            b.inner = b.land.inset(city.pavementWidth);
            city.blocks.push_back(std::move(b));
        }
    for (Block& b : city.blocks) {
        switch (b.kind) {
            case BlockKind::Towers:
                plots(b, 2, 14, 0.6f, 0.85f, 38, 96, kTowerWalls, std::size(kTowerWalls), false);
                break;
            case BlockKind::MidRise:
                plots(b, 3, 8, 0.62f, 0.9f, 10, 34, kMidWalls, std::size(kMidWalls), false);
                break;
            case BlockKind::Houses:
                plots(b, 4, 4, 0.38f, 0.5f, 5, 7.5f, kHouseWalls, std::size(kHouseWalls), true);
                break;
            case BlockKind::Park:
                park(city, b);
                break;
            case BlockKind::Stunt:
                stunt(city, b);
                break;
            case BlockKind::Drift:
                drift(city, b);
                break;
            case BlockKind::CarPark:
                carPark(city, b);
                break;
        }
        pavementProps(city, b);
    }
    ENGINE_CHECK(city.places.parkedCars.size() == 5, "city map: it needs one car park (C)");
    jumpRoad(city);

    // The phone's call: the room test looks 10 m ahead from the character's chest; the car comes
    // 6 m ahead, turned across the character's view.
    city.places.phoneRoomTestLocal = {{0, 1.f, 0.4f}, Quat::identity()};
    city.places.phoneSpawnLocal = {{0, cars::kOriginHeight, 6}, Quat::euler(0, 90, 0)};

    // Speed cameras on the long avenues, clear of the lamp posts.
    const struct {
        int c, r;
        char side;
        int limit;
    } cams[] = {{1, 3, 'S', 60}, {3, 3, 'S', 60}, {4, 2, 'W', 50},
                {2, 4, 'N', 70}, {4, 0, 'N', 50}, {1, 1, 'E', 60}};
    for (const auto& k : cams)
        if (k.c < city.columns && k.r < city.rows)
            city.places.speedCameras.push_back(cameraAt(city, k.c, k.r, k.side, k.limit));
    return city;
}

const CityLayout& cityLayout() {
    static const CityLayout layout = makeLayout(kMap);
    return layout;
}

}  // namespace citydrive::city
