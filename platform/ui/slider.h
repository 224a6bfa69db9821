// A value the player drags between two ends: the volume sliders.
#pragma once

#include "platform/event.h"
#include "platform/ui/widget.h"

namespace engine {

class Slider : public Widget {
  public:
    float minValue = 0;
    float maxValue = 1;
    // Values are rounded to whole numbers (halves away from zero).
    bool wholeNumbers = false;
    bool interactable = true;
    // Runs with the new value whenever setValue (or the player) changes it; not for a value that
    // stays the same, and not for setValueWithoutNotify.
    Event<float> onValueChanged;

    // Always within the current range (a range changed after the value was set is honoured at
    // once).
    float value() const { return constrain(m_value); }
    // Clamped into the range and rounded when wholeNumbers; NaN is ignored.
    void setValue(float v);
    void setValueWithoutNotify(float v);
    // 0 at minValue, 1 at maxValue (0 for an empty range).
    float normalizedValue() const;
    void setNormalizedValue(float t);

    // The player's drag to a point `t` (0..1) along the slider: changes the value only when the
    // slider is shown and interactable, and then returns true.
    bool dragTo(float t);

  private:
    float constrain(float v) const;
    float m_value = 0;
};

}  // namespace engine
