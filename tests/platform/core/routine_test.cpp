/*
 * Runs coroutines on components frame by frame and checks in which frame they resume and what ends
 * them. Waiter supplies most of the routines, which write the frame number to resumedAt when they
 * get past a wait; the tests start them with startCoroutine, run some frames and read that list.
 * Nothing resumes between frames, so the number of frames run decides how many entries there can
 * be. The scheduler's count of running routines shows whether an ended one is really gone.
 */
#include <gtest/gtest.h>

#include "platform/core/routine_scheduler.h"
#include "support/test_world.h"

using namespace engine;

namespace {

class Waiter : public Component {
  public:
    std::vector<std::uint64_t> resumedAt;  // frame numbers
    Routine waitScaled(float s) {
        // Counts scaled game time, so at time scale 0 a wait longer than zero does not end.
        co_await wait::seconds(s);
        resumedAt.push_back(Time::frameCount());
    }
    Routine waitReal(float s) {
        co_await wait::realtime(s);
        resumedAt.push_back(Time::frameCount());
    }
    Routine waitFrames(int n) {
        for (int i = 0; i < n; ++i) {
            co_await wait::frame();
            resumedAt.push_back(Time::frameCount());
        }
    }
    // Adds 1000 to its entry, so that it can be told from the parent's in the shared list. With n
    // = 0 it ends without waiting at all.
    Routine child(int n) {
        for (int i = 0; i < n; ++i) co_await wait::frame();
        resumedAt.push_back(1000 + Time::frameCount());
    }
    Routine parent() {
        // Awaiting another Routine holds the parent here until the child has run to its end.
        co_await child(2);
        resumedAt.push_back(Time::frameCount());
        co_await child(0);
        resumedAt.push_back(2000 + Time::frameCount());
    }
    Routine failing() {
        // Puts the raise after a wait, so the error comes out when the routine is resumed, not on
        // its first run.
        co_await wait::frame();
        raise("routine went wrong");
    }
};

struct ClockCase {
    const char* name;
    float timeScale;
    bool realtime;
    float seconds;
    int expectFrame;  // -1: never within the run
};

class RoutineClocks : public ::testing::TestWithParam<ClockCase> {};

// A wait ends in the first frame whose clock has reached it. At scale 0.05 a frame adds 0.005 s of
// game time: nine frames make 0.045 s, ten make 0.05 s, so 0.0475 s ends in frame 10. In real time
// 0.25 s falls between frames 2 and 3 and ends in frame 3. A wait of zero ends in frame 1, even
// when paused.
TEST_P(RoutineClocks, ResumeFrameOnEachClock) {
    const ClockCase c = GetParam();
    TestWorld w(0.1);
    auto& wt = w.make("W").addComponent<Waiter>();
    Time::setTimeScale(c.timeScale);
    wt.startCoroutine(c.realtime ? wt.waitReal(c.seconds) : wt.waitScaled(c.seconds));
    w.frames(60);
    if (c.expectFrame < 0) {
        EXPECT_TRUE(wt.resumedAt.empty());
    } else {
        ASSERT_EQ(wt.resumedAt.size(), 1u);
        EXPECT_EQ(wt.resumedAt[0], static_cast<std::uint64_t>(c.expectFrame));
    }
}

// Frames are 0.1 s; routines start before frame 1.
INSTANTIATE_TEST_SUITE_P(Clocks, RoutineClocks,
                         ::testing::Values(ClockCase{"scaled_1", 1, false, 0.5f, 5},
                                           ClockCase{"scaled_005", 0.05f, false, 0.0475f, 10},
                                           ClockCase{"scaled_0", 0, false, 0.1f, -1},
                                           ClockCase{"scaled_zero_seconds_paused", 0, false, 0, 1},
                                           ClockCase{"real_1", 1, true, 0.5f, 5},
                                           ClockCase{"real_005", 0.05f, true, 0.5f, 5},
                                           ClockCase{"real_0", 0, true, 0.25f, 3},
                                           ClockCase{"real_zero_paused", 0, true, 0, 1}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(Routine, ZeroSecondWaitNeverResumesInTheFrameItStarted) {
    TestWorld w;
    struct Starter : Component {
        Waiter* target = nullptr;
        std::uint64_t startedAt = 0;
        void Update() override {
            // Zero stands for "not started yet", which works because the first frame has number 1.
            // The routine is thus started once.
            if (startedAt) return;
            startedAt = Time::frameCount();
            // Update comes before the routine phase of the same frame, so a wait of zero could
            // already end there. The test wants it to end one frame later.
            target->startCoroutine(target->waitReal(0));
        }
    };
    auto& wt = w.make("W").addComponent<Waiter>();
    auto& s = w.make("S").addComponent<Starter>();
    s.target = &wt;
    Time::setTimeScale(0);
    w.frames(3);
    ASSERT_EQ(wt.resumedAt.size(), 1u);
    EXPECT_EQ(wt.resumedAt[0], s.startedAt + 1);
}

// A routine belongs to its object: hiding or destroying the object ends it, disabling only the
// component does not (even when the object is hidden later, it ends then).
TEST(Routine, EndsWhenItsObjectIsHiddenOrDestroyedOrItIsStopped) {
    enum class How { Hide, Destroy, Stop, StopAll, DisableThenHide };
    for (How how : {How::Hide, How::Destroy, How::Stop, How::StopAll, How::DisableThenHide}) {
        SCOPED_TRACE(static_cast<int>(how));
        TestWorld w;
        auto& wt = w.make("W").addComponent<Waiter>();
        // Ten waits, of which two are used up before the switch. Eight remain, so a routine that
        // was still alive would add entries in the five frames that follow.
        RoutineHandle h = wt.startCoroutine(wt.waitFrames(10));
        w.frames(2);
        ASSERT_EQ(wt.resumedAt.size(), 2u);
        switch (how) {
            case How::Hide:
                wt.gameObject().setActive(false);
                break;
            case How::Destroy:
                w.engine().destroy(wt.gameObject());
                break;
            case How::Stop:
                wt.stopCoroutine(h);
                break;
            case How::StopAll:
                wt.stopAllCoroutines();
                break;
            case How::DisableThenHide:
                wt.setEnabled(false);
                wt.gameObject().setActive(false);
                break;
        }
        // The component goes with its object, so wt must not be touched after these frames. This
        // case checks the scheduler's count and leaves the loop.
        if (how == How::Destroy) {
            w.frames(5);
            EXPECT_EQ(w.engine().routines().running(), 0u);
            continue;
        }
        w.frames(5);
        EXPECT_EQ(wt.resumedAt.size(), 2u);
        // Puts back both switches, so that a routine which was merely paused would go on and show
        // up in the list.
        if (how == How::DisableThenHide) wt.setEnabled(true);
        if (how == How::Hide || how == How::DisableThenHide) wt.gameObject().setActive(true);
        w.frames(5);
        EXPECT_EQ(wt.resumedAt.size(), 2u) << "a routine does not come back with its owner";
        EXPECT_EQ(w.engine().routines().running(), 0u);
    }
}

TEST(Routine, RunsOnWhileOnlyItsComponentIsDisabled) {
    TestWorld w;
    auto& wt = w.make("W").addComponent<Waiter>();
    wt.startCoroutine(wt.waitFrames(6));
    w.frames(2);
    ASSERT_EQ(wt.resumedAt.size(), 2u);
    wt.setEnabled(false);
    w.frames(2);
    EXPECT_EQ(wt.resumedAt.size(), 4u) << "disabling the component does not stop its routine";
    // And a disabled component on a shown object may start one.
    wt.resumedAt.clear();
    // The object is still shown, which is what counts for a start. The handle tests true when the
    // routine was accepted.
    EXPECT_TRUE(wt.startCoroutine(wt.waitFrames(1)));
    w.frames(4);
    // The first routine had made four of its six waits, so two are left; the new one adds one.
    EXPECT_EQ(wt.resumedAt.size(), 3u) << "the rest of the first routine and the new one";
}

// Awake runs before the component is enabled; a routine it starts must still run.
class StartsInAwake : public Component {
  public:
    int steps = 0;
    bool started = false;
    // Keeps whether the handle was valid, so the test can tell a refused start from a routine that
    // was accepted but did not run.
    void Awake() override { started = static_cast<bool>(startCoroutine(run())); }
    Routine run() {
        for (int i = 0; i < 3; ++i) {
            co_await wait::frame();
            ++steps;
        }
    }
};

TEST(Routine, ARoutineStartedInAwakeRuns) {
    TestWorld w;
    auto& c = w.make("W").addComponent<StartsInAwake>();
    EXPECT_TRUE(c.started);
    // Two frames more than the three waits need, so the count also shows that the routine stops by
    // itself.
    w.frames(5);
    EXPECT_EQ(c.steps, 3);
    EXPECT_FALSE(w.logged("cannot start a routine"));
}

TEST(Routine, StartingOnHiddenObjectLogsAndReturnsEmptyHandle) {
    TestWorld w;
    auto& wt = w.make("W").addComponent<Waiter>();
    wt.gameObject().setActive(false);
    // A refused start does not raise: the caller gets a handle that tests false, and the reason
    // goes to the log.
    EXPECT_FALSE(wt.startCoroutine(wt.waitFrames(1)));
    EXPECT_TRUE(w.logged("cannot start a routine"));
}

TEST(Routine, AwaitingAChildRunsItToItsEnd) {
    TestWorld w;
    auto& wt = w.make("W").addComponent<Waiter>();
    wt.startCoroutine(wt.parent());
    w.frames(5);
    // child(2) ends in frame 2; the parent goes on in the same routine phase or the next.
    ASSERT_EQ(wt.resumedAt.size(), 4u);
    EXPECT_EQ(wt.resumedAt[0], 1002u);
    EXPECT_LE(wt.resumedAt[1], 3u);
    EXPECT_GE(wt.resumedAt[2], 1000u + wt.resumedAt[1]);
    // The entries before and after child(0) carry the same frame number, so the child's own entry
    // between them was written in that frame too.
    EXPECT_EQ(wt.resumedAt[3], 2000u + wt.resumedAt[1]) << "a child that never waits does not cost a frame";
}

TEST(Routine, StoppingParentStopsItsChild) {
    TestWorld w;
    auto& wt = w.make("W").addComponent<Waiter>();
    RoutineHandle h = wt.startCoroutine(wt.parent());
    // After one frame the child is halfway through its two waits and has written nothing. Had it
    // outlived the parent, it would write 1002 in the next frame.
    w.frames(1);
    wt.stopCoroutine(h);
    w.frames(5);
    EXPECT_TRUE(wt.resumedAt.empty());
    EXPECT_EQ(w.engine().routines().running(), 0u);
}

TEST(Routine, ErrorInsideARoutineIsLoggedAndEndsOnlyThatRoutine) {
    TestWorld w;
    auto& wt = w.make("W").addComponent<Waiter>();
    wt.startCoroutine(wt.failing());
    // Shares the component with the failing routine, so its three entries show that the error did
    // not end the component's other routines.
    wt.startCoroutine(wt.waitFrames(3));
    w.frames(4);
    EXPECT_EQ(wt.resumedAt.size(), 3u);
    EXPECT_TRUE(w.logged("routine went wrong"));
    EXPECT_EQ(w.errorLines(), 1);
}

}  // namespace
