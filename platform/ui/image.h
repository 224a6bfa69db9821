// A picture or a plain coloured rectangle, optionally filled only in part (gauges, progress bars,
// the radial fill of a timer), with a fade of its drawn opacity that leaves `color` alone.
#pragma once

#include <string>

#include "platform/core/math.h"
#include "platform/ui/widget.h"

namespace engine {

enum class FillMethod {
    None,        // the whole image, whatever the fill amount
    Horizontal,  // from the left edge
    Vertical,    // from the bottom edge
    Radial,      // clockwise from the top
};

class Image : public Widget {
  public:
    Color color = Color::white();
    // The picture's name in the game's art; empty draws a plain rectangle of `color`.
    std::string sprite;
    FillMethod fillMethod = FillMethod::None;
    // Whether a press on the image counts as a press on it (blocking what lies below).
    bool raycastTarget = true;

    // 0..1; a value outside is clamped (NaN reads as 0), so gauges written from raw ratios never
    // draw past their ends.
    float fillAmount() const { return m_fillAmount; }
    void setFillAmount(float amount);

    // Fades the drawn opacity from where it stands to `alpha` (0..1) over `duration` seconds of
    // scaled game time, or of unscaled time when `ignoreTimeScale` (so a fade on the game clock
    // stands still at time scale 0). A duration of 0 or less applies at once. A new fade replaces
    // the running one. The fade follows its clock whether or not the image is shown.
    void crossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);
    // The fade's factor now, 0..1 (1 until a fade is asked for).
    float fadeAlpha() const;
    // What the window draws: color.a × the fade's factor.
    float drawnAlpha() const { return color.a * fadeAlpha(); }
    Color drawnColor() const { return {color.r, color.g, color.b, drawnAlpha()}; }

  private:
    double clockNow(bool realtime) const;

    float m_fillAmount = 1;
    float m_fadeFrom = 1;
    float m_fadeTo = 1;
    float m_fadeDuration = 0;
    double m_fadeStart = 0;  // on the fade's clock, seconds
    bool m_fadeRealtime = false;
};

}  // namespace engine
