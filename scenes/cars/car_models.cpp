/*
 * Makes the game's cars out of a table of numbers. A model's row gives a side profile, the profile
 * gives the body, mirror and collider shapes, and those meshes and a set of materials are kept per
 * model id for later cars to share. buildCarInto hangs them on a root object in one of three kinds
 * (showroom, parked or drivable), adding physics, wheels, probes and a controller as the kind
 * needs. A shorter path builds repainted traffic cars whose root lies on the road instead of at
 * the model's origin height. The templates wrap both paths, so that a car can be made later from
 * its id alone.
 */
#include "scenes/cars/car_models.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "platform/audio.h"
#include "platform/core/error.h"
#include "platform/graphics/graphics_model.h"
#include "platform/physics/physics.h"
#include "platform/traffic/traffic_car.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/car_wheel.h"
#include "platform/vehicle/rolling_wheels.h"
#include "scenes/scene_kit.h"
#include "state/tags_and_layers.h"

namespace citydrive::cars {

using engine::Color;
using engine::GameObject;
using engine::MeshAssetBuilder;
using engine::MeshAssetPtr;
using engine::Vec2;
using engine::Vec3;

namespace {

Color rgb(float r, float g, float b) { return {r, g, b, 1}; }

// The showroom's cars, cheapest first. The body numbers shape each silhouette; the handling
// numbers are chosen so that each car is felt to be different: the free hatch is light and
// gentle, the pickup and the van heavy and soft, the two supercars fast and sticky, the muscle
// car powerful on loose rear tyres.
std::vector<CarModel> makeModels() {
    // The vector has its full size from the start, so the references that `set` hands out stay
    // valid while the blocks below fill it. An id is also the index into this list; a new car
    // needs a larger size here as well as its own block, because the index in `set` is not
    // checked.
    std::vector<CarModel> m(10);
    auto set = [&](int id, const char* object, const char* display) -> CarModel& {
        CarModel& c = m[static_cast<std::size_t>(id)];
        c.id = id;
        c.objectName = object;
        c.displayName = display;
        return c;
    };
    {
        CarModel& c = set(0, "Car00_CityHatch", "City Hatch");
        // The values are matched to BodyShape's fields by position, here and in the rows below.
        // Reordering or inserting a field there shifts the numbers silently wherever the types
        // still fit.
        c.body = {BodyStyle::Hatchback,
                  3.9f,
                  1.74f,
                  0.17f,
                  0.86f,
                  1.5f,
                  0.85f,
                  0.75f,
                  1.35f,
                  0.35f,
                  0.13f,
                  0.12f,
                  0.06f,
                  false,
                  false,
                  0.31f,
                  0.2f,
                  2.45f};
        c.paint = rgb(0.95f, 0.74f, 0.16f);
        c.accent = rgb(0.1f, 0.1f, 0.1f);
        c.handling = {1050, 190, 165, 0.95f, DriveLayout::FrontWheels, 36, 0.8f, 4500};
        c.camera = {5.5f, 1.9f, 7.f, 2.3f};
    }
    {
        CarModel& c = set(1, "Car01_MetroSaloon", "Metro Saloon");
        c.body = {BodyStyle::Saloon,
                  4.6f,
                  1.8f,
                  0.17f,
                  0.9f,
                  1.46f,
                  1.15f,
                  0.75f,
                  1.3f,
                  0.6f,
                  0.14f,
                  0.12f,
                  0.08f,
                  false,
                  false,
                  0.33f,
                  0.22f,
                  2.7f};
        c.paint = rgb(0.18f, 0.36f, 0.78f);
        c.accent = rgb(0.85f, 0.85f, 0.88f);
        c.handling = {1350, 260, 190, 1.0f, DriveLayout::RearWheels, 34, 1.0f, 5500};
        c.camera = {6.f, 2.f, 7.5f, 2.4f};
    }
    {
        CarModel& c = set(2, "Car02_MazdaRoadster", "Mazda Roadster");
        c.body = {BodyStyle::Coupe,
                  4.1f,
                  1.74f,
                  0.13f,
                  0.78f,
                  1.24f,
                  1.35f,
                  0.7f,
                  0.7f,
                  0.45f,
                  0.16f,
                  0.1f,
                  0.06f,
                  true,
                  false,
                  0.31f,
                  0.21f,
                  2.35f};
        c.paint = rgb(0.78f, 0.08f, 0.1f);
        c.accent = rgb(0.12f, 0.12f, 0.12f);
        c.handling = {1100, 300, 215, 1.08f, DriveLayout::RearWheels, 36, 1.2f, 6000};
        c.camera = {5.5f, 1.7f, 7.f, 2.1f};
    }
    {
        CarModel& c = set(3, "Car03_RanchPickup", "Ranch Pickup");
        c.body = {BodyStyle::Pickup,
                  5.3f,
                  1.96f,
                  0.3f,
                  1.12f,
                  1.85f,
                  1.45f,
                  0.6f,
                  1.1f,
                  0.2f,
                  0.1f,
                  0.1f,
                  0.05f,
                  false,
                  false,
                  0.42f,
                  0.3f,
                  3.2f};
        c.paint = rgb(0.2f, 0.45f, 0.25f);
        c.accent = rgb(0.75f, 0.75f, 0.72f);
        c.handling = {1950, 420, 170, 0.9f, DriveLayout::AllWheels, 32, 0.8f, 7000};
        c.camera = {7.5f, 2.6f, 9.f, 3.f};
    }
    {
        CarModel& c = set(4, "Car04_TrailSuv", "Trail SUV");
        c.body = {BodyStyle::Suv, 4.7f, 1.9f, 0.26f, 1.08f, 1.78f, 1.05f, 0.65f, 1.75f,
                  0.2f,           0.1f, 0.1f, 0.04f, false, false, 0.39f, 0.27f, 2.8f};
        c.paint = rgb(0.78f, 0.79f, 0.8f);
        c.accent = rgb(0.15f, 0.15f, 0.16f);
        c.handling = {1800, 380, 185, 0.95f, DriveLayout::AllWheels, 33, 0.9f, 6500};
        c.camera = {7.f, 2.5f, 8.5f, 2.9f};
    }
    {
        CarModel& c = set(5, "Car05_StreetMuscle", "Street Muscle");
        c.body = {BodyStyle::Coupe,
                  4.85f,
                  1.92f,
                  0.15f,
                  0.88f,
                  1.34f,
                  1.6f,
                  0.75f,
                  0.95f,
                  0.6f,
                  0.17f,
                  0.08f,
                  0.06f,
                  true,
                  true,
                  0.35f,
                  0.26f,
                  2.8f};
        c.paint = rgb(0.92f, 0.42f, 0.08f);
        c.accent = rgb(0.06f, 0.06f, 0.07f);
        c.handling = {1550, 540, 240, 0.9f, DriveLayout::RearWheels, 33, 1.1f, 7500};
        c.camera = {6.5f, 2.f, 8.f, 2.4f};
    }
    {
        CarModel& c = set(6, "Car06_DeliveryVan", "Delivery Van");
        c.body = {BodyStyle::Van, 5.0f,  1.98f, 0.22f, 1.05f, 2.1f, 0.75f, 0.75f, 3.2f,
                  0.05f,          0.06f, 0.12f, 0.02f, false, true, 0.37f, 0.26f, 3.1f};
        c.paint = rgb(0.93f, 0.93f, 0.9f);
        c.accent = rgb(0.85f, 0.2f, 0.15f);
        c.handling = {2150, 340, 150, 0.88f, DriveLayout::RearWheels, 32, 0.7f, 6500};
        c.camera = {8.f, 2.9f, 9.5f, 3.3f};
    }
    {
        CarModel& c = set(7, "Car07_Huracan", "Huracan");
        c.body = {BodyStyle::Supercar,
                  4.5f,
                  1.95f,
                  0.11f,
                  0.72f,
                  1.16f,
                  1.35f,
                  0.95f,
                  0.55f,
                  0.9f,
                  0.22f,
                  0.1f,
                  0.04f,
                  true,
                  false,
                  0.34f,
                  0.28f,
                  2.62f};
        c.paint = rgb(0.55f, 0.85f, 0.12f);
        c.accent = rgb(0.08f, 0.08f, 0.08f);
        c.handling = {1420, 600, 300, 1.2f, DriveLayout::AllWheels, 32, 2.0f, 8500};
        c.camera = {6.f, 1.7f, 8.f, 2.1f};
    }
    {
        CarModel& c = set(8, "Car08_GrandTourer", "Grand Tourer");
        c.body = {BodyStyle::Coupe,
                  4.75f,
                  1.9f,
                  0.14f,
                  0.84f,
                  1.3f,
                  1.65f,
                  0.8f,
                  0.85f,
                  0.75f,
                  0.18f,
                  0.1f,
                  0.06f,
                  false,
                  true,
                  0.35f,
                  0.26f,
                  2.75f};
        c.paint = rgb(0.1f, 0.14f, 0.36f);
        c.accent = rgb(0.8f, 0.68f, 0.3f);
        c.handling = {1600, 480, 265, 1.1f, DriveLayout::RearWheels, 33, 1.5f, 8000};
        c.camera = {6.5f, 1.9f, 8.f, 2.3f};
    }
    {
        CarModel& c = set(9, "Car09_Centenario", "Centenario");
        c.body = {BodyStyle::Supercar,
                  4.92f,
                  2.05f,
                  0.1f,
                  0.7f,
                  1.14f,
                  1.5f,
                  1.0f,
                  0.5f,
                  1.05f,
                  0.24f,
                  0.12f,
                  0.03f,
                  true,
                  true,
                  0.36f,
                  0.3f,
                  2.75f};
        c.paint = rgb(0.45f, 0.12f, 0.6f);
        c.accent = c.paint;  // its aero parts wear the paint (repainted with it)
        c.handling = {1520, 700, 330, 1.25f, DriveLayout::AllWheels, 31, 2.4f, 9000};
        c.camera = {6.5f, 1.7f, 8.5f, 2.1f};
    }
    return m;
}

// ---- meshes --------------------------------------------------------------------------------------

// One cross-section of the body along its length: the sills, the belt line and the top, with the
// half widths at the belt and at the top. z is metres forwards of the origin; heights are from the
// ground (the mesh is moved down by kOriginHeight at the end).
struct Station {
    float z, bottom, belt, top, beltHalf, topHalf;
};

// What the surfaces between two stations are made of.
struct Segment {
    int topSlot;   // the bonnet, roof, boot; or glass for the screens
    int sideSlot;  // above the belt line: paint, or the side windows
};

// The stations run from the nose to the tail, and segment i joins stations i and i + 1. Other code
// picks stations by index: 2 is the foot of the windscreen, 3 the front of the roof and 4 its
// rear, so a station added before these moves the mirrors and the cabin collider.
struct Profile {
    std::vector<Station> stations;
    std::vector<Segment> segments;  // stations.size() - 1
};

Profile profileOf(const BodyShape& b) {
    const float front = b.length / 2, rear = -b.length / 2;
    const float half = b.width / 2, roofHalf = half - b.cabinInset;
    const float screenFoot = front - b.bonnetLength;
    const float roofFront = screenFoot - b.windscreenRun;
    const float roofRear = roofFront - b.roofLength;
    // However long the roof and rear window are, the foot of the window stays at least 0.15 ahead
    // of the tail.
    const float rearFoot = std::max(roofRear - b.rearWindowRun, rear + 0.15f);
    Profile p;
    // Each call after the first is followed by one segment, which describes the stretch between
    // the new station and the one before it. Keep the two together, or the segment count no longer
    // matches the stations.
    auto add = [&](float z, float bottom, float belt, float top, float bh, float th) {
        p.stations.push_back({z, bottom, belt, top, bh, th});
    };
    const int P = kPaintSlot, G = kGlassSlot;
    // The nose is narrower and its underside 0.08 higher than the next station, which rounds the
    // front end. Belt and top are equal here, so the upper side panel shrinks to nothing at the
    // very front.
    add(front, b.clearance + 0.08f, b.beltHeight - b.noseDrop, b.beltHeight - b.noseDrop, half * 0.9f,
        half * 0.86f);
    add(front - 0.3f, b.clearance, b.beltHeight - b.noseDrop * 0.3f, b.beltHeight - b.noseDrop * 0.3f + 0.01f,
        half, half * 0.96f);
    p.segments.push_back({P, P});
    add(screenFoot, b.clearance, b.beltHeight, b.beltHeight + 0.03f, half, half * 0.95f);
    p.segments.push_back({P, P});
    add(roofFront, b.clearance, b.beltHeight, b.roofHeight, half, roofHalf);
    p.segments.push_back({G, G});
    add(roofRear, b.clearance, b.beltHeight, b.roofHeight, half, roofHalf);
    p.segments.push_back({P, G});
    const bool bed = b.style == BodyStyle::Pickup;
    // A pickup's bed lies 0.05 below the belt line, which leaves a low lip along its sides; other
    // bodies rise 0.04 above the belt to form the boot.
    const float boot = bed ? b.beltHeight - 0.05f : b.beltHeight + 0.04f;
    add(rearFoot, b.clearance, b.beltHeight, boot, half, half * 0.95f);
    // Behind a pickup's roof the sloping panel is painted instead of glazed, while its side
    // windows remain glass.
    p.segments.push_back({bed ? P : G, G});
    add(rear + 0.25f, b.clearance, b.beltHeight - b.tailDrop * 0.3f,
        bed ? boot : b.beltHeight - b.tailDrop * 0.3f, half, half * 0.95f);
    p.segments.push_back({bed ? kTrimSlot : P, P});
    add(rear, b.clearance + 0.08f, b.beltHeight - b.tailDrop, b.beltHeight - b.tailDrop, half * 0.92f,
        half * 0.88f);
    p.segments.push_back({P, P});
    return p;
}

// Turns a profile height, measured from the ground, into mesh space, where y = 0 is kOriginHeight
// above the road. `side` is -1 for the left and 1 for the right, so one station serves both
// halves.
Vec3 at(const Station& s, float side, float y, float halfWidth) {
    return {side * halfWidth, y - kOriginHeight, s.z};
}

// Skins the profile segment by segment, closes the two ends, then lays lamps, bumpers, sills and
// the optional stripes and spoiler over it. The builder carries the current slot and colour from
// one shape to the next, so the order of the slot and color calls matters.
void buildBody(MeshAssetBuilder& m, const CarModel& model) {
    const BodyShape& b = model.body;
    const Profile p = profileOf(b);
    const Color white = Color::white();
    const std::size_t n = p.stations.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Station& a = p.stations[i];
        const Station& c = p.stations[i + 1];
        const Segment& seg = p.segments[i];
        // The underside drawn at the end of the previous pass left a grey colour set; without this
        // reset the next segment's paint and glass would be tinted by it.
        m.color(white);
        for (float side : {-1.f, 1.f}) {
            // From the sill to the belt line the side is paint in every segment; from the belt to
            // the top the segment decides between paint and window glass.
            m.slot(kPaintSlot);
            m.quad(at(a, side, a.bottom, a.beltHalf), at(c, side, c.bottom, c.beltHalf),
                   at(c, side, c.belt, c.beltHalf), at(a, side, a.belt, a.beltHalf));
            m.slot(seg.sideSlot);
            m.quad(at(a, side, a.belt, a.beltHalf), at(c, side, c.belt, c.beltHalf),
                   at(c, side, c.top, c.topHalf), at(a, side, a.top, a.topHalf));
        }
        m.slot(seg.topSlot);
        m.quad(at(a, -1, a.top, a.topHalf), at(a, 1, a.top, a.topHalf), at(c, 1, c.top, c.topHalf),
               at(c, -1, c.top, c.topHalf));
        m.slot(kTrimSlot).color({0.35f, 0.35f, 0.37f, 1});
        m.quad(at(a, -1, a.bottom, a.beltHalf), at(c, -1, c.bottom, c.beltHalf),
               at(c, 1, c.bottom, c.beltHalf), at(a, 1, a.bottom, a.beltHalf));
    }
    // The front and rear faces.
    m.slot(kPaintSlot).color(white);
    for (const Station* s : {&p.stations.front(), &p.stations.back()}) {
        m.quad(at(*s, -1, s->bottom, s->beltHalf), at(*s, 1, s->bottom, s->beltHalf),
               at(*s, 1, s->belt, s->beltHalf), at(*s, -1, s->belt, s->beltHalf));
        // An end whose top is level with its belt gets no second panel, since that panel would
        // have no height.
        if (s->top > s->belt + 0.005f)
            m.quad(at(*s, -1, s->belt, s->beltHalf), at(*s, 1, s->belt, s->beltHalf),
                   at(*s, 1, s->top, s->topHalf), at(*s, -1, s->top, s->topHalf));
    }

