// The colour-picker control of the showroom's paint screen: a saturation/value square, a hue
// strip and an alpha strip that the window draws and drives, and a current colour that game code
// sets and listens to.
//
// It keeps its own hue, saturation and value, so dragging across grey or black (where a colour
// carries no hue) does not lose the hue the player chose.
//
// Every time the picker is enabled it opens at `startingColor` (without notifying). A game that
// wants more on opening derives from it and overrides OnEnable, calling ColorPicker::OnEnable.
#pragma once

#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/event.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widget.h"

namespace engine {

struct Hsv {
    float h = 0;  // 0..1 round the colour wheel, red at 0
    float s = 0;  // 0..1
    float v = 0;  // 0..1
};
Hsv colorToHsv(Color c);
Color hsvToColor(Hsv hsv, float alpha = 1.f);

class ColorPicker : public Widget {
  public:
    Color startingColor = Color::white();
    // The canvas the picker is drawn in; when empty, the nearest canvas above it.
    Ref<Canvas> canvas;
    // Where it sits; filled with its own object's RectTransform on Awake when left empty.
    Ref<RectTransform> placement;
    bool interactable = true;
    // Runs with the new colour whenever the colour changes (each step of a drag included).
    Event<Color> onColorChanged;

    Color color() const { return m_color; }
    // Channels clamped to 0..1; onColorChanged runs when the colour changes.
    void setColor(Color c);
    void setColorWithoutNotify(Color c);
    Hsv hsv() const { return m_hsv; }
    void setHsv(Hsv hsv);

    // The window's drags, each only for a shown, interactable picker (false otherwise): the hue
    // strip (0..1), a point of the saturation/value square (each 0..1), the alpha strip (0..1).
    bool pickHue(float h);
    bool pickSaturationValue(float s, float v);
    bool pickAlpha(float a);

    // The canvas it draws in: `canvas`, or the nearest one above it.
    Canvas* drawCanvas() const;

    void Awake() override;
    void OnEnable() override;

  private:
    bool canPick() const { return interactable && shown(); }
    void apply(Color c, Hsv hsv, bool notify);

    Color m_color = Color::white();
    Hsv m_hsv{0, 0, 1};
};

}  // namespace engine
