// The controls overlay (F1) in the window, by its pixels (desktop_test.cpp checks what it lists and
// that its box fits): at 1280 x 720 and at 800 x 600, with the keyboard's bindings first and with
// the pad's, every text it draws stays inside the cell it was laid out in (and so inside its box
// and clear of the next column), and over the main menu, with its VIP button and the other
// widgets behind, its box shows the same pixels as over an empty window: no widget shows through
// it or over its texts.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "render/game_window.h"
#include "support/played_session.h"
#include "support/test_world.h"

namespace {

using citydrive::render::GameWindow;
using citydrive::render::WindowConfig;

struct Picture {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
    const std::uint8_t* at(int x, int y) const {
        return rgba.data() +
               (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
    }
};

std::unique_ptr<GameWindow> openWindow(engine::Engine& e, int w, int h) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    WindowConfig config;
    config.width = w;
    config.height = h;
    config.vsync = false;
    config.sound = false;
    auto window = std::make_unique<GameWindow>(e, config);
    std::string error;
    if (!window->open(error)) {
        if (error.rfind("the window's shaders", 0) == 0) ADD_FAILURE() << error;
        return nullptr;
    }
    return window;
}

void press(GameWindow& window, SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    window.handleEvent(e);
    e.type = SDL_KEYUP;
    window.handleEvent(e);
}

Picture draw(GameWindow& window, const std::string& shot) {
    window.pumpEvents();
    window.frame(1.0 / 60.0);
    Picture p;
    p.rgba = window.readPixels(p.w, p.h);
    if (const char* dir = std::getenv("CITYDRIVE_SHOT_DIR")) {
        std::string error;
        window.saveScreenshot(std::filesystem::path(dir) / shot, error);
    }
    return p;
}

// A pixel of text: well above the box's own dark colour (antialiased edges included).
bool ink(const std::uint8_t* px) { return std::max({px[0], px[1], px[2]}) > 60; }

struct Size {
    int w, h;
};
constexpr Size kSizes[] = {{1280, 720}, {800, 600}};

TEST(ControlsOverlay, EveryTextStaysInItsCellAndNothingLeavesTheBox) {
    for (const Size s : kSizes)
        for (const bool pad : {false, true}) {
            SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) +
                         (pad ? ", pad first" : ", keys first"));
            TestWorld world;  // no camera and no widgets: a black window but for the overlay
            auto window = openWindow(world.engine(), s.w, s.h);
            if (!window) GTEST_SKIP() << "no OpenGL 3.3 context on SDL's offscreen driver here";
            if (pad) {
                SDL_Event e{};
                e.type = SDL_CONTROLLERBUTTONDOWN;
                e.cbutton.button = SDL_CONTROLLER_BUTTON_X;
                window->handleEvent(e);
                e.type = SDL_CONTROLLERBUTTONUP;
                window->handleEvent(e);
                ASSERT_TRUE(window->padUsedLast());
            }
            press(*window, SDLK_F1);
            const Picture p = draw(*window, "overlay-" + std::to_string(s.w) + (pad ? "-pad" : "") + ".png");
            ASSERT_EQ(p.w, s.w);
            const GameWindow::ControlsOverlay o = window->controlsOverlay(s.w, s.h);
            ASSERT_FALSE(o.cells.empty()) << "the overlay fits the window";
            EXPECT_GE(o.textSize, 12.f) << "readable";
            // No two cells overlap (rows laid one under the other touch).
            constexpr float e = 0.01f;
            for (std::size_t i = 0; i < o.cells.size(); ++i)
                for (std::size_t j = i + 1; j < o.cells.size(); ++j) {
                    const engine::ScreenRect& a = o.cells[i].rect;
                    const engine::ScreenRect& b = o.cells[j].rect;
                    const bool apart = a.max.x <= b.min.x + e || b.max.x <= a.min.x + e ||
                                       a.max.y <= b.min.y + e || b.max.y <= a.min.y + e;
                    EXPECT_TRUE(apart) << o.cells[i].text << " / " << o.cells[j].text;
                }
            auto inCell = [&](int x, int y) {
                const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
                return std::any_of(o.cells.begin(), o.cells.end(),
                                   [&](const GameWindow::ControlsOverlay::Cell& c) {
                                       // Two pixels for a glyph's overhang (J's hook) and its
                                       // antialiased edge; columns stand a text size apart.
                                       return fx >= c.rect.min.x - 2 && fx <= c.rect.max.x + 2 &&
                                              fy >= c.rect.min.y - 2 && fy <= c.rect.max.y + 2;
                                   });
            };
            int inked = 0, stray = 0, outside = 0;
            for (int y = 0; y < p.h; ++y)
                for (int x = 0; x < p.w; ++x) {
                    const std::uint8_t* px = p.at(x, y);
                    const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
                    const bool inBox =
                        fx >= o.box.min.x && fx <= o.box.max.x && fy >= o.box.min.y && fy <= o.box.max.y;
                    // The box's own edge is smoothed over the pixel beyond it.
                    const bool nearBox = fx >= o.box.min.x - 1 && fx <= o.box.max.x + 1 &&
                                         fy >= o.box.min.y - 1 && fy <= o.box.max.y + 1;
                    if (!nearBox) {
                        if (px[0] + px[1] + px[2] > 0 && ++outside <= 3)
                            ADD_FAILURE() << "drawn outside the box at " << x << "," << y;
                        continue;
                    }
                    if (!inBox) continue;
                    if (!ink(px)) continue;
                    ++inked;
                    if (!inCell(x, y) && ++stray <= 5)
                        ADD_FAILURE() << "text pixel outside its cell at " << x << "," << y;
                }
            EXPECT_GT(inked, 2000) << "the overlay's texts are drawn";
            EXPECT_EQ(stray, 0) << "text pixels outside the cells they were laid out in";
            EXPECT_EQ(outside, 0) << "pixels drawn outside the overlay's box";
        }
}

