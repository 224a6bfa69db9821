// Menus by keyboard and pad: the focus goes over every control a press could reach, in reading
// order by Tab and by direction with the arrows, presses what it stands on, steps sliders, starts
// a field's typing, and cannot reach what a pop-up covers. Then the game's own path from the
// launch scene into gameplay (the demo's, up to where it starts driving), every press made by the
// keyboard instead of the pointer.
#include "render/ui_focus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

#include "app/runner/runner.h"
#include "app/runner/session.h"
#include "platform/ui/ui.h"
#include "support/played_session.h"
#include "support/test_world.h"
#include "tests/render/render_fixtures.h"

using citydrive::render::UiFocus;
using citydrive::render::UiInput;
using citydrive::render::UiLayout;
using engine::Vec2;
using namespace render_test;

namespace {

constexpr Vec2 kScreen{1280, 720};

std::string focusedName(UiFocus& f, const UiLayout& l) {
    const int i = f.focused(l);
    return i < 0 ? "" : l.items()[static_cast<std::size_t>(i)].widget->gameObject().name;
}

// A menu: a row of three buttons at the top, a slider and a field below, a disabled button,
// and a pop-up whose panel covers the bottom left with a button of its own.
struct FocusWorld : ::testing::Test {
    TestWorld world;
    engine::Engine& e = world.engine();
    UiInput input{e};
    UiLayout layout;
    UiFocus focus;
    int clicks[4] = {};
    engine::Slider* slider = nullptr;
    engine::InputField* field = nullptr;
    engine::GameObject* popup = nullptr;

    void SetUp() override {
        engine::GameObject& c = canvas(e);
        button(c, "A", {1, 1, 1, 1}, {300, 600}, {200, 80}, &clicks[0]);
        button(c, "B", {1, 1, 1, 1}, {640, 600}, {200, 80}, &clicks[1]);
        button(c, "C", {1, 1, 1, 1}, {980, 600}, {200, 80}, &clicks[2]);
        slider = &widget(c, "Volume", {640, 420}, {400, 40}).addComponent<engine::Slider>();
        field = &widget(c, "Name", {640, 300}, {400, 60}).addComponent<engine::InputField>();
        button(c, "Disabled", {1, 1, 1, 1}, {1100, 300}, {100, 60}, &clicks[3]).interactable = false;
        // The pop-up: a later canvas whose panel catches presses over the bottom left.
        engine::GameObject& top = canvas(e, "Popup", 5);
        popup = &top;
        image(top, "Panel", {0, 0, 0, 0.8f}, {400, 300}, {800, 500});
        button(top, "Ok", {1, 1, 1, 1}, {300, 120}, {160, 60}, &clicks[3]);
        top.setActive(false);
        world.frames(1);
        build();
    }
    void build() { layout.build(e, kScreen); }
};

TEST_F(FocusWorld, TabGoesInReadingOrderAndArrowsGoTheWayTheyPoint) {
    std::vector<std::string> order;
    for (int i : UiFocus::reachable(layout))
        order.push_back(layout.items()[static_cast<std::size_t>(i)].widget->gameObject().name);
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "C", "Volume", "Name"}))
        << "the disabled button is skipped";

    EXPECT_EQ(focusedName(focus, layout), "") << "no focus until a key asks for one";
    ASSERT_TRUE(focus.move(layout, UiFocus::Move::Next));
    EXPECT_EQ(focusedName(focus, layout), "A");
    focus.move(layout, UiFocus::Move::Previous);
    EXPECT_EQ(focusedName(focus, layout), "Name") << "Shift+Tab wraps round";

    const struct {
        UiFocus::Move move;
        const char* to;
    } steps[] = {{UiFocus::Move::Up, "Volume"},   {UiFocus::Move::Up, "B"},
                 {UiFocus::Move::Right, "C"},     {UiFocus::Move::Right, "C"},
                 {UiFocus::Move::Down, "Volume"}, {UiFocus::Move::Down, "Name"}};
    for (const auto& s : steps) {
        focus.move(layout, s.move);
        EXPECT_EQ(focusedName(focus, layout), s.to);
    }
}

