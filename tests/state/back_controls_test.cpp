// Which of two close controls is drawn on top, the one Back presses: a higher canvas order wins,
// then, under equal orders, the later root of the scene, the later sibling, and a child over its
// parent; hidden or not interactable controls are never pressed.
#include "state/back_controls.h"

#include <gtest/gtest.h>

#include "platform/ui/ui.h"
#include "support/test_world.h"

namespace {

using engine::GameObject;

TEST(BackControls, TheControlDrawnOnTopIsTheOneBackPresses) {
    TestWorld w;
    GameObject& low = w.make("Low");
    low.addComponent<engine::Canvas>().sortingOrder = 0;
    GameObject& high = w.make("High");
    high.addComponent<engine::Canvas>().sortingOrder = 5;
    GameObject& later = w.make("Later");
    later.addComponent<engine::Canvas>();
    GameObject& first = w.make("First", &low.transform());
    GameObject& second = w.make("Second", &low.transform());
    GameObject& inner = w.make("Inner", &first.transform());
    GameObject& onHigh = w.make("OnHigh", &high.transform());
    GameObject& onLater = w.make("OnLater", &later.transform());
    struct Case {
        const char* name;
        const GameObject& a;
        const GameObject& b;
        bool above;
    } cases[] = {
        {"a higher canvas order", onHigh, second, true},
        {"a lower canvas order, though later in the scene", second, onHigh, false},
        {"the later sibling", second, first, true},
        {"the earlier sibling", first, second, false},
        {"a child over its parent", inner, first, true},
        {"a parent under its child", first, inner, false},
        {"a later sibling over an earlier one's child", second, inner, true},
        {"the later root of an equal order", onLater, second, true},
        {"itself", first, first, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(backcontrols::drawnAbove(c.a, c.b), c.above);
    }

    // Of the listed controls, the clickable one on top; none clickable, none.
    auto& back = w.make("Back").addComponent<BackControls>();
    auto button = [](GameObject& go) { return &go.addComponent<engine::Button>(); };
    engine::Button* bFirst = button(first);
    engine::Button* bInner = button(inner);
    engine::Button* bHigh = button(onHigh);
    back.buttons = {bHigh, bFirst, bInner, nullptr};
    EXPECT_EQ(back.current(), bHigh);
    bHigh->interactable = false;
    EXPECT_EQ(back.current(), bInner);
    inner.setActive(false);
    EXPECT_EQ(back.current(), bFirst);
    low.setActive(false);
    EXPECT_EQ(back.current(), nullptr);
}

}  // namespace
