// The component lifecycle as game code relies on it, recorded call by call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_world.h"

using namespace engine;

namespace {

// Shared by all recorders, so calls on different objects land in one list in the order they
// happened. It outlives a single test, which is why the fixture empties it in SetUp.
std::vector<std::string> g_calls;

// Writes "<id>.<callback>" to the log. The id is read at the moment of the call, so a rename after
// addComponent on a shown object comes too late for Awake and OnEnable, which are then logged
// under "r".
class Recorder : public Component {
  public:
    std::string id = "r";
    // Lets a test act from inside Update. It runs after the entry is written, so whatever it
    // triggers is listed behind "<id>.Update".
    std::function<void(Recorder&)> onUpdate;
    void Awake() override { g_calls.push_back(id + ".Awake"); }
    void OnEnable() override { g_calls.push_back(id + ".OnEnable"); }
    void Start() override { g_calls.push_back(id + ".Start"); }
    void FixedUpdate() override { g_calls.push_back(id + ".FixedUpdate"); }
    void Update() override {
        g_calls.push_back(id + ".Update");
        if (onUpdate) onUpdate(*this);
    }
    void LateUpdate() override { g_calls.push_back(id + ".LateUpdate"); }
    void OnDisable() override { g_calls.push_back(id + ".OnDisable"); }
    void OnDestroy() override { g_calls.push_back(id + ".OnDestroy"); }
    void OnApplicationPause(bool p) override { g_calls.push_back(id + (p ? ".Pause" : ".Resume")); }
};

class Lifecycle : public ::testing::Test {
  protected:
    void SetUp() override { g_calls.clear(); }
    // A frame of exactly one fixed step, so the order is easy to read.
    TestWorld world{0.02};
    // Hands over the log and leaves an empty one, so an expectation sees just the calls since the
    // previous take. A bare take() drops the calls of the set-up.
    std::vector<std::string> take() { return std::exchange(g_calls, {}); }
};

using Calls = std::vector<std::string>;

// On a shown object addComponent runs Awake and OnEnable before it returns, while Start waits for
// the next frame and comes ahead of that frame's first fixed step.
TEST_F(Lifecycle, WholeOrderOfOneObjectFromCreationToDestroy) {
    GameObject& go = world.make("A");
    auto& r = go.addComponent<Recorder>();
    EXPECT_EQ(take(), (Calls{"r.Awake", "r.OnEnable"}));
    world.frames(1);
    EXPECT_EQ(take(), (Calls{"r.Start", "r.FixedUpdate", "r.Update", "r.LateUpdate"}));
    world.engine().destroy(go);
    EXPECT_TRUE(Ref<Recorder>(r)) << "a destroy takes effect at the end of the frame";
    Ref<Recorder> ref(r);
    world.frames(1);
    EXPECT_EQ(take(), (Calls{"r.OnDisable", "r.OnDestroy"})) << "no calls after the destroy request";
    EXPECT_FALSE(ref);
    // The plain reference r must not be used any more at this point; the Ref can still be asked,
    // and gives null.
    EXPECT_EQ(ref.get(), nullptr);
}

TEST_F(Lifecycle, BuilderDefersAwakeUntilFieldsAreSet) {
    Recorder* r = nullptr;
    {
        // The inner braces matter: Awake and OnEnable are held back until this scope object is
        // destroyed at the closing brace, which leaves room to set the id first.
        Engine::BuildScope scope(world.engine());
        r = &world.make("A").addComponent<Recorder>();
        r->id = "configured";
        EXPECT_TRUE(take().empty());
    }
    EXPECT_EQ(take(), (Calls{"configured.Awake", "configured.OnEnable"}));
}

// The id is set after addComponent, yet the log says "c.Awake": the hidden parent holds Awake back
// until activation. On a shown object the same line would have logged "r.Awake".
TEST_F(Lifecycle, HiddenObjectWakesAtFirstActivationAndParentHidesChildren) {
    GameObject& parent = world.make("P");
    GameObject& child = world.make("C", &parent.transform());
    parent.setActive(false);
    child.addComponent<Recorder>().id = "c";
    world.frames(2);
    EXPECT_TRUE(take().empty()) << "nothing is called on a hidden object, not even Awake";
    parent.setActive(true);
    // No frame has run since setActive(true), so both calls are made inside it. Start still has to
    // wait for a frame.
    EXPECT_EQ(take(), (Calls{"c.Awake", "c.OnEnable"}));
    world.frames(1);
    EXPECT_EQ(take(), (Calls{"c.Start", "c.FixedUpdate", "c.Update", "c.LateUpdate"}));
    parent.setActive(false);
    EXPECT_EQ(take(), (Calls{"c.OnDisable"}));
    // activeSelf is the child's own switch, which nobody has touched; activeInHierarchy also takes
    // the parent into account.
    EXPECT_TRUE(child.activeSelf());
    EXPECT_FALSE(child.activeInHierarchy());
    world.frames(1);
    EXPECT_TRUE(take().empty());
    parent.setActive(true);
    world.frames(1);
    EXPECT_EQ(take(), (Calls{"c.OnEnable", "c.FixedUpdate", "c.Update", "c.LateUpdate"}))
        << "re-enable calls OnEnable again but never a second Awake or Start";
}

TEST_F(Lifecycle, DisabledComponentGetsAwakeButNoOtherCallsUntilEnabled) {
    GameObject& go = world.make("A");
    Recorder* r = nullptr;
    {
        Engine::BuildScope scope(world.engine());
        r = &go.addComponent<Recorder>();
        // Has to happen inside the scope. Without it addComponent would already have called
        // OnEnable on the still enabled component.
        r->setEnabled(false);
    }
    EXPECT_EQ(take(), (Calls{"r.Awake"}));
    world.frames(1);
    EXPECT_TRUE(take().empty());
    r->setEnabled(true);
    world.frames(1);
    // The Start that was due in the component's first frame is not lost: it is made up for after
    // the first OnEnable, ahead of the fixed step.
    EXPECT_EQ(take(), (Calls{"r.OnEnable", "r.Start", "r.FixedUpdate", "r.Update", "r.LateUpdate"}));
}

// The new component is woken in the middle of r's Update but gets no Update or LateUpdate in that
// frame. Its Start opens the next one, before any FixedUpdate.
TEST_F(Lifecycle, ComponentAddedDuringUpdateStartsNextFrame) {
    GameObject& go = world.make("A");
    auto& r = go.addComponent<Recorder>();
    world.frames(1);
    take();
    r.onUpdate = [](Recorder& self) {
        auto& n = self.gameObject().addComponent<Recorder>();
        n.id = "n";
        // Makes the hook run once. Left in place, it would add another Recorder in the next frame
        // and mix its calls into the second expectation.
        self.onUpdate = nullptr;
    };
    world.frames(1);
    // "n" was woken with its default id; the rename happens after its Awake.
    EXPECT_EQ(take(), (Calls{"r.FixedUpdate", "r.Update", "r.Awake", "r.OnEnable", "r.LateUpdate"}));
    world.frames(1);
    // Calls go phase by phase, not component by component: both FixedUpdates, then both Updates,
    // then both LateUpdates, with r first in each because it was added first.
    EXPECT_EQ(take(), (Calls{"n.Start", "r.FixedUpdate", "n.FixedUpdate", "r.Update", "n.Update",
                             "r.LateUpdate", "n.LateUpdate"}));
}

// Each setActive acts at once and is not folded into a net change, so three switches give three
// calls. The frame that follows adds none, since the object ends up hidden.
TEST_F(Lifecycle, ShownAndHiddenInOneFrameBalancesEnableAndDisable) {
    GameObject& go = world.make("A");
    go.addComponent<Recorder>();
    world.frames(1);
    take();
    go.setActive(false);
    go.setActive(true);
    go.setActive(false);
    world.frames(1);
    EXPECT_EQ(take(), (Calls{"r.OnDisable", "r.OnEnable", "r.OnDisable"}));
}

// The fixed step of that frame has already reached b when a's Update asks for the destroy. From
// then on b is passed over, and its two closing calls come after the LateUpdate phase.
TEST_F(Lifecycle, DestroyDuringAnotherUpdateSilencesTargetAtOnce) {
    GameObject& a = world.make("A");
    GameObject& b = world.make("B");
    auto& ra = a.addComponent<Recorder>();
    ra.id = "a";
    b.addComponent<Recorder>().id = "b";
    world.frames(1);
    take();
    ra.onUpdate = [&](Recorder&) { world.engine().destroy(b); };
    world.frames(1);
    EXPECT_EQ(take(), (Calls{"a.FixedUpdate", "b.FixedUpdate", "a.Update", "a.LateUpdate", "b.OnDisable",
                             "b.OnDestroy"}));
    EXPECT_EQ(world.engine().find("B"), nullptr);
}

// The object is destroyed while its own Update is still on the call stack. Removal waits for the
// end of the frame, so the handler returns into an object that still exists.
TEST_F(Lifecycle, SelfDestroyInsideOwnCallbackIsSafe) {
    GameObject& a = world.make("A");
    auto& r = a.addComponent<Recorder>();
    Ref<GameObject> ref(a);
    r.onUpdate = [&](Recorder& self) { self.engine().destroy(self.gameObject()); };
    world.frames(1);
    EXPECT_FALSE(ref);
    EXPECT_EQ(world.engine().objectCount(), 0u);
}

TEST_F(Lifecycle, DestroyingParentDestroysChildrenAndEmptiesTheirRefs) {
    GameObject& p = world.make("P");
    GameObject& c = world.make("C", &p.transform());
    auto& rc = c.addComponent<Recorder>();
    rc.id = "c";
    Ref<Recorder> ref(rc);
    world.engine().destroy(p);
    world.frames(1);
    EXPECT_FALSE(ref);
    // Looks at the last entry alone, because the log still holds the child's calls from its
    // creation.
    EXPECT_EQ(take().back(), "c.OnDestroy");
}

TEST_F(Lifecycle, DestroyingOneComponentKeepsTheObject) {
    GameObject& go = world.make("A");
    auto& r = go.addComponent<Recorder>();
    Ref<Recorder> ref(r);
    world.engine().destroy(r);
    // No frame has run yet: the lookup passes over the component from the request on, before it is
    // removed.
    EXPECT_EQ(go.getComponent<Recorder>(), nullptr) << "a component being destroyed is no longer found";
    world.frames(1);
    EXPECT_FALSE(ref);
    EXPECT_NE(world.engine().find("A"), nullptr);
    EXPECT_TRUE(go.components().empty());
}

TEST_F(Lifecycle, ApplicationPauseReachesEveryLiveComponentOnly) {
    world.make("A").addComponent<Recorder>().id = "a";
    GameObject& hidden = world.make("B");
    hidden.addComponent<Recorder>().id = "b";
    // Hidden after it was woken and enabled, so "b" is left out for being hidden now, not for lack
    // of an Awake.
    hidden.setActive(false);
    take();
    world.engine().sendApplicationPause(true);
    world.engine().sendApplicationPause(false);
    EXPECT_EQ(take(), (Calls{"a.Pause", "a.Resume"}));
}

class Thrower : public Component {
  public:
    int updates = 0;
    void Update() override {
        // Counted before the raise, so calls that end in an error are included.
        ++updates;
        raise("boom");
    }
};

// "Bad" is made first, so its error comes before "Good" has had its Update. Three updates show
// that the failing component keeps being called; one error line shows that the repeats are not
// logged again.
TEST_F(Lifecycle, ErrorEscapingACallIsLoggedOnceAndTheFrameGoesOn) {
    GameObject& go = world.make("Bad");
    auto& t = go.addComponent<Thrower>();
    auto& r = world.make("Good").addComponent<Recorder>();
    world.frames(3);
    EXPECT_EQ(t.updates, 3);
    EXPECT_EQ(world.errorLines(), 1);
    EXPECT_TRUE(world.logged("Bad")) << "the log line names the object";
    EXPECT_TRUE(world.logged("Thrower) during Update"));
    EXPECT_TRUE(world.logged("boom"));
    EXPECT_TRUE(r.isActiveAndEnabled());
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "r.Update"), 3);
}

