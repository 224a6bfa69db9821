// The garage flow's loading scene ("Loading"): a tyre rolls to its end point, then the garage
// loading screen goes on to the scene named by the preference "SceneName".
#include "platform/graphics/mesh_renderer.h"
#include "platform/tween.h"
#include "scenes/menu_kit.h"
#include "scenes/scene_kit.h"
#include "scenes/scene_list.h"
#include "state/loading.h"

namespace scenes {

void buildGarageLoading(engine::Engine& e) {
    kit::camera(e, {0.07f, 0.09f, 0.15f, 1}, {0, 0, -10});

    const engine::Vec3 start{-5, -2, 0};
    const engine::Vec3 end{5, -2, 0};
    engine::GameObject& tyre = e.createObject("Tyre");
    tyre.transform().setPosition(start);
    // Turned to show its side to the camera as it rolls across.
    tyre.transform().setEulerAngles({0, 90, 0});
    auto& wheel = tyre.addComponent<engine::MeshRenderer>();
    wheel.mesh = engine::MeshKind::Wheel;
    wheel.size = {1.2f, 0.5f, 1.2f};
    wheel.setSharedMaterial(
        std::make_shared<const engine::Material>("Rubber", engine::Color{0.2f, 0.2f, 0.22f, 1}));
    engine::GameObject& point = e.createObject("DestinationPoint");
    point.transform().setPosition(end);

    auto& loading = e.createObject("Loading").addComponent<Loading>();
    loading.Tyre = &tyre;
    loading.destinationPoint = &point;

    menu::defineSprites();
    engine::GameObject& canvas = kit::canvas(e);
    menu::textBackdrop(canvas, "TitleBack", {640, 510}, {520, 170});
    menu::label(canvas, "Title", "LOADING", {640, 540}, {700, 100}, 60, menu::kGold);
    menu::label(canvas, "Hint", "Warming up the tyres...", {640, 470}, {700, 50}, 26, menu::kMuted);

    engine::tween::move(tyre.transform(), end, 2.f).setEase(engine::Ease::Linear);
}

}  // namespace scenes
