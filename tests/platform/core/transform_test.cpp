/*
 * Builds small object trees in a fresh TestWorld and checks what transforms and lookups report
 * after each change. Angles, positions and scales are set on a parent or child, then read back in
 * world or local space, so later checks in a test depend on the steps before them. The remaining
 * tests search the same kind of tree by path, component type or tag, and hide objects partway to
 * see which searches still reach them.
 */
#include <gtest/gtest.h>

#include "support/test_world.h"

using namespace engine;

namespace {

// Compares each axis on its own with an absolute tolerance, because rotations computed in floats
// seldom land on exact values such as 0 or 1.
void expectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Transform, EulerRoundTripAndAxes) {
    struct Case {
        Vec3 euler;
        Vec3 forward;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 1}},    {{0, 90, 0}, {1, 0, 0}},  {{0, 180, 0}, {0, 0, -1}},
        {{0, 270, 0}, {-1, 0, 0}}, {{90, 0, 0}, {0, -1, 0}},  // pitching down by 90 looks at the ground
        {{30, 45, 10}, {}},
    };
    TestWorld w;
    GameObject& go = w.make("A");
    for (const Case& c : cases) {
        go.transform().setEulerAngles(c.euler);
        Vec3 back = go.transform().eulerAngles();
        // The rotations are compared, not the angles: several angle triples can describe one
        // rotation, above all at a pitch of 90, so the triple read back may differ from the one
        // set.
        Quat again = Quat::euler(back);
        EXPECT_LT(Quat::angle(again, go.transform().rotation()), 0.01f) << c.euler.x << "," << c.euler.y;
        // A zero vector marks a case without an expected direction, as for {30, 45, 10}; only the
        // round trip and the axes are checked there.
        if (c.forward.sqrMagnitude() > 0) expectNear(go.transform().forward(), c.forward);
        expectNear(Vec3::cross(go.transform().up(), go.transform().forward()), go.transform().right());
    }
}

TEST(Transform, ChildFollowsParentAndDetachKeepsWorldPlacement) {
    TestWorld w;
    GameObject& p = w.make("P");
    GameObject& c = w.make("C", &p.transform());
    p.transform().setPosition({10, 0, 0});
    p.transform().setEulerAngles({0, 90, 0});
    p.transform().setLocalScale({2, 2, 2});
    c.transform().setLocalPosition({0, 0, 1});
    // The parent's scale applies first, then its rotation, then its position: (0,0,1) becomes
    // (0,0,2), a yaw of 90 turns it to (2,0,0), and adding (10,0,0) gives (12,0,0).
    expectNear(c.transform().position(), {12, 0, 0});
    expectNear(c.transform().forward(), {1, 0, 0});
    expectNear(c.transform().lossyScale(), {2, 2, 2});

    // Passing true keeps the world placement, so the lost parent's scale of 2 has to move into the
    // child's own local scale.
    c.transform().setParent(nullptr, true);
    expectNear(c.transform().position(), {12, 0, 0});
    expectNear(c.transform().forward(), {1, 0, 0});
    expectNear(c.transform().localScale(), {2, 2, 2});
    EXPECT_EQ(p.transform().childCount(), 0);

    c.transform().setParent(&p.transform(), false);
    // Without world placement the local values stay.
    expectNear(c.transform().localPosition(), {12, 0, 0});
}

TEST(Transform, LookAtAndInversePoint) {
    TestWorld w;
    GameObject& go = w.make("A");
    go.transform().setPosition({1, 2, 3});
    // lookAt takes a point, not a direction: (1,2,13) minus the position (1,2,3) is (0,0,10),
    // which is straight ahead.
    go.transform().lookAt(Vec3{1, 2, 13});
    expectNear(go.transform().forward(), {0, 0, 1});
    go.transform().lookAt(Vec3{11, 2, 3});
    expectNear(go.transform().forward(), {1, 0, 0});
    Vec3 world = go.transform().transformPoint({0, 0, 5});
    expectNear(world, {6, 2, 3});
    expectNear(go.transform().inverseTransformPoint(world), {0, 0, 5});
}

TEST(Transform, PathLookupAndCheckedChildIndex) {
    TestWorld w;
    GameObject& canvas = w.make("Canvas");
    GameObject& panel = w.make("PausePanel", &canvas.transform());
    GameObject& resume = w.make("Resume", &panel.transform());
    EXPECT_EQ(w.engine().find("Canvas/PausePanel/Resume"), &resume);
    // A search from an object starts among its children, so its own name is left out of the path.
    EXPECT_EQ(canvas.find("PausePanel/Resume"), &resume);
    EXPECT_EQ(resume.path(), "Canvas/PausePanel/Resume");
    EXPECT_EQ(w.engine().find("Canvas/Nope"), nullptr);
    // Hiding the panel also hides Resume below it, though Resume's own flag is not touched.
    panel.setActive(false);
    EXPECT_EQ(w.engine().find("Canvas/PausePanel/Resume"), nullptr) << "find sees shown objects only";
    EXPECT_EQ(w.engine().findAny("Canvas/PausePanel/Resume"), &resume);
    // Each refusal breaks one rule: Canvas has a single child, layers end at 31, and an object
    // cannot be its own parent.
    EXPECT_THROW(canvas.transform().child(3), EngineError);
    EXPECT_THROW(canvas.setLayer(32), EngineError);
    EXPECT_THROW(resume.transform().setParent(&resume.transform()), EngineError);
}

struct Marker : Component {};
struct Other : Component {};

TEST(Transform, ComponentLookupOnSelfParentsAndChildren) {
    TestWorld w;
    GameObject& root = w.make("Root");
    GameObject& mid = w.make("Mid", &root.transform());
    GameObject& leaf = w.make("Leaf", &mid.transform());
    auto& m = root.addComponent<Marker>();
    auto& o = leaf.addComponent<Other>();
    EXPECT_EQ(leaf.getComponentInParent<Marker>(), &m);
    EXPECT_EQ(root.getComponentInChildren<Other>(), &o);
    EXPECT_EQ(root.getComponent<Other>(), nullptr);
    // Mid lies between Root and Leaf, so hiding it takes Leaf out of the default search; passing
    // true includes hidden objects.
    mid.setActive(false);
    EXPECT_EQ(root.getComponentInChildren<Other>(), nullptr);
    EXPECT_EQ(root.getComponentInChildren<Other>(true), &o);
}

TEST(Transform, InstantiateTemplateAtPlacementUnderParent) {
    TestWorld w;
    Template car{"Car", [](GameObject& root) {
                     GameObject& wheel = root.engine().createObject("Wheel", &root.transform());
                     wheel.transform().setLocalPosition({1, 0, 0});
                     wheel.tag = "Wheel";
                 }};
    GameObject& parent = w.make("Cars");
    parent.transform().setPosition({0, 0, 100});
    GameObject& a = w.engine().instantiate(car, {5, 0, 0}, Quat::euler(0, 90, 0));
    // The position given is in world space even with a parent: 110 under a parent at 100 leaves a
    // local z of 10.
    GameObject& b = w.engine().instantiate(car, {0, 0, 110}, Quat::identity(), &parent.transform());
    // The wheel's local (1,0,0) turns to (0,0,-1) under the car's yaw of 90, then (5,0,0) is
    // added.
    expectNear(a.find("Wheel")->transform().position(), {5, 0, -1});
    expectNear(b.transform().localPosition(), {0, 0, 10});
    EXPECT_EQ(w.engine().findAllWithTag("Wheel").size(), 2u);
}

}  // namespace
