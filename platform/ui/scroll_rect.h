// A view onto content larger than itself: the daily-rewards strip of day cells.
//
// The scroll rect's own RectTransform is the view; `content`, a direct child of it, is moved
// within it (and placed from the normalised position each time the scroll rect is enabled). Normalised
// position (0, 0) shows the content's bottom-left corner, (1, 1) its top right; an axis whose content fits
// inside the view does not move.
#pragma once

#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/event.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widget.h"

namespace engine {

class ScrollRect : public Widget {
  public:
    Ref<RectTransform> content;
    bool horizontal = true;
    bool vertical = true;
    // Runs with the new normalised position whenever it changes.
    Event<Vec2> onValueChanged;

    Vec2 normalizedPosition() const { return m_position; }
    // Each axis clamped to 0..1; an axis that is switched off keeps its value. Places `content`.
    void setNormalizedPosition(Vec2 position);
    // The player's drag by `pixels` (reference pixels; dragging left shows more of the right).
    // Only for a shown scroll rect; returns whether it moved.
    bool dragBy(Vec2 pixels);

    void OnEnable() override { placeContent(); }

  private:
    void placeContent();
    Vec2 m_position{0, 1};  // a fresh view shows the start of a strip and the top of a list
};

}  // namespace engine
