// Small scene pieces the window's tests share: a canvas and widgets placed by their centre in the
// canvas's 1280 × 720 reference pixels (origin bottom left), and a camera tagged "MainCamera".
#pragma once

#include <string>

#include "platform/core/engine.h"
#include "platform/graphics/graphics_model.h"
#include "platform/ui/ui.h"

namespace render_test {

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
    r.setSharedMaterial(std::make_shared<const engine::Material>(name, colour));
    return r;
}

}  // namespace render_test
