// The window's widget layer without a window: what is drawn in which order, what a press hits,
// and what the widgets hear from the player's pointer and typing.
#include "render/ui_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/input.h"
#include "platform/vehicle/drive_button.h"
#include "render/ui_layout.h"
#include "support/test_world.h"
#include "tests/render/render_fixtures.h"

using citydrive::render::UiInput;
using citydrive::render::UiLayout;
using citydrive::render::WidgetKind;
using engine::Color;
using engine::Vec2;
using namespace render_test;

namespace {

constexpr Vec2 kScreen{1280, 720};

// Window pixels (origin top left) of a point given in reference pixels (origin bottom left) on a
// 1280 × 720 window, where the two scales agree.
Vec2 px(float x, float y) { return {x, kScreen.y - y}; }

// Keeps the order of the layout's items, which is back to front: the last name is drawn on top.
std::vector<std::string> drawnNames(const UiLayout& l) {
    std::vector<std::string> out;
    for (const auto& it : l.items()) out.push_back(it.widget->gameObject().name);
    return out;
}

// The members are built in the order they are declared, and that order matters: the engine
// reference needs the world, and the input needs the engine.
struct UiWorld : ::testing::Test {
    TestWorld world;
    engine::Engine& e = world.engine();
    UiInput ui{e};
    void SetUp() override { ui.setScreenSize(kScreen); }
    // What the engine's Input holds after the next frame.
    engine::Input& frame() {
        // Presses given to the UiInput are read from the engine's Input only after a frame has
        // run. The result is a reference to the live Input, so check it before asking for another
        // frame.
        world.frames(1);
        return e.input();
    }
};

TEST_F(UiWorld, DrawOrderFollowsSortingOrderThenTheHierarchy) {
    // Created in the order 5, -1, 0, so creation order alone could not give the expected result.
    engine::GameObject& top = canvas(e, "Top", 5);
    engine::GameObject& bottom = canvas(e, "Bottom", -1);
    engine::GameObject& middle = canvas(e, "Middle", 0);
    image(top, "T1", Color::white(), {100, 100}, {10, 10});
    engine::GameObject& panel = widget(bottom, "Panel", {640, 360}, {400, 400});
    panel.addComponent<engine::Image>();
    // A child comes straight after its parent and before the parent's next sibling, hence Panel,
    // PanelChild, B2.
    image(panel, "PanelChild", Color::white(), {10, 10}, {10, 10});
    image(bottom, "B2", Color::white(), {100, 100}, {10, 10});
    image(middle, "M1", Color::white(), {100, 100}, {10, 10});
    // Three ways to be left out of the layout follow: an inactive object, a disabled image, and an
    // image whose canvas is disabled. The last canvas has the highest order, so its image would
    // otherwise come at the end.
    engine::GameObject& hidden = widget(middle, "Hidden", {100, 100}, {10, 10});
    hidden.addComponent<engine::Image>();
    hidden.setActive(false);
    image(middle, "Disabled", Color::white(), {100, 100}, {10, 10}).setEnabled(false);
    engine::GameObject& off = canvas(e, "Off", 9);
    image(off, "UnderADisabledCanvas", Color::white(), {100, 100}, {10, 10});
    off.getComponent<engine::Canvas>()->setEnabled(false);
    world.frames(1);

    UiLayout l;
    l.build(e, kScreen);
    EXPECT_EQ(drawnNames(l), (std::vector<std::string>{"Panel", "PanelChild", "B2", "M1", "T1"}));
}

TEST_F(UiWorld, APressOnAButtonsIconIsAPressOnTheButton) {
    engine::GameObject& c = canvas(e);
    int clicks = 0;
    engine::Button& b = button(c, "Play", Color::white(), {640, 360}, {300, 100}, &clicks);
    // An icon inside the button that is itself a raycast target, on top of it.
    image(b.gameObject(), "Icon", Color::red(), {50, 50}, {40, 40});
    world.frames(1);

    UiLayout l;
    l.build(e, kScreen);
    // The button's lower left corner is at (490, 310) in reference pixels, and the icon sits 50
    // right of and 50 above it, at (540, 360).
    const Vec2 onIcon = px(640 - 150 + 50, 360 - 50 + 50);
    const int hit = l.hit(onIcon);
    ASSERT_GE(hit, 0);
    EXPECT_EQ(l.items()[static_cast<std::size_t>(hit)].widget->gameObject().name, "Icon");
    // hit() gives the topmost item under the point, and pressHandler() goes from there to the item
    // that takes the press. The icon does not handle presses itself, so this is the button around
    // it.
    const int handler = l.pressHandler(hit);
    ASSERT_GE(handler, 0);
    EXPECT_EQ(l.items()[static_cast<std::size_t>(handler)].widget, &b);

    ui.pointerDown(0, onIcon);
    ui.pointerUp(0, onIcon);
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiWorld, AClickIsAPressAndAReleaseOnTheSameButton) {
    engine::GameObject& c = canvas(e);
    int clicks = 0, others = 0;
    button(c, "A", Color::white(), {300, 360}, {200, 100}, &clicks);
    button(c, "B", Color::white(), {900, 360}, {200, 100}, &others);
    world.frames(1);

    struct Case {
        const char* what;
        Vec2 down, up;
        int clicks;
    };
    const Case cases[] = {
        {"down and up on A", px(300, 360), px(310, 370), 1},
        {"down on A, up on B", px(300, 360), px(900, 360), 0},
        {"down on A, up outside", px(300, 360), px(640, 700), 0},
        {"down outside, up on A", px(640, 700), px(300, 360), 0},
    };
    // The counters are reset for each case, and the frame at the end lets the game's Input take in
    // a press that began on empty space before the next case starts.
    for (const Case& k : cases) {
        clicks = others = 0;
        ui.pointerDown(0, k.down);
        // The pointer travels to the release point before it lifts. A covers x from 200 to 400, so
        // 310 is still on it while 900 and 640 are not.
        ui.pointerMove(0, k.up);
        ui.pointerUp(0, k.up);
        EXPECT_EQ(clicks, k.clicks) << k.what;
        EXPECT_EQ(others, 0) << k.what;
        world.frames(1);
    }
}

TEST_F(UiWorld, ANonInteractableButtonSwallowsThePressWithoutClicking) {
    engine::GameObject& c = canvas(e);
    int clicks = 0;
    engine::Button& b = button(c, "Locked", Color::white(), {640, 360}, {200, 100}, &clicks);
    // Only clicking is switched off. The button stays in the layout and still catches the press.
    b.interactable = false;
    world.frames(1);
    ui.pointerDown(0, px(640, 360));
    ui.pointerUp(0, px(640, 360));
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(frame().getMouseButtonDown()) << "the press landed on the button, not in the game";
}

TEST_F(UiWorld, APressThatMissesEveryWidgetIsTheGames) {
    engine::GameObject& c = canvas(e);
    int clicks = 0;
    button(c, "Play", Color::white(), {640, 360}, {200, 100}, &clicks);
    // A label over empty space is not a raycast target, so it does not catch the press.
    auto& label = widget(c, "Label", {100, 100}, {200, 100}).addComponent<engine::Text>();
    label.text = "hello";
    world.frames(1);

    // The middle of the label. The press passes through it and counts as one on empty space.
    ui.pointerDown(0, px(100, 100));
    engine::Input& in = frame();
    EXPECT_TRUE(in.getMouseButtonDown());
    EXPECT_TRUE(in.getMouseButton());
    EXPECT_EQ(in.pointerPosition(), px(100, 100));
    ui.pointerMove(0, px(130, 100));
    ui.pointerUp(0, px(130, 100));
    engine::Input& after = frame();
    EXPECT_TRUE(after.getMouseButtonUp());
    // The pointer went from x 100 to 130 since the last frame, so the axis reads those 30 pixels
    // times the scale.
    EXPECT_FLOAT_EQ(after.getAxis("Mouse X"), 30 * UiInput::kMouseXPerPixel);
    EXPECT_EQ(clicks, 0);

    ui.pointerDown(0, px(640, 360));
    ui.pointerUp(0, px(640, 360));
    EXPECT_EQ(clicks, 1);
    // Both presses use pointer 0, so this also shows that the earlier press in the game leaves
    // nothing behind for this one.
    EXPECT_FALSE(frame().getMouseButtonDown()) << "a press on a widget never reaches the game";
}

TEST_F(UiWorld, HeldDrivingControlsArePressedAndReleased) {
    engine::GameObject& c = canvas(e);
    engine::GameObject& gas = widget(c, "Gas", {1150, 120}, {160, 160});
    gas.addComponent<engine::Image>();
    auto& control = gas.addComponent<engine::DriveButton>();
    world.frames(1);

    ui.pointerDown(0, px(1150, 120));
    EXPECT_TRUE(control.pressed);
    // Two views of one press: the control's own flag, and the input's record that a finger is on
    // it.
    EXPECT_TRUE(ui.pressed(&control));
    // The finger slides off the pedal; the pedal stays down until it lifts.
    ui.pointerMove(0, px(600, 300));
    EXPECT_TRUE(control.pressed);
    ui.pointerUp(0, px(600, 300));
    EXPECT_FALSE(control.pressed);
    EXPECT_FALSE(frame().getMouseButtonDown());

    // Another pointer number, with no pointerUp after it: releaseAll() alone has to let the pedal
    // go.
    ui.pointerDown(1, px(1150, 120));
    ASSERT_TRUE(control.pressed);
    ui.releaseAll();
    EXPECT_FALSE(control.pressed) << "losing the window's focus lifts every finger";
}

TEST_F(UiWorld, AnyHeldControlHearsDownMoveUpAndLetsGoOnFocusLoss) {
    engine::GameObject& c = canvas(e);
    auto& knob = widget(c, "Knob", {300, 300}, {100, 100}).addComponent<Knob>();
    engine::GameObject& off = widget(c, "Off", {700, 300}, {100, 100});
    auto& hidden = off.addComponent<Knob>();
    // Disabled rather than deactivated: its object stays active, yet the control must not be
    // offered to a finger.
    hidden.setEnabled(false);
    world.frames(1);

    ui.pointerDown(0, px(300, 300));
    ui.pointerMove(0, px(340, 300));
    ui.pointerUp(0, px(900, 300));
    // The finger lifts at x 900, far outside the knob's 250 to 350. The control still hears the
    // "up", and the new position adds no "move" of its own.
    EXPECT_EQ(knob.heard, (std::vector<std::string>{"down 300", "move 340", "up"}))
        << "the control keeps the finger wherever it moves";
    EXPECT_FALSE(frame().getMouseButtonDown()) << "a press on a held control never reaches the game";

    knob.heard.clear();
    ui.pointerDown(2, px(300, 300));
    ASSERT_TRUE(ui.pressed(&knob));
    ui.releaseAll();
    EXPECT_EQ(knob.heard, (std::vector<std::string>{"down 300", "cancel"}))
        << "a finger taken away is a cancel, not a release";
    EXPECT_FALSE(knob.held());

    // Pressed by the game (or a script) rather than a finger, it still lets go with the focus.
    knob.heard.clear();
    // Called directly, so the input has no finger on record for this knob. releaseAll() must still
    // find it held and cancel it. The empty point has x 0, hence "down 0".
    knob.pointerDown({});
    ui.releaseAll();
    EXPECT_EQ(knob.heard, (std::vector<std::string>{"down 0", "cancel"}));

    ui.pointerDown(0, px(700, 300));
    EXPECT_TRUE(hidden.heard.empty()) << "a control that is not shown is not in the layout";
    ui.pointerUp(0, px(700, 300));
}

TEST_F(UiWorld, SliderFollowsTheDragWithinItsRange) {
    engine::GameObject& c = canvas(e);
    auto& s = widget(c, "Music", {640, 360}, {400, 40}).addComponent<engine::Slider>();
    s.minValue = 0;
    s.maxValue = 10;
    std::vector<float> heard;
    s.onValueChanged.addListener([&](float v) { heard.push_back(v); });
    world.frames(1);

    // The slider runs from x 440 to 840, so 540 is 100 of 400 pixels along: 0.25 of a range of 10
    // is 2.5.
    ui.pointerDown(0, px(540, 360));  // a quarter of the way along
    EXPECT_NEAR(s.value(), 2.5f, 1e-4f);
    ui.pointerMove(0, px(740, 400));  // three quarters; height does not matter
    EXPECT_NEAR(s.value(), 7.5f, 1e-4f);
    // The drag may leave the slider. The value stops at maxValue instead of growing with the
    // distance.
    ui.pointerMove(0, px(2000, 360));  // past the end
    EXPECT_FLOAT_EQ(s.value(), 10.f);
    ui.pointerUp(0, px(2000, 360));
    ui.pointerMove(0, px(440, 360));
    EXPECT_FLOAT_EQ(s.value(), 10.f) << "released, the slider no longer follows";
    // One for the press and one for each of the two moves while held. Neither the release nor the
    // move after it is heard.
    EXPECT_EQ(heard.size(), 3u);
}

TEST_F(UiWorld, TypingIntoAFieldEndsWithEnterOrAPressElsewhere) {
    engine::GameObject& c = canvas(e);
    auto& field = widget(c, "Name", {640, 400}, {400, 60}).addComponent<engine::InputField>();
    field.characterLimit = 5;
    std::vector<std::string> changes, ends;
    field.onValueChanged.addListener([&](std::string t) { changes.push_back(t); });
    field.onEndEdit.addListener([&](std::string t) { ends.push_back(t); });
    world.frames(1);

    EXPECT_FALSE(ui.editing());
    ui.typed("x");
    EXPECT_EQ(field.text(), "") << "nothing is typed into a field that is not focused";

    ui.pointerDown(0, px(640, 400));
    ui.pointerUp(0, px(640, 400));
    ASSERT_TRUE(ui.editing());
    ui.typed("Ana");
    ui.typed("é");
    // Four characters are in already, so only the "l" fits and "ia" is dropped: a text that is too
    // long is cut, not refused whole.
    ui.typed("lia");  // the limit is five characters, not five bytes
    EXPECT_EQ(field.text(), "Anaél");
    EXPECT_TRUE(ui.editKey(UiInput::EditKey::Backspace));
    EXPECT_EQ(field.text(), "Anaé");
    EXPECT_TRUE(ui.editKey(UiInput::EditKey::Backspace));
    EXPECT_EQ(field.text(), "Ana") << "one backspace removes the whole two-byte letter";
    EXPECT_TRUE(ui.editKey(UiInput::EditKey::Enter));
    EXPECT_FALSE(ui.editing());
    EXPECT_EQ(ends, (std::vector<std::string>{"Ana"}));
    // The result tells the caller whether a field used the key. Without a focused field it is
    // false.
    EXPECT_FALSE(ui.editKey(UiInput::EditKey::Backspace)) << "with no field focused the key is the game's";

    ui.pointerDown(0, px(640, 400));
    ui.pointerUp(0, px(640, 400));
    // Focusing the field again keeps its text, so typing goes on at the end: "Ana" becomes "Ana!".
    ui.typed("!");
    // The edit ends as the finger goes down, with no need to wait for the release.
    ui.pointerDown(0, px(100, 100));  // somewhere else
    EXPECT_FALSE(ui.editing());
    EXPECT_EQ(ends, (std::vector<std::string>{"Ana", "Ana!"}));
    EXPECT_EQ(changes.back(), "Ana!");
}

TEST_F(UiWorld, AFieldHiddenWhileFocusedStopsTakingKeys) {
    engine::GameObject& c = canvas(e);
    auto& field = widget(c, "Age", {640, 400}, {400, 60}).addComponent<engine::InputField>();
    int ends = 0;
    field.onEndEdit.addListener([&](std::string) { ++ends; });
    world.frames(1);
    ui.pointerDown(0, px(640, 400));
    ui.pointerUp(0, px(640, 400));
    ASSERT_TRUE(ui.editing());
    // No frame runs after this: editing() must notice by itself that the field is gone. Hiding
    // drops the focus without an end-of-edit event, so the count stays at 0.
    field.gameObject().setActive(false);
    EXPECT_FALSE(ui.editing());
    ui.typed("7");
    EXPECT_EQ(field.text(), "");
    EXPECT_EQ(ends, 0);
}

struct ScrollWorld : UiWorld {
    engine::ScrollRect* view = nullptr;
    int clicks = 0;
    void SetUp() override {
        // The base set-up has to run first, as it gives the input its screen size, without which
        // the pointer positions below have no scale.
        UiWorld::SetUp();
        engine::GameObject& c = canvas(e);
        engine::GameObject& v = widget(c, "Days", {640, 360}, {400, 200});
        view = &v.addComponent<engine::ScrollRect>();
        view->vertical = false;
        engine::GameObject& content = widget(v, "Content", {0, 100}, {1600, 200});
        auto& rt = *content.getComponent<engine::RectTransform>();
        // With the pivot on the left edge, the content's position is that of its left end. At (0,
        // 100) the strip starts at the view's left edge, window x 440, and runs 1600 pixels to the
        // right, 1200 more than the view shows.
        rt.pivot = {0, 0.5f};
        view->content = &rt;
        // The first day's cell sits at the left of the strip; it is a button.
        button(content, "Day1", Color::white(), {100, 100}, {180, 180}, &clicks);
        // Further along the strip, out of the view on the right but still on the screen.
        button(content, "Day4", Color::white(), {700, 100}, {180, 180}, &clicks);
        world.frames(1);
        // Puts the strip at its left end, where Day1 is in view. The window positions in the tests
        // count from there.
        view->setNormalizedPosition({0, 0});
    }
};

TEST_F(ScrollWorld, ADragOnACellScrollsInsteadOfClicking) {
    const Vec2 day1 = px(440 + 100, 360);
    ui.pointerDown(0, day1);
    // A small step first and then a long one, as a real drag arrives. The whole gesture must count
    // as a scroll, though it began on a button.
    ui.pointerMove(0, {day1.x - 4, day1.y});
    ui.pointerMove(0, {day1.x - 120, day1.y});
    ui.pointerUp(0, {day1.x - 120, day1.y});
    EXPECT_EQ(clicks, 0);
    EXPECT_GT(view->normalizedPosition().x, 0.f) << "dragging left shows more of the right";

    // Back to the start, so that the same window point lies over Day1 again.
    view->setNormalizedPosition({0, 0});
    ui.pointerDown(0, day1);
    ui.pointerMove(0, {day1.x + 3, day1.y});
    ui.pointerUp(0, {day1.x + 3, day1.y});
    EXPECT_EQ(clicks, 1) << "a press that hardly moves is still a click";
}

TEST_F(ScrollWorld, WhatLiesOutsideTheViewCannotBePressed) {
    // Day4's cell is drawn (clipped) at window x 440 + 700, right of the view's edge at 840.
    const Vec2 day4 = px(440 + 700, 360);
    UiLayout l;
    l.build(e, kScreen);
    // The layout keeps an item that is scrolled out of view, with its full rectangle and a clip.
    // The rectangle contains the point, but hit() also heeds the clip and finds nothing there.
    const int cell = l.find(e.findAny("Canvas/Days/Content/Day4")->getComponent<engine::Button>());
    ASSERT_GE(cell, 0);
    ASSERT_TRUE(l.items()[static_cast<std::size_t>(cell)].clip.has_value());
    EXPECT_TRUE(l.items()[static_cast<std::size_t>(cell)].rect.contains(day4));
    EXPECT_LT(l.hit(day4), 0);
    ui.pointerDown(0, day4);
    ui.pointerUp(0, day4);
    EXPECT_EQ(clicks, 0);

    // Scrolled half way (600 of the 1200 pixels the strip overflows by), the cell is in the view.
    view->setNormalizedPosition({0.5f, 0});
    // A layout holds the rectangles from when it was built, so it has to be built again after the
    // scroll. Day4's centre moves from window x 1140 to 540.
    l.build(e, kScreen);
    const int inView = l.hit(px(440 + 700 - 600, 360));
    ASSERT_GE(inView, 0);
    EXPECT_EQ(l.items()[static_cast<std::size_t>(inView)].widget->gameObject().name, "Day4");
}

TEST_F(ScrollWorld, TheWheelScrollsTheViewUnderThePointer) {
    ui.wheel(px(640, 360), {0, -1});  // towards the player: a sideways strip moves on to the right
    const float moved = view->normalizedPosition().x;
    // The view does not scroll vertically, so the wheel's y moves it sideways. One notch is
    // kWheelStep pixels out of the 1200 hidden ones.
    EXPECT_NEAR(moved, UiInput::kWheelStep / 1200.f, 1e-5f);
    ui.wheel(px(100, 100), {0, -1});  // not over the view
    EXPECT_FLOAT_EQ(view->normalizedPosition().x, moved);
    // One notch the other way undoes the first exactly, which puts the strip back at its start.
    ui.wheel(px(640, 360), {0, 1});
    EXPECT_FLOAT_EQ(view->normalizedPosition().x, 0.f);
}

TEST_F(UiWorld, ColorPickerSquareAndHueStrip) {
    engine::GameObject& c = canvas(e);
    auto& picker = widget(c, "Paint", {640, 360}, {500, 400}).addComponent<engine::ColorPicker>();
    world.frames(1);
    UiLayout l;
    l.build(e, kScreen);
    const int i = l.find(&picker);
    ASSERT_GE(i, 0);
    // Taken from the same rectangle the layout gives the picker, so the presses below follow its
    // parts if their proportions change.
    const auto parts = citydrive::render::pickerParts(l.items()[static_cast<std::size_t>(i)].rect);

    // The top right of the square: full saturation and value.
    ui.pointerDown(0, {parts.squareMax.x - 0.5f, parts.squareMin.y + 0.5f});
    ui.pointerUp(0, {parts.squareMax.x - 0.5f, parts.squareMin.y + 0.5f});
    EXPECT_NEAR(picker.hsv().s, 1.f, 0.01f);
    EXPECT_NEAR(picker.hsv().v, 1.f, 0.01f);
    // A third of the way down the hue strip is green.
    const float x = (parts.hueMin.x + parts.hueMax.x) / 2;
    // A third of the hue circle is 120 degrees, pure green. This press relies on the one before:
    // with saturation and value still at full, red and blue fall to 0, while at low saturation
    // they would stay near green.
    ui.pointerDown(0, {x, parts.hueMin.y + (parts.hueMax.y - parts.hueMin.y) / 3});
    ui.pointerUp(0, {x, parts.hueMin.y + (parts.hueMax.y - parts.hueMin.y) / 3});
    EXPECT_NEAR(picker.color().g, 1.f, 0.02f);
    EXPECT_NEAR(picker.color().r, 0.f, 0.02f);
    EXPECT_NEAR(picker.color().b, 0.f, 0.02f);
}

TEST(DropLastCharacter, RemovesOneWholeCharacter) {
    using citydrive::render::dropLastCharacter;
    // Empty text stays empty, so a backspace in an empty field needs no check of its own.
    EXPECT_EQ(dropLastCharacter(""), "");
    EXPECT_EQ(dropLastCharacter("ab"), "a");
    // In UTF-8 the accented letter takes two bytes. Removing just one would leave half a character
    // at the end of the text.
    EXPECT_EQ(dropLastCharacter("aé"), "a");
    EXPECT_EQ(dropLastCharacter("a€"), "a");  // three bytes
    EXPECT_EQ(dropLastCharacter("a😀"), "a");  // four bytes
}

}  // namespace
