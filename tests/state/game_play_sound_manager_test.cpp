// The sound manager: its single instance, the music and volumes it sets when it starts, and the
// effect pool.
#include "state/game_play_sound_manager.h"

#include <string>
#include <vector>

#include "platform/audio.h"
#include "state/pref_keys.h"
#include "tests/support/state_world.h"

using namespace engine;
using Tessel::RacingGame::GamePlaySoundManager;

namespace {

AudioClipPtr beep(const std::string& name, float seconds = 1) {
    return std::make_shared<const AudioClip>(AudioClip::tone(name, Tone{440, 0, seconds}));
}

class SoundManagerTest : public StateWorld {
  protected:
    // Pool pointers are kept in the order the manager receives them, so pool[i] is the object
    // named "Effect" followed by i. Tests use this to tell which source a call took.
    struct Made {
        GamePlaySoundManager* manager;
        std::vector<AudioSource*> pool;
    };

    // The fields are filled while the build scope is open. Tests then run a frame before they look
    // at what the manager did on starting.
    Made manager(const std::string& name = "Sound", int poolSize = 3) {
        Engine::BuildScope scope(e());
        GameObject& go = e().createObject(name);
        auto& m = go.addComponent<GamePlaySoundManager>();
        // With playOnAwake off, a source that plays was started by the manager. The volume of 0.9
        // matches neither 1 nor 0, the values the tests expect, so a source the manager forgot
        // would show up. The 30 s clip outlasts the tests.
        auto source = [&](const std::string& n, float volume) {
            auto& s = e().createObject(n, &go.transform()).addComponent<AudioSource>();
            s.clip = beep(n, 30);
            s.playOnAwake = false;
            s.volume = volume;
            return &s;
        };
        m.buttonClick = source("ButtonClick", 0.9f);
        m.MainMenuBG = source("MainMenuBG", 0.9f);
        m.PlayerMusic = source("PlayerMusic", 0.9f);
        m.MobileRing = source("MobileRing", 0.9f);
        m.MissionSuccess = source("MissionSuccess", 0.9f);
        Made made{&m, {}};
        std::vector<Ref<AudioSource>> pool;
        for (int i = 0; i < poolSize; ++i) {
            // Effect sources begin without a clip, so the name of the clip found there later tells
            // which sound was put in.
            AudioSource* s = source("Effect" + std::to_string(i), 1);
            s->clip = nullptr;
            made.pool.push_back(s);
            pool.push_back(s);
        }
        m.setAudioSources(std::move(pool));
        return made;
    }
};

TEST_F(SoundManagerTest, OnAFreshInstallationItStoresFullVolumeAndPlaysTheMenuMusic) {
    GamePlaySoundManager& m = *manager().manager;
    ASSERT_FALSE(prefkeys::BGM.exists());
    w.frames(1);
    // The fallback of -1 tells a stored value from a missing key.
    EXPECT_EQ(store->getFloat("BGM", -1), 1.f);
    EXPECT_EQ(m.backgroundMusic.get(), m.MainMenuBG.get());
    EXPECT_TRUE(m.MainMenuBG->isPlaying());
    for (AudioSource* s : {m.MainMenuBG.get(), m.PlayerMusic.get(), m.MissionSuccess.get(),
                           m.buttonClick.get(), m.MobileRing.get()})
        EXPECT_EQ(s->volume, 1.f) << s->gameObject().name;
    EXPECT_FALSE(m.PlayerMusic->isPlaying());
    EXPECT_FALSE(m.buttonClick->isPlaying()) << "nothing else starts by itself";
}

TEST_F(SoundManagerTest, AStoredVolumeIsKeptAndAppliedToEverySound) {
    // A missing BGM also reads as 0, so only exists() can tell a muted game from a fresh
    // installation.
    prefkeys::BGM.set(0.f);
    GamePlaySoundManager& m = *manager().manager;
    w.frames(1);
    EXPECT_EQ(store->getFloat("BGM", -1), 0.f) << "an existing volume is not overwritten, even 0";
    // The ring follows the one volume as well: a muted game stays muted.
    for (AudioSource* s : {m.MainMenuBG.get(), m.PlayerMusic.get(), m.MissionSuccess.get(),
                           m.buttonClick.get(), m.MobileRing.get()})
        EXPECT_EQ(s->volume, 0.f) << s->gameObject().name;
}

TEST_F(SoundManagerTest, ASecondManagerDestroysItsOwnObjectAndTheFirstPlaysOnAcrossLoads) {
    scene("Launch");
    scene("Other");
    boot("Launch");
    GamePlaySoundManager& first = *manager("First").manager;
    w.frames(1);
    Made second = manager("Second");
    // A Ref turns empty when its object is destroyed, which a raw pointer could not show.
    // second.manager must not be used after the next frame.
    Ref<GameObject> secondObject = &second.manager->gameObject();
    w.frames(1);
    EXPECT_TRUE(secondObject.empty());
    EXPECT_EQ(GamePlaySoundManager::instance.get(), &first);
    e().loadScene("Other");
    w.frames(2);
    ASSERT_EQ(GamePlaySoundManager::instance.get(), &first);
    EXPECT_TRUE(first.MainMenuBG->isPlaying()) << "the music and its sources survive the load";
}

TEST_F(SoundManagerTest, PlayOneShotTakesTheFirstFreeSourceOnceAndDropsTheSoundWhenAllAreBusy) {
    Made made = manager("Sound", 2);
    GamePlaySoundManager& m = *made.manager;
    w.frames(1);
    // Looping is switched on beforehand so that the check below proves PlayOneShot clears it.
    made.pool[0]->loop = true;
    m.PlayOneShot(beep("a"));
    EXPECT_TRUE(made.pool[0]->isPlaying());
    EXPECT_FALSE(made.pool[0]->loop) << "a one-shot never loops";
    EXPECT_EQ(made.pool[0]->clip->name, "a");
    m.PlayOneShot(beep("b"));
    EXPECT_EQ(made.pool[1]->clip->name, "b");
    // Both sources are busy with "a" and "b", so "c" must not replace either of them.
    m.PlayOneShot(beep("c"));
    EXPECT_EQ(made.pool[0]->clip->name, "a");
    EXPECT_EQ(made.pool[1]->clip->name, "b");
    // A finished one-shot frees its source.
    w.seconds(1.1);
    // The beeps last 1 s, so after 1.1 s both sources are free and the search takes the first one
    // again.
    m.PlayOneShot(beep("d"));
    EXPECT_EQ(made.pool[0]->clip->name, "d");
}

TEST_F(SoundManagerTest, PlayInLoopNamesEveryBusySourceAndReturnsTheFreeOneOrNone) {
    Made made = manager("Sound", 3);
    GamePlaySoundManager& m = *made.manager;
    w.frames(1);
    m.PlayOneShot(beep("a"));
    // Effect0 is busy and gets logged, Effect1 is free and gets taken, and the search ends before
    // it reaches Effect2.
    Ref<AudioSource> looping = m.PlayInLoop(beep("engine"));
    ASSERT_EQ(looping.get(), made.pool[1]);
    EXPECT_TRUE(looping->loop);
    EXPECT_TRUE(looping->isPlaying());
    EXPECT_TRUE(w.logged("Effect0"));
    EXPECT_FALSE(w.logged("Effect2"));
    m.PlayOneShot(beep("b"));
    // Clearing here leaves just the lines of the next call, so the list of names can be compared
    // exactly.
    log::clearLines();
    EXPECT_TRUE(m.PlayInLoop(beep("horn")).empty());
    std::vector<std::string> named;
    for (const auto& l : w.logLines()) named.push_back(l.text);
    EXPECT_EQ(named, (std::vector<std::string>{"Effect0", "Effect1", "Effect2"}));
    // The caller owns stopping it; then the source is free again.
    looping->stop();
    // No frame has run since the one-shots began, so Effect0 and Effect2 are still busy and the
    // stopped Effect1 is the one free source.
    EXPECT_EQ(m.PlayInLoop(beep("engine")).get(), made.pool[1]);
}

TEST_F(SoundManagerTest, SourcesThatCannotSoundAreLeftOutOfThePool) {
    Made made = manager("Sound", 3);
    GamePlaySoundManager& m = *made.manager;
    w.frames(1);
    made.pool[0]->setEnabled(false);
    // The destroyed source leaves an empty Ref in the manager's pool. made.pool[1] is a plain
    // pointer and must not be followed from here on.
    e().destroy(made.pool[1]->gameObject());
    w.frames(1);
    m.PlayOneShot(beep("a"));
    EXPECT_EQ(made.pool[2]->clip->name, "a") << "the disabled and the destroyed sources are passed over";
    EXPECT_EQ(w.errorLines(), 0);
}

}  // namespace
