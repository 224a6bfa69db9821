/*
 * Keeps a normalised position and the content's anchoredPosition in step. A drag is converted to a
 * new normalised position and goes through setNormalizedPosition like any other change. Listeners
 * run after the content has been placed, so they see it where it now sits.
 */
#include "platform/ui/scroll_rect.h"

#include <cmath>

namespace engine {

void ScrollRect::setNormalizedPosition(Vec2 position) {
    Vec2 next = m_position;
    if (horizontal && !std::isnan(position.x)) next.x = mathf::clamp01(position.x);
    if (vertical && !std::isnan(position.y)) next.y = mathf::clamp01(position.y);
    if (next == m_position) return;
    m_position = next;
    placeContent();
    onValueChanged.invoke(m_position);
}

bool ScrollRect::dragBy(Vec2 pixels) {
    if (!shown()) return false;
    const RectTransform* view = getComponent<RectTransform>();
    RectTransform* c = content.get();
    if (!view || !c) return false;
    const Vec2 overflow = c->size - view->size;
    Vec2 next = m_position;
    // The whole overflow corresponds to 0..1: content 300 wide in a view of 100 overflows by 200,
    // so a drag of -50 adds 0.25. An axis that fits is skipped, which also avoids dividing by
    // zero.
    if (overflow.x > 0) next.x -= pixels.x / overflow.x;
    if (overflow.y > 0) next.y -= pixels.y / overflow.y;
    const Vec2 before = m_position;
    setNormalizedPosition(next);
    return !(m_position == before);
}

void ScrollRect::placeContent() {
    const RectTransform* view = getComponent<RectTransform>();
    RectTransform* c = content.get();
    if (!view || !c) return;
    // In the view's own frame its rectangle starts at -pivot × size; the content's rectangle
    // starts at anchorPoint + anchoredPosition - pivot × size. Solve for the anchored position that
    // puts the content's start where the position asks.
    const Vec2 viewMin{-view->pivot.x * view->size.x, -view->pivot.y * view->size.y};
    auto axis = [](float viewStart, float viewSize, float contentSize, float anchor, float pivot, float t) {
        const float overflow = contentSize - viewSize;
        const float start = viewStart - (overflow > 0 ? overflow * t : 0.f);
        const float anchorPoint = viewStart + anchor * viewSize;
        // With view 100, content 300, both pivots and the anchor at 0.5 and t = 0.5, start is -50
        // - 100 = -150 and the anchor point is 0, so the result is -150 + 150 = 0 and the content
        // is centred.
        return start - anchorPoint + pivot * contentSize;
    };
    if (horizontal)
        c->anchoredPosition.x =
            axis(viewMin.x, view->size.x, c->size.x, c->anchor.x, c->pivot.x, m_position.x);
    if (vertical)
        c->anchoredPosition.y =
            axis(viewMin.y, view->size.y, c->size.y, c->anchor.y, c->pivot.y, m_position.y);
}

}  // namespace engine
