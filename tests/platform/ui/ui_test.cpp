/*
 * Drives the interface widgets the way a player or game code would and checks what they return,
 * store and report to their listeners. Most tests build a small object tree in a TestWorld, attach
 * listeners that record each call, then click, drag, type or pick and compare the record. Two
 * rules recur: player input is refused by a hidden or non-interactable widget, and value events
 * are raised only when the stored value really changes. Fades need frames to advance, while
 * placement, scrolling and the other widgets answer at once within the call.
 */
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/ui/pointer_control.h"
#include "support/test_world.h"

using namespace engine;

namespace {

// Counting by exact tag lets a test assert that a repeated failure was logged once, which a search
// for the text could not show.
int linesWithTag(const TestWorld& w, const std::string& tag) {
    int n = 0;
    for (const auto& l : w.logLines())
        if (l.tag == tag) ++n;
    return n;
}

// Colours that went through an HSV conversion carry rounding errors, so each channel is compared
// with a small tolerance instead of by equality.
void expectColorNear(Color actual, Color expected) {
    EXPECT_NEAR(actual.r, expected.r, 1e-5f);
    EXPECT_NEAR(actual.g, expected.g, 1e-5f);
    EXPECT_NEAR(actual.b, expected.b, 1e-5f);
    EXPECT_NEAR(actual.a, expected.a, 1e-5f);
}

// ---- events --------------------------------------------------------------------------------------

TEST(Event, ThrowingListenerIsLoggedOnceAndTheNextStillRuns) {
    TestWorld w;
    Event<int> ev;
    std::vector<int> calls;
    ev.addListener([&](int v) { calls.push_back(v); });
    ev.addListener([](int) { throw EngineError("listener went wrong"); });
    ev.addListener([&](int v) { calls.push_back(v * 10); });
    ev.invoke(1);
    ev.invoke(2);
    // Listeners run in the order they were added, and the one after the throw still gets both
    // values.
    EXPECT_EQ(calls, (std::vector<int>{1, 10, 2, 20}));
    // One line after two invokes: a listener that keeps failing must not fill the log.
    EXPECT_EQ(linesWithTag(w, "UI"), 1);
    EXPECT_TRUE(w.logged("listener went wrong"));
}

TEST(Event, ListenersChangingTheListDuringInvoke) {
    TestWorld w;
    Event<> ev;
    std::vector<std::string> calls;
    // The ids are known only after addListener returns, so the lambdas capture these variables by
    // reference and read them when they run. Captured by value, both would still be 0.
    std::uint64_t self = 0, later = 0;
    self = ev.addListener([&] {
        calls.push_back("self");
        ev.removeListener(self);
    });
    ev.addListener([&] {
        calls.push_back("remover");
        ev.removeListener(later);
        ev.addListener([&] { calls.push_back("added"); });
    });
    later = ev.addListener([&] { calls.push_back("later"); });

    ev.invoke();
    // The one removed by an earlier listener is skipped; the one added waits for the next run.
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "remover"}));
    // Left are the remover and the listener it added; self and later are gone.
    EXPECT_EQ(ev.listenerCount(), 2u);

    calls.clear();
    ev.invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"remover", "added"}));
    // The remover ran again and added a second copy. Its attempt to remove the later listener a
    // second time changed nothing.
    EXPECT_EQ(ev.listenerCount(), 3u);
    // Removing an id that is already gone reports false and is not an error.
    EXPECT_FALSE(ev.removeListener(self));

    ev.removeAllListeners();
    calls.clear();
    ev.invoke();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(ev.listenerCount(), 0u);
}

// ---- buttons -------------------------------------------------------------------------------------

struct ClickCase {
    const char* name;
    bool hideObject, hideParent, disableComponent, notInteractable, disableCanvas;
    bool expectClick;
};

class ButtonClick : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ButtonClick, RunsOnlyWhenShownAndInteractable) {
    const ClickCase c = GetParam();
    TestWorld w;
    auto& root = w.make("Canvas");
    auto& canvas = root.addComponent<Canvas>();
    auto& panel = w.make("Panel", &root.transform());
    auto& go = w.make("Resume", &panel.transform());
    auto& button = go.addComponent<Button>();
    int clicks = 0;
    button.onClick.addListener([&] { ++clicks; });

