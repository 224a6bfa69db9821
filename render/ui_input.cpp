#include "render/ui_input.h"

#include <algorithm>
#include <cmath>

#include "platform/core/input.h"
#include "platform/ui/pointer_control.h"
#include "render/input_recorder.h"

namespace citydrive::render {

using engine::Vec2;

// "aé" is the bytes 61 C3 A9: i starts on A9, steps back to C3, and the erase leaves "a". The i >
// 0 test stops the walk on text made of continuation bytes alone.
std::string dropLastCharacter(std::string text) {
    if (text.empty()) return text;
    std::size_t i = text.size() - 1;
    // Step back over UTF-8 continuation bytes (10xxxxxx) to the sequence's first byte.
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    text.erase(i);
    return text;
}

namespace {

// The share of the way from lo to hi: 150 between 100 and 300 gives 0.25, and positions past the
// ends clamp to 0 or 1. An empty or reversed span gives 0 instead of a division by zero.
float along(float v, float lo, float hi) {
    return hi > lo ? std::clamp((v - lo) / (hi - lo), 0.f, 1.f) : 0.f;
}

bool inside(Vec2 p, Vec2 lo, Vec2 hi) { return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y; }

}  // namespace

bool UiInput::click(engine::Button& button) {
    if (!button.click()) return false;
    if (m_recorder) m_recorder->pressed(button);
    return true;
}

bool UiInput::dragSlider(engine::Slider& slider, float t) {
    if (!slider.dragTo(t)) return false;
    if (m_recorder) m_recorder->slid(slider);
    return true;
}

// Blocked holds do not count, so a disabled slider or an input field under a finger is not
// reported as pressed.
bool UiInput::pressed(const engine::Component* widget) const {
    for (const auto& [id, h] : m_held)
        if (h.target.get() == widget && h.kind != Capture::Blocked) return true;
    return false;
}

// The map is ordered by id, so this is the lowest id held: with pointers 2 and 5 down it is 2.
int UiInput::primaryPointer() const {
    for (const auto& [id, h] : m_held)
        if (h.kind != Capture::None) return id;
    return -1;
}

// Pressing the field already being edited changes nothing. For another field, the old edit ends
// first, so its listener runs before the new focus is set.
void UiInput::focus(engine::InputField* field) {
    if (m_focus.get() == field) return;
    endEdit();
    m_focus = field;
}

void UiInput::endEdit() {
    // Leaving the field is where the game reads what was typed. The focus is dropped first: the
    // listener may hide the field or change the scene.
    engine::InputField* f = m_focus.get();
    m_focus = nullptr;
    if (!f) return;
    // What was typed reaches the game here, as the whole text: the replay types it in one go.
    if (m_recorder && f->shown() && f->interactable) m_recorder->edited(*f);
    f->endEdit();
}

// typed and editKey call this before they dereference m_focus, since it also drops a field that
// can no longer take text.
bool UiInput::editing() {
    engine::InputField* f = m_focus.get();
    if (f && (!f->shown() || !f->interactable)) {
        // A field that was hidden under the player's fingers ends its edit without a word.
        m_focus = nullptr;
        f = nullptr;
    }
    return f != nullptr;
}

void UiInput::typed(std::string_view utf8) {
    if (!editing()) return;
    engine::InputField& f = *m_focus.get();
    f.setText(f.text() + std::string(utf8));
}

bool UiInput::editKey(EditKey key) {
    if (!editing()) return false;
    engine::InputField& f = *m_focus.get();
    switch (key) {
        case EditKey::Backspace:
            f.setText(dropLastCharacter(f.text()));
            break;
        case EditKey::Enter:
        case EditKey::Escape:
            endEdit();
            break;
    }
    return true;
}

void UiInput::pointerDown(int id, Vec2 p) {
    if (id == 0) {
        m_hover = p;
        m_hoverKnown = true;
    }
    m_layout.build(*m_engine, m_screen);
    const int hit = m_layout.hit(p);
    const int handler = m_layout.pressHandler(hit);
    Held h;
    h.down = h.last = p;
    if (const int s = m_layout.scrollHandler(hit); s >= 0) {
        const UiItem& sv = m_layout.items()[static_cast<std::size_t>(s)];
        h.scroll = static_cast<engine::ScrollRect*>(sv.widget);
        h.scale = sv.scale;
    }
    if (handler < 0 || m_layout.items()[static_cast<std::size_t>(handler)].kind != WidgetKind::InputField)
        endEdit();

    if (hit < 0) {
        h.kind = Capture::Engine;
        m_engine->input().queuePointerDown(p);
        m_held[id] = h;
        return;
    }
    if (handler < 0) {
        h.kind = h.scroll ? Capture::Scroll : Capture::Blocked;
        m_held[id] = h;
        return;
    }
    const UiItem& it = m_layout.items()[static_cast<std::size_t>(handler)];
    h.target = it.widget;
    h.rect = it.rect;
    switch (it.kind) {
        case WidgetKind::Button:
            h.kind = Capture::Button;
            break;
        case WidgetKind::Slider: {
            auto* s = static_cast<engine::Slider*>(it.widget);
            h.kind = s->interactable ? Capture::Slider : Capture::Blocked;
            applyDrag(h, p);
            break;
        }
        case WidgetKind::InputField: {
            auto* f = static_cast<engine::InputField*>(it.widget);
            if (f->interactable) focus(f);
            h.kind = Capture::Blocked;
            break;
        }
        case WidgetKind::ColorPicker: {
            const PickerParts parts = pickerParts(it.rect);
            if (inside(p, parts.squareMin, parts.squareMax))
                h.kind = Capture::PickerSquare;
            else if (inside(p, parts.hueMin, parts.hueMax))
                h.kind = Capture::PickerHue;
            else
                h.kind = Capture::Blocked;
            applyDrag(h, p);
            break;
        }
        case WidgetKind::Control:
            h.kind = static_cast<engine::PointerControl*>(it.widget)->pointerDown(p) ? Capture::Control
                                                                                     : Capture::Blocked;
            if (m_recorder && h.kind == Capture::Control) m_recorder->controlDown(*it.widget);
            break;
        default:
            h.kind = Capture::Blocked;
            break;
    }
    m_held[id] = h;
}

void UiInput::applyDrag(Held& h, Vec2 p) {
    engine::Widget* w = h.target.get();
    if (!w) return;
    switch (h.kind) {
        case Capture::Slider:
            dragSlider(*static_cast<engine::Slider*>(w), along(p.x, h.rect.min.x, h.rect.max.x));
            break;
        case Capture::PickerSquare: {
            const PickerParts parts = pickerParts(h.rect);
            auto* picker = static_cast<engine::ColorPicker*>(w);
            // Value grows upwards; window y grows downwards.
            if (picker->pickSaturationValue(along(p.x, parts.squareMin.x, parts.squareMax.x),
                                            1.f - along(p.y, parts.squareMin.y, parts.squareMax.y)) &&
                m_recorder)
                m_recorder->picked(*picker);
            break;
        }
        case Capture::PickerHue: {
            const PickerParts parts = pickerParts(h.rect);
            auto* picker = static_cast<engine::ColorPicker*>(w);
            if (picker->pickHue(along(p.y, parts.hueMin.y, parts.hueMax.y)) && m_recorder)
                m_recorder->picked(*picker);
            break;
        }
        case Capture::Control:
            static_cast<engine::PointerControl*>(w)->pointerMove(p);
            break;
        default:
            break;
    }
}

// Dividing by the canvas scale turns window pixels into reference pixels: at scale 2, a move of 10
// right and 6 down becomes (5, -3).
void UiInput::dragScroll(Held& h, Vec2 p) {
    engine::ScrollRect* s = h.scroll.get();
    if (!s || h.scale <= 0) return;
    const Vec2 d = p - h.last;
    // Window y runs down, reference y up.
    s->dragBy({d.x / h.scale, -d.y / h.scale});
}

void UiInput::pointerMove(int id, Vec2 p) {
    if (id == 0) {
        m_hover = p;
        m_hoverKnown = true;
    }
    auto it = m_held.find(id);
    if (it == m_held.end()) {
        if (id == 0) m_engine->input().queuePointerMove(p);
        return;
    }
    Held& h = it->second;
    // The engine follows pointer 0 even while a widget holds it, but a finger only when its press
    // went to the game.
    if (id == 0 || h.kind == Capture::Engine) m_engine->input().queuePointerMove(p);
    // "Mouse X" follows the finger that went down first, as a phone reports its first touch.
    if (primaryPointer() == id && p.x != h.last.x)
        m_engine->input().queueDrag((p.x - h.last.x) * kMouseXPerPixel);

    if (h.kind == Capture::Button && h.scroll) {
        // Measured from the press, not the last event: 6 across and 6 down is about 8.5 and passes
        // the slop of 8, while 5 and 6 give about 7.8 and the press stays a button's.
        const Vec2 moved = p - h.down;
        if (std::hypot(moved.x, moved.y) > kScrollSlop) {
            // A press that travels inside a scroll view was a scroll all along: no click.
            h.kind = Capture::Scroll;
            // A Scroll hold still counts in pressed(), so the target must go or the button would
            // keep its pressed look.
            h.target = nullptr;
        }
    }
    if (h.kind == Capture::Scroll)
        dragScroll(h, p);
    else
        applyDrag(h, p);
    // Updated last, because the Mouse X drag and dragScroll both need the previous position.
    h.last = p;
}

void UiInput::pointerUp(int id, Vec2 p) {
    auto it = m_held.find(id);
    if (it == m_held.end()) return;
    Held h = it->second;
    m_held.erase(it);
    switch (h.kind) {
        case Capture::Engine:
            m_engine->input().queuePointerUp(p);
            break;
        case Capture::Button: {
            m_layout.build(*m_engine, m_screen);
            const int handler = m_layout.pressHandler(m_layout.hit(p));
            // A click is a press and a release on the same button.
            if (handler >= 0 && m_layout.items()[static_cast<std::size_t>(handler)].widget == h.target.get())
                click(*static_cast<engine::Button*>(h.target.get()));
            break;
        }
        case Capture::Control:
            if (auto* c = static_cast<engine::PointerControl*>(h.target.get())) {
                c->pointerUp();
                // One let go while hidden did nothing the replay has to do.
                if (m_recorder && c->shown()) m_recorder->controlUp(*c);
            }
            break;
        default:
            break;
    }
}

void UiInput::wheel(Vec2 p, Vec2 notches) {
    m_layout.build(*m_engine, m_screen);
    const int s = m_layout.scrollHandler(m_layout.hit(p));
    if (s < 0) return;
    auto* view = static_cast<engine::ScrollRect*>(m_layout.items()[static_cast<std::size_t>(s)].widget);
    Vec2 d{-notches.x * kWheelStep, -notches.y * kWheelStep};
    // A strip that only scrolls sideways takes the ordinary wheel too.
    if (view->horizontal && !view->vertical && notches.x == 0) d = {notches.y * kWheelStep, 0};
    view->dragBy(d);
}

void UiInput::releaseAll() {
    std::vector<int> ids;
    for (const auto& [id, h] : m_held) ids.push_back(id);
    for (int id : ids) {
        Held& h = m_held[id];
        // A lifted finger never clicks: the release happened somewhere else.
        if (h.kind == Capture::Button) h.kind = Capture::Blocked;
        if (h.kind == Capture::Control) {
            if (auto* c = static_cast<engine::PointerControl*>(h.target.get())) c->pointerCancel();
            h.kind = Capture::Blocked;
        }
        pointerUp(id, h.last);
    }
    // A control the game or a script pressed without a finger lets go too: nothing would
    // release it once the player's hands are gone.
    engine::releaseHeldControls(*m_engine);
    if (m_recorder) m_recorder->heldCancelled();
}

}  // namespace citydrive::render