    const Station& f = p.stations.front();
    const Station& r = p.stations.back();
    // Lamps and grille sit 0.01 outside the end faces, so they do not share a plane with the paint
    // and flicker against it.
    const float fz = f.z + 0.01f, rz = r.z - 0.01f;
    // The lamps hang from the nose's own belt height, so they follow a drooping nose. With that
    // belt at 0.74 they reach from 0.59 to 0.71 above the ground.
    const float lampTop = f.belt - 0.03f, lampBottom = f.belt - 0.15f;
    // Headlights at the corners of the nose, the grille between them.
    m.slot(kHeadlightSlot).color(white);
    for (float side : {-1.f, 1.f}) {
        // Each headlight covers 45% to 88% of the nose's half width. The grille ends at 38%, which
        // leaves a strip of paint between them on both sides.
        const float x0 = side * f.beltHalf * 0.45f, x1 = side * f.beltHalf * 0.88f;
        m.quad({x0, lampBottom - kOriginHeight, fz}, {x1, lampBottom - kOriginHeight, fz},
               {x1, lampTop - kOriginHeight, fz}, {x0, lampTop - kOriginHeight, fz});
    }
    m.slot(kTrimSlot).color({0.5f, 0.5f, 0.52f, 1});
    m.quad({-f.beltHalf * 0.38f, lampBottom - 0.02f - kOriginHeight, fz},
           {f.beltHalf * 0.38f, lampBottom - 0.02f - kOriginHeight, fz},
           {f.beltHalf * 0.38f, lampTop - 0.02f - kOriginHeight, fz},
           {-f.beltHalf * 0.38f, lampTop - 0.02f - kOriginHeight, fz});
    // Brake lights across the tail.
    const float tailTop = r.belt - 0.03f, tailBottom = r.belt - 0.13f;
    m.slot(kBrakeLightSlot).color(white);
    for (float side : {-1.f, 1.f}) {
        const float x0 = side * r.beltHalf * 0.5f, x1 = side * r.beltHalf * 0.92f;
        m.quad({x0, tailBottom - kOriginHeight, rz}, {x0, tailTop - kOriginHeight, rz},
               {x1, tailTop - kOriginHeight, rz}, {x1, tailBottom - kOriginHeight, rz});
    }
    // Bumpers: dark bars wrapping the ends low down.
    m.slot(kTrimSlot).color({0.55f, 0.55f, 0.57f, 1});
    // The bars are 0.18 high around this line, so they reach from 0.03 to 0.21 above the body's
    // clearance and cover the raised lower edges of the nose and tail.
    const float bumperY = b.clearance + 0.12f - kOriginHeight;
    m.box({0, bumperY, f.z - 0.02f}, {b.width * 0.96f, 0.18f, 0.16f});
    m.box({0, bumperY, r.z + 0.02f}, {b.width * 0.96f, 0.18f, 0.16f});
    // Sills between the wheels.
    for (float side : {-1.f, 1.f})
        m.box({side * (b.width / 2 - 0.02f), b.clearance + 0.05f - kOriginHeight, 0},
              {0.08f, 0.1f, b.wheelBase - 2 * b.wheelRadius - 0.1f});

