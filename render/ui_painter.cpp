/*
 * Draws a built UiLayout into an ImGui draw list and loads the fonts that drawing needs. paintUi
 * first gathers the state of buttons and held controls into a PaintContext, then goes through the
 * items in layout order and hands each to the painter for its kind, inside its scroll clip. The
 * painters share helpers that work in a rectangle's own coordinates, so fills and text can follow
 * a turned widget. The layout has to stay unbuilt during a paint, because the context and the
 * items hold plain widget pointers.
 */
#include "render/ui_painter.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <vector>

#include "platform/ui/icons.h"
#include "platform/ui/pointer_control.h"
#include "platform/ui/sprite.h"

namespace citydrive::render {

using engine::Color;
using engine::ScreenRect;
using engine::Vec2;

namespace {

// The tints a button's picture takes, as a phone's default button colours are.
constexpr float kHoverTint = 0.9f;
// Tints scale red, green and blue and leave alpha alone: a full channel comes out as 184 when
// pressed, since 0.72 times 255 is 183.6.
constexpr float kPressedTint = 0.72f;
constexpr float kDisabledTint = 0.78f;
constexpr float kDisabledAlpha = 0.5f;

// Clamps after tinting, so a channel above 1 saturates at 255 instead of spilling into its
// neighbour's bits.
ImU32 toU32(Color c, float tint = 1.f, float alphaScale = 1.f) {
    auto ch = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    return IM_COL32(ch(c.r * tint), ch(c.g * tint), ch(c.b * tint), ch(c.a * alphaScale));
}

ImVec2 iv(Vec2 v) { return {v.x, v.y}; }

// A point of the rectangle from its own coordinates: u along the bottom edge, v up the left edge.
Vec2 rectPoint(const ScreenRect& r, float u, float v) {
    // Corners 0, 1 and 3 span the rectangle, so this works for turned ones too. For an upright one
    // from (0, 0) to (100, 40), u 0.25 and v 1 give (25, 0), a point on the top edge.
    const Vec2 bl = r.corners[0], tl = r.corners[1], br = r.corners[3];
    return bl + (br - bl) * u + (tl - bl) * v;
}

// Fills the part between two points in the rectangle's own coordinates. The points run clockwise
// on screen, the winding ImGui expects for its smoothed fills.
void quad(ImDrawList& dl, const ScreenRect& r, float u0, float v0, float u1, float v1, ImU32 col) {
    dl.AddQuadFilled(iv(rectPoint(r, u0, v0)), iv(rectPoint(r, u0, v1)), iv(rectPoint(r, u1, v1)),
                     iv(rectPoint(r, u1, v0)), col);
}

engine::Color times(engine::Color a, engine::Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// An icon font glyph, its drawn box centred in the rectangle and its em as large as the
// rectangle's shorter side. The glyph's own box is used rather than a line of text: the icon
// font's metrics are not the text face's, and the icon must sit in the middle whatever they are.
void drawIcon(ImDrawList& dl, const ScreenRect& r, char32_t glyph, const UiFonts& fonts, ImU32 col) {
    const float size = std::min(r.size().x, r.size().y);
    ImFont* font = fonts.large && size > kSmallFontPixels * 1.25f ? fonts.large : fonts.small;
    if (!font || glyph == 0) return;
    // The lookup without fallback returns null for a glyph the font lacks, so a missing icon draws
    // nothing rather than a placeholder character.
    const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(glyph));
    if (!g) return;
    // Glyph boxes are stored at the font's loaded size. A box 20 wide in a 40 pixel font comes out
    // 40 wide when the icon is drawn at 80.
    const float scale = size / font->FontSize;
    const float w = (g->X1 - g->X0) * scale, h = (g->Y1 - g->Y0) * scale;
    const Vec2 c = r.center();
    dl.AddImage(font->ContainerAtlas->TexID, {c.x - w / 2, c.y - h / 2}, {c.x + w / 2, c.y + h / 2},
                {g->U0, g->V0}, {g->U1, g->V1}, col);
}

// A named picture as its style describes it, in the image's colour.
void drawSprite(ImDrawList& dl, const ScreenRect& r, const engine::SpriteStyle& style, engine::Color colour,
                float tint, float alpha, const UiFonts& fonts) {
    const ImU32 top = toU32(times(style.color, colour), tint, alpha);
    const Vec2 c = r.center();
    const float radius = std::min(r.size().x, r.size().y) * 0.5f;
    switch (style.shape) {
        case engine::SpriteShape::Rectangle:
            // The two-colour fill takes an upright rectangle, so a turned widget gets the flat top
            // colour through quad instead. A bottom colour with zero alpha means there is no
            // gradient.
            if (style.bottomColor.a > 0 && !r.rotated) {
                const ImU32 bottom = toU32(times(style.bottomColor, colour), tint, alpha);
                dl.AddRectFilledMultiColor(iv(r.min), iv(r.max), top, top, bottom, bottom);
            } else {
                quad(dl, r, 0, 0, 1, 1, top);
            }
            break;
        case engine::SpriteShape::Circle:
            dl.AddCircleFilled(iv(c), radius, top, 48);
            break;
        case engine::SpriteShape::Ring: {
            const float band = std::max(2.f, radius * style.thickness);
            // ImGui centres the stroke on the given radius, so half the band is taken off to keep
            // the outer edge on the full radius. With radius 50 and thickness 0.2 the band is 10,
            // drawn at 45, and covers 40 to 50.
            dl.AddCircle(iv(c), radius - band * 0.5f, top, 48, band);
            if (style.spoke) {
                // The top edge's midpoint, turned with the widget.
                const Vec2 up = (r.corners[1] + r.corners[2]) * 0.5f;
                dl.AddLine(iv(c), iv(up), top, band * 0.6f);
            }
            break;
        }
        case engine::SpriteShape::Icon:
            drawIcon(dl, r, style.glyph, fonts, top);
            break;
    }
}

// Clockwise from the top, as a timer's ring empties.
void radialFill(ImDrawList& dl, const ScreenRect& r, float amount, ImU32 col) {
    if (amount <= 0) return;
    std::vector<float> angles;
    // Angles are in radians from the top, so an amount of 0.25 ends at a quarter turn, the middle
    // of the right side.
    const float end = amount * 2 * engine::kPi;
    for (int i = 0; i <= 64; ++i) angles.push_back(end * static_cast<float>(i) / 64.f);
    // The corners of the square, so the fill's edge runs straight along the sides.
    for (float c : {0.25f, 0.75f, 1.25f, 1.75f})
        if (c * engine::kPi < end) angles.push_back(c * engine::kPi);
    // The corner angles were appended after the even steps. The triangles join neighbouring
    // angles, so they must be in order or the slices would overlap.
    std::sort(angles.begin(), angles.end());
    auto edgePoint = [&](float a) {
        const float dx = std::sin(a), dy = std::cos(a);
        // Stretches the direction until its longer part reaches 0.5, which puts the point on the
        // square's edge. At 45 degrees both parts are about 0.707 and so is t, giving u 1 and v 1,
        // the top right corner.
        const float t = 0.5f / std::max(std::fabs(dx), std::fabs(dy));
        return rectPoint(r, 0.5f + dx * t, 0.5f + dy * t);
    };
    const ImDrawListFlags saved = dl.Flags;
    // Without smoothing, neighbouring slices meet without seams.
    dl.Flags &= ~ImDrawListFlags_AntiAliasedFill;
    const Vec2 centre = rectPoint(r, 0.5f, 0.5f);
    for (std::size_t i = 0; i + 1 < angles.size(); ++i)
        dl.AddTriangleFilled(iv(centre), iv(edgePoint(angles[i])), iv(edgePoint(angles[i + 1])), col);
    // The draw list is shared with whatever is drawn next, so its flags go back as they were.
    dl.Flags = saved;
}

// Turns the vertices added since `first` about `centre`, anticlockwise on screen.
void rotateVertices(ImDrawList& dl, int first, Vec2 centre, float degrees) {
    // With y running down, the signs below turn a point 10 to the right of the centre into one 10
    // above it at 90 degrees. The caller must note the vertex count before drawing, or earlier
    // shapes would turn as well.
    const float a = degrees * engine::kDeg2Rad;
    const float c = std::cos(a), s = std::sin(a);
    for (int i = first; i < dl.VtxBuffer.Size; ++i) {
        ImVec2& p = dl.VtxBuffer[i].pos;
        const float x = p.x - centre.x, y = p.y - centre.y;
        p = {centre.x + x * c + y * s, centre.y - x * s + y * c};
    }
}

// One laid-out line. The pointers reach into the caller's string, so a Line is good only while
// that string is alive and unchanged.
struct Line {
    const char* begin;
    const char* end;
    float width;
};

// Splits at newlines, then wraps each paragraph to the width; a width of zero or less turns
// wrapping off. An empty paragraph still yields one empty line, so blank lines keep their height.
std::vector<Line> layoutLines(ImFont& font, float size, const std::string& text, float wrapWidth) {
    std::vector<Line> lines;
    const float scale = size / font.FontSize;
    const char* s = text.c_str();
    const char* end = s + text.size();
    // Less-or-equal lets a text that ends in a newline produce its last, empty line.
    while (s <= end) {
        const char* nl = std::find(s, end, '\n');
        const char* p = s;
        do {
            const char* cut = wrapWidth > 0 ? font.CalcWordWrapPositionA(scale, p, nl, wrapWidth) : nl;
            if (cut == p) cut = std::min(nl, p + 1);  // a word longer than the line still moves on
            const ImVec2 sz = font.CalcTextSizeA(size, FLT_MAX, 0, p, cut);
            lines.push_back({p, cut, sz.x});
            // The spaces at a wrap are dropped, so the next line doesn't start with an indent.
            p = cut;
            while (p < nl && *p == ' ') ++p;
        } while (p < nl);
        // Stops here because stepping past a newline that doesn't exist would go beyond the end of
        // the text.
        if (nl == end) break;
        s = nl + 1;
    }
    return lines;
}

void drawText(ImDrawList& dl, ImFont* font, const ScreenRect& r, const std::string& text, float size,
              engine::TextAlignment align, ImU32 col, float padding = 0) {
    if (!font || text.empty() || size < 1) return;
    // Remembered before any glyph is added, so that rotateVertices turns this text alone.
    const int first = dl.VtxBuffer.Size;
    // Laid out in the widget's unrotated frame, then turned with it.
    const Vec2 centre = r.center();
    // Side lengths are measured along the edges, which gives the true width and height of a turned
    // rectangle as well.
    Vec2 size2{std::hypot(r.corners[3].x - r.corners[0].x, r.corners[3].y - r.corners[0].y),
               std::hypot(r.corners[1].x - r.corners[0].x, r.corners[1].y - r.corners[0].y)};
    const Vec2 lo{centre.x - size2.x * 0.5f + padding, centre.y - size2.y * 0.5f};
    const float width = size2.x - 2 * padding;
    // The wrap width is held to at least one font size, because a box narrower than its padding
    // would otherwise pass a negative width and switch wrapping off.
    std::vector<Line> lines = layoutLines(*font, size, text, std::max(width, size));
    const float lineHeight = size;
    // Centres the block vertically, and a block that is too tall spills equally both ways: three
    // lines of 20 in a box 30 high start 15 above it.
    float y = lo.y + (size2.y - lineHeight * static_cast<float>(lines.size())) * 0.5f;
    for (const Line& l : lines) {
        float x = lo.x;
        if (align == engine::TextAlignment::Center)
            x += (width - l.width) * 0.5f;
        else if (align == engine::TextAlignment::Right)
            x += width - l.width;
        // Whole pixel positions keep upright glyphs sharp.
        dl.AddText(font, size, {std::round(x), std::round(y)}, col, l.begin, l.end);
        y += lineHeight;
    }
    if (r.rotated) rotateVertices(dl, first, centre, r.rotation);
}

// The last argument intersects with the clip already in force, so a scroll view can't draw outside
// an outer clip. popClip tests the same field, and the two must be given the same item to stay
// balanced.
void pushClip(ImDrawList& dl, const UiItem& it) {
    if (it.clip) dl.PushClipRect(iv(it.clip->min), iv(it.clip->max), true);
}
void popClip(ImDrawList& dl, const UiItem& it) {
    if (it.clip) dl.PopClipRect();
}

bool objectHasImage(const engine::Widget& w) {
    return w.gameObject().getComponent<engine::Image>() != nullptr;
}

ImU32 hueColor(float h) { return toU32(engine::hsvToColor({h, 1, 1})); }

}  // namespace

// Chooses one face for the whole string, since it is drawn in a single font. The large face is
// used when it was loaded and the size is over 1.25 times the small one.
ImFont* UiFonts::pick(const std::string& text, float size) const {
    if (!large || size <= kSmallFontPixels * 1.25f) return small;
    // The large face holds Latin letters only.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) continue;
        // Two-byte sequences from C3..C5 cover U+00C0..U+017F, the Latin-1 and Extended-A letters.
        if (c >= 0xC2 && c <= 0xC5 && i + 1 < text.size()) {
            // Steps over the second byte, which would otherwise fail the tests above. An accented
            // e (C3 A9) passes this way, while a Cyrillic letter starting with D0 sends the whole
            // text to the small face.
            ++i;
            continue;
        }
        return small;
    }
    return large;
}

