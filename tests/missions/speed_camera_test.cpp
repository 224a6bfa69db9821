// Speed cameras, cash bundles and props against the driven car: a capture decided once when it is
// taken, one capture per pass of a car with several colliders, the slow motion undone when the
// pop-up goes early; cash that vanishes and comes back after 30 s; a prop put back 5 s after a hit.
#include "missions/mission_world.h"

using missions_test::MissionWorld;

namespace {

// Tests the reference before using it, so an empty one counts as hidden. An active object under an
// inactive parent is hidden too.
bool shown(const engine::Ref<engine::GameObject>& go) { return go && go->activeInHierarchy(); }

// Puts a speed camera with a limit of 100 ahead of the parked car. The tests jump the car between
// `outside` and `inside` instead of driving it, so the captured speed is exactly the one given to
// speed() and does not depend on the physics.
class CameraWorld : public MissionWorld {
  protected:
    void SetUp() override {
        MissionWorld::SetUp();
        const engine::Vec3 p = gm().rb->transform().position();
        engine::Engine::BuildScope scope(e());
        engine::GameObject& go = e().createObject("Camera");
        go.transform().setPosition(p + engine::Vec3{0, 0, 30});
        camera = &go.addComponent<Tessel::RacingGame::SpeedCamera>();
        camera->speed = 100;
        // The trigger is 2 deep and sits 30 ahead of the car's start, so it covers z 29 to 31 from
        // there. `inside` is at its middle and `outside` is back at the start, well clear of it.
        auto& box = go.addComponent<engine::BoxCollider>();
        box.isTrigger = true;
        box.size = {12, 4, 2};
        box.center = {0, 1, 0};
        outside = p + engine::Vec3{0, 0.3f, 0};
        inside = p + engine::Vec3{0, 0.3f, 30};
    }
    // Puts the car at `at`, standing still (the thin test ground lets a car placed into it fall).
    void place(engine::Vec3 at) {
        // Moving the transform alone would keep the old velocity, and the car could drift out of
        // the spot before the next check.
        gm().rb->transform().setPosition(at);
        gm().rb->setVelocity({0, 0, 0});
    }
    // One pass through the camera at `kmh`.
    void pass(float kmh) {
        // The speed has to be set before the car enters, because the capture is decided on entry.
        // Each stop lasts two frames so that physics notices the entry and then the exit; without
        // the exit the next pass would not count as a new one.
        speed(kmh);
        place(inside);
        w.frames(2);
        place(outside);
        w.frames(2);
    }
    Tessel::RacingGame::SpeedCamera* camera = nullptr;
    engine::Vec3 outside, inside;
};

// Runs three passes in one world, with the too-low one between two correct ones, so a decision
// left over from an earlier capture would show up as a wrong text, panel or payment.
TEST_F(CameraWorld, ACaptureAtTheLimitIsCorrectAndJustUnderIsTooLow) {
    struct Case {
        float kmh;
        const char* text;
        bool panel;
    };
    // The text cuts the fraction off instead of rounding: 99.9 shows as 99 and 112.8 as 112. A
    // speed equal to the limit counts as correct.
    const Case cases[] = {{100.f, "Speed Captured 100km/h", true},
                          {99.9f, "Too Low Speed Captured 99km/h", false},
                          {112.8f, "Speed Captured 112km/h", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kmh);
        const int coins = coinsHeld();
        pass(c.kmh);
        EXPECT_TRUE(shown(gm().speedCheckObject));
        EXPECT_EQ(gm().speedCheckText->text, c.text);
        // Long enough for the pop-up to close by itself; the panel, if there is one, opens after
        // that.
        w.seconds(4);
        EXPECT_FALSE(shown(gm().speedCheckObject));
        EXPECT_EQ(shown(gm().SpeedPanel), c.panel);
        EXPECT_FALSE(gm().CorrectSpeed) << "the decision outlived its capture";
        if (c.panel) {
            // The panel text is the camera's limit, not the car's speed: the pass at 112.8 expects
            // "100" as well.
            EXPECT_EQ(gm().CurrentSpeed->text, "100");
            gm().SpeedCameraUIOFF();
            w.frames(3);
        }
        // Leaves time for the coin animation and the icon pop, since the 50 coins are paid only
        // after both.
        w.seconds(3);
        EXPECT_EQ(coinsHeld(), coins + (c.panel ? 50 : 0));
        EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1);
    }
    // Each capture is reported, the too-low one included.
    EXPECT_EQ(count("vmtq_speedcamera_checked"), 3);
}

