// Every icon the scenes name is a glyph of the window's font atlas: each scene is built, every
// picture of it that names an icon (an Image whose sprite is drawn as an icon, or an "icon/..."
// sprite at all) is looked up, and its glyph must be in the atlas that the window builds, in both
// faces. A wrong code point, an icon the table lacks, or the icon font missing fails here rather
// than leaving a blank button.
#include <gtest/gtest.h>
#include <imgui.h>

#include <set>
#include <string>

#include "platform/ui/icons.h"
#include "platform/ui/image.h"
#include "platform/ui/sprite.h"
#include "render/ui_painter.h"
#include "scenes/scene_kit.h"
#include "support/played_session.h"

namespace {

void collectSprites(engine::GameObject& go, std::set<std::string>& out) {
    for (engine::Image* img : go.getComponents<engine::Image>())
        if (!img->sprite.empty()) out.insert(img->sprite);
    for (engine::Transform* child : go.transform().children()) collectSprites(child->gameObject(), out);
}

TEST(IconAtlas, EveryIconTheScenesNameIsAGlyphOfBothFaces) {
    PlayedSession game;
    ASSERT_TRUE(game.boot());
    // The pictures every scene shows, hidden ones too.
    std::set<std::string> named;
    for (const engine::SceneInfo& scene : game.engine().sceneList()) {
        game.play("load " + scene.name + "\nframes 2\n", scene.name + ".txt");
        ASSERT_EQ(game.engine().activeSceneName(), scene.name);
        for (engine::GameObject* root : game.engine().roots()) collectSprites(*root, named);
    }
    std::set<char32_t> glyphs;
    int icons = 0;
    for (const std::string& name : named) {
        const engine::SpriteStyle* style = engine::Sprites::find(name);
        if (name.rfind("icon/", 0) == 0) {
            ASSERT_TRUE(style) << name << " is named by a scene but never defined";
            EXPECT_EQ(style->shape, engine::SpriteShape::Icon) << name;
        }
        if (style && style->shape == engine::SpriteShape::Icon) {
            ++icons;
            glyphs.insert(style->glyph);
        }
    }
    EXPECT_GT(icons, 40) << "the menus and the driving and walking controls all carry icons";
    for (const std::string& name : scenes::kit::iconNames()) {
        const engine::SpriteStyle* style = engine::Sprites::find(name);
        ASSERT_TRUE(style) << name;
        glyphs.insert(style->glyph);
    }

    ImGuiContext* context = ImGui::CreateContext();
    std::string note;
    const citydrive::render::UiFonts fonts = citydrive::render::loadUiFonts(note);
    ASSERT_TRUE(ImGui::GetIO().Fonts->Build());
    ASSERT_TRUE(fonts.icons) << note << " (tools/setup.sh installs fonts-material-design-icons-iconfont)";
    for (char32_t g : glyphs) {
        EXPECT_NE(static_cast<unsigned>(g), 0u);
        for (ImFont* face : {fonts.small, fonts.large}) {
            ASSERT_TRUE(face);
            EXPECT_TRUE(face->FindGlyphNoFallback(static_cast<ImWchar>(g)))
                << std::hex << "U+" << static_cast<unsigned>(g);
        }
    }
    ImGui::DestroyContext(context);
}

}  // namespace
