/*
 * Checks the way from a physical key or pad button to the keys the game reads. SDL key symbols and
 * pad states are first translated into engine keys, by default or through the player's bindings.
 * KeySources then merges keyboard and pad into one engine::Input, where a key stays down as long
 * as either source holds it. Changes given to the input are looked at after its next beginFrame,
 * so the tests call that between steps.
 */
#include "render/key_map.h"

#include <gtest/gtest.h>

#include "platform/core/input.h"

using citydrive::render::KeySources;
using citydrive::render::padKeys;
using citydrive::render::PadState;
using engine::Key;

namespace {

// Without a scancode the key can only be matched by its symbol, so the cases that pass one are
// those where position decides.
SDL_Keysym sym(SDL_Keycode k, SDL_Scancode s = SDL_SCANCODE_UNKNOWN) {
    SDL_Keysym out{};
    out.sym = k;
    out.scancode = s;
    return out;
}

TEST(KeyFor, TheKeysTheGameReads) {
    struct Case {
        SDL_Keysym key;
        // Empty means that the game has no use for the key.
        std::optional<Key> expected;
    };
    const Case cases[] = {
        {sym(SDLK_ESCAPE), Key::Escape},
        {sym(SDLK_AC_BACK), Key::Escape},
        {sym(SDLK_UP), Key::Up},
        {sym(SDLK_LEFT), Key::Left},
        {sym(SDLK_SPACE), Key::Space},
        {sym(SDLK_KP_ENTER), Key::Enter},
        {sym(SDLK_LSHIFT), Key::LeftShift},
        {sym(SDLK_h), Key::H},
        // W, A, S, D by position: on a French keyboard the key left of E carries a Z.
        {sym(SDLK_z, SDL_SCANCODE_W), Key::W},
        {sym(SDLK_q, SDL_SCANCODE_A), Key::A},
        {sym(SDLK_RSHIFT), std::nullopt},
        {sym(SDLK_F1), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(citydrive::render::keyFor(c.key), c.expected) << SDL_GetKeyName(c.key.sym);
}

TEST(PadKeys, SticksTriggersAndButtonsBecomeDrivingKeys) {
    // padKeys returns one flag per engine key, indexed by the key's own number.
    auto held = [](const PadState& p, Key k) { return padKeys(p)[static_cast<std::size_t>(k)]; };
    PadState idle;
    for (bool k : padKeys(idle)) EXPECT_FALSE(k);

    // Both values are small enough to count as rest: 0.2 on the stick and 0.1 on the trigger. The
    // full presses further down use 0.8 and 0.9.
    PadState drift;
    drift.leftX = 0.2f;
    drift.leftTrigger = 0.1f;
    EXPECT_FALSE(held(drift, Key::Right)) << "a worn stick's drift does not steer";
    EXPECT_FALSE(held(drift, Key::Down));

    PadState driving;
    driving.rightTrigger = 0.9f;
    driving.leftX = -0.8f;
    driving.a = true;
    driving.shoulderRight = true;
    EXPECT_TRUE(held(driving, Key::Up));
    EXPECT_TRUE(held(driving, Key::Left));
    // A stick pushed left must not also set the opposite key.
    EXPECT_FALSE(held(driving, Key::Right));
    EXPECT_TRUE(held(driving, Key::Space));
    EXPECT_TRUE(held(driving, Key::LeftShift));

    PadState back;
    back.b = true;
    EXPECT_TRUE(held(back, Key::Escape));

    PadState throwing;
    throwing.y = true;
    EXPECT_TRUE(held(throwing, Key::F)) << "Y throws the ball, as F does";
    EXPECT_FALSE(held(driving, Key::F));
}

TEST(KeySources, AKeyHeldByKeyboardAndPadGoesUpWhenBothLetGo) {
    engine::Input in;
    KeySources keys;
    keys.set(Key::Up, KeySources::Keyboard, true, in);
    // Takes in what was set since the last call; key-down and key-up then hold for this one frame.
    in.beginFrame();
    EXPECT_TRUE(in.getKeyDown(Key::Up));
    keys.set(Key::Up, KeySources::Gamepad, true, in);
    in.beginFrame();
    EXPECT_FALSE(in.getKeyDown(Key::Up)) << "already down";
    // The keyboard lets go first while the pad still holds the key, so the input must see neither
    // a key-up nor a gap.
    keys.set(Key::Up, KeySources::Keyboard, false, in);
    in.beginFrame();
    EXPECT_FALSE(in.getKeyUp(Key::Up));
    EXPECT_TRUE(in.getKey(Key::Up)) << "the pad still holds it";
    keys.set(Key::Up, KeySources::Gamepad, false, in);
    in.beginFrame();
    EXPECT_TRUE(in.getKeyUp(Key::Up));
    EXPECT_FALSE(in.getKey(Key::Up));

    keys.set(Key::Left, KeySources::Keyboard, true, in);
    keys.set(Key::Space, KeySources::Gamepad, true, in);
    in.beginFrame();
    // Lets go of keys from both sources at once: Left is held by the keyboard, Space by the pad.
    keys.releaseAll(in);
    in.beginFrame();
    EXPECT_TRUE(in.getKeyUp(Key::Left));
    EXPECT_TRUE(in.getKeyUp(Key::Space));
    EXPECT_FALSE(keys.held(Key::Left));
    keys.releaseAll(in);
    in.beginFrame();
    EXPECT_FALSE(in.getKeyUp(Key::Left)) << "a key let go twice is let go once";
}

}  // namespace

// After the window comes back, a pad button still held from before does not press again: it must
// be let go first.
TEST(KeySources, APadKeyHeldThroughAReleaseWaitsToBeLetGo) {
    engine::Input in;
    KeySources keys;
    // The whole pad as one flag per key, the form setPad takes on each poll; Key::Count gives the
    // size.
    std::array<bool, static_cast<std::size_t>(Key::Count)> pad{};
    pad[static_cast<std::size_t>(Key::Up)] = true;
    keys.setPad(pad, in);
    in.beginFrame();
    ASSERT_TRUE(in.getKey(Key::Up));
    keys.releaseAll(in);
    in.beginFrame();
    EXPECT_FALSE(in.getKey(Key::Up));
    // Several polls, because the pad reports its state anew each time: a held button would
    // otherwise look like a fresh press on the first poll after the release.
    for (int i = 0; i < 3; ++i) {
        keys.setPad(pad, in);  // the trigger is still held
        in.beginFrame();
        EXPECT_FALSE(in.getKey(Key::Up)) << "poll " << i;
    }
    // One poll with the key up ends the wait, and only then does the next press count.
    pad[static_cast<std::size_t>(Key::Up)] = false;
    keys.setPad(pad, in);
    in.beginFrame();
    pad[static_cast<std::size_t>(Key::Up)] = true;
    keys.setPad(pad, in);
    in.beginFrame();
    EXPECT_TRUE(in.getKeyDown(Key::Up)) << "pressed again, it counts";
}

// ---- the player's bindings -----------------------------------------------------------------------

TEST(KeyBindings, ABoundKeyPressesItsControlAndAClashOrAFixedKeyIsRefused) {
    using citydrive::render::Control;
    using citydrive::render::KeyBindings;
    KeyBindings b;
    EXPECT_EQ(citydrive::render::keyFor(sym(SDLK_w, SDL_SCANCODE_W), b), Key::W) << "defaults";
    // Binding moves the control, it does not add a second key: T now gives Key::W and the W key
    // gives nothing. The up arrow is fixed and keeps working beside it.
    ASSERT_TRUE(b.bindKey(Control::Throttle, SDL_SCANCODE_T));
    EXPECT_EQ(citydrive::render::keyFor(sym(SDLK_t, SDL_SCANCODE_T), b), Key::W) << "T is the throttle now";
    EXPECT_EQ(citydrive::render::keyFor(sym(SDLK_w, SDL_SCANCODE_W), b), std::nullopt) << "W was given away";
    EXPECT_EQ(citydrive::render::keyFor(sym(SDLK_UP, SDL_SCANCODE_UP), b), Key::Up) << "the arrow stays";

    // The first case clashes with the binding made just above, the second with a default, and the
    // others with keys that cannot be given away.
    struct Refused {
        Control control;
        SDL_Scancode key;
        const char* clash;
    } refused[] = {{Control::Brake, SDL_SCANCODE_T, "Throttle"},
                   {Control::Nitro, SDL_SCANCODE_SPACE, "Handbrake"},
                   {Control::Left, SDL_SCANCODE_LEFT, "the arrows"},
                   {Control::Back, SDL_SCANCODE_RETURN, "Enter"},
                   {Control::Right, SDL_SCANCODE_E, "the game's own letter keys"}};
    for (const Refused& r : refused) {
        std::string clash;
        // Read before the attempt, since a refusal must leave the old key in place as well as name
        // the clash.
        const SDL_Scancode before = b.key(r.control);
        EXPECT_FALSE(b.bindKey(r.control, r.key, &clash)) << clash;
        EXPECT_EQ(clash, r.clash);
        EXPECT_EQ(b.key(r.control), before) << "a refused key changes nothing";
    }

    // The pad: a bound button presses its control; the d-pad and a taken button are refused.
    PadState pad;
    pad.y = true;
    // Fresh default bindings, not b, so that Y is still free here.
    EXPECT_TRUE(citydrive::render::padKeys(pad, KeyBindings{})[static_cast<std::size_t>(Key::F)])
        << "a free Y throws the ball";
    // From here on Y belongs to the handbrake, which takes it from the throw and frees A.
    ASSERT_TRUE(b.bindPadButton(Control::Handbrake, SDL_CONTROLLER_BUTTON_Y));
    EXPECT_TRUE(citydrive::render::padKeys(pad, b)[static_cast<std::size_t>(Key::Space)]);
    EXPECT_FALSE(citydrive::render::padKeys(pad, b)[static_cast<std::size_t>(Key::F)])
        << "Y given to the handbrake throws nothing";
    pad = {};
    pad.a = true;
    EXPECT_FALSE(citydrive::render::padKeys(pad, b)[static_cast<std::size_t>(Key::Space)])
        << "A was given away";
    // Three kinds of refusal: a button that another control already has, the d-pad, and a control
    // that sits on a trigger and takes no button.
    EXPECT_FALSE(b.bindPadButton(Control::Nitro, SDL_CONTROLLER_BUTTON_Y));
    EXPECT_FALSE(b.bindPadButton(Control::Back, SDL_CONTROLLER_BUTTON_DPAD_UP));
    EXPECT_FALSE(b.bindPadButton(Control::Throttle, SDL_CONTROLLER_BUTTON_LEFTSHOULDER))
        << "the trigger's control";
}