// A correct capture during a mission pays but opens no panel; the too-low capture after it is
// neither paid nor reported as a success.
TEST_F(CameraWorld, ATooLowCaptureAfterACorrectOneInAMissionIsNeverPaid) {
    startMission(2);
    pass(120);
    w.seconds(4);
    EXPECT_FALSE(shown(gm().SpeedPanel));
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1);
    // Lets the reward for the correct capture arrive before the balance is read below; otherwise
    // its 50 coins would look like payment for the second pass.
    w.seconds(3);
    mh().MissionFailed();  // drop the mission by hand
    const int coins = coinsHeld();
    pass(20);
    EXPECT_EQ(gm().speedCheckText->text, "Too Low Speed Captured 20km/h");
    w.seconds(4);
    EXPECT_FALSE(shown(gm().SpeedPanel));
    // A payment takes a few seconds to arrive, so the balance is compared only once a wrongly
    // started one would have been paid.
    w.seconds(3);
    EXPECT_EQ(coinsHeld(), coins);
}

// The speed of 60 is under the limit, which does not matter here because the event is sent for
// too-low captures too. The second pass shows that the guard against double captures is released
// when the car leaves.
TEST_F(CameraWorld, ACarWithSeveralCollidersIsCapturedOncePerPass) {
    pass(60);
    EXPECT_EQ(count("vmtq_speedcamera_checked"), 1);
    w.seconds(4);
    pass(60);
    EXPECT_EQ(count("vmtq_speedcamera_checked"), 2);
}

TEST_F(CameraWorld, APopupHiddenEarlyUndoesItsSlowMotion) {
    pass(130);
    w.seconds(1.2);
    // These two must hold first: if the slow motion had not begun, the checks after hiding the
    // pop-up would pass without showing anything.
    ASSERT_TRUE(gm().PopupOn);
    ASSERT_FLOAT_EQ(engine::Time::timeScale(), 0.05f);
    gm().speedCheckObject->setActive(false);  // as getting out hides it
    w.frames(1);
    EXPECT_FALSE(gm().PopupOn);
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1);
    EXPECT_FALSE(gm().CorrectSpeed);
    // Covers the time in which the pop-up would have closed by itself, to show that the cancelled
    // capture opens no panel later.
    w.seconds(4);
    EXPECT_FALSE(shown(gm().SpeedPanel));
}

// A correct capture is decided while the car is driven; a player who gets out while it is shown
// still sees it and is paid for it, but the speed panel and its slow motion are the driver's: the
// panel opened over a player on foot at a twentieth of normal time until closed.
class GettingOutDuringACapture : public CameraWorld, public testing::WithParamInterface<double> {};

TEST_P(GettingOutDuringACapture, ShowsAndPaysItButLeavesNoPanelAndNoSlowMotion) {
    const int coins = coinsHeld();
    pass(130);
    w.seconds(GetParam());
    const bool panelWasOpen = shown(gm().SpeedPanel);
    gm().ControlSwitch(false);
    ASSERT_FALSE(gm().CarScript) << "the player is on foot";
    w.frames(1);
    if (!panelWasOpen) {
        EXPECT_TRUE(shown(gm().speedCheckObject)) << "the capture is still shown";
    }
    // Normal time at once, and for good.
    EXPECT_FALSE(gm().PopupOn);
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1);
    w.seconds(4);
    EXPECT_FALSE(shown(gm().SpeedPanel));
    EXPECT_FALSE(gm().PopupOn);
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1);
    EXPECT_FALSE(gm().CorrectSpeed);
    w.seconds(3);
    EXPECT_EQ(coinsHeld(), coins + 50) << "the capture made while driving is paid";
}

// Out during the fade (before the slow motion), during the slow motion, and with the panel open.
INSTANTIATE_TEST_SUITE_P(Moments, GettingOutDuringACapture, testing::Values(0.5, 1.2, 4.0));

