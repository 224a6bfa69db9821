// The main flow's loading scene ("LoadingScreen"): the launch-type loading screen counts three
// seconds over one of three background pictures (the next one at every visit) while it shows the
// top banner and the medium rectangle, with an interstitial when the player comes from the main
// menu or mode selection; at the end it hides the medium rectangle and loads GameData's
// nextSceneName.
#include "platform/ui/sprite.h"
#include "scenes/scene_kit.h"
#include "scenes/scene_list.h"
#include "state/loadingscreen.h"
#include "state/quillfen_loadingscreen.h"

namespace scenes {

void buildLoadingScreen(engine::Engine& e) {
    kit::camera(e, {0.02f, 0.02f, 0.03f, 1});
    engine::GameObject& canvas = kit::canvas(e);

    // The pictures BGSet picks from; only BG is drawn. The background loading screen that owns
    // the cycle sits on this hidden object: it never starts, so it never loads a scene of its
    // own; the scene only has it pick the picture.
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

    kit::image(canvas, "LoadingFrame", {0, 0, 0, 0.6f}, {640, 180}, {420, 72});
    auto& bar = kit::text(canvas, "LoadingText", "0%", {640, 180}, {400, 60}, 36);
    // The screen that counts, shows the adverts and goes on.
    auto& screen = bar.gameObject().addComponent<Quillfen::loadingscreen>();
    screen.delay = 3;
    screen.loadingBar = &bar;

    auto& backgrounds = pictures.addComponent<loadingscreen>();
    backgrounds.BG = &bg;
    backgrounds.BGs = std::move(bgs);
    // One picture per visit.
    backgrounds.BGSet();
}

}  // namespace scenes
