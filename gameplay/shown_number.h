// A text that shows a number, written again only when what it shows changes: most frames show the
// same speed, score or per cent, and formatting it anew each frame costs more than the rest of
// the read-out. The text is the same as it would be written every frame: the caller gives a key
// that decides the shown text (the number, or what it rounds to), and a text that someone else
// wrote in the meantime is written again.
#pragma once

#include <cmath>
#include <limits>
#include <string>

#include "platform/core/ref.h"
#include "platform/ui/text.h"

class ShownNumber {
  public:
    // Writes format() into the text unless it already shows what `key` gives. Keys compare as
    // they print: -0 is not 0, and a key that is not a number is never taken as the same.
    template <class Format>
    void set(const engine::Ref<engine::Text>& text, float key, Format&& format) {
        engine::Text* t = text.get();
        if (!t) return;
        if (t == m_on && key == m_key && std::signbit(key) == std::signbit(m_key) && t->text == m_shown)
            return;
        t->text = format();
        m_on = t;
        m_key = key;
        m_shown = t->text;
    }

    // The key of a number shown with no decimals ("{:.0f}"): the whole number it rounds to, with
    // its sign (a small negative number shows as "-0"). A number halfway between two whole ones
    // (its rounding left to the formatting) or not a number has none: NaN, formatted every time.
    static float wholeKey(float v) {
        const float n = std::round(v);
        if (!(std::fabs(v - n) < 0.5f)) return std::numeric_limits<float>::quiet_NaN();
        return std::copysign(n, v);
    }

  private:
    const engine::Text* m_on = nullptr;
    float m_key = std::numeric_limits<float>::quiet_NaN();
    std::string m_shown;
};
