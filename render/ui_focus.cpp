#include "render/ui_focus.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace citydrive::render {

namespace {

bool focusable(const UiItem& it) {
    switch (it.kind) {
        case WidgetKind::Button:
            return static_cast<const engine::Button*>(it.widget)->clickable();
        case WidgetKind::Slider:
            return static_cast<const engine::Slider*>(it.widget)->interactable;
        case WidgetKind::InputField:
            return static_cast<const engine::InputField*>(it.widget)->interactable;
        case WidgetKind::ScrollRect:
        case WidgetKind::ColorPicker:
            return true;
        default:
            return false;
    }
}

engine::Vec2 centre(const engine::ScreenRect& r) { return (r.min + r.max) * 0.5f; }
float width(const engine::ScreenRect& r) { return r.max.x - r.min.x; }
float height(const engine::ScreenRect& r) { return r.max.y - r.min.y; }

// The point of the item a press would go to: its centre, kept inside the scroll views it is
// seen through.
engine::Vec2 pressPoint(const UiItem& it) {
    engine::Vec2 c = centre(it.rect);
    if (it.clip) {
        c.x = std::clamp(c.x, it.clip->min.x + 1, std::max(it.clip->min.x + 1, it.clip->max.x - 1));
        c.y = std::clamp(c.y, it.clip->min.y + 1, std::max(it.clip->min.y + 1, it.clip->max.y - 1));
    }
    return c;
}

// A control that leaves, closes or pauses rather than doing the panel's own thing: a first Tab
// must not land on it, or Tab and Enter close the daily panel unclaimed and pause the city.
bool dismisses(const UiItem& it) {
    if (it.kind != WidgetKind::Button) return false;
    const engine::GameObject& go = it.widget->gameObject();
    const std::string_view n = go.name;
    return n == "Close" || n == "CloseWindow" || n == "Back" || n == "No" || n == "Deny" || n == "Exit" ||
           n == "Home" || n == "Pause" || n == "PauseButton" || n == "PauseBtn" || go.tag == "PauseButton";
}

// The control a panel is there for, by its name: the first Tab lands on it wherever it stands in
// reading order, or Tab and Enter on the showroom played the advert above its Drive, and on the
// privacy notice opened the policy beside Accept.
bool mainAction(const UiItem& it) {
    if (it.kind != WidgetKind::Button) return false;
    const std::string_view n = it.widget->gameObject().name;
    return n == "Play" || n == "Drive" || n == "Start" || n == "Accept" || n == "Claim" || n == "Collect" ||
           n == "Resume" || n == "Continue";
}

}  // namespace

std::vector<int> UiFocus::reachable(const UiLayout& layout) {
    const auto& items = layout.items();
    std::vector<int> out;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const UiItem& it = items[static_cast<std::size_t>(i)];
        if (!focusable(it) || width(it.rect) <= 0 || height(it.rect) <= 0) continue;
        if (it.clip && (width(*it.clip) <= 0 || height(*it.clip) <= 0)) continue;
        // Reachable as a press is: what a press at its centre would hit leads back to it. A
        // scroll view is reached through anything inside it.
        const int hit = layout.hit(pressPoint(it));
        if (it.kind == WidgetKind::ScrollRect) {
            if (hit < 0 || layout.scrollHandler(hit) != i) continue;
        } else if (hit < 0 || layout.pressHandler(hit) != i) {
            continue;
        }
        out.push_back(i);
    }
    std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
        const engine::ScreenRect& ra = items[static_cast<std::size_t>(a)].rect;
        const engine::ScreenRect& rb = items[static_cast<std::size_t>(b)].rect;
        // One row while their middles are within half the smaller height of each other.
        const float rowTolerance = std::min(height(ra), height(rb)) / 2;
        const float ya = centre(ra).y, yb = centre(rb).y;
        if (std::fabs(ya - yb) > rowTolerance) return ya < yb;
        return ra.min.x < rb.min.x;
    });
    return out;
}

bool UiFocus::drivingControlsShown(const UiLayout& layout) {
    // Controls under a pop-up (a pause menu over the pedals) do not count: the pop-up is a menu.
    const auto& items = layout.items();
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const UiItem& it = items[static_cast<std::size_t>(i)];
        if (it.kind != WidgetKind::Control) continue;
        const int hit = layout.hit(pressPoint(it));
        if (hit >= 0 && layout.pressHandler(hit) == i) return true;
    }
    // Hidden pedals and sticks still drive by key: they count where nothing stands over them.
    for (const UiLayout::Hidden& h : layout.hiddenControls())
        if (h.held && layout.hit(centre(h.rect)) < 0) return true;
    return false;
}