class UsesEmptyRef : public Component {
  public:
    Ref<GameObject> target;
    // Goes through target without asking whether it is empty, so the first Update after the victim
    // is gone raises.
    void Update() override { target->setActive(false); }
};

TEST_F(Lifecycle, GoingThroughAnEmptyRefRaisesAClearErrorNotACrash) {
    auto& u = world.make("User").addComponent<UsesEmptyRef>();
    GameObject& victim = world.make("Victim");
    u.target = victim;
    world.frames(1);
    EXPECT_FALSE(victim.activeSelf());
    world.engine().destroy(victim);
    // In the first of these frames the victim still exists until the end; in the second the
    // reference is empty and Update raises, which gives the one error line.
    world.frames(2);
    EXPECT_EQ(world.errorLines(), 1);
    EXPECT_TRUE(world.logged("empty reference"));
}

// The single-instance pattern of the game's run-long objects.
class Singleton : public Component {
  public:
    // A Ref rather than a plain pointer: it reads empty once the object is destroyed, so a later
    // Awake can take the place over.
    static Ref<Singleton> Instance;
    void Awake() override {
        if (!Instance) {
            Instance = this;
            engine().dontDestroyOnLoad(gameObject());
        } else {
            // Runs inside the Awake of the object it destroys, and leaves Instance pointing at the
            // first one.
            engine().destroy(gameObject());
        }
    }
};
Ref<Singleton> Singleton::Instance;

