// The main flow's loading scene ("LoadingScreen"): the background loading screen loads GameData's
// nextSceneName behind a fill bar and a percentage for at least three seconds, over one of three
// background pictures, the next one at every visit.
#include "platform/ui/sprite.h"
#include "scenes/scene_kit.h"
#include "scenes/scene_list.h"
#include "state/loadingscreen.h"

namespace scenes {

void buildLoadingScreen(engine::Engine& e) {
    kit::camera(e, {0.02f, 0.02f, 0.03f, 1});
    engine::GameObject& canvas = kit::canvas(e);

    // The pictures BGSet picks from; only BG is drawn.
    engine::GameObject& pictures = kit::widgetObject(canvas, "Backgrounds", kit::kCentre, {1280, 720});
    pictures.setActive(false);
    const engine::Color tints[3] = {{0.2f, 0.3f, 0.5f, 1}, {0.45f, 0.25f, 0.2f, 1}, {0.2f, 0.4f, 0.25f, 1}};
    std::vector<engine::Ref<engine::Image>> bgs;
    for (int i = 0; i < 3; ++i) {
        const engine::Color& t = tints[i];
        engine::Sprites::define("loading_bg_" + std::to_string(i), {engine::SpriteShape::Rectangle,
                                                                    {t.r * 1.6f, t.g * 1.6f, t.b * 1.6f, 1},
                                                                    {t.r * 0.5f, t.g * 0.5f, t.b * 0.5f, 1}});
        bgs.push_back(&kit::image(pictures, "BG" + std::to_string(i), tints[i], kit::kCentre, {1280, 720},
                                  "loading_bg_" + std::to_string(i)));
    }
    auto& bg = kit::image(canvas, "BG", engine::Color::white(), kit::kCentre, {1280, 720});
    bg.gameObject().setActive(false);

    kit::image(canvas, "LoadingFrame", {0, 0, 0, 0.6f}, {640, 120}, {820, 36});
    auto& fill = kit::image(canvas, "LoadingFill", {0.95f, 0.7f, 0.1f, 1}, {640, 120}, {800, 24});
    fill.fillMethod = engine::FillMethod::Horizontal;
    fill.setFillAmount(0);
    auto& bar = kit::text(canvas, "LoadingText", "....0%", {640, 180}, {400, 60}, 36);
    engine::GameObject& progress = kit::widgetObject(canvas, "ProgressBar", {640, 80}, {800, 20});
    auto& slider = progress.addComponent<engine::Slider>();
    progress.setActive(false);

    auto& screen = e.createObject("LoadingScreen").addComponent<loadingscreen>();
    screen.loadingBar = &bar;
    screen.delay = 3;
    screen.loadingFill = &fill;
    screen.BG = &bg;
    screen.BGs = std::move(bgs);
    screen.progressBar = &slider;

    // One picture per visit.
    screen.BGSet();
}

}  // namespace scenes
