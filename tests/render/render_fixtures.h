// Small scene pieces the window's tests share: a canvas and widgets placed by their centre in the
// canvas's 1280 × 720 reference pixels (origin bottom left), and a camera tagged "MainCamera".
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/graphics/graphics_model.h"
#include "platform/ui/pointer_control.h"
#include "platform/ui/ui.h"

namespace render_test {

// A held control the window has never heard of: it records what the finger does and looks like a
// disc of `colour` in its middle (or the named picture `sprite` there), with an optional label,
// and darkens `picture` while held.
class Knob : public engine::PointerControl {
  public:
    // One entry per call, in order: "down 300", "move 340", "up" or "cancel". Only x is kept, cut
    // to a whole number, so a test can compare the list exactly.
    std::vector<std::string> heard;
    engine::Color colour{0, 1, 0, 1};
    std::string label;
    std::string sprite;
    // Borrowed, not owned: look() hands the pointer on as it is, null when there is nothing to
    // darken.
    engine::Image* picture = nullptr;

    // A control that is not shown refuses the finger: it returns false, records nothing and leaves
    // the held state as it was.
    bool pointerDown(engine::Vec2 p) override {
        if (!shown()) return false;
        m_held = true;
        heard.push_back("down " + std::to_string(static_cast<int>(p.x)));
        return true;
    }
    void pointerMove(engine::Vec2 p) override {
        heard.push_back("move " + std::to_string(static_cast<int>(p.x)));
    }
    void pointerUp() override {
        m_held = false;
        heard.push_back("up");
    }
    // Ends the hold just as pointerUp() does. Only the recorded word differs, which lets a test
    // tell a finger taken away from one that lifted.
    void pointerCancel() override {
        m_held = false;
        heard.push_back("cancel");
    }
    bool held() const override { return m_held; }
    engine::ControlLook look(const engine::ScreenRect& r) const override {
        engine::ControlLook l;
        engine::ControlMark disc;
        disc.at = r.center();
        // A quarter of the shorter side, so the disc spans half of it: a 100 × 60 rectangle gives
        // a radius of 15.
        disc.radius = std::min(r.size().x, r.size().y) * 0.25f;
        disc.color = colour;
        // With no sprite named, the mark keeps its default shape and only the colour set above
        // applies.
        if (!sprite.empty()) {
            disc.shape = engine::ControlMark::Shape::Sprite;
            disc.sprite = sprite;
        }
        l.marks.push_back(disc);
        l.label = label;
        l.labelColor = engine::Color::black();
        l.picture = picture;
        return l;
    }

  private:
    bool m_held = false;
};

inline engine::GameObject& canvas(engine::Engine& e, const std::string& name = "Canvas", int order = 0) {
    engine::GameObject& go = e.createObject(name);
    go.addComponent<engine::Canvas>().sortingOrder = order;
    go.addComponent<engine::RectTransform>();
    return go;
}

inline engine::GameObject& widget(engine::GameObject& parent, const std::string& name, engine::Vec2 centre,
                                  engine::Vec2 size) {
    engine::GameObject& go = parent.engine().createObject(name, &parent.transform());
    auto& rt = go.addComponent<engine::RectTransform>();
    // The position counts from the parent's lower left corner, so a nested widget is placed
    // relative to its parent and not the screen: (50, 50) inside a 300 × 100 button is 50 in from
    // the button's left edge.
    rt.anchor = {0, 0};
    rt.anchoredPosition = centre;
    rt.size = size;
    return go;
}

inline engine::Image& image(engine::GameObject& parent, const std::string& name, engine::Color c,
                            engine::Vec2 centre, engine::Vec2 size) {
    auto& img = widget(parent, name, centre, size).addComponent<engine::Image>();
    img.color = c;
    return img;
}

inline engine::Button& button(engine::GameObject& parent, const std::string& name, engine::Color c,
                              engine::Vec2 centre, engine::Vec2 size, int* clicks) {
    engine::Image& img = image(parent, name, c, centre, size);
    auto& b = img.gameObject().addComponent<engine::Button>();
    b.targetGraphic = &img;
    // The listener keeps the caller's pointer, not a copy of the count, so the counter must exist
    // for as long as the button can be clicked.
    b.onClick.addListener([clicks] { ++*clicks; });
    return b;
}

inline engine::Camera& camera(engine::Engine& e, engine::Vec3 position, engine::Color background) {
    engine::GameObject& go = e.createObject("Main Camera");
    go.tag = std::string(engine::Camera::kMainCameraTag);
    go.transform().setPosition(position);
    auto& cam = go.addComponent<engine::Camera>();
    cam.backgroundColor = background;
    return cam;
}

inline engine::MeshRenderer& box(engine::Engine& e, const std::string& name, engine::Vec3 position,
                                 engine::Color colour, engine::Vec3 size = engine::Vec3::one()) {
    engine::GameObject& go = e.createObject(name);
    go.transform().setPosition(position);
    auto& r = go.addComponent<engine::MeshRenderer>();
    r.mesh = engine::MeshKind::Box;
    r.size = size;
    // Each call makes a new material under the box's name, so two boxes of one colour still do not
    // share one.
    r.setSharedMaterial(std::make_shared<const engine::Material>(name, colour));
    return r;
}

}  // namespace render_test
