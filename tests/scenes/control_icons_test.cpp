// Every button of the menus and every control of the walking and driving interfaces carries an
// icon (a picture drawn as a glyph of the icon font) as well as its label, in every scene the
// player meets. The proving ground, a ground for scripts, is left out.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/sprite.h"
#include "platform/vehicle/drive_button.h"
#include "support/played_session.h"

namespace {

using engine::GameObject;

bool hasIcon(GameObject& go) {
    for (const engine::Image* img : go.getComponents<engine::Image>())
        if (const engine::SpriteStyle* s = engine::Sprites::find(img->sprite))
            if (s->shape == engine::SpriteShape::Icon) return true;
    for (engine::Transform* child : go.transform().children())
        if (hasIcon(child->gameObject())) return true;
    return false;
}

void controls(GameObject& go, std::vector<GameObject*>& out) {
    if (go.getComponent<engine::Button>() || go.getComponent<engine::DriveButton>()) out.push_back(&go);
    for (engine::Transform* child : go.transform().children()) controls(child->gameObject(), out);
}

std::string pathOf(GameObject& go) {
    std::string p = go.name;
    for (engine::Transform* t = go.transform().parent(); t; t = t->parent())
        p = t->gameObject().name + "/" + p;
    return p;
}

TEST(ControlIcons, EveryButtonAndDrivingControlCarriesAnIcon) {
    PlayedSession game;
    ASSERT_TRUE(game.boot());
    std::vector<std::string> bare;
    int checked = 0;
    for (const engine::SceneInfo& scene : game.engine().sceneList()) {
        if (scene.name == "TestGround") continue;
        game.play("load " + scene.name + "\nframes 2\n", scene.name + ".txt");
        std::vector<GameObject*> found;
        for (GameObject* root : game.engine().roots()) controls(*root, found);
        for (GameObject* c : found) {
            ++checked;
            if (!hasIcon(*c)) bare.push_back(scene.name + ": " + pathOf(*c));
        }
    }
    EXPECT_GT(checked, 80);
    std::ostringstream list;
    for (const std::string& b : bare) list << "  " << b << "\n";
    EXPECT_TRUE(bare.empty()) << bare.size() << " controls without an icon:\n" << list.str();
}

}  // namespace
