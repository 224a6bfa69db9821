// The profile's fields and the menu cameras: a name kept across runs and an empty entry ignored, an
// age stored as typed; the showroom camera standing still under its advert panel and turning by
// hand from the frame of the press; the orbit camera a frame late and without a target.
#include <gtest/gtest.h>

#include <cmath>

#include "frontend/camera_orbit_on_ui_panel.h"
#include "frontend/camera_rotate.h"
#include "frontend/car_selection.h"
#include "frontend/main_menu.h"
#include "frontend/timer_ad.h"
#include "tests/frontend/front_world.h"

namespace {

// Opens the profile panel the way a player reaches it, so a test works on the widgets of a running
// menu. The stored keys are the link between runs: a test writes or reads them around open(), and
// the panel shows what they hold.
class ProfileTest : public FrontWorld {
  protected:
    void open() {
        runLongObjects(false);
        // Both keys are written before the boot, so the menu finds them set when it starts.
        prefkeys::Privacy.set(1);
        prefkeys::FirstTimeGameOn.set(1);
        boot("MainMenu");
        w.seconds(0.2);
        // The daily rewards window is closed first; the profile button is pressed after it.
        press("Canvas/DailyRewards/Window/Panel/CloseWindow");
        press("Canvas/MainMenu/Profile");
    }
    // Looks the widget up by path on each call, so it still finds the right one after a second
    // boot. The result is dereferenced unchecked: the panel must exist, which means open() comes
    // first.
    engine::InputField& field(const std::string& name) {
        return *engine::findWidget<engine::InputField>(e(), "Canvas/Profile/Panel/" + name);
    }
};

// One row of the table: what the store holds before the run, what is typed, and what must be
// stored afterwards. An empty `stored` means the key is left alone.
struct Entry {
    const char* name;
    const char* field;  // "Name" or "Age"
    const char* stored;
    const char* typed;
    const char* expected;  // what the store holds afterwards
};

class ProfileEntries : public ProfileTest, public ::testing::WithParamInterface<Entry> {};

TEST_P(ProfileEntries, StoreWhatWasTypedUnlessNothingWas) {
    const Entry& c = GetParam();
    const bool name = std::string(c.field) == "Name";
    // The key has to be filled before open(), because the field takes its first text from the
    // store.
    if (*c.stored) (name ? prefkeys::PlayerName : prefkeys::PlayerAge).set(c.stored);
    open();
    EXPECT_EQ(field(c.field).text(), c.stored) << "the field starts from the store";
    ASSERT_TRUE(field(c.field).submit(c.typed));
    EXPECT_EQ((name ? prefkeys::PlayerName : prefkeys::PlayerAge).get(), c.expected);
    if (*c.typed) {
        EXPECT_EQ(text(std::string("Canvas/Profile/Panel/") + c.field + "Confirm"),
                  std::string("You entered: ") + c.typed);
    }
    if (name) {
        // The label prefers the typed name, then the stored one, then "Driver". With "Rui" stored
        // and nothing typed it must still read "Rui".
        EXPECT_EQ(text("Canvas/Profile/Panel/PlayerName"),
                  *c.typed ? c.typed : (*c.stored ? c.stored : "Driver"));
    }
}

// The row's name becomes the end of the test's name, so it may hold letters, digits and
// underscores but no spaces.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileEntries,
                         ::testing::Values(Entry{"NameTyped", "Name", "", "Ana Lima", "Ana Lima"},
                                           Entry{"EmptyNameKeepsTheStoredOne", "Name", "Rui", "", "Rui"},
                                           Entry{"AgeThatIsNotANumber", "Age", "", "abc", "abc"},
                                           Entry{"EmptyAgeKeepsTheStoredOne", "Age", "31", "", "31"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ProfileTest, AnEnteredNameIsThereOnTheNextRun) {
    open();
    ASSERT_TRUE(field("Name").submit("Mia"));
    // A second boot in the same test stands for the next run: the widgets are built anew, so "Mia"
    // can come back from the store alone.
    boot("MainMenu");
    w.seconds(0.2);
    press("Canvas/DailyRewards/Window/Panel/CloseWindow");
    press("Canvas/MainMenu/Profile");
    EXPECT_EQ(field("Name").text(), "Mia");
    EXPECT_EQ(text("Canvas/Profile/Panel/PlayerName"), "Mia");
}

// ---- cameras ----------------------------------------------------------------------------------------

class CameraTest : public FrontWorld {
  protected:
    // The target sits at the origin, so a camera's position is also its offset from the target,
    // and the tests can compare it directly.
    engine::GameObject& target() {
        engine::GameObject& t = e().createObject("Target");
        t.transform().setPosition({0, 0, 0});
        return t;
    }
    static float yaw(const engine::Transform& t) { return t.eulerAngles().y; }
};

TEST_F(CameraTest, TheShowroomCameraStandsStillWhileItsAdvertPanelIsUp) {
    runLongObjects(false);
    prefkeys::Privacy.set(1);
    prefkeys::FirstTimeGameOn.set(1);
    boot("MainMenu");
    w.seconds(0.2);
    press("Canvas/DailyRewards/Window/Panel/CloseWindow");
    press("Canvas/MainMenu/Play");
    engine::GameObject& rig = *e().find("CameraRig");
    w.frames(5);
    // Two readings five frames apart show that the rig turns with no input. Without this check the
    // standstill below would prove nothing.
    const float turning = yaw(rig.transform());
    w.frames(5);
    EXPECT_NE(yaw(rig.transform()), turning) << "it turns by itself";
    press("Canvas/Showroom/FreeCoins");
    ASSERT_TRUE(shown("Canvas/Showroom/AdPanel"));
    // A press and a drag are queued as well, so the panel has to stop turning by hand and turning
    // by itself. The angles are read before any frame handles that input.
    e().input().queuePointerDown({10, 10});
    e().input().queueDrag(30);
    const engine::Vec3 still = rig.transform().eulerAngles();
    w.frames(5);
    EXPECT_EQ(rig.transform().eulerAngles(), still);
}

TEST_F(CameraTest, TheShowroomCameraTurnsByHandFromTheFrameOfThePress) {
    engine::GameObject& t = target();
    engine::GameObject& cam = e().createObject("Cam");
    cam.transform().setPosition({0, 2, -10});
    auto& rotate = cam.addComponent<CameraRotate>();
    rotate.target = &t;
    // With the automatic turn at zero, whatever movement is measured comes from the drag.
    rotate.autoRotateSpeed = 0;
    rotate.dragSpeed = 0.5f;
    w.frames(1);
    e().input().queuePointerDown({10, 10});
    e().input().queueDrag(40);
    w.frames(1);
    // 0.5 degree per unit of drag, with no frame-time factor, round the target.
    const engine::Vec3 expected = engine::Quat::euler({0, 20, 0}) * engine::Vec3{0, 2, -10};
    const engine::Vec3 p = cam.transform().position();
    // A drag of 40 at 0.5 gives 20 degrees. From 10 m behind the target, the camera ends about
    // 3.42 m to the side and 9.40 m back.
    EXPECT_NEAR(p.x, expected.x, 1e-3);
    EXPECT_NEAR(p.z, expected.z, 1e-3);
    // The turn is about the vertical axis, so the height of 2 stays.
    EXPECT_NEAR(p.y, 2, 1e-4);
}

TEST_F(CameraTest, TheOrbitCameraTurnsByHandOneFrameAfterThePress) {
    engine::GameObject& t = target();
    engine::GameObject& cam = e().createObject("Orbit");
    auto& orbit = cam.addComponent<CameraOrbitOnUIPanel>();
    orbit.target = &t;
    orbit.autoRotationSpeed = 0;
    orbit.manualRotationSpeed = 60;
    w.frames(1);
    e().input().queuePointerDown({10, 10});
    e().input().queueDrag(1);
    w.frames(1);
    EXPECT_FLOAT_EQ(orbit.angle(), 0) << "the press is read after the camera moved";
    // The second drag is the one that shows. The angle after it is 60 * 1/60 = 1 degree, one
    // frame's turn and not two.
    e().input().queueDrag(1);
    w.frames(1);
    EXPECT_NEAR(orbit.angle(), 60 * (1.0 / 60.0), 1e-4);
    const engine::Vec3 p = cam.transform().position();
    // The target is at the origin, so the horizontal length of the position is the orbit's radius.
    EXPECT_NEAR(std::hypot(p.x, p.z), orbit.distance, 1e-3);
}

TEST_F(CameraTest, AnOrbitCameraWithoutATargetSaysSoAndStops) {
    engine::GameObject& cam = e().createObject("Orbit");
    auto& orbit = cam.addComponent<CameraOrbitOnUIPanel>();
    // Two frames run, yet the line must be logged once: the component disables itself at the first
    // report and does not repeat it each frame.
    w.frames(2);
    EXPECT_FALSE(orbit.enabled());
    EXPECT_EQ(linesContaining("Target is not assigned."), 1);
}

TEST(TimerAdTest, CopiesItsTimeWhenItStarts) {
    TestWorld w;
    auto& timer = w.make("Timer").addComponent<TimerAd>();
    // The time is set before the first frame, because the timer takes its copy when it starts. The
    // remaining time still equals the full 12.5 after that frame.
    timer.ReducingTime = 12.5f;
    w.frames(1);
    EXPECT_FLOAT_EQ(timer.remaining(), 12.5f);
}

}  // namespace