    m.slot(kAccentSlot).color(white);
    if (b.stripes) {
        // Twin stripes over the bonnet, roof and boot.
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const Station& a = p.stations[i];
            const Station& c = p.stations[i + 1];
            // Stripes run over painted and trim panels but break at the windscreen and, where it
            // is glass, the rear window.
            if (p.segments[i].topSlot == kGlassSlot) continue;
            // These are left edges of stripes 0.12 wide: -0.22 to -0.10 and 0.10 to 0.22, an even
            // pair about the centre line. The 0.006 lift below keeps them clear of the panels they
            // follow.
            for (float x : {-0.22f, 0.1f}) {
                const float y0 = a.top + 0.006f - kOriginHeight, y1 = c.top + 0.006f - kOriginHeight;
                m.quad({x, y0, a.z}, {x + 0.12f, y0, a.z}, {x + 0.12f, y1, c.z}, {x, y1, c.z});
            }
        }
    }
    if (b.spoiler) {
        // The blade is centred 0.2 above the tail's belt. Its two struts are 0.2 tall and centred
        // 0.1 lower, so they reach from the belt line up to the middle of the blade.
        const float y = r.belt + 0.2f - kOriginHeight;
        m.box({0, y, r.z + 0.25f}, {b.width * 0.9f, 0.04f, 0.3f});
        for (float side : {-1.f, 1.f})
            m.box({side * b.width * 0.32f, y - 0.1f, r.z + 0.3f}, {0.05f, 0.2f, 0.12f});
    }
}

