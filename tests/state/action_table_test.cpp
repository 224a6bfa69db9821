// The game's action table: a key given to one action is refused to another that can be done at
// the same time, walking and driving share WASD, Escape is both Back and Pause, a keyboard key is
// no pad button; the stored table is read back, an unknown or clashing entry keeping its default;
// and what is installed is what the engine's action map reads.
#include "state/action_table.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/prefs.h"
#include "state/pref_keys.h"

namespace {

using engine::Key;
using gameactions::Action;
using gameactions::ActionTable;

TEST(ActionTable, AKeyIsRefusedToAnActionDoneAtTheSameTimeAndSharedAcrossWalkingAndDriving) {
    ActionTable t;
    struct Case {
        Action action;
        Key key;
        bool pad;
        bool taken;
        const char* clash;
    } cases[] = {
        {Action::Nitro, Key::Space, false, false, "Handbrake"},
        {Action::Reset, Key::E, false, false, "Get in / out"},
        {Action::Brake, Key::Up, false, false, "Throttle"},  // the fixed arrows count
        {Action::Back, Key::Enter, false, false, "the menus"},
        {Action::Phone, Key::PadA, false, false, "not a keyboard key"},
        {Action::Handbrake, Key::K, true, false, "not a pad button"},
        {Action::ThrowBall, Key::PadX, true, true, ""},  // walking: the nitro's X is free then
        {Action::Jump, Key::G, false, true, ""},         // driving: the ball's G is free then
        {Action::Brake, Key::PadLeft, true, true, ""},   // a trigger's action on a button
        // The phone opens on foot only: its F is free while driving, and taken while walking.
        {Action::Jump, Key::F, false, true, ""},
        {Action::ThrowBall, Key::F, false, false, "Phone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(gameactions::info(c.action).name) + " " +
                     std::string(engine::keyName(c.key)));
        std::string clash;
        const Key before = c.pad ? t.pad(c.action) : t.key(c.action);
        const bool ok = c.pad ? t.bindPad(c.action, c.key, &clash) : t.bindKey(c.action, c.key, &clash);
        EXPECT_EQ(ok, c.taken) << clash;
        EXPECT_EQ(c.pad ? t.pad(c.action) : t.key(c.action), c.taken ? c.key : before);
        if (!c.taken) {
            EXPECT_EQ(clash, c.clash);
        }
    }
    // Escape goes back where something is open and pauses elsewhere: the defaults share it.
    EXPECT_EQ(ActionTable().key(Action::Back), Key::Escape);
    EXPECT_EQ(ActionTable().key(Action::Pause), Key::Escape);
}

TEST(ActionTable, TheStoredTableIsReadBackAndWhatIsInstalledIsWhatTheActionsRead) {
    const std::unique_ptr<engine::PrefsStore> store = engine::PrefsStore::openInMemory();
    engine::Prefs::setCurrent(store.get());
    ActionTable t;
    ASSERT_TRUE(t.bindKey(Action::GetInOut, Key::K));
    ASSERT_TRUE(t.bindPad(Action::Throttle, Key::PadA) == false);  // the handbrake has A
    ASSERT_TRUE(t.bindPad(Action::Handbrake, Key::PadRB));
    t.save();
    ActionTable back = ActionTable::load();
    EXPECT_EQ(back.key(Action::GetInOut), Key::K);
    EXPECT_EQ(back.pad(Action::Handbrake), Key::PadRB);

    // An unknown name, an unknown key and a clash keep the defaults.
    prefkeys::KeyBindings.set("Nonsense=K;Reset=NoSuchKey;Nitro=Space;Phone=H");
    back = ActionTable::load();
    EXPECT_EQ(back.key(Action::Reset), Key::R);
    EXPECT_EQ(back.key(Action::Nitro), Key::LeftShift);
    EXPECT_EQ(back.key(Action::Phone), Key::H);

    engine::Input in;
    back.install(in);
    EXPECT_EQ(in.actions().owner(), gameactions::kOwner);
    EXPECT_FALSE(in.actions().defined(engine::actions::Boost)) << "the game's nitro is its own";
    in.queueKeyDown(Key::H);
    in.queueKeyDown(Key::Down);
    in.beginFrame();
    EXPECT_TRUE(in.actions().pressed("Phone"));
    EXPECT_TRUE(in.actions().held(engine::actions::Brake)) << "the fixed arrow";
    EXPECT_TRUE(in.actions().held(engine::actions::WalkBack)) << "walking shares it";
    in.beginFrame();
    EXPECT_FALSE(in.actions().pressed("Phone")) << "a press lasts one frame";
    EXPECT_TRUE(in.actions().held("Phone"));
    engine::Prefs::setCurrent(nullptr);
}

}  // namespace