    if (c.hideObject) go.setActive(false);
    if (c.hideParent) panel.setActive(false);
    if (c.disableComponent) button.setEnabled(false);
    if (c.notInteractable) button.interactable = false;
    if (c.disableCanvas) canvas.setEnabled(false);

    EXPECT_EQ(button.click(), c.expectClick);
    EXPECT_EQ(clicks, c.expectClick ? 1 : 0);
    // Lookup by path follows visibility, not interactability: a greyed-out button is still found,
    // but one that is hidden, disabled or under a disabled canvas is not.
    EXPECT_EQ(findWidget<Button>(w.engine(), "Canvas/Panel/Resume") == &button,
              c.expectClick || c.notInteractable);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonClick,
    ::testing::Values(ClickCase{"shown", false, false, false, false, false, true},
                      ClickCase{"object_hidden", true, false, false, false, false, false},
                      ClickCase{"parent_hidden", false, true, false, false, false, false},
                      ClickCase{"component_disabled", false, false, true, false, false, false},
                      ClickCase{"not_interactable", false, false, false, true, false, false},
                      ClickCase{"canvas_disabled", false, false, false, false, true, false}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(Button, ADestroyedButtonNoLongerClicks) {
    TestWorld w;
    auto& go = w.make("B");
    auto& button = go.addComponent<Button>();
    int clicks = 0;
    button.onClick.addListener([&] { ++clicks; });
    w.engine().destroy(go);
    // No frame runs between destroy and click, so the refusal has to take effect with destroy
    // itself, and the component must still be there to answer the call.
    EXPECT_FALSE(button.click());
    EXPECT_EQ(clicks, 0);
}

// ---- sliders -------------------------------------------------------------------------------------

// A control held down by a finger, counting how it was let go.
class Held : public PointerControl {
  public:
    // Counts the releases, so a second or unwanted release shows up even though held() would look
    // the same.
    int ups = 0;
    // The assignment is also the return value: a hidden control neither takes hold nor claims the
    // press.
    bool pointerDown(Vec2) override { return m_held = shown(); }
    void pointerUp() override {
        m_held = false;
        ++ups;
    }
    bool held() const override { return m_held; }

  private:
    bool m_held = false;
};

TEST(PointerControl, ReleaseHeldControlsLetsGoOfEveryHeldOneHiddenOrNot) {
    TestWorld w;
    GameObject& canvas = w.make("Canvas");
    canvas.addComponent<Canvas>();
    auto& a = w.make("A", &canvas.transform()).addComponent<Held>();
    GameObject& panel = w.make("Panel", &canvas.transform());
    auto& b = w.make("B", &panel.transform()).addComponent<Held>();
    auto& idle = w.make("Idle", &canvas.transform()).addComponent<Held>();
    // Without a real hold the checks below would prove nothing, so a refused press stops the test
    // here.
    ASSERT_TRUE(a.pointerDown({}));
    ASSERT_TRUE(b.pointerDown({}));
    // Hidden while held: nothing would ever lift the finger from it.
    panel.setActive(false);

    // Counts the controls let go: a and b, but not idle. Searching only visible controls would
    // miss b, whose panel has just been hidden.
    EXPECT_EQ(releaseHeldControls(w.engine()), 2);
    EXPECT_FALSE(a.held());
    EXPECT_FALSE(b.held());
    // By default a cancel lets go as a release does; a control that was not held hears nothing.
    EXPECT_EQ(a.ups, 1);
    EXPECT_EQ(b.ups, 1);
    EXPECT_EQ(idle.ups, 0);
    // A second call finds nothing held, so calling it repeatedly does no harm.
    EXPECT_EQ(releaseHeldControls(w.engine()), 0);
}

// A new value is clamped and rounded first and compared with the stored one afterwards. That order
// is why 11 after 25 stays silent: both end up as 10.
TEST(Slider, ClampsRoundsAndNotifiesOnlyOnChange) {
    TestWorld w;
    auto& s = w.make("S").addComponent<Slider>();
    s.minValue = 0;
    s.maxValue = 10;
    std::vector<float> seen;
    s.onValueChanged.addListener([&](float v) { seen.push_back(v); });

    s.setValue(4.5f);
    s.setValue(4.5f);  // same value: no call
    s.setValue(25);    // clamped to 10
    s.setValue(11);    // still 10: no call
    s.setValue(-3);    // clamped to 0
    // Switched on while the value is 0, which is already whole, so no rounding of the old value
    // enters the record.
    s.wholeNumbers = true;
    s.setValue(6.6f);  // rounded to 7
    s.setValue(7.2f);  // rounds to 7 again: no call
    EXPECT_EQ(seen, (std::vector<float>{4.5f, 10, 0, 7}));
    EXPECT_FLOAT_EQ(s.value(), 7);
    // The position within the range: (7 - 0) / (10 - 0) = 0.7.
    EXPECT_FLOAT_EQ(s.normalizedValue(), 0.7f);

    s.setValueWithoutNotify(2);
    EXPECT_FLOAT_EQ(s.value(), 2);
    EXPECT_EQ(seen.size(), 4u);

    // A range narrowed after the value was set holds the value inside it.
    s.maxValue = 1;
    // The stored 2 lies outside the new range of 0 to 1, and no setValue call is needed for the
    // slider to report 1.
    EXPECT_FLOAT_EQ(s.value(), 1);
}

TEST(Slider, PlayerDragNeedsAShownInteractableSlider) {
    TestWorld w;
    auto& go = w.make("Volume");
    auto& s = go.addComponent<Slider>();
    int calls = 0;
    s.onValueChanged.addListener([&](float) { ++calls; });

    s.interactable = false;
    EXPECT_FALSE(s.dragTo(0.3f));
    // Restored before the object is hidden, so each refusal has exactly one cause.
    s.interactable = true;
    go.setActive(false);
    EXPECT_FALSE(s.dragTo(0.3f));
    // Refused drags are silent as well as ineffective.
    EXPECT_EQ(calls, 0);
    go.setActive(true);
    EXPECT_TRUE(s.dragTo(0.3f));
    EXPECT_FLOAT_EQ(s.value(), 0.3f);
    EXPECT_EQ(calls, 1);
    // Code still sets a hidden slider (the menus restore the stored volume on start).
    go.setActive(false);
    s.setValue(0.8f);
    EXPECT_FLOAT_EQ(s.value(), 0.8f);
}

// ---- text fields ---------------------------------------------------------------------------------

TEST(InputField, EndEditHandsOverTheTypedText) {
    TestWorld w;
    auto& go = w.make("Name");
    auto& f = go.addComponent<InputField>();
    std::vector<std::string> changes, ends;
    f.onValueChanged.addListener([&](std::string s) { changes.push_back(s); });
    f.onEndEdit.addListener([&](std::string s) { ends.push_back(s); });

    EXPECT_TRUE(f.submit("Ayşe"));
    EXPECT_TRUE(f.endEdit());
    EXPECT_EQ(changes, (std::vector<std::string>{"Ayşe"}));
    // Two entries, because submit already ends the edit and the explicit endEdit reports the same
    // text again. The change event fired once, as the text did not change the second time.
    EXPECT_EQ(ends, (std::vector<std::string>{"Ayşe", "Ayşe"}));

    f.interactable = false;
    EXPECT_FALSE(f.submit("Bob"));
    EXPECT_FALSE(f.endEdit());
    f.interactable = true;
    go.setActive(false);
    EXPECT_FALSE(f.endEdit());
    // The refused submit of another name left the text alone.
    EXPECT_EQ(f.text(), "Ayşe");
    EXPECT_EQ(ends.size(), 2u);
}

// Each of ç, ü and ğ takes two bytes in UTF-8, so the three allowed characters are six bytes. A
// limit of three bytes would cut ü in half and leave invalid text.
TEST(InputField, CharacterLimitCountsCharactersNotBytes) {
    TestWorld w;
    auto& f = w.make("Name").addComponent<InputField>();
    int changes = 0;
    f.onValueChanged.addListener([&](std::string) { ++changes; });
    f.characterLimit = 3;
    f.setText("çüğün");
    EXPECT_EQ(f.text(), "çüğ");
    f.setText("çüğX");  // cut to the same text: no change
    EXPECT_EQ(changes, 1);
    // A limit of 0 means no limit, not an empty field.
    f.characterLimit = 0;
    f.setText("abcdefgh");
    EXPECT_EQ(f.text(), "abcdefgh");
}

// ---- images --------------------------------------------------------------------------------------

TEST(Image, FillAmountIsClamped) {
    TestWorld w;
    auto& img = w.make("Fill").addComponent<Image>();
    // NaN is in the table because each ordered comparison with it is false, so a clamp built from
    // comparisons can let it through. The fill must come out as 0 instead.
    const struct {
        float in, out;
    } cases[] = {{0.25f, 0.25f}, {1.5f, 1}, {-0.2f, 0}, {1, 1}, {std::nanf(""), 0}};
    for (const auto& c : cases) {
        img.setFillAmount(c.in);
        EXPECT_FLOAT_EQ(img.fillAmount(), c.out) << c.in;
    }
}

struct FadeCase {
    const char* name;
    bool realtime;
    float timeScale;
    int frames;         // of 0.1 s each
    float expectAlpha;  // drawn, with color.a = 0.8 and a fade from 1 to 0 over 1 s
};

class CrossFade : public ::testing::TestWithParam<FadeCase> {};

// The drawn alpha is the product of the colour's own alpha and the fade: halfway from 1 to 0 it is
// 0.8 * 0.5 = 0.4. The colour itself must stay as the game set it, so a later fade back can
// restore the look.
TEST_P(CrossFade, FadesOnItsClockWithoutTouchingTheColour) {
    const FadeCase c = GetParam();
    TestWorld w(0.1);
    auto& img = w.make("Flash").addComponent<Image>();
    img.color = {1, 0.5f, 0, 0.8f};
    Time::setTimeScale(c.timeScale);
    img.crossFadeAlpha(0, 1, c.realtime);
    w.frames(c.frames);
    EXPECT_NEAR(img.drawnAlpha(), c.expectAlpha, 1e-4f);
    EXPECT_EQ(img.color, (Color{1, 0.5f, 0, 0.8f}));
}

// On the scaled clock 100 frames at 0.05 amount to 0.5 s, the same as 5 frames at full speed. A
// paused scaled fade stays at the full 0.8, while the real-time rows run on through the pause.
INSTANTIATE_TEST_SUITE_P(Clocks, CrossFade,
                         ::testing::Values(FadeCase{"scaled_half", false, 1, 5, 0.4f},
                                           FadeCase{"scaled_done", false, 1, 12, 0},
                                           FadeCase{"scaled_paused", false, 0, 20, 0.8f},
                                           FadeCase{"scaled_slow_motion", false, 0.05f, 100, 0.4f},
                                           FadeCase{"real_paused_half", true, 0, 5, 0.4f},
                                           FadeCase{"real_paused_done", true, 0, 10, 0},
                                           FadeCase{"real_slow_motion", true, 0.05f, 5, 0.4f}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(Image, CrossFadeStartsFromWhereTheFadeStandsAndZeroIsImmediate) {
    TestWorld w(0.1);
    auto& img = w.make("Flash").addComponent<Image>();
    img.crossFadeAlpha(0, 0, false);
    // Checked without running a frame: a duration of zero applies inside the call, unlike a
    // zero-second tween, which waits for its phase.
    EXPECT_FLOAT_EQ(img.drawnAlpha(), 0);
    // Opaque over 1 s, interrupted at 0.4 by a fade back to 0 over 2 s.
    img.crossFadeAlpha(1, 1, false);
    w.frames(4);
    EXPECT_NEAR(img.drawnAlpha(), 0.4f, 1e-4f);
    img.crossFadeAlpha(0, 2, false);
    w.frames(10);
    // After 1 s of the 2 s fade, half of 0.4 is left. A fade that restarted from full opacity
    // would show 0.5 here.
    EXPECT_NEAR(img.drawnAlpha(), 0.2f, 1e-4f);
}

// ---- colour picker -------------------------------------------------------------------------------

TEST(ColorPicker, NotifiesOnChangeOnlyAndOpensAtItsStartingColour) {
    TestWorld w;
    auto& go = w.make("Picker");
    ColorPicker* picker;
    {
        // Inside the scope the picker can be given its starting colour before it opens. The checks
        // after the closing brace rely on the opening having happened by then with that colour.
        Engine::BuildScope scope(w.engine());
        go.addComponent<RectTransform>();
        picker = &go.addComponent<ColorPicker>();
        picker->startingColor = {0, 0, 1, 1};
    }
    EXPECT_EQ(picker->color(), (Color{0, 0, 1, 1}));
    // The picker finds the RectTransform on its own object; nothing in the test assigns it.
    EXPECT_EQ(picker->placement.get(), go.getComponent<RectTransform>());

    std::vector<Color> seen;
    picker->onColorChanged.addListener([&](Color c) { seen.push_back(c); });
    picker->setColor(Color::red());
    picker->setColor(Color::red());
    picker->setColor({2, -1, 0, 1});  // clamped to red: no change
    EXPECT_EQ(seen, (std::vector<Color>{Color::red()}));

    // Reopening shows the starting colour again, without a notification.
    go.setActive(false);
    // Enabling the object again is what counts as reopening. The picked red is dropped for the
    // starting blue.
    go.setActive(true);
    EXPECT_EQ(picker->color(), (Color{0, 0, 1, 1}));
    EXPECT_EQ(seen.size(), 1u);
}

// The picker remembers the chosen hue apart from the colour, because white and greys have none.
// Recomputing it from the colour at each pick would turn the last green into red, the hue that a
// grey usually converts to.
TEST(ColorPicker, WindowPicksNeedAShownPickerAndKeepTheHueThroughGrey) {
    TestWorld w;
    auto& go = w.make("Picker");
    auto& picker = go.addComponent<ColorPicker>();
    std::vector<Color> seen;
    picker.onColorChanged.addListener([&](Color c) { seen.push_back(c); });

    ASSERT_TRUE(picker.pickHue(1.f / 3));  // green, though white shows no hue yet: no change
    ASSERT_TRUE(picker.pickSaturationValue(1, 1));
    expectColorNear(picker.color(), {0, 1, 0, 1});
    ASSERT_TRUE(picker.pickSaturationValue(0, 0.5f));  // grey: no hue in the colour itself
    expectColorNear(picker.color(), {0.5f, 0.5f, 0.5f, 1});
    ASSERT_TRUE(picker.pickSaturationValue(1, 0.5f));  // back to the green the player chose
    expectColorNear(picker.color(), {0, 0.5f, 0, 1});
    ASSERT_TRUE(picker.pickAlpha(0.25f));
    EXPECT_FLOAT_EQ(picker.color().a, 0.25f);
    // Five picks succeeded but only four changed the colour: the hue pick on white altered nothing
    // visible and raised no event.
    EXPECT_EQ(seen.size(), 4u);

    go.setActive(false);
    EXPECT_FALSE(picker.pickHue(0));
    go.setActive(true);
    picker.interactable = false;
    EXPECT_FALSE(picker.pickSaturationValue(0, 0));
    // The refused picks raised nothing.
    EXPECT_EQ(seen.size(), 4u);
}

// The showroom's picker reports its starting colour at the end of every opening.
class ReportingPicker : public ColorPicker {
  public:
    // Read at each opening, so a change made while the picker is open shows only after it is
    // closed and opened again.
    Color lastColor = Color::red();
    void OnEnable() override {
        // This has to come before the base call, which opens the picker at startingColor; set
        // afterwards, the picker would show the previous one.
        startingColor = lastColor;
        ColorPicker::OnEnable();
        // Invoked by hand because the base opening sets the colour without a notification.
        onColorChanged.invoke(startingColor);
    }
};

TEST(ColorPicker, AGameCanAddStepsToTheOpening) {
    TestWorld w;
    auto& go = w.make("Picker");
    auto& picker = go.addComponent<ReportingPicker>();
    std::vector<Color> seen;
    picker.onColorChanged.addListener([&](Color c) { seen.push_back(c); });
    // Changed after the component was added, so the expected cyan can only come from the reopening
    // below and not from the red default.
    picker.lastColor = {0, 1, 1, 1};
    go.setActive(false);
    go.setActive(true);
    EXPECT_EQ(seen, (std::vector<Color>{{0, 1, 1, 1}}));
    EXPECT_EQ(picker.color(), (Color{0, 1, 1, 1}));
    // A lookup by the base type finds the derived picker, so code that asks for a ColorPicker
    // works with the extended one.
    EXPECT_EQ(go.getComponent<ColorPicker>(), &picker);
}

TEST(ColorPicker, HsvRoundTrip) {
    // The cases put the largest channel in red, green and blue in turn, with yellow as a tie. In
    // the last one green is below blue while red is largest, which gives a negative hue in the
    // usual formula before it is wrapped into range.
    const Color cases[] = {{1, 0, 0, 1}, {0, 1, 0, 1},          {0, 0, 1, 1},
                           {1, 1, 0, 1}, {0.2f, 0.4f, 0.6f, 1}, {0.9f, 0.1f, 0.5f, 1}};
    for (const Color& c : cases) {
        expectColorNear(hsvToColor(colorToHsv(c)), c);
    }
}

// ---- placement -----------------------------------------------------------------------------------

TEST(RectTransform, ScreenRectFollowsAnchorsPivotsScaleAndRotation) {
    TestWorld w;
    auto& root = w.make("Canvas");
    auto& canvas = root.addComponent<Canvas>();
    auto& panelGo = w.make("Panel", &root.transform());
    auto& panel = panelGo.addComponent<RectTransform>();
    // Anchor and pivot are both the top right corner, so the negative offsets push the panel
    // inwards: left by 20 and down by 10 reference units.
    panel.anchor = {1, 1};  // top right of the screen
    panel.pivot = {1, 1};
    panel.anchoredPosition = {-20, -10};
    panel.size = {400, 200};
    auto& iconGo = w.make("Icon", &panelGo.transform());
    auto& icon = iconGo.addComponent<RectTransform>();
    icon.anchor = {0, 0};  // bottom left of the panel
    icon.pivot = {0, 0};
    icon.anchoredPosition = {10, 10};
    icon.size = {50, 30};

    // A window twice the reference size: everything doubles. y goes down on screen.
    const Vec2 screen{2560, 1440};
    auto p = panel.screenRect(canvas, screen);
    ASSERT_TRUE(p);
    // At a scale of 2 the right edge is 2560 - 40 = 2520 and the left one 2520 - 800 = 1720. The
    // offset of -10 becomes 20 pixels down from the top, as the layout's y goes up and the
    // screen's goes down.
    EXPECT_EQ(p->min, (Vec2{2560 - 40 - 800, 20}));
    EXPECT_EQ(p->max, (Vec2{2560 - 40, 20 + 400}));
    EXPECT_FALSE(p->rotated);
    auto i = icon.screenRect(canvas, screen);
    ASSERT_TRUE(i);
    // The icon is placed within the panel's rectangle, not the screen: its left edge is 1720 + 20
    // = 1740, its bottom 420 - 20 = 400 and its top 400 - 60 = 340.
    EXPECT_EQ(i->min, (Vec2{p->min.x + 20, p->max.y - 20 - 60}));
    EXPECT_EQ(i->size(), (Vec2{100, 60}));

    // Scaled by 2 about its pivot (the bottom-left corner stays), then turned 90° about it.
    iconGo.transform().setLocalScale({2, 2, 1});
    i = icon.screenRect(canvas, screen);
    EXPECT_EQ(i->size(), (Vec2{200, 120}));
    // Corner 0 is the bottom left, which is also the pivot, so scaling leaves it at (1740, 400).
    EXPECT_EQ(i->corners[0], (Vec2{p->min.x + 20, p->max.y - 20}));
    iconGo.transform().setLocalEulerAngles({0, 0, 90});
    i = icon.screenRect(canvas, screen);
    ASSERT_TRUE(i->rotated);
    // The widget's bottom-right corner swings up above the pivot (anticlockwise).
    EXPECT_NEAR(i->corners[3].x, p->min.x + 20, 1e-3f);
    // The corner was 200 pixels to the right of the pivot and is now 200 above it, at (1740, 200).
    EXPECT_NEAR(i->corners[3].y, p->max.y - 20 - 200, 1e-3f);
    EXPECT_TRUE(i->contains({p->min.x + 20 - 60, p->max.y - 20 - 100}));
    // The point (1800, 300) lay inside the icon before the turn and is outside now, so contains
    // has to test the turned shape and not the old upright one. The turned icon covers x from 1620
    // to 1740.
    EXPECT_FALSE(i->contains({p->min.x + 20 + 60, p->max.y - 20 - 100}));

    // Not under this canvas: no placement.
    auto& stray = w.make("Stray").addComponent<RectTransform>();
    EXPECT_FALSE(stray.screenRect(canvas, screen));
}

TEST(Canvas, ScaleFactorBlendsWidthAndHeight) {
    Canvas c;
    c.matchWidthOrHeight = 0;
    // Width alone decides here: 640 is half of the 1280 reference width, although the height
    // matches its 720 fully.
    EXPECT_FLOAT_EQ(c.scaleFactor({640, 720}), 0.5f);
    c.matchWidthOrHeight = 1;
    EXPECT_FLOAT_EQ(c.scaleFactor({640, 720}), 1);
    c.matchWidthOrHeight = 0.5f;
    // The ratios are 2 for the width and 0.5 for the height. Their plain average would be 1.25;
    // the expected 1 needs a blend of the logarithms, where doubling and halving cancel out.
    EXPECT_FLOAT_EQ(c.scaleFactor({2560, 360}), 1);
}

// ---- scroll views --------------------------------------------------------------------------------

TEST(ScrollRect, NormalizedPositionMovesTheContent) {
    TestWorld w;
    auto& view = w.make("Scroll");
    auto& viewRt = view.addComponent<RectTransform>();
    viewRt.size = {400, 100};
    auto& scroll = view.addComponent<ScrollRect>();
    auto& strip = w.make("Days", &view.transform()).addComponent<RectTransform>();
    strip.size = {1400, 100};
    // Anchored and pivoted at the left edge, the strip shows its left end at x = 0, and scrolling
    // to the right makes x negative.
    strip.anchor = {0, 0.5f};
    strip.pivot = {0, 0.5f};
    scroll.content = strip;
    scroll.vertical = false;
    std::vector<Vec2> seen;
    scroll.onValueChanged.addListener([&](Vec2 p) { seen.push_back(p); });

    scroll.setNormalizedPosition({1, 0.3f});  // the right end; the vertical axis is off
    // The 0.3 is ignored, and the axis that is switched off reads as 1.
    EXPECT_EQ(scroll.normalizedPosition(), (Vec2{1, 1}));
    // The content is 1400 wide in a view of 400, which leaves 1000 to scroll; position 1 is
    // therefore x = -1000.
    EXPECT_FLOAT_EQ(strip.anchoredPosition.x, -1000);
    scroll.setNormalizedPosition({2, 0});  // clamped: no change
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_TRUE(scroll.dragBy({500, 0}));  // dragging right shows more of the left
    // The drag moves the content from -1000 to -500, half of the 1000 available.
    EXPECT_FLOAT_EQ(scroll.normalizedPosition().x, 0.5f);
    EXPECT_FLOAT_EQ(strip.anchoredPosition.x, -500);
}

}  // namespace