MeshAssetPtr makeBody(const CarModel& model) {
    MeshAssetBuilder m(model.objectName + "/Body");
    buildBody(m, model);
    return m.build();
}

MeshAssetPtr makeMirrors(const CarModel& model) {
    const Profile p = profileOf(model.body);
    // Station 2 of profileOf is the foot of the windscreen; the mirrors stand 0.15 behind it and
    // just outside the body's full width.
    const Station& screenFoot = p.stations[2];
    MeshAssetBuilder m(model.objectName + "/Mirrors");
    for (float side : {-1.f, 1.f})
        m.box({side * (model.body.width / 2 + 0.07f), model.body.beltHeight + 0.08f - kOriginHeight,
               screenFoot.z - 0.15f},
              {0.14f, 0.1f, 0.08f});
    return m.build();
}

// A wheel at its own origin, the axle along x: the tyre (slot 0), the rim and its spokes (slot 1).
MeshAssetPtr makeWheel(const CarModel& model) {
    // The rim, spokes and hub are built on both faces, so one mesh serves the left and the right
    // wheels without mirroring.
    const float r = model.body.wheelRadius, w = model.body.wheelWidth;
    MeshAssetBuilder m(model.objectName + "/Wheel");
    m.slot(0).color(Color::white());
    m.cylinderX({0, 0}, r, -w / 2, w / 2, 18);
    m.slot(1).color(Color::white());
    const float rim = r * 0.64f;
    for (float side : {-1.f, 1.f}) {
        // The rim's face stands 0.004 proud of the tyre's end; level with it, the two discs would
        // fight for the same depth.
        const float face = side * (w / 2 + 0.004f);
        m.cylinderX({0, 0}, rim, face - side * 0.004f, face, 14);
        // Five dark spokes on the rim, so a turning wheel is seen to turn.
        m.color({0.45f, 0.45f, 0.48f, 1});
        for (int k = 0; k < 5; ++k) {
            // Five spokes share the full turn, 360 / 5 = 72 degrees apart.
            const float a = static_cast<float>(k) * 72.f;
            // Each spoke is centred half a rim radius from the axle and is 0.95 of the radius
            // long, so it runs from 2.5% to 97.5% of the radius and never pokes past the rim. It
            // is turned about the axle first and then moved out to the wheel's face.
            m.box({0, rim * 0.5f, 0}, {0.01f, rim * 0.95f, rim * 0.22f},
                  engine::Quat::angleAxis(a, {1, 0, 0}), {face + side * 0.006f, 0, 0});
        }
        m.color({0.25f, 0.25f, 0.27f, 1});
        m.cylinderX({0, 0}, rim * 0.22f, face, face + side * 0.02f, 8);
        // The other side's rim sets no colour of its own, so white has to be restored before the
        // loop comes round.
        m.color(Color::white());
    }
    return m.build();
}

