/*
 * Flattens the scene's shown widgets into a draw-ordered list and answers pointer questions
 * against it. build sorts the top canvases, then walk adds an object's widgets before its
 * children, so a later item lies over an earlier one. hit reads the list from the back, and
 * pressHandler and scrollHandler climb the transforms from the item it returns. These queries see
 * the list as the last build left it, so build comes first and an index is good only until the
 * next one.
 */
#include "render/ui_layout.h"

#include <algorithm>

namespace citydrive::render {

using engine::GameObject;
using engine::ScreenRect;
using engine::Vec2;

// The first cast that succeeds decides the kind, and other code static_casts the widget by that
// kind. A new widget type therefore needs a test here before it can be pressed or painted.
WidgetKind widgetKind(const engine::Widget& w) {
    if (dynamic_cast<const engine::Image*>(&w)) return WidgetKind::Image;
    if (dynamic_cast<const engine::Text*>(&w)) return WidgetKind::Text;
    if (dynamic_cast<const engine::Button*>(&w)) return WidgetKind::Button;
    if (dynamic_cast<const engine::Slider*>(&w)) return WidgetKind::Slider;
    if (dynamic_cast<const engine::InputField*>(&w)) return WidgetKind::InputField;
    if (dynamic_cast<const engine::ScrollRect*>(&w)) return WidgetKind::ScrollRect;
    if (dynamic_cast<const engine::ColorPicker*>(&w)) return WidgetKind::ColorPicker;
    if (dynamic_cast<const engine::PointerControl*>(&w)) return WidgetKind::Control;
    return WidgetKind::Other;
}

// A scroll view is absent on purpose: its bare background yields no press handler of its own,
// which lets UiInput turn that press into a scroll.
bool isPressControl(WidgetKind k) {
    switch (k) {
        case WidgetKind::Button:
        case WidgetKind::Slider:
        case WidgetKind::InputField:
        case WidgetKind::ColorPicker:
        case WidgetKind::Control:
            return true;
        default:
            return false;
    }
}

bool catchesPointer(const UiItem& item) {
    switch (item.kind) {
        case WidgetKind::Image:
            return static_cast<const engine::Image*>(item.widget)->raycastTarget;
        case WidgetKind::Text:
            return static_cast<const engine::Text*>(item.widget)->raycastTarget;
        case WidgetKind::ScrollRect:
            return true;
        case WidgetKind::Other:
            return false;
        default:
            return isPressControl(item.kind);
    }
}

// A picker 200 pixels wide gets a 24 pixel strip, an 8 pixel gap and a 168 pixel square. One 50
// wide falls back to the minimums, 8 and 4, leaving 38. Painting and pressing both take the parts
// from here, so what is drawn is what reacts.
PickerParts pickerParts(const ScreenRect& r) {
    const Vec2 size = r.size();
    const float strip = std::max(size.x * 0.12f, 8.f);
    const float gap = std::max(size.x * 0.04f, 4.f);
    PickerParts p;
    p.squareMin = r.min;
    // Clamped to the left edge, so a very narrow picker gets a square of zero width instead of an
    // inverted one.
    p.squareMax = {std::max(r.min.x, r.max.x - strip - gap), r.max.y};
    p.hueMin = {std::max(r.min.x, r.max.x - strip), r.min.y};
    p.hueMax = r.max;
    return p;
}

namespace {

// Without a first rectangle the result spans the second. Rectangles that don't overlap give a
// zero-sized one: x ranges 0 to 100 and 150 to 200 give 150 to 150.
std::optional<ScreenRect> intersect(const std::optional<ScreenRect>& a, const ScreenRect& b) {
    ScreenRect r;
    r.min = b.min;
    r.max = b.max;
    if (a) {
        r.min = {std::max(a->min.x, b.min.x), std::max(a->min.y, b.min.y)};
        r.max = {std::min(a->max.x, b.max.x), std::min(a->max.y, b.max.y)};
        if (r.max.x < r.min.x) r.max.x = r.min.x;
        if (r.max.y < r.min.y) r.max.y = r.min.y;
    }
    // Bottom left, top left, top right, bottom right: the order the painter's rectPoint reads.
    r.corners = {Vec2{r.min.x, r.max.y}, r.min, Vec2{r.max.x, r.min.y}, r.max};
    return r;
}

// A colour picker may name another rectangle to sit in; otherwise the widget's own object supplies
// it. The result can be null, and walk then skips the widget.
const engine::RectTransform* placementOf(const engine::Widget& w, WidgetKind kind) {
    if (kind == WidgetKind::ColorPicker) {
        if (const engine::RectTransform* p = static_cast<const engine::ColorPicker&>(w).placement.get())
            return p;
    }
    return w.gameObject().getComponent<engine::RectTransform>();
}

}  // namespace

namespace {
bool g_touchHidden = false;

bool heldControlOn(const GameObject& go) { return go.getComponent<engine::PointerControl>() != nullptr; }

// A held control, or a button beside one.
bool touchControl(GameObject& go) {
    if (heldControlOn(go)) return true;
    if (!go.getComponent<engine::Button>()) return false;
    // The pause control stays: it is how a mouse player reaches the menu.
    const std::string_view n = go.name;
    if (n == "Pause" || n == "PauseButton" || n == "PauseBtn" || go.tag == "PauseButton") return false;
    const engine::Transform* parent = go.transform().parent();
    if (!parent) return false;
    for (const engine::Transform* sib : parent->children())
        if (heldControlOn(sib->gameObject())) return true;
    return false;
}
}  // namespace

void setTouchControlsHidden(bool hidden) { g_touchHidden = hidden; }
bool touchControlsHidden() { return g_touchHidden; }

void UiLayout::build(engine::Engine& engine, Vec2 screen) {
    m_items.clear();
    m_hidden.clear();
    // The top canvases in scene order; a canvas inside another one draws with its parent.
    std::vector<engine::Canvas*> canvases;
    struct Finder {
        std::vector<engine::Canvas*>& out;
        void operator()(GameObject& go) {
            if (!go.activeInHierarchy() || go.destroyPending()) return;
            if (engine::Canvas* c = go.getComponent<engine::Canvas>()) {
                if (c->enabled()) out.push_back(c);
                return;  // a disabled canvas hides everything below it
            }
            for (engine::Transform* ch : go.transform().children()) (*this)(ch->gameObject());
        }
    } finder{canvases};
    for (GameObject* root : engine.roots()) finder(*root);
    // The sort must be stable: equal orders keep their scene order, which decides which canvas
    // lies on top.
    std::stable_sort(canvases.begin(), canvases.end(), [](const engine::Canvas* a, const engine::Canvas* b) {
        return a->sortingOrder < b->sortingOrder;
    });
    for (engine::Canvas* c : canvases) walk(c->gameObject(), *c, screen, std::nullopt);
}

void UiLayout::walk(GameObject& go, const engine::Canvas& canvas, Vec2 screen,
                    std::optional<ScreenRect> clip) {
    if (!go.activeInHierarchy() || go.destroyPending()) return;
    const float scale = canvas.scaleFactor(screen);
    // The return drops the whole subtree, so a hidden button's icon and label go with it. A button
    // that isn't clickable is left out too, but not listed in m_hidden.
    if (g_touchHidden && touchControl(go)) {
        const auto* rt = go.getComponent<engine::RectTransform>();
        const auto* b = go.getComponent<engine::Button>();
        if (rt && (!b || b->clickable()))
            if (std::optional<ScreenRect> r = rt->screenRect(canvas, screen))
                m_hidden.push_back({&go, *r, heldControlOn(go)});
        return;
    }
    // Kept apart from clip so that a scroll view narrows its children, not itself or the other
    // widgets on its own object.
    std::optional<ScreenRect> childClip = clip;
    for (const auto& c : go.components()) {
        auto* w = dynamic_cast<engine::Widget*>(c.get());
        if (!w || w->destroyPending() || !w->shown()) continue;
        const WidgetKind kind = widgetKind(*w);
        const engine::RectTransform* rt = placementOf(*w, kind);
        if (!rt) continue;
        std::optional<ScreenRect> rect = rt->screenRect(canvas, screen);
        if (!rect) continue;
        m_items.push_back({w, kind, *rect, scale, clip});
        // What a scroll view holds is seen only through its own rectangle.
        if (kind == WidgetKind::ScrollRect) childClip = intersect(childClip, *rect);
    }
    for (engine::Transform* ch : go.transform().children()) walk(ch->gameObject(), canvas, screen, childClip);
}

int UiLayout::hit(Vec2 p) const {
    for (int i = static_cast<int>(m_items.size()) - 1; i >= 0; --i) {
        const UiItem& it = m_items[static_cast<std::size_t>(i)];
        if (!catchesPointer(it) || !it.rect.contains(p)) continue;
        // An item scrolled out of view still has its full rectangle, so the clip must be tested
        // too.
        if (it.clip && !(p.x >= it.clip->min.x && p.x <= it.clip->max.x && p.y >= it.clip->min.y &&
                         p.y <= it.clip->max.y))
            continue;
        return i;
    }
    return -1;
}

int UiLayout::find(const engine::Component* widget) const {
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].widget == widget) return static_cast<int>(i);
    return -1;
}

// Climbs from the item's object and, at each level, searches the list, so a control that build
// left out can't take the press. If one object has two matches, the earlier item wins. An index of
// -1 passes straight through, which lets callers chain this after hit.
int UiLayout::nearestOnOrAbove(int item, bool scroll) const {
    if (item < 0 || item >= static_cast<int>(m_items.size())) return -1;
    for (const engine::Transform* t = &m_items[static_cast<std::size_t>(item)].widget->transform(); t;
         t = t->parent()) {
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            const UiItem& it = m_items[i];
            if (&it.widget->transform() != t) continue;
            if (scroll ? it.kind == WidgetKind::ScrollRect : isPressControl(it.kind))
                return static_cast<int>(i);
        }
        // The press stays inside its canvas.
        if (t->gameObject().getComponent<engine::Canvas>()) break;
    }
    return -1;
}

int UiLayout::pressHandler(int hitItem) const { return nearestOnOrAbove(hitItem, false); }
int UiLayout::scrollHandler(int item) const { return nearestOnOrAbove(item, true); }

}  // namespace citydrive::render