// Over the main menu (the VIP button at the right, the menu's column at the left, the coin badge
// at the top), the box is the same pixel for pixel as over an empty window.
TEST(ControlsOverlay, NoWidgetShowsThroughTheBoxOverTheMainMenu) {
    for (const Size s : kSizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        Picture empty;
        GameWindow::ControlsOverlay o;
        {
            TestWorld world;
            auto window = openWindow(world.engine(), s.w, s.h);
            if (!window) GTEST_SKIP() << "no OpenGL 3.3 context on SDL's offscreen driver here";
            press(*window, SDLK_F1);
            empty = draw(*window, "overlay-empty.png");
            o = window->controlsOverlay(s.w, s.h);
        }
        PlayedSession game;
        ASSERT_TRUE(game.boot());
        game.play(
            "pref int Privacy 1\npref int FirstTimeGameOn 1\nallow error \"[error] Ads: 2\"\n"
            "until Canvas/DailyRewards/Window/Panel/CloseWindow shown max 12\n"
            "press Canvas/DailyRewards/Window/Panel/CloseWindow\nseconds 0.5\n",
            "menu.txt");
        ASSERT_NE(game.engine().find("Canvas/MainMenu/Vip"), nullptr);
        auto window = openWindow(game.engine(), s.w, s.h);
        if (!window) GTEST_SKIP() << "no OpenGL 3.3 context on SDL's offscreen driver here";
        press(*window, SDLK_F1);
        const Picture menu = draw(*window, "overlay-menu-" + std::to_string(s.w) + ".png");
        ASSERT_EQ(menu.w, empty.w);
        // Inside the box, away from its rounded corners.
        const int r = 10;
        int differ = 0;
        for (int y = static_cast<int>(o.box.min.y) + 1; y < static_cast<int>(o.box.max.y) - 1; ++y)
            for (int x = static_cast<int>(o.box.min.x) + 1; x < static_cast<int>(o.box.max.x) - 1; ++x) {
                const bool corner = (x < o.box.min.x + r || x > o.box.max.x - r) &&
                                    (y < o.box.min.y + r || y > o.box.max.y - r);
                if (corner) continue;
                const std::uint8_t *a = empty.at(x, y), *b = menu.at(x, y);
                if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 6) ++differ;
            }
        EXPECT_EQ(differ, 0) << "pixels of the box that show what stands behind it";
    }
}

}  // namespace
