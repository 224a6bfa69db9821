/*
 * Checks how SDL keys and controller buttons turn into the engine's keys, and how presses from a
 * keyboard and a pad merge into one key state. The mapping checks are plain lookups in a table.
 * The others feed KeySources, which passes changes on to an engine::Input, and call beginFrame
 * before each look at that input, since a change is read in the frame that follows it.
 */
#include "render/key_map.h"

#include <gtest/gtest.h>

#include "platform/core/input.h"

using citydrive::render::KeySources;
using citydrive::render::PadState;
using engine::Key;

namespace {

// The scancode defaults to unknown, so a case that gives only a keycode must be recognised by that
// keycode alone.
SDL_Keysym sym(SDL_Keycode k, SDL_Scancode s = SDL_SCANCODE_UNKNOWN) {
    SDL_Keysym out{};
    out.sym = k;
    out.scancode = s;
    return out;
}

TEST(KeyFor, KeysAndPadButtonsBecomeTheEnginesKeysAndNothingMore) {
    struct Case {
        SDL_Keysym key;
        // Empty when the key has no engine counterpart, as for F1.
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
        {sym(SDLK_RSHIFT), Key::RightShift},
        {sym(SDLK_h, SDL_SCANCODE_H), Key::H},
        {sym(SDLK_7, SDL_SCANCODE_7), Key::Num7},
        // Letters by position: on a French keyboard the key left of E carries a Z.
        {sym(SDLK_z, SDL_SCANCODE_W), Key::W},
        {sym(SDLK_q, SDL_SCANCODE_A), Key::A},
        {sym(SDLK_F1), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(citydrive::render::keyFor(c.key), c.expected) << SDL_GetKeyName(c.key.sym);
    EXPECT_EQ(citydrive::render::padKeyFor(SDL_CONTROLLER_BUTTON_Y), Key::PadY);
    EXPECT_EQ(citydrive::render::padKeyFor(SDL_CONTROLLER_BUTTON_DPAD_LEFT), Key::PadLeft);
    EXPECT_EQ(citydrive::render::padKeyFor(SDL_CONTROLLER_BUTTON_GUIDE), std::nullopt);
}

TEST(KeySources, AKeyHeldByKeyboardAndPadGoesUpWhenBothLetGo) {
    engine::Input in;
    KeySources keys;
    keys.set(Key::Up, KeySources::Keyboard, true, in);
    in.beginFrame();
    EXPECT_TRUE(in.getKeyDown(Key::Up));
    keys.set(Key::Up, KeySources::Gamepad, true, in);
    in.beginFrame();
    // The beginFrame above ended the keyboard's press edge, so a true here could only come from
    // the pad's press being counted as a second one.
    EXPECT_FALSE(in.getKeyDown(Key::Up)) << "already down";
    keys.set(Key::Up, KeySources::Keyboard, false, in);
    in.beginFrame();
    EXPECT_FALSE(in.getKeyUp(Key::Up));
    EXPECT_TRUE(in.getKey(Key::Up)) << "the pad still holds it";
    keys.set(Key::Up, KeySources::Gamepad, false, in);
    in.beginFrame();
    EXPECT_TRUE(in.getKeyUp(Key::Up));
    EXPECT_FALSE(in.getKey(Key::Up));

    // One key from each source, so releaseAll has to clear both the keyboard's and the pad's
    // holds.
    keys.set(Key::Left, KeySources::Keyboard, true, in);
    keys.set(Key::Space, KeySources::Gamepad, true, in);
    in.beginFrame();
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
    // One poll of the whole pad, a flag for each Key, indexed by the key's number.
    std::array<bool, static_cast<std::size_t>(Key::Count)> pad{};
    pad[static_cast<std::size_t>(Key::Up)] = true;
    keys.setPad(pad, in);
    in.beginFrame();
    ASSERT_TRUE(in.getKey(Key::Up));
    keys.releaseAll(in);
    in.beginFrame();
    EXPECT_FALSE(in.getKey(Key::Up));
    // Several polls, because the wait must last as long as the key is held and not just swallow
    // the first poll after the release.
    for (int i = 0; i < 3; ++i) {
        keys.setPad(pad, in);  // the trigger is still held
        in.beginFrame();
        EXPECT_FALSE(in.getKey(Key::Up)) << "poll " << i;
    }
    pad[static_cast<std::size_t>(Key::Up)] = false;
    // This poll with the key up is what ends the wait; without it the next one would still count
    // as the old hold.
    keys.setPad(pad, in);
    in.beginFrame();
    pad[static_cast<std::size_t>(Key::Up)] = true;
    keys.setPad(pad, in);
    in.beginFrame();
    EXPECT_TRUE(in.getKeyDown(Key::Up)) << "pressed again, it counts";
}
