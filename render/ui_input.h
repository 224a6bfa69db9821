// Turns the player's pointer, wheel and typing into the widgets' own calls, as a phone's event
// system does: a press goes to the topmost widget under it (Button::click on release over the same
// button, Slider::dragTo, ScrollRect::dragBy, ColorPicker::pick*, InputField typing and endEdit,
// every held control's pointerDown/Move/Up), and a press that no widget catches goes to the
// engine's Input as a pointer event.
//
// Pointer 0 is the mouse; touch fingers use 1 and up. Positions are window pixels, origin top left,
// y down (the same as ScreenRect and as the engine's pointer position). Between frames only: the
// widgets' listeners run at once, as a script's `press` does.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/core/engine.h"
#include "platform/core/ref.h"
#include "platform/ui/ui.h"
#include "render/ui_layout.h"

namespace citydrive::render {

class InputRecorder;

class UiInput {
  public:
    // "Mouse X" units per window pixel of sideways movement while a pointer is held.
    static constexpr float kMouseXPerPixel = 0.1f;
    // Window pixels a press on a button inside a scroll view travels before it becomes a scroll.
    static constexpr float kScrollSlop = 8.f;
    // Reference pixels a scroll view moves per wheel notch.
    static constexpr float kWheelStep = 60.f;

    explicit UiInput(engine::Engine& engine) : m_engine(&engine) {}

    void setScreenSize(engine::Vec2 size) { m_screen = size; }
    engine::Vec2 screenSize() const { return m_screen; }

    void pointerDown(int id, engine::Vec2 p);
    void pointerMove(int id, engine::Vec2 p);
    void pointerUp(int id, engine::Vec2 p);
    // Notches: +y away from the player (shows what is above), +x to the right.
    void wheel(engine::Vec2 p, engine::Vec2 notches);
    // Every finger lifts (the window lost focus, or the game is quitting): no button clicks, and
    // every held control of the scene lets go (PointerControl::pointerCancel), whoever held it.
    void releaseAll();

    // A recorded run (input_recorder.h) writes down every widget call made here.
    void setRecorder(InputRecorder* recorder) { m_recorder = recorder; }
    // The player's click and slider drag by any way in (pointer, focus keys): false when the
    // widget did not take it.
    bool click(engine::Button& button);
    bool dragSlider(engine::Slider& slider, float t);

    // ---- typing into the focused field ----------------------------------------------------------
    bool editing();
    void typed(std::string_view utf8);
    enum class EditKey { Backspace, Enter, Escape };
    // True when a field is focused and took the key.
    bool editKey(EditKey key);
    // Starts typing into the field, as a press on it does (the keyboard's way in).
    void beginEdit(engine::InputField& field) { focus(&field); }

    // ---- for drawing -----------------------------------------------------------------------------
    // The mouse position, when it is inside the window.
    bool hoverKnown() const { return m_hoverKnown; }
    engine::Vec2 hoverPosition() const { return m_hover; }
    void mouseLeft() { m_hoverKnown = false; }
    // A pointer is held on this control.
    bool pressed(const engine::Component* widget) const;
    const engine::InputField* focusedField() const { return m_focus.get(); }

  private:
    enum class Capture { None, Engine, Blocked, Button, Slider, Scroll, PickerSquare, PickerHue, Control };
    struct Held {
        Capture kind = Capture::None;
        engine::Ref<engine::Widget> target;
        engine::Ref<engine::ScrollRect> scroll;
        engine::ScreenRect rect;  // the target's rectangle when pressed
        float scale = 1;          // of the scroll view's canvas
        engine::Vec2 down, last;
    };

    void endEdit();
    void focus(engine::InputField* field);
    void dragScroll(Held& h, engine::Vec2 p);
    void applyDrag(Held& h, engine::Vec2 p);
    int primaryPointer() const;

    engine::Engine* m_engine;
    InputRecorder* m_recorder = nullptr;
    engine::Vec2 m_screen{1280, 720};
    std::map<int, Held> m_held;
    engine::Ref<engine::InputField> m_focus;
    engine::Vec2 m_hover{};
    bool m_hoverKnown = false;
    UiLayout m_layout;
};

// The text less its last character (a whole UTF-8 sequence).
std::string dropLastCharacter(std::string text);

}  // namespace citydrive::render
