// Every text of every scene reads against what stands behind it at a contrast of at least 4.5 to
// 1 (the WCAG measure for ordinary text): behind a text are the pictures the window draws before
// it whose rectangles hold its middle and that show whenever it shows, each over the one before;
// where they let the 3D view show through, the worst of a black and a white world behind them
// counts (a screen that draws no shapes shows its camera's colour). A text with no picture behind
// it over the city fails. Gradients count at both ends; a text's own transparency is blended in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gameplay/gauge_readout.h"
#include "platform/graphics/camera.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/sprite.h"
#include "platform/ui/text.h"
#include "support/played_session.h"

namespace {

using engine::Color;
using engine::GameObject;

double linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double luminance(Color c) { return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b); }
double contrast(Color a, Color b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
Color over(Color top, Color below) {
    const float a = std::clamp(top.a, 0.f, 1.f);
    return {top.r * a + below.r * (1 - a), top.g * a + below.g * (1 - a), top.b * a + below.b * (1 - a), 1};
}
Color times(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

const engine::Canvas* canvasOf(GameObject& go) {
    const engine::Canvas* found = nullptr;
    for (engine::Transform* t = &go.transform(); t; t = t->parent())
        if (const auto* c = t->gameObject().getComponent<engine::Canvas>()) found = c;  // the outermost
    return found;
}

// The colours a picture may show at a point: one, or both ends of a gradient. None for a picture
// that is not a backdrop (an icon, a ring, a gauge's fill, an invisible catcher).
std::vector<Color> backdropColours(const engine::Image& img) {
    if (img.fillMethod != engine::FillMethod::None || img.drawnColor().a <= 0.01f) return {};
    const engine::SpriteStyle* style = engine::Sprites::find(img.sprite);
    if (!style) return {img.drawnColor()};
    if (style->shape == engine::SpriteShape::Icon || style->shape == engine::SpriteShape::Ring) return {};
    std::vector<Color> out{times(style->color, img.drawnColor())};
    if (style->bottomColor.a > 0) out.push_back(times(style->bottomColor, img.drawnColor()));
    return out;
}

struct Finding {
    std::string path;
    std::string text;
    double worst;
};

std::string pathOf(GameObject& go) {
    std::string p = go.name;
    for (engine::Transform* t = go.transform().parent(); t; t = t->parent())
        p = t->gameObject().name + "/" + p;
    return p;
}

// The pictures drawn before `text` in its canvas, depth first in the order the window draws,
// that show whenever the text shows (every object between the picture and the text's common
// ancestor is active), bottom first.
void drawnBefore(GameObject& go, const engine::Text& text, std::vector<const engine::Image*>& out,
                 bool& reached) {
    if (reached) return;
    if (&go == &text.gameObject()) {
        reached = true;
        // A text's own object's pictures draw with it; those added before it are behind it.
        for (const engine::Image* img : go.getComponents<engine::Image>()) out.push_back(img);
        return;
    }
    for (const engine::Image* img : go.getComponents<engine::Image>()) out.push_back(img);
    for (engine::Transform* child : go.transform().children())
        drawnBefore(child->gameObject(), text, out, reached);
}

// The strips a TextBackdrop shows behind its texts while they say something: such a strip shows
// with its texts, though it stands hidden while they are empty.
std::vector<std::pair<const engine::Text*, const GameObject*>> g_backdrops;

bool showsWith(const GameObject& picture, const GameObject& text) {
    for (const auto& [t, strip] : g_backdrops)
        if (&t->gameObject() == &text && strip == &picture) return true;
    std::vector<const GameObject*> textChain;
    for (const engine::Transform* t = &text.transform(); t; t = t->parent())
        textChain.push_back(&t->gameObject());
    for (const engine::Transform* t = &picture.transform(); t; t = t->parent()) {
        if (std::find(textChain.begin(), textChain.end(), &t->gameObject()) != textChain.end()) return true;
        if (!t->gameObject().activeSelf()) return false;
    }
    return true;
}

// The lowest contrast of the text against every backdrop it may stand on, over `world`.
std::optional<double> worstContrast(const engine::Text& text, const engine::Canvas& canvas,
                                    const std::vector<Color>& world) {
    const engine::Vec2 screen{1280, 720};
    const auto* rt = text.gameObject().getComponent<engine::RectTransform>();
    if (!rt) return std::nullopt;
    const auto rect = rt->screenRect(canvas, screen);
    if (!rect) return std::nullopt;
    const engine::Vec2 middle = rect->center();
    std::vector<const engine::Image*> before;
    bool reached = false;
    drawnBefore(canvas.gameObject(), text, before, reached);
    // From the bottom: each backdrop under the middle, as one or two colours.
    std::vector<Color> behind = world;
    for (const engine::Image* img : before) {
        if (!showsWith(img->gameObject(), text.gameObject())) continue;
        const auto* irt = img->gameObject().getComponent<engine::RectTransform>();
        const auto r = irt ? irt->screenRect(canvas, screen) : std::nullopt;
        if (!r || !r->contains(middle)) continue;
        const std::vector<Color> colours = backdropColours(*img);
        if (colours.empty()) continue;
        std::vector<Color> next;
        for (Color below : behind)
            for (Color c : colours) next.push_back(over(c, below));
        behind = std::move(next);
        if (behind.size() > 64) behind.resize(64);
    }
    double worst = 1e9;
    for (Color b : behind) worst = std::min(worst, contrast(over(text.color, b), b));
    return worst;
}

void collect(GameObject& go, std::vector<const engine::Text*>& out) {
    for (const engine::Text* t : go.getComponents<engine::Text>()) out.push_back(t);
    for (engine::Transform* child : go.transform().children()) collect(child->gameObject(), out);
}

TEST(TextContrast, EveryTextOfEveryScreenReadsAgainstItsBackdrop) {
    PlayedSession game;
    ASSERT_TRUE(game.boot());
    std::vector<Finding> low;
    int checked = 0;
    for (const engine::SceneInfo& scene : game.engine().sceneList()) {
        game.play("load " + scene.name + "\nframes 2\n", scene.name + ".txt");
        std::vector<const engine::Text*> texts;
        bool drawsTheWorld = false;
        std::vector<Color> world{{0, 0, 0, 1}, {1, 1, 1, 1}};
        g_backdrops.clear();
        for (GameObject* root : game.engine().roots()) {
            collect(*root, texts);
            for (const TextBackdrop* b : root->getComponentsInChildren<TextBackdrop>(true))
                for (const auto& t : b->texts)
                    if (t && b->backdrop) g_backdrops.emplace_back(t.get(), b->backdrop.get());
            drawsTheWorld =
                drawsTheWorld || !root->getComponentsInChildren<engine::MeshRenderer>(true).empty();
        }
        // A screen that draws no shapes shows its camera's colour behind the canvas.
        if (!drawsTheWorld)
            if (const engine::Camera* cam = engine::Camera::main()) world = {cam->backgroundColor};
        for (const engine::Text* t : texts) {
            // A text nobody writes shows nothing; the labels written later are checked as they
            // stand, with their colour, in their place.
            const engine::Canvas* canvas = canvasOf(t->gameObject());
            if (!canvas) continue;
            const auto worst = worstContrast(*t, *canvas, world);
            if (!worst) continue;
            ++checked;
            if (*worst < 4.5) low.push_back({scene.name + ": " + pathOf(t->gameObject()), t->text, *worst});
        }
    }
    EXPECT_GT(checked, 200);
    std::ostringstream list;
    for (const Finding& f : low) list << "  " << f.path << " \"" << f.text << "\" " << f.worst << ":1\n";
    EXPECT_TRUE(low.empty()) << low.size() << " texts read below 4.5:1:\n" << list.str();
}

}  // namespace
