/*
 * Draws the city's streets and markers with ImGui, either in a corner square or over the whole
 * window. Both drawings fill a MapView, hand it to the shared drawMap, which places everything
 * through MapView::toScreen, and store the view for later queries. Each clears its stored view
 * first, so an early return leaves it empty. The map data comes from the last update(), which
 * therefore has to run before drawing in a frame.
 */
#include "render/minimap.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace citydrive::render {

using engine::Vec2;
using engine::Vec3;

namespace {

constexpr ImU32 kGround = IM_COL32(34, 40, 48, 245);
constexpr ImU32 kStreet = IM_COL32(150, 158, 170, 255);
constexpr ImU32 kFrame = IM_COL32(235, 238, 245, 255);
constexpr ImU32 kOutline = IM_COL32(15, 18, 24, 255);
constexpr ImU32 kText = IM_COL32(240, 242, 248, 255);

// The minimap's places, as the left edge and the bottom edge of its square in reference pixels
// from the bottom left of the screen (the canvases' corner the driving and walking controls
// hang from): above the steering buttons, and higher up, above the walking stick.
constexpr Vec2 kSpots[] = {{20, 185}, {20, 345}};

// The geometric mean of the window's width and height ratios to 1280 × 720: 1920 × 1080 gives 1.5,
// and 2560 × 720 gives about 1.41. Negative sizes count as 0, which keeps the square root defined.
float uiScale(Vec2 window) {
    return std::sqrt(std::max(window.x / 1280.f, 0.f) * std::max(window.y / 720.f, 0.f));
}

ImVec2 im(Vec2 v) { return {v.x, v.y}; }
float length(Vec2 v) { return std::hypot(v.x, v.y); }

// The marker's shape at `p`, `r` pixels across its middle; the player is an arrow along `up`
// (a screen direction).
void drawMarker(ImDrawList& dl, MapMarkerKind kind, Vec2 p, float r, Vec2 up) {
    const ImU32 c = markerLook(kind).colour;
    switch (kind) {
        case MapMarkerKind::Player: {
            // The notch makes the arrow concave, so it is filled as two triangles that share the
            // line from tip to notch. `up` must have length 1 for `r` to set the size.
            const Vec2 side{-up.y, up.x};
            const Vec2 tip = p + up * (r * 1.5f), left = p - up * r + side * r, right = p - up * r - side * r,
                       notch = p - up * (r * 0.4f);
            dl.AddTriangleFilled(im(tip), im(left), im(notch), c);
            dl.AddTriangleFilled(im(tip), im(notch), im(right), c);
            dl.AddLine(im(tip), im(left), kOutline, 1.5f);
            dl.AddLine(im(tip), im(right), kOutline, 1.5f);
            dl.AddLine(im(left), im(notch), kOutline, 1.5f);
            dl.AddLine(im(right), im(notch), kOutline, 1.5f);
            break;
        }
        case MapMarkerKind::ParkedCar:
        case MapMarkerKind::CalledCar:
            dl.AddRectFilled({p.x - r, p.y - r * 0.7f}, {p.x + r, p.y + r * 0.7f}, c, r * 0.3f);
            dl.AddRect({p.x - r, p.y - r * 0.7f}, {p.x + r, p.y + r * 0.7f}, kOutline, r * 0.3f, 0, 1.5f);
            if (kind == MapMarkerKind::CalledCar) dl.AddCircle(im(p), r * 1.7f, c, 20, 2.f);
            break;
        case MapMarkerKind::SpeedCamera:
            dl.AddCircleFilled(im(p), r, c, 16);
            dl.AddCircle(im(p), r, IM_COL32(255, 255, 255, 255), 16, 2.f);
            break;
        case MapMarkerKind::Cash:
            dl.AddRectFilled({p.x - r * 0.8f, p.y - r * 0.55f}, {p.x + r * 0.8f, p.y + r * 0.55f}, c);
            dl.AddRect({p.x - r * 0.8f, p.y - r * 0.55f}, {p.x + r * 0.8f, p.y + r * 0.55f}, kOutline, 0, 0,
                       1.5f);
            break;
        case MapMarkerKind::Ramp:
            dl.AddTriangleFilled({p.x, p.y - r}, {p.x + r, p.y + r * 0.8f}, {p.x - r, p.y + r * 0.8f}, c);
            dl.AddTriangle({p.x, p.y - r}, {p.x + r, p.y + r * 0.8f}, {p.x - r, p.y + r * 0.8f}, kOutline,
                           1.5f);
            break;
        case MapMarkerKind::Target:
            // The dark ring is 5 pixels wide under a coloured one of 3, which leaves a one-pixel
            // outline on both sides.
            dl.AddCircle(im(p), r * 1.6f, kOutline, 24, 5.f);
            dl.AddCircle(im(p), r * 1.6f, c, 24, 3.f);
            break;
    }
}

}  // namespace