// A soft shadow: a rounded patch darkest under the middle, fading to nothing past the body.
MeshAssetPtr makeShadow(const CarModel& model) {
    // The patch reaches 0.25 past each flank and 0.3 past each end, which is the room its edge has
    // to fade in.
    const float hx = model.body.width / 2 + 0.25f, hz = model.body.length / 2 + 0.3f;
    MeshAssetBuilder m(model.objectName + "/Shadow");
    const Color centre{0, 0, 0, 0.55f}, rim{0, 0, 0, 0};
    constexpr int kSegments = 24;
    // Gives point i of the outline at a fraction `scale` of its full size. At 45 degrees the
    // cosine 0.71 becomes 0.84 under the square root, which pushes the corners outwards. The root
    // is taken of the absolute value and the sign put back afterwards, because a negative number
    // raised to 0.5 gives NaN.
    auto ring = [&](int i, float scale) {
        const float a = 2 * engine::kPi * static_cast<float>(i) / kSegments;
        // A superellipse: the patch follows the car's rounded rectangle, not an oval.
        const float c = std::cos(a), s = std::sin(a);
        const float x = std::copysign(std::pow(std::fabs(c), 0.5f), c) * hx * scale;
        const float z = std::copysign(std::pow(std::fabs(s), 0.5f), s) * hz * scale;
        return Vec3{x, 0, z};
    };
    const Color mid{0, 0, 0, 0.45f};
    // Each slice has one inner triangle, from opacity 0.55 at the centre to 0.45 at 70% of the
    // size, and two outer ones that fall from there to zero. Most of the fading therefore happens
    // in the outer 30%.
    for (int i = 0; i < kSegments; ++i) {
        m.triangle({0, 0, 0}, ring(i + 1, 0.7f), ring(i, 0.7f), centre, mid, mid);
        m.triangle(ring(i, 0.7f), ring(i + 1, 0.7f), ring(i + 1, 1.f), mid, mid, rim);
        m.triangle(ring(i, 0.7f), ring(i + 1, 1.f), ring(i, 1.f), mid, rim, rim);
    }
    return m.build();
}

engine::MaterialPtr material(std::string name, Color c) {
    return std::make_shared<const engine::Material>(std::move(name), c);
}

// The shared materials of a model's body, wheels and mirrors, made once.
struct CarMaterials {
    // The position in this list is the slot number used in the body mesh, so its order has to
    // agree with the slot constants.
    std::vector<engine::MaterialPtr> body;
    std::vector<engine::MaterialPtr> wheel;
    engine::MaterialPtr mirrors;
    engine::MaterialPtr shadow;
};

// Makes a model's materials on the first request and hands out the same set afterwards. References
// into a std::map survive later insertions, so a caller may keep the result while other ids are
// added. Cars of one model share these materials; a car with its own paint must replace the entry
// in a copy of the list, as buildTrafficInto does.
const CarMaterials& carMaterials(int id) {
    static std::map<int, CarMaterials> cache;
    auto it = cache.find(id);
    if (it != cache.end()) return it->second;
    const CarModel& model = carModel(id);
    CarMaterials mats;
    // Headlights and brake lights are not made through material(), because that returns a const
    // Material and their emission still has to be set.
    auto headlights = std::make_shared<engine::Material>("Headlights", Color{0.92f, 0.92f, 0.85f, 1});
    headlights->emissionColor = {0.9f, 0.9f, 0.75f, 1};
    auto brake = std::make_shared<engine::Material>("BrakeLights", Color{0.45f, 0.04f, 0.04f, 1});
    brake->emissionColor = {1.f, 0.12f, 0.1f, 1};
    // The choice hangs on the object name, so renaming a model in the table can change its trim.
    // The same holds for the mirrors below.
    const bool paintedTrim = model.objectName.find("Huracan") != std::string::npos;
    mats.body = {material("Paint", model.paint),
                 material("Glass", {0.12f, 0.16f, 0.22f, 1}),
                 material("Trim", paintedTrim ? model.paint : Color{0.12f, 0.12f, 0.13f, 1}),
                 headlights,
                 brake,
                 material("Accent", model.accent)};
    mats.wheel = {material("Tyre", {0.07f, 0.07f, 0.08f, 1}), material("Rim", {0.72f, 0.73f, 0.76f, 1})};
    const bool paintedMirrors = model.objectName.find("Mazda") != std::string::npos;
    // Painted mirrors reuse the body's own paint material, and others its trim, so no further
    // material is made.
    mats.mirrors = paintedMirrors ? mats.body[0] : mats.body[2];
    mats.shadow = material("Shadow", {0, 0, 0, 0.99f});
    return cache.emplace(id, std::move(mats)).first->second;
}

// Returns the new renderer so that the caller can still change its shadow flags.
engine::MeshRenderer& assetRenderer(GameObject& go, MeshAssetPtr asset,
                                    std::vector<engine::MaterialPtr> mats) {
    auto& r = go.addComponent<engine::MeshRenderer>();
    r.setMeshAsset(std::move(asset), std::move(mats));
    return r;
}

