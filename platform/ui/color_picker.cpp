/*
 * Converts between RGB and HSV and keeps the picker's colour and its HSV in step. Setters and
 * drags clamp their input and end in apply, which stores both values before telling listeners.
 * Setting a colour recovers its HSV through keepHue, while setting HSV stores it as given, so the
 * chosen hue survives grey and black.
 */
#include "platform/ui/color_picker.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
float unit(float x) { return std::isnan(x) ? 0.f : mathf::clamp01(x); }
Color clamped(Color c) { return {unit(c.r), unit(c.g), unit(c.b), unit(c.a)}; }
Hsv keepHue(Hsv from, Hsv previous) {
    // Black has no saturation or hue to read back, grey no hue: keep what the player had.
    if (from.v <= 0) return {previous.h, previous.s, 0};
    if (from.s <= 0) return {previous.h, 0, from.v};
    return from;
}
}  // namespace

Hsv colorToHsv(Color c) {
    const float mx = std::max({c.r, c.g, c.b});
    const float mn = std::min({c.r, c.g, c.b});
    const float d = mx - mn;
    Hsv out;
    out.v = mx;
    out.s = mx > 0 ? d / mx : 0.f;
    // Grey leaves here with hue and saturation 0, before the divisions by d.
    if (d <= 0) return out;
    float h;
    if (mx == c.r) {
        h = (c.g - c.b) / d;
    } else if (mx == c.g) {
        h = 2.f + (c.b - c.r) / d;
    } else {
        h = 4.f + (c.r - c.g) / d;
    }
    h /= 6.f;
    // Reds leaning to blue come out negative: (1, 0, 0.5) gives -0.5 / 6, wrapped to about 0.917.
    if (h < 0) h += 1.f;
    out.h = h;
    return out;
}

Color hsvToColor(Hsv hsv, float alpha) {
    // Hue 1 is the same red as 0; folding it keeps the sector index within 0 to 5.
    const float h = unit(hsv.h) >= 1.f ? 0.f : unit(hsv.h);
    const float s = unit(hsv.s), v = unit(hsv.v);
    const float sector = h * 6.f;
    const int i = static_cast<int>(std::floor(sector));
    const float f = sector - static_cast<float>(i);
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i % 6) {
        case 0:
            return {v, t, p, alpha};
        case 1:
            return {q, v, p, alpha};
        case 2:
            return {p, v, t, alpha};
        case 3:
            return {p, q, v, alpha};
        case 4:
            return {t, p, v, alpha};
        default:
            return {v, p, q, alpha};
    }
}

void ColorPicker::apply(Color c, Hsv hsv, bool notify) {
    // Compared before the overwrite. A new hue on grey updates m_hsv but notifies nobody, since
    // the colour stays equal.
    const bool changed = !(c == m_color);
    m_color = c;
    m_hsv = hsv;
    if (changed && notify) onColorChanged.invoke(m_color);
}

void ColorPicker::setColor(Color c) {
    c = clamped(c);
    apply(c, keepHue(colorToHsv(c), m_hsv), true);
}

void ColorPicker::setColorWithoutNotify(Color c) {
    c = clamped(c);
    apply(c, keepHue(colorToHsv(c), m_hsv), false);
}

void ColorPicker::setHsv(Hsv hsv) {
    hsv = {unit(hsv.h), unit(hsv.s), unit(hsv.v)};
    apply(hsvToColor(hsv, m_color.a), hsv, true);
}

bool ColorPicker::pickHue(float h) {
    if (!canPick()) return false;
    setHsv({h, m_hsv.s, m_hsv.v});
    return true;
}

bool ColorPicker::pickSaturationValue(float s, float v) {
    if (!canPick()) return false;
    setHsv({m_hsv.h, s, v});
    return true;
}

bool ColorPicker::pickAlpha(float a) {
    if (!canPick()) return false;
    Color c = m_color;
    c.a = unit(a);
    apply(c, m_hsv, true);
    return true;
}

Canvas* ColorPicker::drawCanvas() const {
    if (Canvas* c = canvas.get()) return c;
    return canvasOf(*this);
}

void ColorPicker::Awake() {
    if (!placement) placement = getComponent<RectTransform>();
}

// m_hsv carries over from the last time it was enabled, so a grey startingColor keeps the earlier
// hue.
void ColorPicker::OnEnable() { setColorWithoutNotify(startingColor); }

}  // namespace engine
