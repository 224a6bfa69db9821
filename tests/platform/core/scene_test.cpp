/*
 * Checks how scenes replace one another and how a frame turns elapsed time into fixed steps,
 * clocks and phases. The scene tests register small builder functions, ask for a load by name, by
 * index or in the background, and then run frames, because those requests are carried out by the
 * frame loop; loadSceneNow alone switches before it returns. The frame loop tests use components
 * and subsystems that count or record their calls, and compare the result with what the frame
 * length and time scale should give.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/test_world.h"

using namespace engine;

namespace {

class SceneFixture : public ::testing::Test {
  protected:
    TestWorld world{0.1};
    // Declared after world because it is initialised from it; members are built in the order they
    // are written.
    Engine& e = world.engine();
    std::vector<std::string> loaded;
    void SetUp() override {
        for (const char* name : {"Zero", "One", "Two"}) {
            // Scenes are numbered in the order they are registered, so "Two" has index 2. The last
            // value is the load time in seconds for a background load: 1.0 is ten of this world's
            // frames.
            e.registerScene(
                {name, [name](Engine& en) { en.createObject(std::string(name) + "Root"); }, 1.0f});
        }
        // Set before the first load, so "Zero" is in the list too.
        e.onSceneLoaded = [this](const std::string& n) { loaded.push_back(n); };
        ASSERT_TRUE(e.loadSceneNow("Zero"));
    }
};

TEST_F(SceneFixture, LoadReplacesSceneAtEndOfFrameAndLaterRequestWins) {
    struct Caller : Component {
        // A local struct cannot use the test's local variables, so the result goes out through a
        // pointer. The bool belongs to the test and is still there after the scene and this
        // component are gone.
        bool* sawOldSceneStill = nullptr;
        void Update() override {
            SceneManager::loadScene("One");
            SceneManager::loadScene(2);
            *sawOldSceneStill = SceneManager::activeSceneName() == "Zero";
            engine().destroy(*this);
        }
    };
    bool sawOld = false;
    world.make("Caller").addComponent<Caller>().sawOldSceneStill = &sawOld;
    world.frames(1);
    EXPECT_TRUE(sawOld) << "the switch waits until the caller's handler has returned";
    EXPECT_EQ(e.activeSceneName(), "Two");
    EXPECT_EQ(e.activeSceneIndex(), 2);
    // "One" is missing altogether: the earlier request is dropped, not carried out and then
    // replaced.
    EXPECT_EQ(loaded, (std::vector<std::string>{"Zero", "Two"}));
    EXPECT_EQ(e.find("ZeroRoot"), nullptr);
    EXPECT_NE(e.find("TwoRoot"), nullptr);
}

TEST_F(SceneFixture, UnknownNameOrIndexLogsOneErrorAndStays) {
    e.loadScene("Nowhere");
    e.loadScene(7);
    world.frames(2);
    EXPECT_EQ(e.activeSceneName(), "Zero");
    // One line for the name and one for the index. The background request below comes after this
    // count and reports failure through a handle that tests false.
    EXPECT_EQ(world.errorLines(), 2);
    EXPECT_TRUE(world.logged("Nowhere"));
    EXPECT_FALSE(e.loadSceneAsync("Nowhere"));
}

TEST_F(SceneFixture, SurvivingObjectsLiveOnAcrossLoads) {
    GameObject& keep = world.make("Keep");
    world.make("Child", &keep.transform());
    // Marks the parent alone; the child stays because it hangs below it. Two loads follow, to show
    // that the mark is not used up by the first.
    e.dontDestroyOnLoad(keep);
    e.loadScene("One");
    world.frames(1);
    e.loadScene("Two");
    world.frames(1);
    EXPECT_NE(e.find("Keep/Child"), nullptr);
    EXPECT_TRUE(keep.survivesLoads());
}

TEST_F(SceneFixture, BackgroundLoadHoldsAtPointNineUntilAllowed) {
    AsyncLoad op = e.loadSceneAsync("One");
    op.setAllowSceneActivation(false);
    float last = 0;
    // Thirty frames are 3 s, three times the load time, so it is the missing permission that holds
    // progress at 0.9, not a lack of time.
    for (int i = 0; i < 30; ++i) {
        world.frames(1);
        EXPECT_GE(op.progress(), last);
        last = op.progress();
        EXPECT_EQ(e.activeSceneName(), "Zero") << "the old scene stays active and responsive";
    }
    EXPECT_FLOAT_EQ(op.progress(), 0.9f);
    EXPECT_FALSE(op.isDone());
    op.setAllowSceneActivation(true);
    // The load is already complete up to the switch, so one frame is enough once it is allowed.
    world.frames(1);
    EXPECT_EQ(e.activeSceneName(), "One");
    EXPECT_TRUE(op.isDone());
    EXPECT_FLOAT_EQ(op.progress(), 1.f);
}

TEST_F(SceneFixture, BackgroundLoadTakesItsLoadTimeWhenAllowedFromTheStart) {
    AsyncLoad op = e.loadSceneAsync(1);
    world.frames(5);
    // Loading fills the range up to 0.9 and the rest belongs to the switch. Half of the load time
    // has passed, so progress is 0.5 * 0.9 = 0.45.
    EXPECT_NEAR(op.progress(), 0.45f, 1e-4f);
    world.frames(5);
    EXPECT_TRUE(op.isDone());
    EXPECT_EQ(e.activeSceneName(), "One");
}

TEST(SceneHandle, EmptyBackgroundLoadHandleRaisesInsteadOfCrashing) {
    AsyncLoad empty;
    // A default-made handle has no load behind it. Called outside a frame, the error reaches the
    // test directly instead of being caught and logged by the engine.
    EXPECT_THROW(empty.progress(), EngineError);
}

// A fixed step is 0.02 s of game time. At scale 0.05 a 0.02 s frame brings 0.001 s, so a step
// comes every 20 frames and 400 frames give 20. A 0.5 s frame is clamped to a third of a second,
// enough for 16 steps, but the cap allows 8, so three frames give 24.
TEST(FrameLoop, FixedStepsFollowScaledTimeAndCap) {
    struct Counter : Component {
        int fixed = 0, updates = 0;
        void FixedUpdate() override { ++fixed; }
        void Update() override { ++updates; }
    };
    struct Case {
        double frameTime;
        float scale;
        int frames;
        int fixed;
        double gameTime;  // seconds of scaled game time at the end
    };
    constexpr double kMaxFrame = 1.0 / 3.0;  // the longest frame the clock takes
    const Case cases[] = {
        {0.02, 1, 50, 50, 1.0},      // one step a frame
        {1.0 / 60, 1, 60, 50, 1.0},  // 50 steps a second whatever the frame rate
        {0.1, 1, 10, 50, 1.0},       // several steps in a long frame
        {0.1, 0, 10, 0, 0.0},        // none while paused
        {0.02, 0.05f, 400, 20, 0.4},
        // A long hitch is clamped and capped: the game slows instead of spiralling. The frame is
        // clamped to a third of a second, and the game clock moves only by the eight steps it
        // ran (0.16 s): the rest is dropped, not carried into the next frames.
        {2.0, 1, 1, 8, 0.16},
        {0.5, 1, 3, 24, 3 * 0.16},
        {0.12, 1, 5, 30, 0.6},  // six steps a frame: below the clamp and the cap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frameTime) + " s x " + std::to_string(c.scale) + ", " +
                     std::to_string(c.frames) + " frames");
        TestWorld w(c.frameTime);
        auto& k = w.make("K").addComponent<Counter>();
        Time::setTimeScale(c.scale);
        w.frames(c.frames);
        // One step of slack, because summed frame times can end just short of a step boundary or
        // just past it.
        EXPECT_NEAR(k.fixed, c.fixed, 1);
        EXPECT_EQ(k.updates, c.frames);
        EXPECT_NEAR(Time::time(), c.gameTime, 1e-5);
        // This clock is clamped but knows no step cap: a 2 s frame moves it by a third of a
        // second, game time by 0.16 s and real time by the full 2 s.
        EXPECT_NEAR(Time::unscaledTime(), c.frames * std::min(c.frameTime, kMaxFrame), 1e-5);
        EXPECT_NEAR(Time::realtimeSinceStartup(), c.frames * c.frameTime, 1e-5) << "real time is not clamped";
        // After the run, a frame at 50 steps a second takes one step (two at most, from what
        // was left over): a hitch leaves no backlog of steps behind it.
        if (c.scale == 1) {
            // Checked at scale 1 alone, since at the smaller scales a 0.02 s frame brings less
            // than a whole step of game time and might run none.
            const int before = k.fixed;
            w.engine().frame(0.02);
            EXPECT_GE(k.fixed - before, 1);
            EXPECT_LE(k.fixed - before, 2);
        }
    }
}

TEST(FrameLoop, ClocksAndFrameCount) {
    TestWorld w(0.1);
    Time::setTimeScale(0.5f);
    w.frames(10);
    EXPECT_EQ(Time::frameCount(), 10u);
    EXPECT_NEAR(Time::time(), 0.5, 1e-5);
    EXPECT_NEAR(Time::unscaledTime(), 1.0, 1e-5);
    EXPECT_NEAR(Time::realtimeSinceStartup(), 1.0, 1e-5);
    EXPECT_NEAR(Time::deltaTime(), 0.05f, 1e-6);
    // One long frame after 1.0 s of real time: the real clock goes to 6.0, while the frame's
    // unscaled delta stops at the maximum.
    w.engine().frame(5.0);
    EXPECT_NEAR(Time::unscaledDeltaTime(), w.engine().time().maximumDeltaTime, 1e-6)
        << "frame time is capped";
    EXPECT_NEAR(Time::realtimeSinceStartup(), 6.0, 1e-5) << "real time is not";
    EXPECT_THROW(Time::setTimeScale(-1), EngineError);
}

TEST(FrameLoop, PhasesRunInTheWrittenOrder) {
    // Static so that the local structs below can write to it. It keeps its content between runs of
    // the test, hence the clear.
    static std::vector<std::string> order;
    order.clear();
    struct Phases : Component {
        Routine r() {
            for (;;) {
                co_await wait::frame();
                order.push_back("routine");
            }
        }
        void Start() override {
            order.push_back("Start");
            startCoroutine(r());
        }
        void FixedUpdate() override { order.push_back("FixedUpdate"); }
        void Update() override { order.push_back("Update"); }
        void LateUpdate() override { order.push_back("LateUpdate"); }
    };
    // Marks the engine's own phases, so that they show up in the same list between the component
    // callbacks.
    struct Probe : Subsystem {
        void physicsStep(float) override { order.push_back("physics"); }
        void dispatchContacts() override { order.push_back("contacts"); }
        void tweens(float, float) override { order.push_back("tweens"); }
        void draw() override { order.push_back("draw"); }
        void endOfFrame() override { order.push_back("end"); }
    } probe;
    // Exactly one fixed step a frame, so FixedUpdate and physics appear once per frame in the
    // expected list.
    TestWorld w(0.02);
    w.engine().addSubsystem(&probe);
    w.make("P").addComponent<Phases>();
    w.frames(2);
    w.engine().removeSubsystem(&probe);
    const std::vector<std::string> frame = {"FixedUpdate", "physics",    "contacts", "Update", "routine",
                                            "tweens",      "LateUpdate", "draw",     "end"};
    // Start once, then eight entries for frame 1, which lacks the routine, and nine for frame 2:
    // 18 in all.
    std::vector<std::string> expected = {"Start"};
    for (const auto& s : frame) {
        if (s != "routine") expected.push_back(s);  // the routine's first wait ends in frame 2
    }
    expected.insert(expected.end(), frame.begin(), frame.end());
    EXPECT_EQ(order, expected);
}

}  // namespace

namespace {
// A service made for the first time from inside another service's frame call.
struct LateService : engine::Subsystem {
    explicit LateService(engine::Engine&) {}
    int ends = 0;
    void endOfFrame() override { ++ends; }
};
struct EarlyService : engine::Subsystem {
    explicit EarlyService(engine::Engine& e) : engine(e) {}
    engine::Engine& engine;
    void endOfFrame() override {
        // The first call creates the service while the engine is in the middle of its end-of-frame
        // calls; the later ones must return that same object.
        for (int i = 0; i < 3; ++i) engine.service<LateService>();
    }
};
}  // namespace

TEST(FrameLoop, ServiceMadeInsideAFrameCallJoinsSafely) {
    TestWorld w;
    w.engine().service<EarlyService>();
    w.frames(3);
    // Three frames, three calls: a service that joined a frame late would have 2.
    EXPECT_EQ(w.engine().service<LateService>().ends, 3)
        << "it is called in the frame it was made, and after";
}