// Reaches just the children that exist at the time of the call, so it has to run after the whole
// car is assembled.
void setLayerTree(GameObject& go, int layer) {
    go.setLayer(layer);
    for (engine::Transform* ch : go.transform().children()) setLayerTree(ch->gameObject(), layer);
}

// Creates the object under `parent` and sets its place and rotation relative to it, so parts of a
// car are given in the car's own space.
GameObject& child(GameObject& parent, const std::string& name, Vec3 local,
                  engine::Quat rotation = engine::Quat::identity()) {
    GameObject& go = parent.engine().createObject(name, &parent.transform());
    go.transform().setLocalPosition(local);
    go.transform().setLocalRotation(rotation);
    return go;
}

}  // namespace

// The table is built on first use and stays unchanged for the rest of the run, so references to
// its models can be kept.
const std::vector<CarModel>& carModels() {
    static const std::vector<CarModel> models = makeModels();
    return models;
}

const CarModel& carModel(int id) { return engine::at(carModels(), id, "the car models"); }

// Builds the four meshes of a model once and shares them between its cars, whatever their kind or
// paint. An unknown id raises in carModel before anything is stored. As with the materials, the
// returned reference stays valid when other models are added.
const CarMeshes& carMeshes(int id) {
    static std::map<int, CarMeshes> cache;
    auto it = cache.find(id);
    if (it != cache.end()) return it->second;
    const CarModel& model = carModel(id);
    CarMeshes meshes{makeBody(model), makeMirrors(model), makeWheel(model), makeShadow(model)};
    return cache.emplace(id, std::move(meshes)).first->second;
}