// A panel's close, back or pause control stands first in reading order (top right), but the first
// Tab lands on its main action; Tab goes on round to the close control, and a panel of nothing
// but a close control still gets a focus.
TEST(FirstTab, LandsOnThePanelsMainActionNotOnItsCloseBackOrPause) {
    struct Case {
        const char* name;
        std::vector<const char*> buttons;  // top to bottom
        const char* first;
    } cases[] = {
        {"daily panel", {"Close", "Claim"}, "Claim"},
        {"daily panel's corner cross", {"CloseWindow", "Claim", "Close"}, "Claim"},
        {"pause menu over the city", {"Pause", "Resume", "Home"}, "Resume"},
        {"the phone", {"Back", "CallCar", "Close"}, "CallCar"},
        {"nothing but a way out", {"Close"}, "Close"},
        {"showroom", {"Home", "FreeCoins", "Paint", "Preview", "Drive"}, "Drive"},
        {"privacy notice", {"Read", "Accept"}, "Accept"},
        {"main menu", {"Garage", "DailyReward", "Settings", "Play"}, "Play"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWorld world;
        engine::GameObject& cv = canvas(world.engine());
        float y = 650;
        for (const char* b : c.buttons) {
            button(cv, b, {1, 1, 1, 1}, {1100, y}, {200, 60}, nullptr);
            y -= 120;
        }
        world.frames(1);
        UiLayout layout;
        layout.build(world.engine(), kScreen);
        UiFocus focus;
        ASSERT_TRUE(focus.move(layout, UiFocus::Move::Next));
        EXPECT_EQ(focusedName(focus, layout), c.first);
    }
}

TEST_F(FocusWorld, EnterPressesSlidersStepAndAFieldTakesTyping) {
    focus.move(layout, UiFocus::Move::Next);
    focus.move(layout, UiFocus::Move::Next);  // B
    ASSERT_TRUE(focus.press(layout, input));
    EXPECT_EQ(clicks[1], 1);
    EXPECT_EQ(clicks[0] + clicks[2], 0);

    focus.move(layout, UiFocus::Move::Down);  // the slider takes Left and Right itself
    ASSERT_EQ(focusedName(focus, layout), "Volume");
    focus.move(layout, UiFocus::Move::Right);
    focus.move(layout, UiFocus::Move::Right);
    EXPECT_NEAR(slider->value(), 0.1f, 1e-4f);
    focus.move(layout, UiFocus::Move::Left);
    EXPECT_NEAR(slider->value(), 0.05f, 1e-4f);

    focus.move(layout, UiFocus::Move::Down);
    ASSERT_EQ(focusedName(focus, layout), "Name");
    focus.press(layout, input);
    EXPECT_TRUE(input.editing()) << "Enter on a field starts typing into it";
    input.typed("Ada");
    input.editKey(UiInput::EditKey::Enter);
    EXPECT_EQ(field->text(), "Ada");
    EXPECT_FALSE(input.editing());
}

TEST_F(FocusWorld, APopUpKeepsTheFocusOffWhatItCoversAndItsHidingDropsTheFocus) {
    popup->setActive(true);
    world.frames(1);
    build();
    std::set<std::string> names;
    for (int i : UiFocus::reachable(layout))
        names.insert(layout.items()[static_cast<std::size_t>(i)].widget->gameObject().name);
    EXPECT_TRUE(names.count("Ok"));
    EXPECT_TRUE(names.count("A") && names.count("C")) << "not under the panel";
    EXPECT_FALSE(names.count("Name") || names.count("Volume")) << "under the panel: out of reach";

    while (focusedName(focus, layout) != "Ok") ASSERT_TRUE(focus.move(layout, UiFocus::Move::Next));
    popup->setActive(false);
    world.frames(1);
    build();
    EXPECT_EQ(focus.focused(layout), -1) << "a hidden widget keeps no focus";
}

// ---- the game's menus by keyboard ----------------------------------------------------------------

// Every item of a scene the arrows can reach from the first, and Tab goes round them all.
void expectAllReachable(UiFocus& probe, const UiLayout& layout, const std::string& scene) {
    const std::vector<int> all = UiFocus::reachable(layout);
    if (all.empty()) return;
    std::set<int> seen;
    probe.clear();
    for (std::size_t i = 0; i < all.size(); ++i) {
        probe.move(layout, UiFocus::Move::Next);
        seen.insert(probe.focused(layout));
    }
    EXPECT_EQ(seen.size(), all.size()) << scene << ": Tab goes round every control";
}

// The real daily panel of a new player: its corner cross stands first in reading order, and the
// first Tab must still land on Claim (Tab and Enter closed the panel unclaimed).
TEST(FirstTab, OnANewPlayersDailyPanelIsClaim) {
    PlayedSession game;
    ASSERT_TRUE(game.boot());
    citydrive::Session& session = game.session();
    game.play(
        "allow error \"[error] Ads: 2\"\nframes 1\nuntil Canvas/Privacy shown max 10\n"
        "press Canvas/Privacy/Panel/Accept\n"
        "until Canvas/DailyRewards/Window/Panel/Day1/Claim shown max 2\n",
        "daily");
    if (HasFatalFailure()) return;
    UiLayout layout;
    layout.build(session.engine(), kScreen);
    UiFocus focus;
    ASSERT_TRUE(focus.move(layout, UiFocus::Move::Next));
    EXPECT_EQ(focusedName(focus, layout), "Claim");
}

// A mission offered while driving is answered like a menu: the driving controls round it are
// out of reach while it stands, so the keyboard's first Tab and the pad's d-pad and A (the car's
// while the pedals show) go to Accept; a pad player had no way to accept at all.
TEST(FirstTab, OnAMissionOfferIsAccept) {
    PlayedSession game;
    ASSERT_TRUE(game.boot());
    citydrive::Session& session = game.session();
    game.play(std::string(PlayedSession::kIntoTheCity) + "enter nearest\nframes 2\n", "offer");
    if (HasFatalFailure()) return;
    {
        UiLayout layout;
        layout.build(session.engine(), kScreen);
        ASSERT_TRUE(UiFocus::drivingControlsShown(layout)) << "driving, the pedals are the pad's";
    }
    game.play("mission offer 3\nframes 1\n", "offer");
    if (HasFatalFailure()) return;
    UiLayout layout;
    layout.build(session.engine(), kScreen);
    EXPECT_FALSE(UiFocus::drivingControlsShown(layout)) << "the offer is a menu";
    UiFocus focus;
    ASSERT_TRUE(focus.move(layout, UiFocus::Move::Next));
    EXPECT_EQ(focusedName(focus, layout), "Accept");
    std::set<std::string> reached;
    for (int i : UiFocus::reachable(layout))
        reached.insert(layout.items()[static_cast<std::size_t>(i)].widget->gameObject().name);
    EXPECT_EQ(reached, (std::set<std::string>{"Accept", "Deny"})) << "nothing but the offer's answers";
}

TEST(MenusByKeyboard, TheDemoPathFromLaunchToGameplayWithEveryPressMadeByTheKeyboard) {
    citydrive::SessionConfig config;
    std::ostringstream out, err;
    config.out = &out;
    config.err = &err;
    citydrive::Session session(config);
    ASSERT_TRUE(session.boot());
    engine::Engine& e = session.engine();
    UiInput input(e);
    input.setScreenSize(kScreen);
    UiFocus focus;
    int keyboardPresses = 0;
    std::set<std::string> scenes;
    auto toward = [&](const std::string& path) -> int {
        engine::GameObject* target = e.find(path);
        if (!target) return -1;
        UiLayout layout;
        layout.build(e, kScreen);
        if (scenes.insert(e.activeSceneName()).second) {
            UiFocus probe;
            expectAllReachable(probe, layout, e.activeSceneName());
        }
        const std::size_t n = UiFocus::reachable(layout).size();
        for (std::size_t i = 0; i <= n; ++i) {
            const int f = focus.focused(layout);
            if (f >= 0 && &layout.items()[static_cast<std::size_t>(f)].widget->gameObject() == target) {
                focus.press(layout, input);
                ++keyboardPresses;
                return 1;
            }
            focus.move(layout, UiFocus::Move::Next);
        }
        return 0;
    };
    for (const std::string& line : citydrive::demoScript("")) {
        // The menus end where the demo starts to drive or walk.
        bool driving = false;
        for (const char* verb : {"load ", "lap", "drive ", "walk ", "teleport ", "velocity "})
            driving = driving || line.rfind(verb, 0) == 0;
        if (driving) break;
        std::string rest;
        if (line.rfind("press ", 0) == 0) {
            const std::string path = line.substr(6);
            ASSERT_EQ(toward(path), 1) << path << " cannot be reached by Tab in " << e.activeSceneName();
            session.runFrames(1);
            continue;
        }
        if (line.rfind("type ", 0) == 0) {
            const std::string args = line.substr(5);
            const std::string path = args.substr(0, args.find(' '));
            std::string text = args.substr(args.find(' ') + 1);
            if (text.size() >= 2 && text.front() == '"') text = text.substr(1, text.size() - 2);
            ASSERT_EQ(toward(path), 1) << path << " cannot be reached by Tab";
            ASSERT_TRUE(input.editing());
            input.typed(text);
            input.editKey(UiInput::EditKey::Enter);
            session.runFrames(1);
            continue;
        }
        const citydrive::script::Script step = session.parseLines({line}, "demo");
        ASSERT_TRUE(step.ok()) << line;
        ASSERT_EQ(session.run(step).exitCode, 0) << line << "\n" << err.str();
    }
    EXPECT_GT(keyboardPresses, 3);
    EXPECT_TRUE(scenes.count("MainMenu")) << "the menus were walked";
    const auto& visited = session.scenesVisited();
    EXPECT_NE(std::find(visited.begin(), visited.end(), "GamePlay"), visited.end()) << "into gameplay";
}

}  // namespace
