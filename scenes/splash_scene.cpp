// Scene 1: a tyre rolls across the screen to its end point; when it stands there the splash
// screen goes on to the main menu.
#include "platform/graphics/mesh_renderer.h"
#include "platform/tween.h"
#include "scenes/scene_kit.h"
#include "scenes/scene_list.h"
#include "state/splash_screen.h"

namespace scenes {

void buildSplash(engine::Engine& e) {
    kit::camera(e, {0.9f, 0.55f, 0.1f, 1}, {0, 0, -10});

    // Whole-numbered positions: the tween's last step lands on the end point exactly.
    const engine::Vec3 start{-6, -1, 0};
    const engine::Vec3 end{6, -1, 0};
    engine::GameObject& tyre = e.createObject("Tyre");
    tyre.transform().setPosition(start);
    auto& wheel = tyre.addComponent<engine::MeshRenderer>();
    wheel.mesh = engine::MeshKind::Wheel;
    wheel.size = {1.6f, 0.6f, 1.6f};
    wheel.setSharedMaterial(
        std::make_shared<const engine::Material>("Rubber", engine::Color{0.08f, 0.08f, 0.08f, 1}));
    engine::GameObject& point = e.createObject("DestinationPoint");
    point.transform().setPosition(end);

    auto& splash = e.createObject("SplashScreen").addComponent<SplashScreen>();
    splash.Tyre = &tyre;
    splash.destinationPoint = &point;

    engine::GameObject& canvas = kit::canvas(e);
    // On a dark strip: the tyre rolls by behind it.
    kit::image(canvas, "TitleBack", {0.04f, 0.05f, 0.07f, 0.85f}, {640, 480}, {560, 120}).raycastTarget =
        false;
    kit::text(canvas, "Title", kit::kGameTitle, {640, 480}, {900, 120}, 80);

    engine::tween::move(tyre.transform(), end, 2.5f).setEase(engine::Ease::InOutSine);
}

}  // namespace scenes
