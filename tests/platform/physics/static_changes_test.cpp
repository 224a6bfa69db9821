// Static colliders changed by game code after the scene started: the world looks only at the ones
// it was told of, so every way of changing one must reach it by the next step, for the queries and
// for the bodies that rest on it or touch it (asleep, as bodies next to a static usually are).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/physics/physics.h"
#include "support/test_world.h"

using namespace engine;

namespace {

constexpr int kCrateLayer = 8;
constexpr int kIgnoredLayer = 9;

class HitLog : public Component {
  public:
    int hits = 0;
    std::string last;
    void OnCollisionEnter(const Collision& c) override {
        ++hits;
        last = c.gameObject ? c.gameObject->name : "";
    }
};

using Step = std::function<void(GameObject& block, GameObject& parent, GameObject& far)>;

struct Change {
    const char* name;
    bool startsUnder;  // the block under the crate at the start, else away from it
    bool endsUnder;    // the block under the crate after the change, else gone from there
    Step change;
    Step before = nullptr;  // done once the world has run a step, before the crate comes
};

// Under the crate, the block is 4 x 1 x 4 m with its top at y = 0, where the crate's bottom is;
// the crate stands off the block's middle.
constexpr Vec3 kUnder{0, -0.5f, 0};
constexpr Vec3 kCrate{1.5f, 0.5f, 0};
constexpr Vec3 kAway{30, -0.5f, 0};

BoxCollider& boxOf(GameObject& b) { return *b.getComponent<BoxCollider>(); }

}  // namespace

TEST(StaticChangesTest, AStaticChangedAfterTheStartIsSeenByQueriesAndBodiesAtTheNextStep) {
    const Change cases[] = {
        {"moved away", true, false,
         [](GameObject& b, GameObject&, GameObject&) { b.transform().setPosition(kAway); }},
        {"moved under", false, true,
         [](GameObject& b, GameObject&, GameObject&) { b.transform().setPosition(kUnder); }},
        {"its parent moved away", true, false,
         [](GameObject&, GameObject& p, GameObject&) { p.transform().setPosition(kAway - kUnder); }},
        {"reparented under a far object", true, false,
         [](GameObject& b, GameObject&, GameObject& far) {
             b.transform().setParent(&far.transform(), false);
         }},
        {"the parent it was given after the start moved away", true, false,
         [](GameObject&, GameObject&, GameObject& far) { far.transform().translate(kAway - kUnder, true); },
         [](GameObject& b, GameObject&, GameObject& far) {
             b.transform().setParent(&far.transform(), true);
         }},
        {"shrunk out from under", true, false,
         [](GameObject& b, GameObject&, GameObject&) {
             boxOf(b).size = {1, 1, 4};
         }},
        {"centre moved away", true, false,
         [](GameObject& b, GameObject&, GameObject&) {
             boxOf(b).center = {0, 0, 5};
         }},
        {"made a trigger", true, false,
         [](GameObject& b, GameObject&, GameObject&) { boxOf(b).isTrigger = true; }},
        {"put on a layer the crate ignores", true, false,
         [](GameObject& b, GameObject&, GameObject&) { b.setLayer(kIgnoredLayer); }},
        {"disabled", true, false,
         [](GameObject& b, GameObject&, GameObject&) { boxOf(b).setEnabled(false); }},
        {"hidden", true, false, [](GameObject& b, GameObject&, GameObject&) { b.setActive(false); }},
        {"re-enabled", true, true, [](GameObject& b, GameObject&, GameObject&) { boxOf(b).setEnabled(true); },
         [](GameObject& b, GameObject&, GameObject&) { boxOf(b).setEnabled(false); }},
        {"shown again", true, true, [](GameObject& b, GameObject&, GameObject&) { b.setActive(true); },
         [](GameObject& b, GameObject&, GameObject&) { b.setActive(false); }},
    };
    for (const Change& c : cases) {
        SCOPED_TRACE(c.name);
        TestWorld world(0.02);
        Physics::ignoreLayerCollision(kCrateLayer, kIgnoredLayer);
        GameObject& far = world.make("Far");
        far.transform().setPosition({0, 0, 40});
        GameObject& parent = world.make("Parent");
        GameObject& block = world.make("Block", &parent.transform());
        block.transform().setPosition(c.startsUnder ? kUnder : kAway);
        block.addComponent<BoxCollider>().size = {4, 1, 4};
        // Another static in the same cell, so that the block shares its Bullet object.
        GameObject& neighbour = world.make("Neighbour");
        neighbour.transform().setPosition({8, -0.5f, 0});
        neighbour.addComponent<BoxCollider>().size = {4, 1, 4};

        world.frames(1);
        if (c.before) c.before(block, parent, far);

        // A crate resting on the block falls when it goes; one floating where the block comes is
        // touched by it. Either way the crate has been asleep for a while.
        GameObject& crateGo = world.make("Crate");
        crateGo.setLayer(kCrateLayer);
        crateGo.transform().setPosition(kCrate);
        crateGo.addComponent<BoxCollider>();
        auto& crate = crateGo.addComponent<Rigidbody>();
        crate.useGravity = !c.endsUnder;
        auto& log = crateGo.addComponent<HitLog>();
        world.frames(150);
        ASSERT_TRUE(crate.isSleeping());
        ASSERT_NEAR(crate.position().y, 0.5f, 0.02f);
        const int hitsBefore = log.hits;

        c.change(block, parent, far);
        world.frames(1);

        RaycastHit hit;
        const bool seen = Physics::raycast(kCrate + Vec3{0, 5, 0}, {0, -1, 0}, 10, hit, 1 << 0);
        EXPECT_EQ(seen, c.endsUnder) << "the ray down where the crate stands";
        if (seen) {
            EXPECT_EQ(hit.gameObject, &block);
        }
        if (c.endsUnder) {
            EXPECT_EQ(log.hits, hitsBefore + 1) << "the block touches the crate";
            EXPECT_EQ(log.last, "Block");
        } else {
            EXPECT_LT(crate.velocity().y, -0.1f) << "the crate falls at once";
        }
        // What did not change is still there.
        EXPECT_TRUE(Physics::raycast({8, 5, 0}, {0, -1, 0}, 10, 1 << 0));
    }
}