int UiFocus::focused(const UiLayout& layout) {
    const engine::Widget* w = m_widget.get();
    if (!w) return -1;
    const std::vector<int> r = reachable(layout);
    for (int i : r)
        if (layout.items()[static_cast<std::size_t>(i)].widget == w) return i;
    m_widget.reset();
    return -1;
}

bool UiFocus::move(const UiLayout& layout, Move m, UiInput* input) {
    const std::vector<int> r = reachable(layout);
    if (r.empty()) {
        m_widget.reset();
        return false;
    }
    const auto& items = layout.items();
    const int cur = focused(layout);
    auto take = [&](int item) {
        m_widget = items[static_cast<std::size_t>(item)].widget;
        return true;
    };
    if (cur < 0) {
        if (m == Move::Previous) return take(r.back());
        // The first stop is the panel's main action: the first that names itself one, else the
        // first in reading order that does not close, go back or pause (those only when there is
        // nothing else).
        for (int i : r)
            if (mainAction(items[static_cast<std::size_t>(i)])) return take(i);
        for (int i : r)
            if (!dismisses(items[static_cast<std::size_t>(i)])) return take(i);
        return take(r.front());
    }

    const UiItem& now = items[static_cast<std::size_t>(cur)];
    // A focused slider takes the arrows along it; a scroll view scrolls.
    if (now.kind == WidgetKind::Slider && (m == Move::Left || m == Move::Right)) {
        auto* s = static_cast<engine::Slider*>(now.widget);
        const float step = s->wholeNumbers ? 1.f / std::max(1.f, s->maxValue - s->minValue) : 0.05f;
        const float t = std::clamp(s->normalizedValue() + (m == Move::Right ? step : -step), 0.f, 1.f);
        if (input)
            input->dragSlider(*s, t);
        else
            s->dragTo(t);
        return true;
    }
    if (now.kind == WidgetKind::ScrollRect && m != Move::Next && m != Move::Previous) {
        auto* s = static_cast<engine::ScrollRect*>(now.widget);
        const float step = 120.f;
        // Dragging the content up shows what is below it.
        const engine::Vec2 d = m == Move::Down    ? engine::Vec2{0, step}
                               : m == Move::Up    ? engine::Vec2{0, -step}
                               : m == Move::Right ? engine::Vec2{-step, 0}
                                                  : engine::Vec2{step, 0};
        if (s->dragBy(d)) return true;
        // At its end it lets the focus go on.
    }

    const auto pos = std::find(r.begin(), r.end(), cur) - r.begin();
    const auto n = static_cast<long>(r.size());
    if (m == Move::Next) return take(r[static_cast<std::size_t>((pos + 1) % n)]);
    if (m == Move::Previous) return take(r[static_cast<std::size_t>((pos + n - 1) % n)]);

    // The nearest item the way the arrow points; being off to the side counts double.
    const engine::Vec2 from = centre(now.rect);
    const engine::Vec2 dir = m == Move::Up     ? engine::Vec2{0, -1}
                             : m == Move::Down ? engine::Vec2{0, 1}
                             : m == Move::Left ? engine::Vec2{-1, 0}
                                               : engine::Vec2{1, 0};
    int best = -1;
    float bestScore = std::numeric_limits<float>::max();
    for (int i : r) {
        if (i == cur) continue;
        const engine::Vec2 c = centre(items[static_cast<std::size_t>(i)].rect);
        const float along = (c.x - from.x) * dir.x + (c.y - from.y) * dir.y;
        if (along <= 1) continue;
        const float side = std::fabs((c.x - from.x) * dir.y - (c.y - from.y) * dir.x);
        const float score = along + 2 * side;
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    if (best < 0) return false;
    return take(best);
}

bool UiFocus::press(const UiLayout& layout, UiInput& input) {
    const int cur = focused(layout);
    if (cur < 0) return false;
    const UiItem& it = layout.items()[static_cast<std::size_t>(cur)];
    switch (it.kind) {
        case WidgetKind::Button:
            input.click(*static_cast<engine::Button*>(it.widget));
            return true;
        case WidgetKind::InputField:
            input.beginEdit(*static_cast<engine::InputField*>(it.widget));
            return true;
        default:
            return true;
    }
}

}  // namespace citydrive::render
