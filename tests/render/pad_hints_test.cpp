// A player with a pad alone, in the window, through SDL's virtual game controller: a press of one
// of its buttons turns the game's first-visit hint to the pad's button, and a key turns it back.
// CITYDRIVE_SHOT_DIR set, the window's picture after the pad press is written there.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/ui/text.h"
#include "render/game_window.h"
#include "state/action_table.h"
#include "support/played_session.h"
#include "tests/render/virtual_pad.h"

using render_test::attachVirtualPad;
using render_test::VirtualPad;

namespace {

using citydrive::render::GameWindow;
using citydrive::render::WindowConfig;

TEST(PadHints, AVirtualPadsPressTurnsTheFirstVisitHintToItsButtons) {
    PlayedSession game;
    ASSERT_TRUE(game.boot());
    game.play(std::string("pref int Privacy 1\npref int HintWalk 1\n") + PlayedSession::kIntoTheCity);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The offscreen window never has the desktop's focus, and SDL drops a pad's input without it.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    WindowConfig config;
    config.width = 1280;
    config.height = 720;
    config.vsync = false;
    config.sound = false;
    GameWindow window(game.engine(), config);
    std::string error;
    if (!window.open(error)) {
        if (error.rfind("the window's shaders", 0) == 0) ADD_FAILURE() << error;
        GTEST_SKIP() << "no OpenGL 3.3 context on SDL's offscreen driver here: " << error;
    }
    auto frame = [&](const std::string& shot = {}) {
        window.pumpEvents();
        window.frame(1.0 / 60.0);
        if (const char* dir = std::getenv("CITYDRIVE_SHOT_DIR"); dir && !shot.empty()) {
            std::string err;
            window.saveScreenshot(std::filesystem::path(dir) / shot, err);
        }
    };
    const VirtualPad pad = attachVirtualPad([&] { frame(); }, "hints pad");
    const int index = pad.index;
    if (index < 0) GTEST_SKIP() << "no virtual joystick in this SDL: " << SDL_GetError();
    SDL_Joystick* joy = pad.joy;
    ASSERT_NE(joy, nullptr) << "the window did not open the virtual pad";

    engine::GameObject* go = game.engine().findAny("HUD/Hints/Text");
    ASSERT_TRUE(go);
    const engine::Text& hint = *go->getComponent<engine::Text>();
    const gameactions::ActionTable table;
    const std::string byKey = "Walk up to a parked car and press " +
                              gameactions::keyLabel(table.key(gameactions::Action::GetInOut)) + " to get in";
    const std::string byPad = "Walk up to a parked car and press " +
                              gameactions::keyLabel(table.pad(gameactions::Action::GetInOut)) + " to get in";
    EXPECT_EQ(hint.text, byKey) << "the keyboard until the pad is used";

    // The handbrake's button, which on foot does nothing.
    ASSERT_EQ(SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 1), 0) << SDL_GetError();
    frame();
    frame();
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 0);
    frame();
    frame("pad-hint.png");
    EXPECT_EQ(hint.text, byPad) << "a press of the pad";

    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_z;
    e.key.keysym.scancode = SDL_SCANCODE_Z;
    window.handleEvent(e);
    e.type = SDL_KEYUP;
    window.handleEvent(e);
    frame();
    frame();
    EXPECT_EQ(hint.text, byKey) << "a key";
    SDL_JoystickDetachVirtual(index);
    frame();
}

}  // namespace