namespace {

// The icon table's glyphs, as ImGui's ranges: each code point a range of one, ending in 0. Kept
// for the atlas's life, which reads them when it is built.
const ImWchar* iconRanges() {
    // Filled once and not changed afterwards, so the pointer handed to ImGui stays good.
    static const std::vector<ImWchar> ranges = [] {
        std::vector<ImWchar> r;
        for (const engine::icons::Icon& i : engine::icons::kIcons) {
            r.push_back(static_cast<ImWchar>(i.codepoint));
            r.push_back(static_cast<ImWchar>(i.codepoint));
        }
        r.push_back(0);
        return r;
    }();
    return ranges.data();
}

// Adds the icon font's glyphs to the font just added, at the same size; false when the font file
// is missing.
bool mergeIcons(float pixels) {
    // The error-code form of exists reports failure without throwing. The test comes first because
    // ImGui treats a font file it can't open as a usage error.
    std::error_code ec;
    if (!std::filesystem::exists(kIconFontPath, ec)) return false;
    ImFontConfig cfg;
    // Merge mode adds the glyphs to the font added last, so this call must directly follow the one
    // that loads the text face.
    cfg.MergeMode = true;
    cfg.OversampleH = 2;
    cfg.OversampleV = 1;
    cfg.PixelSnapH = true;
    return ImGui::GetIO().Fonts->AddFontFromFileTTF(kIconFontPath, pixels, &cfg, iconRanges()) != nullptr;
}

}  // namespace

