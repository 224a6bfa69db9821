// An on-screen stick: a finger goes down on it and drags; the stick reads the drag from where the
// finger went down, as far as `radius` screen pixels in any direction. The window calls the
// pointer functions; code may set the value directly.
#pragma once

#include "platform/core/math.h"
#include "platform/ui/pointer_control.h"

namespace engine {

class TouchStick : public PointerControl {
  public:
    float radius = 80.f;  // screen pixels of drag for a full push
    float deadZone = 0.1f;
    bool pressed = false;

    // x right, y up the screen (forwards), length 0..1; zero inside the dead zone.
    Vec2 value() const;
    void setValue(Vec2 v);

    // Window coordinates (origin top left, y down). A stick that is not shown ignores the press.
    bool pointerDown(Vec2 screenPos) override;
    void pointerMove(Vec2 screenPos) override;
    void pointerUp() override;
    bool held() const override { return pressed; }
    // A knob pushed the way the stick reads, in a rim when its object has no picture of its own.
    ControlLook look(const ScreenRect& rect) const override;

    void OnDisable() override;

  private:
    Vec2 m_origin{};
    Vec2 m_value{};
};

}  // namespace engine
