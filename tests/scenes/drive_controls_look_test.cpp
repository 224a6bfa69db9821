// The driving controls look the same every time the player gets into a car. Getting out resets
// their look (every control's picture set to opaque white, which the window multiplies with the
// picture's own colours), so a control's dark backdrop must come from its picture, not from the
// image's colour: a player who got out and in again drove with blank white squares for pedals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/image.h"
#include "platform/ui/sprite.h"
#include "platform/vehicle/drive_button.h"
#include "support/played_session.h"

namespace {

using engine::Color;
using engine::GameObject;

// What the window draws for a picture: its style's colour (none: white) times the image's.
Color drawn(const engine::Image& img) {
    const engine::SpriteStyle* style = engine::Sprites::find(img.sprite);
    const Color s = style ? style->color : Color::white();
    const Color c = img.drawnColor();
    return {s.r * c.r, s.g * c.g, s.b * c.b, s.a * c.a};
}

void driveControls(GameObject& go, std::vector<engine::DriveButton*>& out) {
    if (auto* b = go.getComponent<engine::DriveButton>()) out.push_back(b);
    for (engine::Transform* child : go.transform().children()) driveControls(child->gameObject(), out);
}

TEST(DriveControlsLook, StaysTheSameAfterGettingOutAndInAgain) {
    PlayedSession game;
    ASSERT_TRUE(game.boot());
    game.play(std::string(PlayedSession::kIntoTheCity) + "enter nearest\nframes 2\n", "in.txt");
    GameObject* data = game.engine().findAny("HUD/CarData");
    ASSERT_TRUE(data);
    std::vector<engine::DriveButton*> controls;
    driveControls(*data, controls);
    ASSERT_GE(controls.size(), 5u) << "the pedals, the handbrake and the steering";
    std::vector<Color> first;
    for (engine::DriveButton* b : controls) {
        ASSERT_TRUE(b->image) << b->gameObject().name;
        first.push_back(drawn(*b->image));
        // Dark enough for the white label to read over a bright sky.
        EXPECT_LT(first.back().r, 0.5f) << b->gameObject().name;
    }

    game.play("seconds 1\nleave car\nseconds 1\nenter nearest\nframes 2\n", "out_and_in.txt");
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const Color now = drawn(*controls[i]->image);
        SCOPED_TRACE(controls[i]->gameObject().name);
        EXPECT_NEAR(now.r, first[i].r, 0.01f);
        EXPECT_NEAR(now.g, first[i].g, 0.01f);
        EXPECT_NEAR(now.b, first[i].b, 0.01f);
        EXPECT_NEAR(now.a, first[i].a, 0.01f);
    }
}

}  // namespace