// The cash lies 20 beyond the camera, so its trigger covers z 49 to 51 from the start and a car
// placed there does not touch the camera's box at 29 to 31.
TEST_F(CameraWorld, CashVanishesWhenTakenAndComesBackAfterThirtySeconds) {
    engine::GameObject* cashGo = nullptr;
    {
        engine::Engine::BuildScope scope(e());
        cashGo = &e().createObject("Cash");
        cashGo->transform().setPosition(inside + engine::Vec3{0, 0, 20});
        auto& box = cashGo->addComponent<engine::BoxCollider>();
        box.isTrigger = true;
        box.size = {6, 4, 2};
        auto& cash = cashGo->addComponent<MoneyCollection>();
        cash.ChildMeshes.push_back(
            &e().createObject("Notes", &cashGo->transform()).addComponent<engine::MeshRenderer>());
    }
    auto& cash = *cashGo->getComponent<MoneyCollection>();
    const engine::Vec3 at = inside + engine::Vec3{0, 0, 20};
    const int coins = coinsHeld();
    place(at);
    w.frames(2);
    EXPECT_TRUE(cash.taken());
    // Taking the cash switches off the renderers in ChildMeshes while the object stays, and the
    // same renderers are switched on again when it returns.
    EXPECT_FALSE(cash.ChildMeshes[0]->enabled());
    place(outside);
    w.seconds(3);
    EXPECT_EQ(coinsHeld(), coins + 50);
    place(at);  // during the 30 s: nothing
    w.frames(2);
    place(outside);
    w.seconds(3);
    EXPECT_EQ(coinsHeld(), coins + 50);
    // About 31 s have now passed since the cash was taken, but only 28 s since the second touch.
    // The cash is back only if that touch did not restart the 30 s.
    w.seconds(25);
    EXPECT_FALSE(cash.taken());
    EXPECT_TRUE(cash.ChildMeshes[0]->enabled());
    place(at);
    w.frames(2);
    place(outside);
    w.seconds(3);
    EXPECT_EQ(coinsHeld(), coins + 100);
}

// The wait is counted from the first hit, so the test moves the car away at once and then checks
// the cone before and after the 5 s.
TEST_F(CameraWorld, APropHitByTheCarIsPutBackFiveSecondsAfterTheFirstHit) {
    engine::GameObject* go = nullptr;
    const engine::Vec3 at = outside + engine::Vec3{0, 0.2f, 4.5f};
    {
        engine::Engine::BuildScope scope(e());
        go = &e().createObject("Cone");
        go->transform().setPosition(at);
        go->addComponent<engine::Rigidbody>().mass = 8;
        go->addComponent<engine::BoxCollider>().size = {0.5f, 0.8f, 0.5f};
        go->addComponent<Prop>();
    }
    w.frames(2);
    Prop& prop = *go->getComponent<Prop>();
    // The prop has stored its starting place by now, and this is where it will be put back.
    EXPECT_NEAR(engine::Vec3::distance(prop.Position, at), 0, 1e-3);
    gm().rb->setVelocity({0, 0, 15});
    // Steps frame by frame so that the waits below start at the hit itself. The limit of 60 frames
    // ends the loop if the car misses.
    for (int i = 0; i < 60 && !prop.hit(); ++i) w.frames(1);
    ASSERT_TRUE(prop.hit());
    // Moves the car 20 to the side, where it cannot hit the cone again or stand in the place it
    // returns to.
    place(outside + engine::Vec3{20, 0, 0});
    w.seconds(2);
    EXPECT_GT(engine::Vec3::distance(go->transform().position(), at), 0.3f) << "the hit moved nothing";
    EXPECT_TRUE(prop.hit()) << "put back before its 5 s";
    // With 2 s gone, the return is due about 3 s later. The loop stops on the frame that clears
    // the hit, so the position is checked right after the cone is put back.
    for (int i = 0; i < 240 && prop.hit(); ++i) w.frames(1);
    EXPECT_FALSE(prop.hit());
    EXPECT_LT(engine::Vec3::distance(go->transform().position(), at), 0.05f);
}

}  // namespace
