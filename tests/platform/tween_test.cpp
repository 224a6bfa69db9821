/*
 * Steps tweens through a simulated world frame by frame and checks the values, callbacks and log
 * lines they leave behind. A test creates a TestWorld first, starts its tweens on a Holder or on
 * engine objects, advances time with frames() and compares the result with plain arithmetic:
 * elapsed time over duration, bent by the ease, times the distance. Callbacks write to locals of
 * the test by reference or pointer, so what they touch has to live as long as the tween can still
 * step. The parameterised suites run one body over a table of eases or clocks.
 */
#include "platform/tween.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/image.h"
#include "support/test_world.h"

using namespace engine;

namespace {

// Frames of 0.1 s throughout, so a 1-second tween started between frames is halfway after 5.
constexpr double kFrame = 0.1;

// The getter and setter capture this, so a Holder must stay alive and in place while its tween can
// step; a copy would leave the callbacks working on the original. The sets counter shows how many
// steps wrote a value, which the value alone cannot tell.
struct Holder {
    float value = 0;
    int sets = 0;
    Tween to(float end, float duration) {
        return tween::to([this] { return value; },
                         [this](float v) {
                             value = v;
                             ++sets;
                         },
                         end, duration);
    }
};

// Compares the whole tag, so a test can check that a failure was reported an exact number of times
// and not just that its text appeared.
int linesWithTag(const TestWorld& w, const std::string& tag) {
    int n = 0;
    for (const auto& l : w.logLines())
        if (l.tag == tag) ++n;
    return n;
}

// ---- easing --------------------------------------------------------------------------------------

TEST(Ease, EveryEaseRunsFromStartToEnd) {
    // Casting the loop counter back to Ease relies on the enumerators from OutQuad to OutFlash
    // having consecutive values. An ease added between them is covered without touching the test;
    // one added after OutFlash is not.
    for (int e = static_cast<int>(Ease::OutQuad); e <= static_cast<int>(Ease::OutFlash); ++e) {
        EXPECT_NEAR(evaluateEase(static_cast<Ease>(e), 0), 0, 1e-5f) << e;
        EXPECT_NEAR(evaluateEase(static_cast<Ease>(e), 1), 1, 1e-5f) << e;
    }
    // The curves are sampled at 1001 points because the two eases differ between their ends:
    // out-back has to rise above 1 by more than 0.05, while out-flash must never pass 1.
    float backPeak = 0, flashPeak = 0;
    for (int i = 0; i <= 1000; ++i) {
        backPeak = std::max(backPeak, evaluateEase(Ease::OutBack, i / 1000.f));
        flashPeak = std::max(flashPeak, evaluateEase(Ease::OutFlash, i / 1000.f));
    }
    EXPECT_GT(backPeak, 1.05f);
    EXPECT_LE(flashPeak, 1.f);
    // Out-flash reaches the end early, dips and comes back.
    EXPECT_NEAR(evaluateEase(Ease::OutFlash, 1.f / 6), 1, 1e-5f);
    EXPECT_LT(evaluateEase(Ease::OutFlash, 1.f / 3), 0.9f);
}

// When setEase is false the ease field is ignored and the tween keeps its default.
struct HalfwayCase {
    const char* name;
    bool setEase;
    Ease ease;
    float expect;  // a tween from 0 to 10 over 1 s, after 0.5 s
};

class TweenHalfway : public ::testing::TestWithParam<HalfwayCase> {};

TEST_P(TweenHalfway, ValueAtHalfway) {
    const HalfwayCase c = GetParam();
    TestWorld w(kFrame);
    Holder h;
    Tween t = h.to(10, 1);
    if (c.setEase) t.setEase(c.ease);
    w.frames(5);
    EXPECT_NEAR(h.value, c.expect, 1e-3f);
    EXPECT_TRUE(t.isActive());
}

// Out-quad at half time gives 1 - 0.5 * 0.5 = 0.75, hence 7.5 without any setEase call. Out-back
// gives 1 - 2.70158 * 0.125 + 1.70158 * 0.25 = 1.0877, hence about 10.877. The two symmetric
// curves cross the middle at exactly half.
INSTANTIATE_TEST_SUITE_P(Eases, TweenHalfway,
                         ::testing::Values(HalfwayCase{"default_out_quad", false, Ease::Linear, 7.5f},
                                           HalfwayCase{"linear", true, Ease::Linear, 5},
                                           // Past the end already: out-back overshoots and settles back.
                                           HalfwayCase{"out_back", true, Ease::OutBack, 10.877f},
                                           HalfwayCase{"in_out_sine", true, Ease::InOutSine, 5}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// ---- completion and killing ----------------------------------------------------------------------

TEST(Tween, CompletesOnceExactlyAtTheEnd) {
    TestWorld w(kFrame);
    Holder h;
    h.value = 2;
    int done = 0;
    // Out-back approaches the end from above, so landing on exactly 10 requires the last step to
    // write the end value itself and not a nearly finished curve.
    Tween t = h.to(10, 1).setEase(Ease::OutBack).onComplete([&] { ++done; });
    w.frames(9);
    EXPECT_EQ(done, 0);
    w.frames(1);
    EXPECT_EQ(done, 1);
    EXPECT_FLOAT_EQ(h.value, 10);
    w.frames(10);
    EXPECT_EQ(done, 1);
    // Ten steps, ten writes: the final value is not set twice, and the ten idle frames afterwards
    // write nothing.
    EXPECT_EQ(h.sets, 10);
    EXPECT_FALSE(t.isActive());
    // A handle still converts to true after its tween has ended; it tells that a tween was once
    // attached, while isActive tells whether it still runs.
    EXPECT_TRUE(static_cast<bool>(t));
}

TEST(Tween, KillStopsWhereItStandsOrCompletes) {
    TestWorld w(kFrame);
    Holder a, b;
    int doneA = 0, doneB = 0;
    Tween ta = a.to(10, 1).setEase(Ease::Linear).onComplete([&] { ++doneA; });
    Tween tb = b.to(10, 1).setEase(Ease::Linear).onComplete([&] { ++doneB; });
    w.frames(3);
    ta.kill();
    // Killing with completion takes effect inside the call: b jumps from 3 to 10 and its callback
    // runs before another frame passes. The plain kill leaves a at 3 and stays silent.
    tb.kill(true);
    EXPECT_NEAR(a.value, 3, 1e-4f);
    EXPECT_FLOAT_EQ(b.value, 10);
    EXPECT_EQ(doneB, 1);
    w.frames(10);
    ta.kill(true);  // already ended: nothing
    tb.kill(true);
    EXPECT_NEAR(a.value, 3, 1e-4f);
    EXPECT_EQ(doneA, 0);
    EXPECT_EQ(doneB, 1);
    EXPECT_FALSE(ta.isActive());
}

TEST(Tween, KillAllOfATargetLeavesTheOthersRunning) {
    TestWorld w(kFrame);
    auto& wheel = w.make("WheelLeft");
    auto& other = w.make("WheelRight");
    auto& gauge = w.make("Gauge").addComponent<Image>();
    gauge.setFillAmount(0);
    Holder camera;
    // The camera tween has no target object, so a group is the means used here to kill it together
    // with others of its kind.
    const TweenGroup cameraGroup = tween::newGroup();

    int wheelDone = 0;
    tween::scale(wheel.transform(), 2, 1).onComplete([&] { ++wheelDone; });
    tween::localMove(wheel.transform(), {0, 1, 0}, 1);
    tween::scale(other.transform(), 2, 1).setEase(Ease::Linear);
    tween::fill(gauge, 1, 1).setEase(Ease::Linear);
    camera.to(9, 1).setEase(Ease::Linear).setGroup(cameraGroup);
    w.frames(5);

    tween::killAll(wheel.transform());
    tween::killAll(cameraGroup);
    // Read after the kill, so the comparison below shows that the kill really stopped the scaling;
    // ten more frames would otherwise have carried it to 2.
    const Vec3 wheelScale = wheel.transform().localScale();
    w.frames(10);
    EXPECT_EQ(wheel.transform().localScale(), wheelScale);
    EXPECT_EQ(wheelDone, 0);
    EXPECT_NEAR(camera.value, 4.5f, 1e-4f);
    EXPECT_EQ(other.transform().localScale(), (Vec3{2, 2, 2}));
    EXPECT_FLOAT_EQ(gauge.fillAmount(), 1);

    // Killing by object reaches its image's tweens too; killing by image only those.
    tween::fill(gauge, 0, 1);
    tween::scale(gauge.transform(), 3, 1);
    // The cast picks the overload for a component. The scale tween belongs to the transform and
    // therefore survives, which is why the object still counts as tweening below.
    tween::killAll(static_cast<const Component&>(gauge));
    auto& tm = w.engine().service<TweenManager>();
    EXPECT_FALSE(tm.isTweening(static_cast<const Component&>(gauge)));
    EXPECT_TRUE(tm.isTweening(gauge.gameObject()));
    tween::killAll(gauge.gameObject());
    // Zero for the whole manager also shows that the tweens finished or killed earlier in the test
    // are no longer counted.
    EXPECT_EQ(tm.activeCount(), 0u);
}

// ---- timing --------------------------------------------------------------------------------------

TEST(Tween, ZeroSecondTweenCompletesInTheNextTweenPhaseEvenWhenPaused) {
    TestWorld w(kFrame);
    auto& img = w.make("Control").addComponent<Image>();
    img.color = Color::black();
    int done = 0;
    // With the scale at 0 the scaled clock never advances, so a tween that waited for time to pass
    // would hang here. A zero duration needs none.
    Time::setTimeScale(0);
    tween::color(img, Color::white(), 0).onComplete([&] { ++done; });
    // Nothing runs inside the starting call, so the completion chained after it is honoured.
    EXPECT_EQ(img.color, Color::black());
    EXPECT_EQ(done, 0);
    w.frames(1);
    EXPECT_EQ(img.color, Color::white());
    EXPECT_EQ(done, 1);
    w.frames(3);
    EXPECT_EQ(done, 1);
}

TEST(Tween, StartedFromUpdateItStepsInTheSameFrame) {
    TestWorld w(kFrame);
    struct Starter : Component {
        Image* img = nullptr;
        void Update() override {
            // The test runs a single frame, so this relies on the first frame being number 1. The
            // tween phase has to come after Update for the fill to reach 0 within that frame.
            if (Time::frameCount() == 1) tween::fill(*img, 0, 0);
        }
    };
    auto& go = w.make("Bar");
    auto& img = go.addComponent<Image>();
    go.addComponent<Starter>().img = &img;
    w.frames(1);
    EXPECT_FLOAT_EQ(img.fillAmount(), 0);
}

struct ClockCase {
    const char* name;
    bool realtime;
    float timeScale;
    int frames;
    float expect;  // linear 0 → 1 over 1 s
};

class TweenClocks : public ::testing::TestWithParam<ClockCase> {};

TEST_P(TweenClocks, ScaledOrRealTime) {
    const ClockCase c = GetParam();
    TestWorld w(kFrame);
    Holder h;
    Time::setTimeScale(c.timeScale);
    // The returned handle is dropped at once; a tween runs on without one.
    h.to(1, 1).setEase(Ease::Linear).setUpdate(c.realtime);
    w.frames(c.frames);
    EXPECT_NEAR(h.value, c.expect, 1e-4f);
}

// Scaled time is frames * 0.1 * scale: 100 frames at 0.05 make 0.5 s, and 10 make 0.05 s. The
// real-time rows ignore the scale, so 5 frames give 0.5 s even when paused, and 15 frames stay at
// the end value.
INSTANTIATE_TEST_SUITE_P(Clocks, TweenClocks,
                         ::testing::Values(ClockCase{"scaled_1", false, 1, 5, 0.5f},
                                           ClockCase{"scaled_paused", false, 0, 20, 0},
                                           ClockCase{"scaled_slow_motion", false, 0.05f, 100, 0.5f},
                                           ClockCase{"scaled_slow_motion_short", false, 0.05f, 10, 0.05f},
                                           ClockCase{"real_paused", true, 0, 5, 0.5f},
                                           ClockCase{"real_slow_motion", true, 0.05f, 5, 0.5f},
                                           ClockCase{"real_done", true, 0, 15, 1}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(Tween, DelayedTweenStartsFromWhereItsTargetStandsWhenTheDelayEnds) {
    TestWorld w(kFrame);
    auto& cam = w.make("Cam");
    tween::move(cam.transform(), {10, 0, 0}, 1).setEase(Ease::Linear).setDelay(0.5f);
    w.frames(3);
    EXPECT_EQ(cam.transform().position(), Vec3::zero());
    cam.transform().setPosition({4, 0, 0});
    w.frames(7);  // 0.5 s of delay, then 0.5 s of the move
    // The move starts from 4, so half of it gives 4 + (10 - 4) / 2 = 7. A start read when the
    // tween was created would give 5.
    EXPECT_NEAR(cam.transform().position().x, 7, 1e-3f);
}

// ---- targets and errors --------------------------------------------------------------------------

TEST(Tween, DestroyedTargetEndsSilently) {
    TestWorld w(kFrame);
    struct Camera : Component {
        float distance = 5;
    };
    auto& car = w.make("Car");
    auto& camGo = w.make("VehicleCamera");
    auto& cam = camGo.addComponent<Camera>();
    int calls = 0, done = 0;
    Camera* raw = &cam;
    tween::move(car.transform(), {0, 0, 50}, 1).onComplete([&] { ++done; });
    tween::to([raw] { return raw->distance; },
              [raw, &calls](float d) {
                  raw->distance = d;
                  ++calls;
              },
              9, 1)
        .setTarget(cam)
        .onComplete([&] { ++done; });
    w.frames(2);
    const int callsBefore = calls;
    w.engine().destroy(car);
    w.engine().destroy(camGo);
    w.frames(20);
    EXPECT_EQ(calls, callsBefore);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(w.errorLines(), 0);
    EXPECT_EQ(w.engine().service<TweenManager>().activeCount(), 0u);
}

TEST(Tween, AFailingSetterOrCallbackEndsOnlyItsOwnTween) {
    TestWorld w(kFrame);
    int badSets = 0, badDone = 0, goodDone = 0;
    Holder good;
    tween::to([] { return 0.f; },
              [&](float) {
                  ++badSets;
                  throw EngineError("setter went wrong");
              },
              1, 1)
        .onComplete([&] { ++badDone; });
    tween::value(0, 1, 0.2f, [](float) {}).onComplete([] { throw EngineError("callback went wrong"); });
    good.to(1, 1).onComplete([&] { ++goodDone; });
    w.frames(15);
    // One call only: the tween ends at the first throw and is not retried each frame, so its
    // completion callback never runs either.
    EXPECT_EQ(badSets, 1);
    EXPECT_EQ(badDone, 0);
    EXPECT_EQ(goodDone, 1);
    EXPECT_FLOAT_EQ(good.value, 1);
    // One line for the setter and one for the callback. The good tween runs beside both and still
    // finishes within the 15 frames.
    EXPECT_EQ(linesWithTag(w, "Tween"), 2);
    EXPECT_TRUE(w.logged("setter went wrong"));
    EXPECT_TRUE(w.logged("callback went wrong"));
}

TEST(Tween, CompletionCallbacksThatStartAndKillTweens) {
    TestWorld w(kFrame);
    Holder first, follow, victim;
    int victimDone = 0, followDone = 0;
    Tween victimTween = victim.to(10, 1).setEase(Ease::Linear).onComplete([&] { ++victimDone; });
    first.to(1, 0.3f).onComplete([&] {
        victimTween.kill();
        follow.to(5, 0.2f).setEase(Ease::Linear).onComplete([&] { ++followDone; });
    });
    w.frames(3);  // the first one ends in frame 3; the one it starts steps from frame 4
    // Three steps of 1 each: the victim had already moved in frame 3 when the callback killed it.
    EXPECT_NEAR(victim.value, 3, 1e-4f);
    EXPECT_FLOAT_EQ(follow.value, 0);
    w.frames(1);
    // One step of 0.1 s out of 0.2 s covers half of the way to 5. Had the tween also stepped in
    // the frame that started it, it would already be at 5.
    EXPECT_NEAR(follow.value, 2.5f, 1e-4f);
    w.frames(10);
    EXPECT_EQ(followDone, 1);
    EXPECT_FLOAT_EQ(follow.value, 5);
    EXPECT_NEAR(victim.value, 3, 1e-4f);
    EXPECT_EQ(victimDone, 0);
}

TEST(Tween, AnOldHandleNeverReachesANewerTweenInItsSlot) {
    TestWorld w(kFrame);
    Holder a, b;
    Tween old = a.to(1, 0);
    w.frames(1);
    EXPECT_FALSE(old.isActive());
    Tween fresh = b.to(1, 1);  // takes the freed slot
    old.kill(true);
    // On a stale handle these calls must do nothing. If they reached the fresh tween, the delay
    // would hold b at 0 or the linear ease would give 0.5; the expected 0.75 is the default
    // out-quad at half time.
    old.setDelay(5).setEase(Ease::Linear);
    EXPECT_TRUE(fresh.isActive());
    w.frames(5);
    EXPECT_NEAR(b.value, 0.75f, 1e-4f);
    EXPECT_FALSE(Tween{}.isActive());
    // An empty handle accepts the call and ignores it.
    Tween{}.kill(true);
}

TEST(Tween, TweensWithoutATargetEndWithTheirScene) {
    TestWorld w(kFrame);
    Engine& e = w.engine();
    e.registerScene({"A", [](Engine&) {}});
    e.registerScene({"B", [](Engine&) {}});
    ASSERT_TRUE(e.loadSceneNow("A"));
    auto& keeper = w.make("Keeper");
    // The keeper outlives scene A, and through setTarget so does its tween, which goes on counting
    // across the load: 2 + 3 frames make 0.5.
    e.dontDestroyOnLoad(keeper);
    Holder loose, kept;
    int looseSets = 0;
    tween::to([] { return 0.f; }, [&](float) { ++looseSets; }, 1, 1);
    kept.to(1, 1).setTarget(keeper).setEase(Ease::Linear);
    w.frames(2);
    ASSERT_TRUE(e.loadSceneNow("B"));
    // Taken after the load, so only steps made in scene B could raise the count.
    const int setsBefore = looseSets;
    w.frames(3);
    EXPECT_EQ(looseSets, setsBefore);
    EXPECT_NEAR(kept.value, 0.5f, 1e-4f);
}

}  // namespace