// Splits the offset from `middle` into parts along the heading and to its right; the forward part
// is subtracted because screen y grows down. With heading 90, half 85 and metres 200, a point 100
// m towards +x lands 42.5 pixels above the centre. Height is ignored, and a `metres` of 0 or less
// puts every point on the centre instead of dividing by zero.
Vec2 MapView::toScreen(Vec3 world) const {
    const float h = heading * engine::kPi / 180.f;
    const Vec2 forward{std::sin(h), std::cos(h)}, right{std::cos(h), -std::sin(h)};
    const float dx = world.x - middle.x, dz = world.z - middle.z;
    const float s = metres > 0 ? half / metres : 0.f;
    return {centre.x + (dx * right.x + dz * right.y) * s, centre.y - (dx * forward.x + dz * forward.y) * s};
}

// A positive margin shrinks the square and a negative one widens it: with half 85, a margin of -6
// accepts offsets up to 91.
bool MapView::inside(Vec2 p, float margin) const {
    return std::fabs(p.x - centre.x) <= half - margin && std::fabs(p.y - centre.y) <= half - margin;
}

MarkerLook markerLook(MapMarkerKind kind) {
    switch (kind) {
        case MapMarkerKind::Player:
            return {IM_COL32(255, 255, 255, 255), "You"};
        case MapMarkerKind::ParkedCar:
            return {IM_COL32(80, 160, 255, 255), "Parked car"};
        case MapMarkerKind::CalledCar:
            return {IM_COL32(60, 230, 230, 255), "Called car"};
        case MapMarkerKind::SpeedCamera:
            return {IM_COL32(235, 60, 50, 255), "Speed camera"};
        case MapMarkerKind::Cash:
            return {IM_COL32(90, 220, 90, 255), "Cash"};
        case MapMarkerKind::Ramp:
            return {IM_COL32(255, 150, 40, 255), "Jump ramp"};
        case MapMarkerKind::Target:
            return {IM_COL32(255, 220, 40, 255), "Mission target"};
    }
    // Reached only by a kind without a case above, which gets the plain text colour and an empty
    // label.
    return {kText, ""};
}

std::optional<engine::ScreenRect> minimapSpot(const UiLayout& layout, Vec2 window) {
    const float s = uiScale(window);
    for (const Vec2 spot : kSpots) {
        engine::ScreenRect r;
        // The places are measured up from the bottom, so y is flipped here. At 1280 × 720 the
        // first square spans x 20 to 190 and y 365 to 535.
        r.min = {spot.x * s, window.y - (spot.y + Minimap::kSide) * s};
        r.max = {(spot.x + Minimap::kSide) * s, window.y - spot.y * s};
        const bool clear = std::none_of(layout.items().begin(), layout.items().end(), [&](const UiItem& it) {
            // The comparisons are strict, so a control that only touches the square's edge does
            // not block it.
            return isPressControl(it.kind) && it.rect.min.x < r.max.x && r.min.x < it.rect.max.x &&
                   it.rect.min.y < r.max.y && r.min.y < it.rect.max.y;
        });
        if (clear) return r;
    }
    return std::nullopt;
}

void Minimap::drawMap(ImDrawList& dl, const MapView& v, float s) const {
    const ImVec2 lo{v.centre.x - v.half, v.centre.y - v.half}, hi{v.centre.x + v.half, v.centre.y + v.half};
    dl.AddRectFilled(lo, hi, kGround, 6 * s);
    dl.PushClipRect(lo, hi, true);
    const float px = v.metres > 0 ? v.half / v.metres : 0.f;
    // A street is drawn when either end or its middle may show; the lanes are short (a block's side).
    const float reach = v.half * 1.5f;
    for (const MapStreet& st : m_map.streets()) {
        const Vec2 a = v.toScreen(st.from), b = v.toScreen(st.to);
        const Vec2 mid = (a + b) * 0.5f;
        const float len = length(b - a);
        // The square's corners lie about 1.41 half-sides from the centre, within `reach`, and no
        // point of a street is farther than half its length from its middle. The centre line of a
        // skipped street therefore cannot enter the square.
        if (length(mid - v.centre) > reach + len * 0.5f) continue;
        dl.AddLine(im(a), im(b), kStreet, std::max(st.width * px, 1.f));
    }
    const float r = 6.f * s;
    // The player's arrow last, over the rest.
    for (auto it = m_map.markers().rbegin(); it != m_map.markers().rend(); ++it) {
        Vec2 p = v.toScreen(it->position);
        if (it->kind == MapMarkerKind::Target && !v.inside(p, r * 2)) {
            // Beyond the map's edge, the target stays on it, in its direction.
            const Vec2 d = p - v.centre;
            // Scaling by the larger offset keeps the direction and lands the target 2r inside the
            // edge. With half 85 and r 6 the limit is 73, so an offset of (146, 40) becomes (73,
            // 20).
            const float k = (v.half - r * 2) / std::max(std::fabs(d.x), std::fabs(d.y));
            p = v.centre + d * k;
        } else if (!v.inside(p, -r)) {
            // The negative margin above keeps a marker whose middle is up to r outside, so it is
            // cut off gradually by the clip rectangle.
            continue;
        }
        // A heading on a map turned to `v.heading` points this way on the screen (the player's,
        // on the turning minimap, straight up).
        const float turn = (it->heading - v.heading) * engine::kPi / 180.f;
        // The minus sign is for y growing down: a turn of 90 degrees gives (1, 0), which points
        // right. Only the player's arrow uses this direction.
        drawMarker(dl, it->kind, p, it->kind == MapMarkerKind::Player ? r * 1.2f : r,
                   {std::sin(turn), -std::cos(turn)});
    }
    dl.PopClipRect();
    // The frame is drawn after the clip is popped, since its line straddles the edge and would
    // lose its outer part.
    dl.AddRect(lo, hi, kFrame, 6 * s, 0, 2.f * s);
}