// Needs a current ImGui context and must run before the font atlas is built. It fills note with a
// line on which fonts were found.
UiFonts loadUiFonts(std::string& note) {
    ImGuiIO& io = ImGui::GetIO();
    UiFonts fonts;
    std::error_code ec;
    if (std::filesystem::exists(kUiFontPath, ec)) {
        // Static because ImGui keeps the pointer and reads the ranges when it builds the atlas,
        // after this function has returned.
        static const ImWchar everyScript[] = {
            0x0020, 0x024F,  // Latin, Latin-1 and Latin Extended A and B: the names players type
            0x0370, 0x03FF,  // Greek
            0x0400, 0x04FF,  // Cyrillic
            0x2000, 0x206F,  // punctuation: dashes, quotes, the ellipsis
            0x20A0, 0x20CF,  // currency signs
            0x2190, 0x21FF,  // arrows
            0,
        };
        // Pairs of first and last code points, ended by 0. The large face takes far more atlas
        // space per glyph, so it carries fewer scripts.
        static const ImWchar latin[] = {0x0020, 0x017F, 0x2013, 0x2026, 0};
        ImFontConfig cfg;
        cfg.OversampleH = 2;
        cfg.OversampleV = 1;
        fonts.small = io.Fonts->AddFontFromFileTTF(kUiFontPath, kSmallFontPixels, &cfg, everyScript);
        fonts.icons = mergeIcons(kSmallFontPixels) && fonts.small;
        cfg.OversampleH = 1;
        fonts.large = io.Fonts->AddFontFromFileTTF(kUiFontPath, kLargeFontPixels, &cfg, latin);
        if (fonts.large) mergeIcons(kLargeFontPixels);
    }
    // Tests the loaded font rather than the path, so a file that exists but fails to load takes
    // the fallback too.
    if (fonts.small) {
        note = std::string("interface font ") + kUiFontPath;
    } else {
        note = std::string("no ") + kUiFontPath + "; the interface uses ImGui's built-in font";
        fonts.small = io.Fonts->AddFontDefault();
        // ImGui's built-in font is 13 pixels high, and the icons are merged at that size to match.
        fonts.icons = mergeIcons(13.f);
        // Without a large face, pick returns the small one at any size.
        fonts.large = nullptr;
    }
    note += fonts.icons ? std::string(", icons ") + kIconFontPath
                        : std::string(", no ") + kIconFontPath + " (the icons are left out)";
    return fonts;
}

