/*
 * Turns a chain of nested, rotated and scaled widgets into four window-pixel corners, and tests
 * points against them. screenRect climbs from the widget to the canvas, then walks back down,
 * composing one transform per RectTransform and handing each parent's rectangle to its child. The
 * walk works in reference pixels with y up; only the last step scales to window pixels and flips
 * y.
 */
#include "platform/ui/rect_transform.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/canvas.h"

namespace engine {

namespace {

// p' = origin + ax * p.x + ay * p.y
struct Affine2 {
    Vec2 origin{0, 0};
    Vec2 ax{1, 0};
    Vec2 ay{0, 1};

    Vec2 apply(Vec2 p) const { return origin + ax * p.x + ay * p.y; }
    // this ∘ local
    Affine2 then(const Affine2& local) const {
        // The origin is a point, so it goes through apply; the axes are directions and must not
        // pick up this frame's origin.
        return {apply(local.origin), ax * local.ax.x + ay * local.ax.y, ax * local.ay.x + ay * local.ay.y};
    }
};

float crossZ(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

}  // namespace

bool ScreenRect::contains(Vec2 p) const {
    // The corners wind one way round; inside means on the same side of all four edges.
    bool anyPositive = false, anyNegative = false;
    for (int i = 0; i < 4; ++i) {
        const Vec2 a = corners[static_cast<std::size_t>(i)];
        const Vec2 b = corners[static_cast<std::size_t>((i + 1) % 4)];
        const float c = crossZ(b - a, p - a);
        // The tolerance counts a point on an edge, where the cross product is about zero, as on
        // neither side, so it stays inside.
        anyPositive |= c > 1e-4f;
        anyNegative |= c < -1e-4f;
    }
    return !(anyPositive && anyNegative);
}

std::optional<ScreenRect> RectTransform::screenRect(const Canvas& canvas, Vec2 screenSize) const {
    const Transform* canvasTransform = &canvas.transform();
    // The chain from just below the canvas down to this widget.
    const Transform* chain[64];
    int depth = 0;
    const Transform* t = &transform();
    while (t && t != canvasTransform) {
        // The array holds 64 links; a deeper chain gives no placement rather than writing past the
        // end.
        if (depth == 64) return std::nullopt;
        chain[depth++] = t;
        t = t->parent();
    }
    if (!t) return std::nullopt;

    const float scale = canvas.scaleFactor(screenSize);
    // The canvas frame: reference pixels of the window's size, origin bottom left.
    Affine2 frame;
    Vec2 rectMin{0, 0};
    Vec2 rectMax = scale > 0 ? Vec2{screenSize.x / scale, screenSize.y / scale} : Vec2{0, 0};
    float rotation = 0;

    for (int i = depth - 1; i >= 0; --i) {
        const Transform& node = *chain[i];
        const RectTransform* rt = node.gameObject().getComponent<RectTransform>();
        if (!rt) continue;
        const Vec2 parentSize = rectMax - rectMin;
        const Vec2 anchorPoint{rectMin.x + rt->anchor.x * parentSize.x,
                               rectMin.y + rt->anchor.y * parentSize.y};
        const Vec2 pivotPoint = anchorPoint + rt->anchoredPosition;
        const float deg = node.localEulerAngles().z;
        const float rad = deg * kDeg2Rad;
        const Vec3 s = node.localScale();
        const float c = std::cos(rad), sn = std::sin(rad);
        Affine2 local{pivotPoint, Vec2{c, sn} * s.x, Vec2{-sn, c} * s.y};
        frame = frame.then(local);
        rotation += deg;
        // The rectangle is measured from the pivot, the new frame's origin: a size of 100 with
        // pivot 0.5 spans -50 to 50, so rotation and scale act about the pivot.
        rectMin = {-rt->pivot.x * rt->size.x, -rt->pivot.y * rt->size.y};
        rectMax = {(1 - rt->pivot.x) * rt->size.x, (1 - rt->pivot.y) * rt->size.y};
    }

    ScreenRect out;
    const Vec2 local[4] = {
        {rectMin.x, rectMin.y}, {rectMin.x, rectMax.y}, {rectMax.x, rectMax.y}, {rectMax.x, rectMin.y}};
    for (int i = 0; i < 4; ++i) {
        const Vec2 p = frame.apply(local[i]);
        // At scale 2 in a window 1080 high, y = 220 becomes 1080 - 440 = 640.
        out.corners[static_cast<std::size_t>(i)] = {p.x * scale, screenSize.y - p.y * scale};
    }
    out.min = out.max = out.corners[0];
    for (const Vec2& p : out.corners) {
        out.min = {std::min(out.min.x, p.x), std::min(out.min.y, p.y)};
        out.max = {std::max(out.max.x, p.x), std::max(out.max.y, p.y)};
    }
    // fmod keeps the sign, so -90 stays -90 and is then lifted to 270; a tiny negative angle lands
    // just under 360, which is why rotated tests both ends.
    rotation = std::fmod(rotation, 360.f);
    if (rotation < 0) rotation += 360.f;
    out.rotation = rotation;
    out.rotated = std::fabs(rotation) > 1e-3f && std::fabs(rotation - 360.f) > 1e-3f;
    return out;
}

}  // namespace engine