// Fills an existing root, whose origin is kOriginHeight above the road. A showroom car gets
// visible parts and markers without body or colliders. A parked car adds a fixed body, its
// colliders and a trigger zone around it. A drivable car has a moving body, sprung wheels, door
// triggers, the controller and the sounds.
void buildCarInto(GameObject& root, int id, CarBuild kind) {
    const CarModel& model = carModel(id);
    const BodyShape& b = model.body;
    const Handling& h = model.handling;
    const CarMeshes& meshes = carMeshes(id);
    const CarMaterials& mats = carMaterials(id);
    root.name = model.objectName;
    // The road's height in the car's own space; adding it converts a height above the road into a
    // local y.
    const float ground = -kOriginHeight;

    // Physics first: the body's colliders must exist before the wheels look for the controller.
    if (kind != CarBuild::Showroom) {
        auto& rb = root.addComponent<engine::Rigidbody>();
        rb.mass = h.mass;
        rb.drag = 0.01f;
        // The weight sits 0.3 above the underside, which is low in the body and resists rolling
        // over. With a clearance of 0.17 that is 0.47 above the road.
        rb.centerOfMass = {0, ground + b.clearance + 0.3f, 0.1f};
        if (kind == CarBuild::Parked) {
            // A parked car keeps its place: without gravity or a moving body it needs no sprung
            // wheels to hold it up.
            rb.isKinematic = true;
            rb.useGravity = false;
        }
        auto& hull = root.addComponent<engine::BoxCollider>();
        // The hull spans from 0.05 above the clearance up to the belt line. With a clearance of
        // 0.17 and a belt at 0.86 it is 0.64 high and centred at 0.54, so it covers 0.22 to 0.86
        // above the road.
        hull.size = {b.width * 0.96f, b.beltHeight - b.clearance - 0.05f, b.length * 0.97f};
        hull.center = {0, ground + (b.beltHeight + b.clearance + 0.05f) / 2, 0};
        if (kind == CarBuild::Parked) {
            auto& zone = root.addComponent<engine::BoxCollider>();
            zone.isTrigger = true;
            // Clear of the road, so the ground never stands in it.
            zone.size = {b.width + 3.f, 1.9f, b.length + 1.2f};
            // At 1.9 high and centred 1.05 up, the zone covers 0.10 to 2.00 above the road. It
            // reaches 1.5 past each flank and 0.6 past each end.
            zone.center = {0, ground + 1.05f, 0};
        }
    }

    GameObject& body = child(root, "Body", {});
    assetRenderer(body, meshes.body, mats.body);
    GameObject& mirrors = child(body, "Mirrors", {});
    assetRenderer(mirrors, meshes.mirrors, {mats.mirrors});

    if (kind != CarBuild::Showroom) {
        const Profile p = profileOf(b);
        const Station& roofFront = p.stations[3];
        const Station& roofRear = p.stations[4];
        GameObject& cabin = child(root, "Cabin", {});
        // A second, narrower box carries on from the hull's top at the belt line up to the roof.
        // It covers the roof's length and 0.2 more at either end, where the screens slope away, so
        // the bonnet and boot have no collider standing above them.
        auto& box = cabin.addComponent<engine::BoxCollider>();
        box.size = {b.width - 2 * b.cabinInset, b.roofHeight - b.beltHeight, roofFront.z - roofRear.z + 0.4f};
        box.center = {0, ground + (b.roofHeight + b.beltHeight) / 2, (roofFront.z + roofRear.z) / 2};
    }

    // Wheels: the spring settles the car by kRestCompression onto its wheels, so each wheel hangs
    // that much below where it rests.
    constexpr float kRestCompression = 0.1f;
    // The distance between the centres of a left and a right wheel. The outer face of the tyre
    // ends up 5% of the wheel's width outside the body: for a width of 1.74 and wheels of 0.2 the
    // track is 1.56, and the tyre reaches 0.88 against the body's 0.87.
    const float track = b.width - b.wheelWidth * 0.9f;
    // Each spring carries a quarter of the weight at exactly kRestCompression. For 1050 kg that is
    // 2575 N per wheel, or about 25750 N/m.
    const float spring = h.mass * 9.81f / 4.f / kRestCompression;
    // This is half of critical damping, 2 * sqrt(k * m), for a quarter of the car's mass: about
    // 2600 N s/m at 1050 kg. The car settles quickly but still moves on its springs.
    const float damper = std::sqrt(spring * h.mass / 4.f);
    const engine::MaterialPtr& tyre = mats.wheel[0];
    for (int i = 0; i < 4; ++i) {
        // Wheels 0 and 1 are the front pair, 2 and 3 the rear, with the left one first in each.
        // kWheelNames has to keep that order.
        const bool front = i < 2;
        const float side = i % 2 == 0 ? -1.f : 1.f;
        const float restY = ground + b.wheelRadius;
        // A wheel without a spring is placed straight at its resting height, with the tyre
        // touching the road.
        const float y = kind == CarBuild::Drivable ? restY - kRestCompression : restY;
        GameObject& wheel =
            child(root, kWheelNames[i], {side * track / 2, y, (front ? 1.f : -1.f) * b.wheelBase / 2});
        if (i == 0) wheel.tag = tags::kLeftWheel;
        if (i == 1) wheel.tag = tags::kRightWheel;
        if (kind == CarBuild::Drivable) {
            auto& w = wheel.addComponent<engine::CarWheel>();
            w.radius = b.wheelRadius;
            w.front = front;
            // All-wheel drive powers every wheel. Otherwise the two comparisons must agree: with
            // front drive the front wheels match, and with rear drive both sides are false for the
            // rear wheels, which matches too.
            w.powered = h.drive == DriveLayout::AllWheels || (front == (h.drive == DriveLayout::FrontWheels));
            w.suspensionDistance = 0.22f;
            w.spring = spring;
            w.damper = damper;
            // Scales a 20 kg wheel of radius 0.33 with the radius, so a 0.42 wheel weighs about
            // 25.5 kg.
            w.mass = 20.f * b.wheelRadius / 0.33f;
            // Front and rear shares average 1, so the split moves braking forwards without
            // changing the car's total.
            w.brakeShare = front ? 1.1f : 0.9f;
        }
        auto& r = assetRenderer(wheel, meshes.wheel, {tyre, mats.wheel[1]});
        r.castShadows = false;
    }

    // Exit points beside the front doors, on the ground.
    const float doorZ = b.wheelBase * 0.12f;
    child(root, "ExitLeft", {-(b.width / 2 + 0.9f), ground + 0.05f, doorZ});
    child(root, "ExitRight", {b.width / 2 + 0.9f, ground + 0.05f, doorZ});
    for (float side : {-1.f, 1.f}) {
        // The checker objects exist for every kind of car, but the trigger volume is added to a
        // drivable one alone. That volume covers 0.1 to 1.0 outside the body, so it stands over
        // the exit point 0.9 out, and 0.3 to 1.5 above the road.
        GameObject& checker = child(root, side < 0 ? "LeftChecker" : "RightChecker",
                                    {side * (b.width / 2 + 0.55f), ground + 0.9f, doorZ});
        if (kind == CarBuild::Drivable) {
            auto& vol = checker.addComponent<engine::BoxCollider>();
            vol.isTrigger = true;
            vol.size = {0.9f, 1.2f, b.length * 0.4f};
        }
    }

    // Reset probes and places: left, right, behind, ahead.
    const Vec3 dirs[kResetPlaceCount] = {{-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}};
    // The distances are measured from the car's centre, so those behind and ahead include half its
    // length: a 3.9 long car is put 5.95 away, which leaves 4 clear of its bumper.
    const float reach[kResetPlaceCount] = {5.f, 5.f, b.length / 2 + 4.f, b.length / 2 + 4.f};
    for (int i = 0; i < kResetPlaceCount; ++i) {
        // Probe i and place i belong together by number: the probe faces from the car's centre
        // towards the place that it stands for.
        GameObject& probe = child(root, "ResetProbe" + std::to_string(i), {0, ground + 0.6f, 0},
                                  engine::Quat::lookRotation(dirs[i]));
        probe.setActive(false);
        // The 0.3 is added to the car's origin height and not to the road, so a car put here
        // starts slightly above its normal height.
        child(root, "ResetPlace" + std::to_string(i), dirs[i] * reach[i] + Vec3{0, 0.3f, 0});
    }

    // Lies 0.03 above the road so that the two surfaces do not flicker through each other.
    GameObject& shadow = child(root, "Shadow", {0, ground + 0.03f, 0});
    auto& sr = assetRenderer(shadow, meshes.shadow, {mats.shadow});
    sr.castShadows = false;
    sr.receiveShadows = false;

    if (kind == CarBuild::Drivable) {
        auto& car = root.addComponent<engine::CarController>();
        car.maxEngineTorque = h.engineTorque;
        car.maxSpeed = h.topSpeed;
        car.tyreGrip = h.tyreGrip;
        car.maxSteerAngle = h.maxSteerAngle;
        car.wheelBase = b.wheelBase;
        car.downforce = h.downforce;
        car.nitroForce = h.nitroForce;
        // Both brake torques grow with the mass, so heavy and light cars slow down alike for the
        // same wheels. At 1050 kg the foot brake gets about 1212 and the handbrake about 4038.
        car.brakeTorque = 1500.f * h.mass / 1300.f;
        car.handbrakeTorque = 5000.f * h.mass / 1300.f;
        // The gearing spreads the engine's speed over the car's top speed.
        car.finalDrive = 3.4f * 210.f / h.topSpeed * b.wheelRadius / 0.34f;
        scenes::kit::carSounds(root, car);
        root.tag = tags::kPlayer;
        // Comes after the last part is attached, since setLayerTree cannot reach children added
        // later.
        setLayerTree(root, layers::kDrivenCar);
    } else if (kind == CarBuild::Parked) {
        setLayerTree(root, layers::kSolidProps);
    }
}

GameObject& buildCar(engine::Engine& e, int id, CarBuild kind, GameObject* parent) {
    carModel(id);  // a bad id raises before anything is made
    // Stays open until the function returns, so the root and everything hung under it are made
    // within one scope.
    engine::Engine::BuildScope scope(e);
    GameObject& root = e.createObject(carModel(id).objectName, parent ? &parent->transform() : nullptr);
    buildCarInto(root, id, kind);
    return root;
}