namespace {

// How a picture is drawn because of the control it belongs to.
struct PictureState {
    // The defaults leave the picture's colour as it is.
    float tint = 1;
    float alpha = 1;
};

// State gathered for a single paintUi call. It holds references and plain pointers, so it must not
// outlive that call.
struct PaintContext {
    ImDrawList& dl;
    const UiInput* input;
    const UiFonts& fonts;
    const PaintOptions& options;
    const engine::Widget* hovered;  // the control under the mouse, if any
    std::map<const engine::Image*, PictureState> pictures;
    std::map<const engine::Widget*, engine::ControlLook> looks;  // of the held controls
};

void paintImage(const PaintContext& ctx, const UiItem& it) {
    const auto& img = *static_cast<const engine::Image*>(it.widget);
    const ScreenRect& r = it.rect;
    ImDrawList& dl = ctx.dl;
    PictureState st;
    // A picture that no control has claimed keeps the default state.
    if (auto p = ctx.pictures.find(&img); p != ctx.pictures.end()) st = p->second;
    const ImU32 col = toU32(img.drawnColor(), st.tint, st.alpha);
    // A picture whose alpha rounds to zero is skipped altogether, its sprite name included.
    if ((col >> IM_COL32_A_SHIFT) == 0) return;
    const float fill = img.fillAmount();
    switch (img.fillMethod) {
        case engine::FillMethod::None:
            if (const engine::SpriteStyle* style = engine::Sprites::find(img.sprite)) {
                // Takes the untinted colour, because drawSprite applies the tint and alpha itself;
                // passing col's values would apply them twice.
                drawSprite(dl, r, *style, img.drawnColor(), st.tint, st.alpha, ctx.fonts);
            } else {
                quad(dl, r, 0, 0, 1, 1, col);
            }
            break;
        case engine::FillMethod::Horizontal:
            if (fill > 0) quad(dl, r, 0, 0, fill, 1, col);
            break;
        case engine::FillMethod::Vertical:
            // v starts at the bottom edge, so an amount of 0.25 fills the lowest quarter and grows
            // upwards.
            if (fill > 0) quad(dl, r, 0, 0, 1, fill, col);
            break;
        case engine::FillMethod::Radial:
            radialFill(dl, r, fill, col);
            break;
    }
    if (ctx.options.spriteNames && !img.sprite.empty())
        drawText(dl, ctx.fonts.small, r, img.sprite, std::clamp(r.size().y * 0.2f, 10.f, 18.f),
                 engine::TextAlignment::Left, IM_COL32(255, 255, 255, 200), 2);
}

void paintText(const PaintContext& ctx, const UiItem& it) {
    const auto& t = *static_cast<const engine::Text*>(it.widget);
    // The size is in reference pixels until scaled: 24 on a canvas at 1.5 is 36 window pixels, and
    // that final size chooses the face.
    const float size = t.fontSize * it.scale;
    drawText(ctx.dl, ctx.fonts.pick(t.text, size), it.rect, t.text, size, t.alignment, toU32(t.color));
}

void paintInputField(const PaintContext& ctx, const UiItem& it) {
    const auto& f = *static_cast<const engine::InputField*>(it.widget);
    const ScreenRect& r = it.rect;
    ImDrawList& dl = ctx.dl;
    const bool focused = ctx.input && ctx.input->focusedField() == &f;
    // A field with an image on its object gets its background from that image's own item, so a
    // plain box is drawn just for one without.
    if (!objectHasImage(f))
        dl.AddRectFilled(iv(r.min), iv(r.max),
                         f.interactable ? IM_COL32(245, 245, 245, 240) : IM_COL32(200, 200, 200, 200),
                         r.size().y * 0.15f);
    if (focused)
        dl.AddRect(iv(r.min), iv(r.max), IM_COL32(60, 140, 255, 255), r.size().y * 0.15f, 0,
                   std::max(2.f, it.scale * 2));
    // Half the field's height, within limits: at scale 1 a field 40 high gets 20 pixel text and 12
    // pixels of padding.
    const float size = std::clamp(r.size().y * 0.5f, 8.f, 64.f * it.scale);
    const float pad = r.size().y * 0.3f;
    dl.PushClipRect(iv(r.min), iv(r.max), true);
    const bool empty = f.text().empty();
    const std::string& shown = empty ? f.placeholder : f.text();
    ImFont* font = ctx.fonts.pick(shown, size);
    const ImU32 col = empty ? IM_COL32(130, 130, 130, 255) : IM_COL32(25, 25, 30, 255);
    ScreenRect line = r;
    // Keeps the text level, in line with the upright clip rectangle and caret.
    line.rotated = false;
    drawText(dl, font, line, shown, size, engine::TextAlignment::Left, col, pad);
    // Shows the caret for the first 0.6 of each second.
    if (focused && std::fmod(ctx.options.seconds, 1.0) < 0.6 && font) {
        // Measured with the same font and size as the drawn text, so the caret sits after the last
        // character. A placeholder isn't typed text, so over it the caret stays at the start.
        const float w = empty ? 0 : font->CalcTextSizeA(size, FLT_MAX, 0, f.text().c_str()).x;
        const float x = r.min.x + pad + w + 1;
        const float cy = r.center().y;
        dl.AddLine({x, cy - size * 0.55f}, {x, cy + size * 0.55f}, IM_COL32(25, 25, 30, 255),
                   std::max(1.f, it.scale * 2));
    }
    dl.PopClipRect();
}

void paintSlider(const PaintContext& ctx, const UiItem& it) {
    const auto& s = *static_cast<const engine::Slider*>(it.widget);
    const ScreenRect& r = it.rect;
    ImDrawList& dl = ctx.dl;
    const float dim = s.interactable ? 1.f : 0.5f;
    const float h = r.size().y;
    const float cy = r.center().y;
    const float track = std::max(h * 0.3f, 4.f);
    const float t = s.normalizedValue();
    // The reverse of the mapping UiInput uses for a drag, so the knob's centre stays under the
    // pointer. With a rectangle from 100 to 300, a value of 0.25 puts it at 150.
    const float x = r.min.x + t * r.size().x;
    dl.AddRectFilled({r.min.x, cy - track / 2}, {r.max.x, cy + track / 2},
                     toU32({0.22f, 0.24f, 0.28f, 0.9f * dim}), track / 2);
    dl.AddRectFilled({r.min.x, cy - track / 2}, {x, cy + track / 2}, toU32({0.30f, 0.62f, 1.f, dim}),
                     track / 2);
    dl.AddCircleFilled({x, cy}, std::max(h * 0.45f, 6.f), toU32({1, 1, 1, dim}), 24);
}

void paintColorPicker(const PaintContext& ctx, const UiItem& it) {
    const auto& p = *static_cast<const engine::ColorPicker*>(it.widget);
    const ScreenRect& r = it.rect;
    ImDrawList& dl = ctx.dl;
    const PickerParts parts = pickerParts(r);
    const engine::Hsv hsv = p.hsv();
    const ImU32 pure = hueColor(hsv.h);
    // Two gradients make the square: white to the pure hue from left to right, then clear to black
    // from top to bottom over it. The order matters, as the black layer darkens what lies beneath.
    // Colours are given clockwise from the top left.
    dl.AddRectFilledMultiColor(iv(parts.squareMin), iv(parts.squareMax), IM_COL32_WHITE, pure, pure,
                               IM_COL32_WHITE);
    dl.AddRectFilledMultiColor(iv(parts.squareMin), iv(parts.squareMax), IM_COL32(0, 0, 0, 0),
                               IM_COL32(0, 0, 0, 0), IM_COL32_BLACK, IM_COL32_BLACK);
    // Between neighbouring sixths of the hue circle a single colour channel changes, and linearly,
    // so six plain gradients reproduce the strip.
    const float segment = (parts.hueMax.y - parts.hueMin.y) / 6.f;
    for (int i = 0; i < 6; ++i) {
        const ImU32 a = hueColor(static_cast<float>(i) / 6.f);
        const ImU32 b = hueColor(static_cast<float>(i + 1) / 6.f);
        const float y0 = parts.hueMin.y + segment * static_cast<float>(i);
        dl.AddRectFilledMultiColor({parts.hueMin.x, y0}, {parts.hueMax.x, y0 + segment}, a, a, b, b);
    }
    // The reverse of the pick in UiInput, with value flipped because window y runs down. In a
    // square from 0 to 160, saturation 0.25 and value 0.75 mark the point (40, 40).
    const Vec2 mark{parts.squareMin.x + hsv.s * (parts.squareMax.x - parts.squareMin.x),
                    parts.squareMax.y - hsv.v * (parts.squareMax.y - parts.squareMin.y)};
    dl.AddCircle(iv(mark), 7, IM_COL32_WHITE, 20, 2);
    dl.AddCircle(iv(mark), 9, IM_COL32_BLACK, 20, 1);
    const float hy = parts.hueMin.y + hsv.h * (parts.hueMax.y - parts.hueMin.y);
    dl.AddRect({parts.hueMin.x - 2, hy - 3}, {parts.hueMax.x + 2, hy + 3}, IM_COL32_WHITE, 0, 0, 2);
    // Drawn last, so the grey veil dims the markers along with the colours.
    if (!p.interactable) dl.AddRectFilled(iv(r.min), iv(r.max), IM_COL32(128, 128, 128, 120));
}

void paintControl(const PaintContext& ctx, const UiItem& it) {
    auto found = ctx.looks.find(it.widget);
    if (found == ctx.looks.end()) return;
    const engine::ControlLook& look = found->second;
    ImDrawList& dl = ctx.dl;
    // Marks are drawn in list order, a later one over an earlier one, at the window positions the
    // control gave.
    for (const engine::ControlMark& m : look.marks) {
        const ImU32 col = toU32(m.color);
        switch (m.shape) {
            case engine::ControlMark::Shape::Disc:
                dl.AddCircleFilled(iv(m.at), m.radius, col, m.segments);
                break;
            case engine::ControlMark::Shape::Circle:
                dl.AddCircle(iv(m.at), m.radius, col, m.segments, m.width);
                break;
            case engine::ControlMark::Shape::Line:
                dl.AddLine(iv(m.at), iv(m.to), col, m.width);
                break;
            case engine::ControlMark::Shape::Sprite: {
                // A mark has a centre and a radius, while drawSprite wants a rectangle, so a
                // square is built around it. Its corners must be filled in as well, because
                // rectPoint reads them rather than min and max.
                ScreenRect square;
                square.min = {m.at.x - m.radius, m.at.y - m.radius};
                square.max = {m.at.x + m.radius, m.at.y + m.radius};
                square.corners = {Vec2{square.min.x, square.max.y}, square.min,
                                  Vec2{square.max.x, square.min.y}, square.max};
                if (const engine::SpriteStyle* style = engine::Sprites::find(m.sprite))
                    drawSprite(dl, square, *style, m.color, 1, 1, ctx.fonts);
                else
                    quad(dl, square, 0, 0, 1, 1, col);
                break;
            }
        }
    }
    if (!look.label.empty()) {
        // Without a size of its own the label takes a third of the control's height: 30 pixels on
        // one 90 high.
        const float size = look.labelSize > 0 ? look.labelSize : it.rect.size().y / 3.f;
        drawText(dl, ctx.fonts.pick(look.label, size), it.rect, look.label, size,
                 engine::TextAlignment::Center, toU32(look.labelColor));
    }
}

using Painter = void (*)(const PaintContext&, const UiItem&);

Painter painterFor(WidgetKind kind) {
    switch (kind) {
        case WidgetKind::Image:
            return &paintImage;
        case WidgetKind::Text:
            return &paintText;
        case WidgetKind::InputField:
            return &paintInputField;
        case WidgetKind::Slider:
            return &paintSlider;
        case WidgetKind::ColorPicker:
            return &paintColorPicker;
        case WidgetKind::Control:
            return &paintControl;
        default:
            // Buttons and scroll views draw through their pictures.
            return nullptr;
    }
}

}  // namespace