TEST_F(Lifecycle, StaticInstanceSurvivesLoadsAndReadsEmptyAfterDestroy) {
    // The static outlives the world of a test, so it is emptied before use.
    Singleton::Instance.reset();
    Engine& e = world.engine();
    e.registerScene({"One", [](Engine& en) { en.createObject("S").addComponent<Singleton>(); }});
    e.registerScene({"Two", [](Engine& en) { en.createObject("S").addComponent<Singleton>(); }});
    // loadSceneNow has built the scene when it returns, so Instance can be read without running a
    // frame. The loadScene below waits for the end of one.
    ASSERT_TRUE(e.loadSceneNow("One"));
    Singleton* first = Singleton::Instance.get();
    ASSERT_NE(first, nullptr);
    e.loadScene("Two");
    world.frames(2);
    EXPECT_EQ(Singleton::Instance.get(), first) << "the later copy destroys its own object";
    std::vector<GameObject*> copies;
    // Instance alone would not reveal a second copy left in the world, so the root objects are
    // searched for one.
    for (GameObject* root : e.roots())
        if (root->getComponent<Singleton>()) copies.push_back(root);
    ASSERT_EQ(copies.size(), 1u) << "one object holds the instance across the load";
    EXPECT_EQ(copies.front(), &first->gameObject());
    e.destroy(first->gameObject());
    world.frames(1);
    EXPECT_FALSE(Singleton::Instance);
}

}  // namespace
