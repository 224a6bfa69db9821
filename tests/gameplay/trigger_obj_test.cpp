// The car-drive trigger: its control while something stands in the volume, the car number it
// remembers, and what disabling it leaves behind.
#include "gameplay/trigger_obj.h"

#include <gtest/gtest.h>

#include "gameplay_world.h"
#include "state/pref_keys.h"

using namespace gameplay_test;

namespace {

// Walks the character into and out of a trigger volume built by the single test, then disables the
// component with its button showing. The trigger is followed through the two buttons, the stored
// car number and the log.
class TriggerObjTest : public GameplayWorld {};

TEST_F(TriggerObjTest, ShowsItsControlRemembersItsCarAndLeavesTheExitShownWhenDisabled) {
    start();
    GameObject& zone = e().createObject("DriveZone");
    // With the size below, the volume covers x from 28 to 32 and y from 0 to 2, so the character
    // is inside at x = 30 and far outside at x = 0.
    zone.transform().setPosition({30, 1, 0});
    auto& box = zone.addComponent<engine::BoxCollider>();
    box.isTrigger = true;
    box.size = {4, 2, 4};
    auto& trigger = zone.addComponent<TriggerObj>();
    trigger.carNum = 7;
    GameObject& driveBtn = obj(e(), "Drive", false);
    GameObject& exitBtn = obj(e(), "Exit", false);
    trigger.CarDriveBtn = &driveBtn;
    trigger.ExitBtn = &exitBtn;
    w.frames(2);

    gm().Character->transform().setPosition({30, 0.05f, 0});
    w.frames(3);
    EXPECT_TRUE(driveBtn.activeSelf());
    EXPECT_EQ(prefkeys::TempCarNum.get(), 7);
    bool number = false, word = false;
    for (const auto& l : w.logLines()) {
        number |= l.text == "7";
        word |= l.text == "log";
    }
    EXPECT_TRUE(number) << "the car number goes to the log";
    EXPECT_TRUE(word);

    gm().Character->transform().setPosition({0, 0.05f, 0});
    w.frames(3);
    EXPECT_FALSE(driveBtn.activeSelf());

    // Leaving has already hidden the button, so it is shown by hand to give the disabling
    // something to hide.
    driveBtn.setActive(true);
    trigger.setEnabled(false);
    EXPECT_FALSE(driveBtn.activeSelf());
    EXPECT_TRUE(exitBtn.activeSelf());
    EXPECT_FALSE(TriggerObj::instance) << "declared for the designers, never set";
}

}  // namespace
