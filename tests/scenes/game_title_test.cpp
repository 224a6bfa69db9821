// The game has one name on every screen that shows it: the launch screen, the splash screen and
// the main menu's title, written the same way (they read "citydrive" and "CITY DRIVE").
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/text.h"
#include "scenes/scene_kit.h"
#include "support/played_session.h"

TEST(GameTitle, TheLaunchSplashAndMenuScreensShowTheSameName) {
    PlayedSession game;
    ASSERT_TRUE(game.boot());
    const struct {
        const char* lines;
        const char* path;
    } screens[] = {{"frames 1\n", "Canvas/Title"},
                   {"load Splash\nframes 1\n", "Canvas/Title"},
                   {"load MainMenu\nframes 2\n", "Canvas/MainMenu/Title"}};
    for (const auto& s : screens) {
        SCOPED_TRACE(s.lines);
        game.play(s.lines);
        engine::GameObject* title = game.engine().findAny(s.path);
        ASSERT_TRUE(title);
        ASSERT_TRUE(title->getComponent<engine::Text>());
        EXPECT_EQ(title->getComponent<engine::Text>()->text, scenes::kit::kGameTitle);
    }
}