// Keeps one template per pair of id and kind, so repeated requests return the same pointer. A bad
// id raises while the name is read, before anything enters the cache.
engine::TemplatePtr carTemplate(int id, CarBuild kind) {
    static std::map<std::pair<int, int>, engine::TemplatePtr> cache;
    const auto key = std::make_pair(id, static_cast<int>(kind));
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    auto t = std::make_shared<engine::Template>();
    t->name = carModel(id).objectName;
    // The id and kind are captured by value because the template is used long after this call has
    // returned.
    t->build = [id, kind](GameObject& root) { buildCarInto(root, id, kind); };
    return cache.emplace(key, t).first->second;
}

namespace {

// Which models drive in the traffic, and in what paint: the plainer cars, in the colours a city's
// cars come in.
struct TrafficLook {
    int id;
    Color paint;
};
// A model may stand here more than once: 0 and 1 each appear twice in different paints. Every row
// becomes a template of its own.
const TrafficLook kTrafficLooks[] = {
    {0, {0.85f, 0.85f, 0.87f, 1}}, {1, {0.12f, 0.12f, 0.14f, 1}}, {1, {0.55f, 0.58f, 0.62f, 1}},
    {4, {0.25f, 0.3f, 0.45f, 1}},  {6, {0.95f, 0.95f, 0.93f, 1}}, {3, {0.55f, 0.12f, 0.1f, 1}},
    {0, {0.3f, 0.5f, 0.75f, 1}},   {8, {0.4f, 0.42f, 0.4f, 1}},
};

// Unlike buildCarInto, this measures heights from the road without subtracting kOriginHeight,
// because the root itself is on the road. It adds no sprung wheels and no CarController;
// RollingWheels and TrafficCar take their place.
void buildTrafficInto(GameObject& root, const TrafficLook& look) {
    const CarModel& model = carModel(look.id);
    const BodyShape& b = model.body;
    const CarMeshes& meshes = carMeshes(look.id);
    const CarMaterials& mats = carMaterials(look.id);
    root.name = "Traffic " + model.objectName;
    auto& rb = root.addComponent<engine::Rigidbody>();
    rb.mass = model.handling.mass;
    // Dynamic, driven by the traffic package within its grip: a contact meets the car's mass.
    rb.isKinematic = false;
    // No suspension holds this car up, so gravity would pull it down onto its hull.
    rb.useGravity = false;
    // The traffic car's root is on the road; the model's meshes hang from its origin height.
    const Vec3 up{0, kOriginHeight, 0};
    auto& hull = root.addComponent<engine::BoxCollider>();
    // One box from the clearance to the roof stands in for the hull and cabin pair of the other
    // cars.
    hull.size = {b.width * 0.96f, b.roofHeight - b.clearance, b.length * 0.97f};
    hull.center = {0, (b.roofHeight + b.clearance) / 2, 0};
    // This is a copy, so the new paint below does not reach the cached materials that other cars
    // of the model use. Glass, trim and lamps are still shared.
    std::vector<engine::MaterialPtr> body = mats.body;
    body[kPaintSlot] = material("Paint", look.paint);
    GameObject& bodyGo = child(root, "Body", up);
    assetRenderer(bodyGo, meshes.body, body);
    // The mirrors hang from the body object and so already have its lift; giving them `up` again
    // would raise them twice.
    assetRenderer(child(bodyGo, "Mirrors", {}), meshes.mirrors, {mats.mirrors});
    const float track = b.width - b.wheelWidth * 0.9f;
    for (int i = 0; i < 4; ++i) {
        const float side = i % 2 == 0 ? -1.f : 1.f;
        // The wheel's centre is one radius above the root, which puts the tyre on the road with no
        // allowance for spring travel.
        GameObject& wheel = child(root, kWheelNames[i],
                                  {side * track / 2, b.wheelRadius, (i < 2 ? 1.f : -1.f) * b.wheelBase / 2});
        assetRenderer(wheel, meshes.wheel, mats.wheel).castShadows = false;
    }
    auto& shadow = assetRenderer(child(root, "Shadow", {0, 0.03f, 0}), meshes.shadow, {mats.shadow});
    shadow.castShadows = false;
    auto& rolling = root.addComponent<engine::RollingWheels>();
    // These are the names just given to the wheel objects; the two must stay the same for the
    // wheels to be found.
    rolling.wheelNames.assign(std::begin(kWheelNames), std::end(kWheelNames));
    rolling.radius = b.wheelRadius;
    rolling.wheelBase = b.wheelBase;
    auto& car = root.addComponent<engine::TrafficCar>();
    car.halfLength = b.length / 2;
    car.halfWidth = b.width / 2;
    // Keeps the sensor at least 0.2 below the belt line. A belt at 0.86 leaves it at 0.6, while
    // one at 0.7 would bring it down to 0.5.
    car.sensorHeight = std::min(0.6f, b.beltHeight - 0.2f);
    // The bigger and slower models keep a little under the limit.
    car.maxSpeed = model.handling.mass > 1700 ? 45.f : 55.f;
}

}  // namespace

// Builds the list once, in the order of kTrafficLooks. No car is made here, but a bad id in the
// table raises on this first call, when the names are read.
const std::vector<engine::TemplatePtr>& trafficTemplates() {
    static const std::vector<engine::TemplatePtr> templates = [] {
        std::vector<engine::TemplatePtr> out;
        for (const TrafficLook& look : kTrafficLooks) {
            auto t = std::make_shared<engine::Template>();
            t->name = "Traffic " + carModel(look.id).objectName;
            // Each template holds its own copy of the row, so the paint and the model id stay
            // paired.
            t->build = [look](GameObject& root) { buildTrafficInto(root, look); };
            out.push_back(t);
        }
        return out;
    }();
    return templates;
}

}  // namespace citydrive::cars
