// The city's objects, made from the layout (city_layout.h). Every block is a few objects: its
// ground, pavement and buildings in one mesh with the buildings' colliders beside it, its solid
// props (lamp posts, hydrants, tree trunks) in one mesh with their colliders, its small props and
// its tree crowns in one mesh each. The static colliders are grouped per cell by the physics
// world, so a thousand of them cost it little; a block is at most four draws for the window.
#include "scenes/city/city.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "platform/graphics/graphics_model.h"
#include "platform/graphics/mesh_asset.h"
#include "platform/physics/physics.h"
#include "platform/traffic/road_network.h"
#include "scenes/cars/car_models.h"
#include "scenes/city/city_layout.h"
#include "state/tags_and_layers.h"

namespace citydrive::city {

using engine::Color;
using engine::GameObject;
using engine::MeshAssetBuilder;
using engine::Quat;
using engine::Vec3;

namespace {

// Heights of the flat layers of the city above the ground (y = 0, where the colliders are): the
// asphalt, what is painted on it, the block grounds and the pavements. Neighbouring layers never
// overlap; where one lies on another (markings, paths, kerbs) it stands 3 cm clear, and the
// grass beyond the city is drawn 15 cm down, so the depth buffer keeps them apart as far as the
// far clip.
constexpr float kGrassY = -0.15f;
constexpr float kAsphaltY = 0.02f;
constexpr float kMarkingY = 0.05f;
constexpr float kBlockY = 0.03f;
// The derived heights follow their base: 0.03 + 0.03 puts paths and paint on a block at 0.06, and
// kerbs come out at 0.09. Change the base alone and the 3 cm step stays.
constexpr float kOnBlockY = kBlockY + 0.03f;
constexpr float kPavementY = 0.06f;
constexpr float kKerbY = kPavementY + 0.03f;
constexpr float kFloorHeight = 3.2f;

const Color kAsphalt{0.2f, 0.2f, 0.22f, 1};
const Color kMarkingWhite{0.92f, 0.92f, 0.9f, 1};
const Color kMarkingYellow{0.95f, 0.78f, 0.2f, 1};
const Color kPavement{0.68f, 0.67f, 0.64f, 1};
const Color kKerb{0.8f, 0.79f, 0.76f, 1};
const Color kGrass{0.36f, 0.56f, 0.3f, 1};
const Color kPlaza{0.62f, 0.6f, 0.55f, 1};
const Color kConcrete{0.66f, 0.65f, 0.62f, 1};
const Color kGlass{0.2f, 0.27f, 0.36f, 1};
const Color kLitGlass{0.72f, 0.66f, 0.45f, 1};

// Made on the first call and shared by every mesh here except the grass. The base colour is white,
// so what a surface looks like comes from the color() calls made while its mesh is built.
engine::MaterialPtr plainMaterial() {
    static const engine::MaterialPtr m = std::make_shared<const engine::Material>("City", Color::white());
    return m;
}

// Alpha is kept and nothing is clamped: a factor above 1 lightens, so kAsphalt at 1.15 gives 0.23,
// 0.23, 0.253. Callers must keep the product within range themselves.
Color shade(Color c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }

// A flat rectangle at height y (x0..x1 by z0..z1), facing up.
void flat(MeshAssetBuilder& m, float x0, float z0, float x1, float z1, float y) {
    m.quad({x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0});
}

// A painted stripe from a to b (on the ground plane), `width` wide.
void stripe(MeshAssetBuilder& m, Vec3 a, Vec3 b, float width, float y = kMarkingY) {
    // The y of a and b is dropped when the corners are placed but still counts in this direction,
    // so both ends must be level or the stripe comes out too narrow. They must also differ, since
    // the direction comes from their difference.
    const Vec3 d = (b - a).normalized();
    // A quarter turn of d on the ground, half the width long. For d = (1, 0, 0) and width 0.12 it
    // is (0, 0, -0.06), so the stripe reaches 6 cm to either side of the line from a to b.
    const Vec3 side = Vec3{d.z, 0, -d.x} * (width / 2);
    m.quad(Vec3{a.x, y, a.z} - side, Vec3{a.x, y, a.z} + side, Vec3{b.x, y, b.z} + side,
           Vec3{b.x, y, b.z} - side);
}

// ---- streets ---------------------------------------------------------------------------------------

// One street arm from junction centre j along `dir` (+x or +z) to the next junction: its asphalt,
// centre line, lane dashes, edge lines, and at each end a crossing and a stop line.
void streetArm(MeshAssetBuilder& m, const CityLayout& city, Vec3 j, Vec3 dir) {
    const float hw = city.roadHalfWidth(), s = city.spacing, r = city.junctionRadius;
    const Vec3 side{dir.z, 0, dir.x};  // across the street (+z for an east arm, +x for a north arm)
    // The asphalt starts and ends at the edge of the junction squares, which buildCity draws hw to
    // each side of every junction centre. Arm and square therefore meet without overlapping; two
    // layers at the same height would flicker.
    const Vec3 a = j + dir * hw, b = j + dir * (s - hw);
    m.color(kAsphalt);
    m.quad(Vec3{0, kAsphaltY, 0} + a - side * hw, Vec3{0, kAsphaltY, 0} + a + side * hw,
           Vec3{0, kAsphaltY, 0} + b + side * hw, Vec3{0, kAsphaltY, 0} + b - side * hw);
    const Vec3 from = j + dir * r, to = j + dir * (s - r);
    m.color(kMarkingYellow);
    // Each line is 0.12 wide and centred 0.15 from the middle, which leaves a gap of 0.18 between
    // the two. They stop at the junction radius, clear of the crossings painted nearer the
    // junction.
    for (float o : {-0.15f, 0.15f}) stripe(m, from + side * o, to + side * o, 0.12f);
    m.color(kMarkingWhite);
    for (float o : {-(hw - 0.3f), hw - 0.3f}) stripe(m, a + side * o, b + side * o, 0.15f);
    // Counting starts at 1 because the centre line already parts the two directions. With one lane
    // each way nothing is dashed; with two, there is one dashed line on each side, one lane width
    // from the centre.
    for (int lane = 1; lane < city.lanesEachWay; ++lane)
        for (float o : {-1.f, 1.f}) {
            const float off = o * city.laneWidth * static_cast<float>(lane);
            // Dashes are 3 m long with 6 m between them. The test is on the dash's far end, so the
            // last one is left out rather than run into the far junction's radius.
            for (float d = r + 2; d + 3 < s - r; d += 9)
                stripe(m, j + dir * d + side * off, j + dir * (d + 3) + side * off, 0.12f);
        }
    // Crossings just outside each junction's box, stop lines where the lanes meet the junction.
    for (int end = 0; end < 2; ++end) {
        const Vec3 c = end == 0 ? j : j + dir * s;
        // From here on everything is measured outwards from c, so the same lines paint both ends:
        // the far end starts at the next junction and looks back along the street.
        const Vec3 out = end == 0 ? dir : dir * -1.f;
        // Bars 0.7 wide every 1.4 leave gaps as wide as themselves. The last bar's centre is below
        // hw - 0.5, so its edge stays at least 0.15 inside the asphalt. Their length is r - hw -
        // 2, so the junction radius has to exceed the road's half width by more than 2 m.
        for (float o = -hw + 0.8f; o < hw - 0.5f; o += 1.4f)
            stripe(m, c + out * (hw + 0.8f) + side * o, c + out * (r - 1.2f) + side * o, 0.7f);
        // Traffic drives on the right: the half arriving at this end is on the arrival's right.
        const Vec3 arriving = out * -1.f;
        // The right-hand side with x to the east and z to the north: a car arriving along -x gets
        // (0, 0, 1), one arriving along +z gets (1, 0, 0). The stop line runs from the centre to
        // that side only, leaving the departing lanes open.
        const Vec3 right{arriving.z, 0, -arriving.x};
        // With a width of 0.45 the line covers r - 0.625 to r - 0.175, which keeps it 0.575 m
        // behind the end of the crossing bars at r - 1.2.
        stripe(m, c + out * (r - 0.4f), c + out * (r - 0.4f) + right * (hw - 0.3f), 0.45f);
    }
}

// ---- blocks ----------------------------------------------------------------------------------------

// A convex polygon on the flat at height y, as a fan.
void polygon(MeshAssetBuilder& m, const std::vector<Vec3>& pts, float y) {
    // Every triangle starts from the first point, so n points give n - 2 triangles and fewer than
    // three give none. A hollow corner would make the fan spill outside the outline.
    for (std::size_t i = 1; i + 1 < pts.size(); ++i)
        m.triangle({pts[0].x, y, pts[0].z}, {pts[i].x, y, pts[i].z}, {pts[i + 1].x, y, pts[i + 1].z});
}

// The pavement between the kerb (the land's outline with its corners cut) and the block inside.
void pavementRing(MeshAssetBuilder& m, const CityLayout& city, const Block& b, Vec3 o) {
    const Rect l = b.land, in = b.inner;
    const float cut = city.cornerCut;
    // The eight points go round the outline in order, two for each cut corner, beginning on the z0
    // side. The polygons and the kerb loop below both depend on this numbering.
    const Vec3 p[8] = {{l.x0 + cut, 0, l.z0}, {l.x1 - cut, 0, l.z0}, {l.x1, 0, l.z0 + cut},
                       {l.x1, 0, l.z1 - cut}, {l.x1 - cut, 0, l.z1}, {l.x0 + cut, 0, l.z1},
                       {l.x0, 0, l.z1 - cut}, {l.x0, 0, l.z0 + cut}};
    const Vec3 i[4] = {{in.x0, 0, in.z0}, {in.x1, 0, in.z0}, {in.x1, 0, in.z1}, {in.x0, 0, in.z1}};
    // Moves points from city coordinates to the block's own, as the mesh is placed at o.
    auto local = [&](std::initializer_list<Vec3> pts) {
        std::vector<Vec3> v;
        for (const Vec3& q : pts) v.push_back(q - o);
        return v;
    };
    m.color(kPavement);
    // The z0 and z1 sides are hexagons that take in the cut corners, the x sides are plain quads
    // between them, so neighbours share an edge and nothing is covered twice. The hexagons stay
    // convex only while the inner rectangle lies at least `cut` inside the land: a cut of 3 needs
    // a pavement of 3 or more.
    polygon(m, local({p[7], p[0], p[1], p[2], i[1], i[0]}), kPavementY);
    polygon(m, local({p[2], p[3], i[2], i[1]}), kPavementY);
    polygon(m, local({p[3], p[4], p[5], p[6], i[3], i[2]}), kPavementY);
    polygon(m, local({p[6], p[7], i[0], i[3]}), kPavementY);
    // The kerb: a lighter edge along the outline and its low face down to the asphalt.
    m.color(kKerb);
    const Vec3 c = l.centre();
    for (int k = 0; k < 8; ++k) {
        const Vec3 a = p[k] - o, e = p[(k + 1) % 8] - o;
        // The inner edge is found by going 0.4 m from each corner towards the land's centre.
        // Neighbouring pieces compute the same inner point at their shared corner, so the strip
        // closes without gaps, though its width measured straight across is a little under 0.4.
        const Vec3 ia = a + ((c - o) - a).normalized() * 0.4f, ie = e + ((c - o) - e).normalized() * 0.4f;
        m.quad({a.x, kKerbY, a.z}, {e.x, kKerbY, e.z}, {ie.x, kKerbY, ie.z}, {ia.x, kKerbY, ia.z});
        m.quad({a.x, kAsphaltY, a.z}, {e.x, kAsphaltY, e.z}, {e.x, kKerbY, e.z}, {a.x, kKerbY, a.z});
    }
}

// Window rows round a building: every floor a row of panes on each face, or a band of glass on a
// tower. A few panes are lit.
void windows(MeshAssetBuilder& m, const Building& bl, Vec3 o, bool band, int seed) {
    const Rect f = bl.footprint;
    // The cast drops a part floor: a height of 20 gives 6 floors, whose top panes end at 18.4.
    // Anything under 3.2 gets no windows. A pitched house gets its second row only above 5.8,
    // because that row's panes reach up to 5.5 and must stay below the eaves.
    const int floors = bl.pitched ? (bl.height > 5.8f ? 2 : 1) : static_cast<int>(bl.height / kFloorHeight);
    const float out = 0.05f;
    struct Face {
        Vec3 a, b, n;
    };
    // The faces run from a to b the same way round the building, so panes on all four are wound
    // alike. n points outwards and lifts the glass off the wall.
    const Face faces[] = {{{f.x0, 0, f.z0}, {f.x1, 0, f.z0}, {0, 0, -1}},
                          {{f.x1, 0, f.z1}, {f.x0, 0, f.z1}, {0, 0, 1}},
                          {{f.x0, 0, f.z1}, {f.x0, 0, f.z0}, {-1, 0, 0}},
                          {{f.x1, 0, f.z0}, {f.x1, 0, f.z1}, {1, 0, 0}}};
    int k = seed;
    for (const Face& face : faces) {
        const float len = Vec3::distance(face.a, face.b);
        const Vec3 dir = (face.b - face.a) / len;
        // A band is a single pane that stops 1.2 short of both corners; its step is the full
        // length, so the loop below ends after one pass.
        const float pane = band ? len - 2.4f : 1.6f, step = band ? len : (bl.pitched ? 3.4f : 3.f);
        for (int fl = 0; fl < floors; ++fl) {
            const float y0 = static_cast<float>(fl) * kFloorHeight + (bl.pitched ? 0.9f : 1.f);
            const float y1 = y0 + (band ? 1.8f : 1.4f);
            // Half of what the step leaves over is added to the 1.2 margin. For a 20 m wall and a
            // step of 3, 17.6 leaves 2.6, so panes start at 2.5, 5.5, 8.5, 11.5 and 14.5; one at
            // 17.5 would end at 19.1, past the limit of 18.81. Using 1.19 rather than 1.2 gives a
            // band, which ends exactly 1.2 from the corner, room for rounding.
            for (float d = band ? 1.2f : 1.2f + std::fmod(len - 2.4f, step) / 2; d + pane <= len - 1.19f;
                 d += step) {
                // Multiples of the golden ratio's fraction spread evenly over 0 to 1 without a
                // visible pattern, so about 12 panes in 100 are lit. k runs on through all faces
                // and floors, and as it depends only on the seed the same windows are lit on every
                // run. For k = 97 the value is about 0.95: dark glass, slightly lightened.
                const float lit = std::fmod(static_cast<float>(k++) * 0.6180339f, 1.f);
                m.color(lit < 0.12f ? kLitGlass : shade(kGlass, 0.85f + 0.3f * lit));
                const Vec3 p = face.a + dir * d + face.n * out - o, q = p + dir * pane;
                m.quad({p.x, y0, p.z}, {q.x, y0, q.z}, {q.x, y1, q.z}, {p.x, y1, p.z});
            }
        }
    }
}

void building(MeshAssetBuilder& m, const Building& bl, Vec3 o, int seed) {
    const Rect f = bl.footprint;
    const Vec3 c = f.centre() - o;
    const float w = f.width(), d = f.depth(), h = bl.height;
    m.color(bl.wall);
    m.box({c.x, h / 2, c.z}, {w, h, d});
    if (bl.pitched) {
        // A gable roof along the longer side, overhanging a little.
        m.color(bl.roof);
        const bool alongX = w >= d;
        // Half sizes, each with 0.4 of overhang. A house 12 by 8 gets len 6.4, span 4.4 and a
        // ridge 3.52 above the walls; a square one has its ridge along x.
        const float span = (alongX ? d : w) / 2 + 0.4f, len = (alongX ? w : d) / 2 + 0.4f,
                    ridge = span * 0.8f;
        // Takes positions along and across the ridge and swaps them onto x and z, so that the roof
        // and gable calls serve both orientations.
        auto p = [&](float along, float across, float y) {
            return alongX ? Vec3{c.x + along, y, c.z + across} : Vec3{c.x + across, y, c.z + along};
        };
        m.quad(p(-len, -span, h), p(len, -span, h), p(len, 0, h + ridge), p(-len, 0, h + ridge));
        m.quad(p(-len, span, h), p(-len, 0, h + ridge), p(len, 0, h + ridge), p(len, span, h));
        m.color(shade(bl.wall, 0.92f));
        // The gable takes the overhang off again to stand in the plane of the end wall. Its tip is
        // 0.3 below the ridge, which keeps it under the roof slopes all the way up.
        m.triangle(p(-len + 0.4f, -span + 0.4f, h), p(-len + 0.4f, 0, h + ridge - 0.3f),
                   p(-len + 0.4f, span - 0.4f, h));
        m.triangle(p(len - 0.4f, -span + 0.4f, h), p(len - 0.4f, span - 0.4f, h),
                   p(len - 0.4f, 0, h + ridge - 0.3f));
        // A door on the side facing the larger street: the front (south) face.
        m.color({0.35f, 0.24f, 0.16f, 1});
        // The door stands 6 cm off the wall, 1 cm further than the window panes, so it is in front
        // wherever a ground floor pane falls behind it.
        m.quad({c.x - 0.5f, 0.07f, c.z - d / 2 - 0.06f}, {c.x + 0.5f, 0.07f, c.z - d / 2 - 0.06f},
               {c.x + 0.5f, 2.1f, c.z - d / 2 - 0.06f}, {c.x - 0.5f, 2.1f, c.z - d / 2 - 0.06f});
    } else {
        // A flat roof inside a parapet, a plant room on the taller ones.
        m.color(bl.roof);
        flat(m, c.x - w / 2 + 0.5f, c.z - d / 2 + 0.5f, c.x + w / 2 - 0.5f, c.z + d / 2 - 0.5f, h + 0.01f);
        m.color(shade(bl.wall, 0.8f));
        // These two parapets run the full width and the next two are 1 m shorter than the depth,
        // so the corners are not built twice. The roof surface is inset by the same 0.5 m, and
        // lies 1 cm above the wall box so as not to share its top face.
        m.box({c.x, h + 0.4f, c.z - d / 2 + 0.25f}, {w, 0.8f, 0.5f});
        m.box({c.x, h + 0.4f, c.z + d / 2 - 0.25f}, {w, 0.8f, 0.5f});
        m.box({c.x - w / 2 + 0.25f, h + 0.4f, c.z}, {0.5f, 0.8f, d - 1});
        m.box({c.x + w / 2 - 0.25f, h + 0.4f, c.z}, {0.5f, 0.8f, d - 1});
        if (h > 20) {
            m.color({0.55f, 0.55f, 0.56f, 1});
            m.box({c.x + w * 0.15f, h + 1.6f, c.z - d * 0.1f}, {w * 0.3f, 3.2f, d * 0.25f});
        }
    }
    // Glass bands need a flat roof and more than 36 m; everything else gets separate panes.
    windows(m, bl, o, !bl.pitched && h > 36, seed);
}

// Covers only the inner rectangle, since pavementRing fills the rest of the land. Kinds that the
// switch does not name keep the plaza colour.
void blockGround(MeshAssetBuilder& m, const CityLayout& city, const Block& b, Vec3 o) {
    const Rect in = b.inner;
    Color ground = kPlaza;
    switch (b.kind) {
        case BlockKind::Houses:
        case BlockKind::Park:
            ground = kGrass;
            break;
        case BlockKind::Stunt:
            ground = kConcrete;
            break;
        case BlockKind::Drift:
        case BlockKind::CarPark:
            ground = shade(kAsphalt, 1.15f);
            break;
        default:
            break;
    }
    m.color(ground);
    flat(m, in.x0 - o.x, in.z0 - o.z, in.x1 - o.x, in.z1 - o.z, kBlockY);
    const Vec3 c = in.centre() - o;
    if (b.kind == BlockKind::Park) {
        m.color({0.78f, 0.72f, 0.58f, 1});
        stripe(m, {in.x0 - o.x, 0, c.z}, {in.x1 - o.x, 0, c.z}, 4.f, kOnBlockY);
        stripe(m, {c.x, 0, in.z0 - o.z}, {c.x, 0, in.z1 - o.z}, 4.f, kOnBlockY);
    }
    if (b.kind == BlockKind::Drift) {
        // Two rings and a figure of eight's crossing line, painted for drifting round.
        m.color(kMarkingWhite);
        // The rings are centred on the layout's drift area, which need not be the middle of the
        // block. Each is 48 straight stripes of 7.5 degrees, about 2.9 m long on the inner ring
        // and 5.8 m on the outer.
        const Vec3 dc = city.drift.centre() - o;
        for (float radius : {22.f, 44.f})
            for (int i = 0; i < 48; ++i) {
                const float a0 = 2 * engine::kPi * static_cast<float>(i) / 48,
                            a1 = 2 * engine::kPi * static_cast<float>(i + 1) / 48;
                stripe(m, dc + Vec3{std::cos(a0), 0, std::sin(a0)} * radius,
                       dc + Vec3{std::cos(a1), 0, std::sin(a1)} * radius, 0.3f, kOnBlockY);
            }
    }
    if (b.kind == BlockKind::CarPark) {
        // Bay lines for the south row (where the parked cars stand) and the north row.
        m.color(kMarkingWhite);
        for (float zRow : {in.z0 + 8.f, in.z1 - 10.f})
            for (float x = in.x0 + 6; x <= in.x1 - 18; x += 5.4f)
                stripe(m, Vec3{x + 2.7f, 0, zRow - 3} - o, Vec3{x + 2.7f, 0, zRow + 3} - o, 0.15f, kOnBlockY);
    }
    if (b.kind == BlockKind::Stunt) {
        m.color({0.9f, 0.75f, 0.15f, 1});
        for (const Ramp& r : city.ramps) {
            // The stripe is laid out in the ramp's own frame, where the slope rises along +z from
            // the foot. So z = -1.5 is on the approach side, and turning by the yaw keeps it
            // square to the ramp; it is 1 m wider than the ramp on both sides.
            const Quat q = Quat::euler(0, r.yaw, 0);
            stripe(m, r.foot - o + q * Vec3{-r.width / 2 - 1, 0, -1.5f},
                   r.foot - o + q * Vec3{r.width / 2 + 1, 0, -1.5f}, 0.5f, kOnBlockY);
        }
    }
}

// ---- props -----------------------------------------------------------------------------------------

struct PropMeshes {
    // Split by how buildCity treats them: each builder becomes an object on its own layer. Only
    // what goes into the solid mesh gets colliders, so a tree is shared out, its trunk here and
    // its leaves in the crowns.
    MeshAssetBuilder solid{"Props"};
    MeshAssetBuilder small{"SmallProps"};
    MeshAssetBuilder crowns{"Trees"};
};

// A box relative to the object that will carry it. It has no rotation, so a turned shape has to be
// given the size it takes along x and z.
struct Collider {
    Vec3 centre;
    Vec3 size;
};

// Adds one prop to the meshes and, if it is solid, its box to `colliders`. Both must end up on an
// object placed at o, because positions are taken relative to it here.
void prop(PropMeshes& m, std::vector<Collider>& colliders, const Prop& p, Vec3 o) {
    const Vec3 at = p.position - o;
    const Quat q = Quat::euler(0, p.yaw, 0);
    switch (p.kind) {
        case PropKind::LampPost: {
            m.solid.color({0.3f, 0.32f, 0.34f, 1});
            m.solid.box({0, 3, 0}, {0.18f, 6, 0.18f}, q, at);
            m.solid.box({0, 5.9f, -0.9f}, {0.12f, 0.12f, 1.8f}, q, at);
            m.solid.color({1.f, 0.95f, 0.75f, 1});
            m.solid.box({0, 5.8f, -1.7f}, {0.35f, 0.12f, 0.5f}, q, at);
            // Only the post collides, with a box a little thicker than it looks. The arm and lamp,
            // reaching out along the prop's local -z nearly 6 m up, have no collider.
            colliders.push_back({at + Vec3{0, 3, 0}, {0.3f, 6, 0.3f}});
            break;
        }
        case PropKind::Hydrant:
            m.solid.color({0.8f, 0.12f, 0.1f, 1});
            m.solid.box({0, 0.35f, 0}, {0.3f, 0.7f, 0.3f}, q, at);
            m.solid.box({0, 0.45f, 0}, {0.5f, 0.12f, 0.14f}, q, at);
            colliders.push_back({at + Vec3{0, 0.4f, 0}, {0.4f, 0.8f, 0.4f}});
            break;
        case PropKind::Bin:
            m.small.color({0.15f, 0.35f, 0.2f, 1});
            m.small.box({0, 0.45f, 0}, {0.55f, 0.9f, 0.55f}, q, at);
            break;
        case PropKind::Bench:
            m.small.color({0.5f, 0.33f, 0.18f, 1});
            m.small.box({0, 0.45f, 0}, {1.8f, 0.08f, 0.5f}, q, at);
            m.small.box({0, 0.75f, 0.22f}, {1.8f, 0.4f, 0.06f}, q, at);
            m.small.color({0.2f, 0.2f, 0.2f, 1});
            for (float x : {-0.75f, 0.75f}) m.small.box({x, 0.22f, 0}, {0.08f, 0.45f, 0.45f}, q, at);
            break;
        case PropKind::Cone:
            m.small.color({1.f, 0.45f, 0.05f, 1});
            for (int i = 0; i < 4; ++i) {
                // One slanted face, repeated at quarter turns. The tip lies on the axis and so
                // needs no turning.
                const Quat a = Quat::euler(0, p.yaw + 90.f * static_cast<float>(i), 0);
                m.small.triangle(at + a * Vec3{-0.2f, 0.05f, 0.2f}, at + a * Vec3{0.2f, 0.05f, 0.2f},
                                 at + Vec3{0, 0.75f, 0});
            }
            m.small.color({0.15f, 0.15f, 0.15f, 1});
            m.small.box({0, 0.03f, 0}, {0.5f, 0.05f, 0.5f}, q, at);
            break;
        case PropKind::Barrier: {
            m.solid.color({0.82f, 0.82f, 0.8f, 1});
            m.solid.box({0, 0.4f, 0}, {0.6f, 0.8f, 3.8f}, q, at);
            m.solid.color({0.85f, 0.15f, 0.1f, 1});
            m.solid.box({0, 0.65f, 0}, {0.62f, 0.15f, 3.82f}, q, at);
            // The collider cannot turn, so the yaw (in degrees) picks the nearer axis: at 0 the
            // long side lies along z, at 90 the sine is 1 and it lies along x. The change comes at
            // about 44 degrees; between the axes, the box only roughly follows the drawn barrier.
            const bool across = std::fabs(std::sin(p.yaw * engine::kPi / 180.f)) > 0.7f;
            colliders.push_back(
                {at + Vec3{0, 0.4f, 0}, across ? Vec3{3.8f, 0.8f, 0.6f} : Vec3{0.6f, 0.8f, 3.8f}});
            break;
        }
        case PropKind::Tree: {
            const float s = p.size;
            m.solid.color({0.4f, 0.27f, 0.15f, 1});
            m.solid.box({0, 1.5f * s, 0}, {0.4f * s, 3 * s, 0.4f * s}, Quat::identity(), at);
            colliders.push_back({at + Vec3{0, 1.5f * s, 0}, {0.5f * s, 3 * s, 0.5f * s}});
            // Two stacked cones of leaves, each tree a slightly different green.
            const float g = std::fmod(std::fabs(p.position.x * 0.37f + p.position.z * 0.71f), 1.f);
            // g comes from the tree's place in the city rather than in its block, so it is the
            // same on every run and blocks laid out alike still differ. At x = 10, z = 20 the sum
            // is 17.9, so g is 0.9 and the green 0.558.
            const Color leaf{0.2f + 0.1f * g, 0.45f + 0.12f * g, 0.18f, 1};
            constexpr int kSides = 7;
            for (int tier = 0; tier < 2; ++tier) {
                // For size 1 the lower cone runs from 2.2 to 6.4 and the upper, narrower one from
                // 4.4 to 8.6. They overlap each other, and the 3 m trunk ends inside the lower
                // one, so no gap shows.
                const float base = (2.2f + 2.2f * static_cast<float>(tier)) * s, top = base + 4.2f * s;
                const float radius = (2.6f - 0.7f * static_cast<float>(tier)) * s;
                m.crowns.color(tier == 0 ? shade(leaf, 0.9f) : leaf);
                for (int i = 0; i < kSides; ++i) {
                    const float a0 = 2 * engine::kPi * static_cast<float>(i) / kSides;
                    const float a1 = 2 * engine::kPi * static_cast<float>(i + 1) / kSides;
                    const Vec3 p0 = at + Vec3{std::cos(a0) * radius, base, std::sin(a0) * radius};
                    const Vec3 p1 = at + Vec3{std::cos(a1) * radius, base, std::sin(a1) * radius};
                    m.crowns.triangle(p0, p1, at + Vec3{0, top, 0});
                    // Closes the cone from below, with the points in the opposite order so that it
                    // faces down.
                    m.crowns.triangle(p1, p0, at + Vec3{0, base, 0});
                }
            }
            break;
        }
    }
}

GameObject& meshObject(engine::Engine& e, const std::string& name, engine::Transform* parent, Vec3 at,
                       const MeshAssetBuilder& m, int layer, engine::MaterialPtr material = plainMaterial()) {
    GameObject& go = e.createObject(name, parent);
    go.transform().setPosition(at);
    go.setLayer(layer);
    // An empty mesh gets no renderer, but the object is still made and returned: a block's "Props"
    // object is needed as the parent of its colliders even when there is nothing to draw. Flat
    // ground layers cast no shadow.
    if (m.triangleCount() > 0) {
        auto& r = go.addComponent<engine::MeshRenderer>();
        r.setMeshAsset(m.build(), {std::move(material)});
        r.castShadows = layer != kGroundLayer;
    }
    return go;
}

// Adds one box component per entry to the same object, so the entries must be relative to that
// object's position.
void boxColliders(GameObject& go, const std::vector<Collider>& colliders) {
    for (const Collider& c : colliders) {
        auto& box = go.addComponent<engine::BoxCollider>();
        box.center = c.centre;
        box.size = c.size;
    }
}

// A kicker rising along local +z from the origin: the slope (a plane, or an arc in eight pieces),
// its sides, the drop at its far end (or the slope down behind it) and its underside.
void wedge(const Ramp& r, std::vector<Vec3>& v, std::vector<int>& tris, int& topTriangles) {
    const int n = r.curved ? 8 : 1;
    const float l = -r.width / 2, rr = r.width / 2;
    v.clear();
    tris.clear();
    // Per step along: the slope's left and right points, then the ground's.
    for (int i = 0; i <= n; ++i) {
        const float z = r.length * static_cast<float>(i) / static_cast<float>(n), y = r.heightAt(z);
        v.insert(v.end(), {{l, y, z}, {rr, y, z}, {l, 0, z}, {rr, 0, z}});
    }
    auto tl = [](int i) { return 4 * i; };
    auto tr = [](int i) { return 4 * i + 1; };
    auto gl = [](int i) { return 4 * i + 2; };
    auto gr = [](int i) { return 4 * i + 3; };
    for (int i = 0; i < n; ++i)
        tris.insert(tris.end(), {tl(i), tl(i + 1), tr(i + 1), tl(i), tr(i + 1), tr(i)});
    topTriangles = 2 * n;
    for (int i = 0; i < n; ++i) {
        tris.insert(tris.end(), {gl(i), gl(i + 1), tl(i + 1), gr(i), tr(i + 1), gr(i + 1)});
        if (i > 0) tris.insert(tris.end(), {gl(i), tl(i + 1), tl(i), gr(i), tr(i), tr(i + 1)});
    }
    if (r.back > 0) {
        // The slope down behind the lip, to the ground `back` metres on, and its two sides.
        const int bl = static_cast<int>(v.size()), br = bl + 1;
        v.insert(v.end(), {{l, 0, r.length + r.back}, {rr, 0, r.length + r.back}});
        tris.insert(tris.end(), {tl(n), bl, br, tl(n), br, tr(n)});
        tris.insert(tris.end(), {gl(n), bl, tl(n), gr(n), tr(n), br});
        tris.insert(tris.end(), {gl(0), gr(0), br, gl(0), br, bl});
    } else {
        tris.insert(tris.end(), {gl(n), gr(n), tr(n), gl(n), tr(n), tl(n)});
        tris.insert(tris.end(), {gl(0), gr(0), gr(n), gl(0), gr(n), gl(n)});
    }
}

// A ramp's object on the stunt layer at its foot: its collider and its look, concrete with yellow
// chevrons up the slope.
GameObject& rampObject(engine::Engine& e, const Ramp& r, const std::string& name, engine::Transform* parent) {
    GameObject& go = e.createObject(name, parent);
    go.setLayer(layers::kStunts);
    go.transform().setPositionAndRotation(r.foot, Quat::euler(0, r.yaw, 0));
    std::vector<Vec3> v;
    std::vector<int> tris;
    int top = 0;
    wedge(r, v, tris, top);
    auto& mesh = go.addComponent<engine::MeshCollider>();
    mesh.vertices = v;
    mesh.indices = tris;
    MeshAssetBuilder m("Ramp");
    for (std::size_t t = 0; t < tris.size(); t += 3) {
        m.color(static_cast<int>(t / 3) < top ? kConcrete : shade(kConcrete, 0.8f));
        m.triangle(v[static_cast<std::size_t>(tris[t])], v[static_cast<std::size_t>(tris[t + 1])],
                   v[static_cast<std::size_t>(tris[t + 2])]);
    }
    m.color({0.95f, 0.75f, 0.1f, 1});
    for (float z = 1.5f; z < r.length - 1; z += 3) {
        const float y0 = r.heightAt(z) + 0.03f, y1 = r.heightAt(z + 0.8f) + 0.03f;
        m.quad({-0.4f, y0, z}, {0.4f, y0, z}, {0.4f, y1, z + 0.8f}, {-0.4f, y1, z + 0.8f});
    }
    auto& look = go.addComponent<engine::MeshRenderer>();
    look.setMeshAsset(m.build(), {plainMaterial()});
    return go;
}

void stuntObjects(engine::Engine& e, const CityLayout& city, engine::Transform* parent) {
    for (std::size_t i = 0; i < city.ramps.size(); ++i)
        rampObject(e, city.ramps[i], i == 0 ? "PlatformRamp" : "Ramp" + std::to_string(i), parent);
    const Rect& p = city.platform;
    const float h = city.platformHeight;
    GameObject& go = e.createObject("Platform", parent);
    go.setLayer(layers::kStunts);
    go.transform().setPosition(p.centre());
    auto& box = go.addComponent<engine::BoxCollider>();
    box.size = {p.width(), h, p.depth()};
    box.center = {0, h / 2, 0};
    MeshAssetBuilder m("Platform");
    m.color(shade(kConcrete, 0.85f));
    m.box({0, h / 2, 0}, {p.width(), h, p.depth()});
    m.color({0.25f, 0.25f, 0.27f, 1});
    flat(m, -p.width() / 2 + 1, -p.depth() / 2 + 1, p.width() / 2 - 1, p.depth() / 2 - 1, h + 0.01f);
    m.color({0.95f, 0.75f, 0.1f, 1});
    for (float side : {-1.f, 1.f})
        stripe(m, {side * (p.width() / 2 - 0.5f), 0, -p.depth() / 2},
               {side * (p.width() / 2 - 0.5f), 0, p.depth() / 2}, 0.6f, h + 0.02f);
    auto& look = go.addComponent<engine::MeshRenderer>();
    look.setMeshAsset(m.build(), {plainMaterial()});
}

void lake(engine::Engine& e, const CityLayout& city, engine::Transform* parent) {
    const Rect& l = city.lake;
    GameObject& go = e.createObject("Lake", parent);
    go.tag = tags::kWater;
    go.transform().setPosition(l.centre());
    auto& vol = go.addComponent<engine::BoxCollider>();
    vol.isTrigger = true;
    vol.size = {l.width(), 2.f, l.depth()};
    vol.center = {0, 0.6f, 0};
    // A rounded shore: an octagon of sand, the water inside it.
    MeshAssetBuilder m("Lake");
    const float hx = l.width() / 2, hz = l.depth() / 2;
    auto ring = [&](int i, float grow) {
        const float a = 2 * engine::kPi * (static_cast<float>(i) + 0.5f) / 8;
        const float c = std::cos(a), s = std::sin(a);
        return Vec3{std::copysign(std::min(1.f, std::fabs(c) * 1.2f), c) * (hx + grow), 0,
                    std::copysign(std::min(1.f, std::fabs(s) * 1.2f), s) * (hz + grow)};
    };
    for (int i = 0; i < 8; ++i) {
        m.color({0.78f, 0.72f, 0.55f, 1});
        m.triangle(ring(i, 2.5f) + Vec3{0, kOnBlockY, 0}, ring(i + 1, 2.5f) + Vec3{0, kOnBlockY, 0},
                   Vec3{0, kOnBlockY, 0});
        m.color({0.16f, 0.38f, 0.62f, 1});
        m.triangle(ring(i, 0) + Vec3{0, kOnBlockY + 0.03f, 0}, ring(i + 1, 0) + Vec3{0, kOnBlockY + 0.03f, 0},
                   Vec3{0, kOnBlockY + 0.03f, 0});
    }
    auto& look = go.addComponent<engine::MeshRenderer>();
    look.setMeshAsset(m.build(), {plainMaterial()});
}

}  // namespace

void dressCamera(engine::Camera& camera) {
    camera.backgroundColor = {0.72f, 0.8f, 0.88f, 1};
    camera.skyColor = {0.3f, 0.52f, 0.86f, 1};
}

CityPlaces buildCity(engine::Engine& e) {
    engine::Engine::BuildScope scope(e);
    const CityLayout& city = cityLayout();
    CityPlaces places = city.places;

    GameObject& root = e.createObject("City");
    engine::Transform* rt = &root.transform();

    GameObject& sun = e.createObject("Sun", rt);
    sun.transform().setRotation(Quat::euler(50, -30, 0));
    sun.addComponent<engine::Light>().intensity = 1.05f;

    // The ground: one collider under everything, grass drawn out to the horizon.
    GameObject& ground = e.createObject("Ground", rt);
    {
        auto& mesh = ground.addComponent<engine::MeshCollider>();
        const float h = 1600;
        mesh.vertices = {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
        mesh.indices = {0, 2, 1, 0, 3, 2};
        GameObject& grass = e.createObject("Grass", &ground.transform());
        grass.transform().setLocalPosition({0, kGrassY, 0});
        auto& look = grass.addComponent<engine::MeshRenderer>();
        look.mesh = engine::MeshKind::Plane;
        look.size = {2 * h, 0, 2 * h};
        look.setSharedMaterial(std::make_shared<const engine::Material>("Grass", shade(kGrass, 0.92f)));
        look.castShadows = false;
    }

    // The streets: the traffic network, and each junction's asphalt with the arms east and north.
    GameObject& roadsGo = e.createObject("Roads", rt);
    auto& roads = roadsGo.addComponent<engine::RoadNetwork>();
    engine::RoadGrid grid;
    grid.origin = city.origin;
    grid.columns = city.columns + 1;
    grid.rows = city.rows + 1;
    grid.spacingX = grid.spacingZ = city.spacing;
    grid.lanesEachWay = city.lanesEachWay;
    grid.laneWidth = city.laneWidth;
    grid.junctionRadius = city.junctionRadius;
    grid.speedLimit = city.speedLimit;
    // The jump road and the last length of every street that meets it carry no traffic: nothing
    // comes across a car that lands from a kicker, or stops before one.
    for (int r = 0; r <= city.rows; ++r) {
        if (r < city.rows) grid.closed.push_back({city.jumpRoadColumn, r, false});
        grid.closed.push_back({city.jumpRoadColumn, r, true});
    }
    roads.addGrid(grid);
    places.roads = &roads;
    const float hw = city.roadHalfWidth();
    for (int r = 0; r <= city.rows; ++r)
        for (int c = 0; c <= city.columns; ++c) {
            const Vec3 j = city.junction(c, r);
            MeshAssetBuilder m("Street");
            m.color(kAsphalt);
            flat(m, -hw, -hw, hw, hw, kAsphaltY);
            if (c < city.columns) streetArm(m, city, {}, {1, 0, 0});
            if (r < city.rows) streetArm(m, city, {}, {0, 0, 1});
            meshObject(e, "Street " + std::to_string(c) + "_" + std::to_string(r), &roadsGo.transform(), j, m,
                       kGroundLayer);
        }

    // The blocks.
    std::vector<std::vector<const Prop*>> streetProps(city.blocks.size());
    for (const Prop& p : city.streetProps)
        for (std::size_t i = 0; i < city.blocks.size(); ++i)
            if (city.blocks[i].land.contains(p.position)) {
                streetProps[i].push_back(&p);
                break;
            }
    for (std::size_t i = 0; i < city.blocks.size(); ++i) {
        const Block& b = city.blocks[i];
        const Vec3 o = b.land.centre();
        const std::string name = "Block " + std::to_string(b.column) + "_" + std::to_string(b.row);
        MeshAssetBuilder look(name);
        blockGround(look, city, b, o);
        pavementRing(look, city, b, o);
        std::vector<Collider> walls;
        int seed = 0;
        for (const Building& bl : b.buildings) {
            building(look, bl, o, seed += 97);
            walls.push_back({bl.footprint.centre() - o + Vec3{0, bl.height / 2, 0},
                             {bl.footprint.width(), bl.height, bl.footprint.depth()}});
        }
        const bool tall = b.kind == BlockKind::Towers || b.kind == BlockKind::MidRise;
        GameObject& blockGo = meshObject(e, name, rt, o, look, tall ? kSkylineLayer : layers::kLowBlocks);
        boxColliders(blockGo, walls);

        PropMeshes props;
        std::vector<Collider> solid;
        for (const Prop& p : b.props) prop(props, solid, p, o);
        for (const Prop* p : streetProps[i]) prop(props, solid, *p, o);
        GameObject& solidGo =
            meshObject(e, "Props", &blockGo.transform(), o, props.solid, layers::kSolidProps);
        boxColliders(solidGo, solid);
        if (props.small.triangleCount() > 0)
            meshObject(e, "SmallProps", &blockGo.transform(), o, props.small, layers::kSmallProps);
        if (props.crowns.triangleCount() > 0)
            meshObject(e, "Trees", &blockGo.transform(), o, props.crowns, layers::kTrees);

        if (b.kind == BlockKind::Park) lake(e, city, &blockGo.transform());
        if (b.kind == BlockKind::Stunt) stuntObjects(e, city, &blockGo.transform());
    }

    // The jump road's kickers.
    GameObject& jumpRoad = e.createObject("JumpRoad", rt);
    for (std::size_t i = 0; i < city.jumpRamps.size(); ++i)
        places.jumpRampObjects.push_back(
            &rampObject(e, city.jumpRamps[i], "JumpRamp" + std::to_string(i), &jumpRoad.transform()));

    // The city's edge: a pavement round the outside streets and a low wall that keeps cars and
    // walkers in, in 40 m lengths so each stands in one of the physics world's cells.
    {
        const Rect in = city.extent(), out = in.inset(-city.pavementWidth);
        const Vec3 o = in.centre();
        MeshAssetBuilder m("Edge");
        m.color(kPavement);
        flat(m, out.x0 - o.x, out.z0 - o.z, out.x1 - o.x, in.z0 - o.z, kPavementY);
        flat(m, out.x0 - o.x, in.z1 - o.z, out.x1 - o.x, out.z1 - o.z, kPavementY);
        flat(m, out.x0 - o.x, in.z0 - o.z, in.x0 - o.x, in.z1 - o.z, kPavementY);
        flat(m, in.x1 - o.x, in.z0 - o.z, out.x1 - o.x, in.z1 - o.z, kPavementY);
        std::vector<Collider> wall;
        constexpr float kWallHeight = 1.2f, kPiece = 40.f;
        const float t = 0.6f;
        auto run = [&](Vec3 a, Vec3 b) {
            const float len = Vec3::distance(a, b);
            const Vec3 d = (b - a) / len;
            for (float s0 = 0; s0 < len; s0 += kPiece) {
                const float l = std::min(kPiece, len - s0);
                const Vec3 c = a + d * (s0 + l / 2) - o + Vec3{0, kWallHeight / 2, 0};
                const Vec3 size = std::fabs(d.x) > 0.5f ? Vec3{l, kWallHeight, t} : Vec3{t, kWallHeight, l};
                wall.push_back({c, size});
            }
        };
        const float h = t / 2;
        run({out.x0 - h, 0, out.z0 - h}, {out.x1 + h, 0, out.z0 - h});
        run({out.x0 - h, 0, out.z1 + h}, {out.x1 + h, 0, out.z1 + h});
        run({out.x0 - h, 0, out.z0 + h}, {out.x0 - h, 0, out.z1 - h});
        run({out.x1 + h, 0, out.z0 + h}, {out.x1 + h, 0, out.z1 - h});
        m.color({0.72f, 0.7f, 0.66f, 1});
        for (const Collider& c : wall) m.box(c.centre, c.size);
        GameObject& edge = meshObject(e, "Edge", rt, o, m, kGroundLayer);
        boxColliders(edge, wall);
    }

    // Street places from the network: a reset place in the middle of every street lane, cash on
    // some of them. They are picked over the whole grid and those on a closed street left out, so
    // that closing a street takes its own places away and moves no other.
    engine::RoadNetwork whole;
    grid.closed.clear();
    whole.addGrid(grid);
    auto open = [&roads](Vec3 p) {
        int lane = -1;
        float d = 0;
        return roads.nearest(p, lane, d) && Vec3::distance(roads.pointOnLane(lane, d), p) < 0.01f;
    };
    int k = 0;
    for (std::size_t lane = 0; lane < whole.lanes.size(); ++lane) {
        if (whole.lanes[lane].junction >= 0) continue;
        const int li = static_cast<int>(lane);
        const float len = whole.laneLength(li);
        const Vec3 dir = whole.laneDirection(li);
        const Quat q = Quat::lookRotation(dir);
        const bool cash = ++k % 9 == 0;
        if (!open(whole.pointOnLane(li, len / 2))) continue;
        places.carResetPlaces.push_back(
            {whole.pointOnLane(li, len / 2) + Vec3{0, cars::kOriginHeight + 0.3f, 0}, q});
        if (cash)
            places.cashBundles.push_back(
                {whole.pointOnLane(li, len * (0.3f + 0.05f * static_cast<float>(k % 7))) + Vec3{0, 0.8f, 0},
                 q});
    }
    return places;
}

}  // namespace citydrive::city