void paintUi(ImDrawList& dl, const UiLayout& layout, const UiInput* input, const UiFonts& fonts,
             const PaintOptions& options) {
    const auto& items = layout.items();
    int hovered = -1;
    // Goes through pressHandler, so the mouse over a button's icon or label lights up the button
    // itself.
    if (input && input->hoverKnown()) hovered = layout.pressHandler(layout.hit(input->hoverPosition()));
    PaintContext ctx{
        dl, input, fonts, options, hovered >= 0 ? items[static_cast<std::size_t>(hovered)].widget : nullptr,
        {}, {}};

    // A control's state shows on its picture, wherever that picture is drawn; a held control's
    // press shows over its button's.
    for (const UiItem& it : items) {
        if (it.kind != WidgetKind::Button) continue;
        const auto& button = *static_cast<const engine::Button*>(it.widget);
        // A button without a target picture has nothing to tint and shows no state.
        const engine::Image* img = button.targetGraphic.get();
        if (!img) continue;
        PictureState st;
        // The order sets the priority: a disabled button shows neither press nor hover, and a
        // press hides the hover tint. If two buttons share a picture, the later one's state
        // stands.
        if (!button.interactable) {
            st.tint = kDisabledTint;
            st.alpha = kDisabledAlpha;
        } else if (input && input->pressed(&button)) {
            st.tint = kPressedTint;
        } else if (ctx.hovered == &button) {
            st.tint = kHoverTint;
        }
        ctx.pictures[img] = st;
    }
    // Runs after the button pass so that its tint replaces theirs, while the alpha they set stays.
    for (const UiItem& it : items) {
        if (it.kind != WidgetKind::Control) continue;
        const auto& control = *static_cast<const engine::PointerControl*>(it.widget);
        engine::ControlLook look = control.look(it.rect);
        // Must come before look is moved into the map on the next line.
        if (look.picture && control.held()) ctx.pictures[look.picture].tint = kPressedTint;
        ctx.looks.emplace(it.widget, std::move(look));
    }

    // Painting waits until both passes are done, because a picture may come earlier in the list
    // than the control whose state it shows.
    for (const UiItem& it : items) {
        const Painter paint = painterFor(it.kind);
        if (!paint) continue;
        pushClip(dl, it);
        paint(ctx, it);
        popClip(dl, it);
    }
}

}  // namespace citydrive::render