void Minimap::drawCorner(ImDrawList& dl, const UiLayout& layout, Vec2 window, const UiFonts&) {
    m_corner.reset();
    if (!m_map.available() || !m_map.hasPlayer() || fullShown()) return;
    const std::optional<engine::ScreenRect> spot = minimapSpot(layout, window);
    if (!spot) return;
    // The first marker is taken to be the player. drawMap's reverse loop relies on the same order
    // to put the arrow on top.
    const MapMarker& player = m_map.markers().front();
    MapView v;
    v.centre = spot->center();
    v.half = spot->size().x * 0.5f;
    v.metres = kMetres;
    v.middle = player.position;
    v.heading = player.heading;
    drawMap(dl, v, uiScale(window));
    // North, on the frame where it lies.
    const Vec2 north = v.toScreen(player.position + Vec3{0, 0, kMetres * 4});
    const Vec2 d = north - v.centre;
    // Facing east with half 85, north is 340 pixels to the left and is pulled in to 84. The small
    // floor avoids dividing by zero when the window has no size.
    const Vec2 n = v.centre + d * ((v.half - 1) / std::max({std::fabs(d.x), std::fabs(d.y), 1e-3f}));
    const float s = uiScale(window);
    dl.AddCircleFilled(im(n), 9 * s, kOutline, 16);
    dl.AddText(nullptr, 14 * s, {n.x - 4.5f * s, n.y - 7.5f * s}, kText, "N");
    m_corner = v;
}

void Minimap::drawFull(ImDrawList& dl, Vec2 window, const UiFonts& fonts, bool pad) {
    m_fullView.reset();
    m_fullTitle.clear();
    if (!fullShown()) return;
    const float s = uiScale(window);
    dl.AddRectFilled({0, 0}, im(window), IM_COL32(8, 10, 14, 225));
    const Vec3 lo = m_map.boundsMin(), hi = m_map.boundsMax();
    MapView v;
    v.half = std::min(window.y * 0.44f, window.x * 0.3f);
    // The map is shifted left to make room for the legend. At 1280 × 720 half is 316.8, the
    // centre's x about 529 and the legend starts near x 874.
    v.centre = {window.x * 0.5f - v.half * 0.35f, window.y * 0.5f};
    v.middle = (lo + hi) * 0.5f;
    // The longer side sets the scale for both axes, so the city is not stretched, and 2% is added
    // as a border: 1000 × 600 m gives 510.
    v.metres = std::max(hi.x - lo.x, hi.z - lo.z) * 0.5f * 1.02f;
    v.heading = 0;
    drawMap(dl, v, s);

    // The legend beside it, and what the running mission asks.
    const float size = 20 * s, line = size * 1.5f;
    Vec2 at{v.centre.x + v.half + 28 * s, v.centre.y - v.half + 6 * s};
    auto text = [&](const std::string& t, ImU32 c) {
        dl.AddText(fonts.pick(t, size), size, im(at), c, t.c_str());
        at.y += line;
    };
    m_fullTitle = pad ? "City map (LB closes)" : "City map (M closes)";
    text(m_fullTitle, IM_COL32(255, 210, 80, 255));
    at.y += line * 0.3f;
    // This list is written out by hand, so a new kind needs an entry here as well as cases in
    // drawMarker and markerLook.
    for (MapMarkerKind k :
         {MapMarkerKind::Player, MapMarkerKind::ParkedCar, MapMarkerKind::CalledCar,
          MapMarkerKind::SpeedCamera, MapMarkerKind::Cash, MapMarkerKind::Ramp, MapMarkerKind::Target}) {
        drawMarker(dl, k, {at.x + 9 * s, at.y + size * 0.5f}, 7 * s, {0, -1});
        const std::string label = markerLook(k).label;
        dl.AddText(fonts.pick(label, size), size, {at.x + 30 * s, at.y}, kText, label.c_str());
        at.y += line;
    }
    if (!m_map.objective().empty()) {
        at.y += line * 0.5f;
        text("Mission:", IM_COL32(255, 210, 80, 255));
        text(m_map.objective(), kText);
    }
    m_fullView = v;
}

}  // namespace citydrive::render
