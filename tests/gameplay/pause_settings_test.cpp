// The pause menu, the in-game settings, the time-scale keeper and the small interface helpers.
#include <gtest/gtest.h>

#include "gameplay/auto_off.h"
#include "gameplay/continue_active.h"
#include "gameplay/game_enable.h"
#include "gameplay/game_on.h"
#include "gameplay/gameplay_ui.h"
#include "gameplay/time_pause.h"
#include "gameplay_world.h"
#include "state/pref_keys.h"

using namespace gameplay_test;

namespace {

// Runs the pause menu, the settings and the small helpers inside a started gameplay scene. Each
// test calls start(), acts through menu() or sound(), steps the world through w and then reads
// engine-wide state such as the time scale and the listener pause. That state outlives a single
// call, so a test that loops over cases starts the scene again for each row and sets the shared
// values the row depends on.
class PauseSettingsTest : public GameplayWorld {
  protected:
    // Looks the singleton up at each call, so a test that runs start() again inside a loop does
    // not hold on to the object of an earlier scene.
    GameplayUI& menu() { return *GameplayUI::Instance; }
    Tessel::RacingGame::GamePlaySoundManager& sound() {
        return *Tessel::RacingGame::GamePlaySoundManager::instance;
    }
};

TEST_F(PauseSettingsTest, PauseHoldsTimeStillEveryFrameWithTheMusicOnAndResumeRestartsIt) {
    start();
    menu().Pause();
    EXPECT_TRUE(menu().PausePanel->activeSelf());
    EXPECT_TRUE(TimePause::Instance->AllowPause);
    // A full second, not one frame: the stop has to survive many updates of the keeper, which puts
    // an unheld time scale back to 1 within a frame.
    w.seconds(1);
    EXPECT_EQ(engine::Time::timeScale(), 0.f);
    EXPECT_TRUE(engine::AudioListener::paused());
    // The listener is paused as a whole, so the music plays on only because its source is exempt
    // from that pause.
    EXPECT_TRUE(sound().backgroundMusic->ignoreListenerPause);
    menu().Resume();
    w.frames(1);
    EXPECT_EQ(engine::Time::timeScale(), 1.f);
    EXPECT_FALSE(engine::AudioListener::paused());
    EXPECT_FALSE(menu().PausePanel->activeSelf());
}

TEST_F(PauseSettingsTest, TheKeeperRestoresNormalSpeedUnlessAPopupHoldsIt) {
    start();
    engine::Time::setTimeScale(0.05f);
    w.frames(1);
    EXPECT_EQ(engine::Time::timeScale(), 1.f) << "a slow motion without PopupOn lasts a frame";
    // PopupOn is what makes the keeper stand back. Without it a single frame would already have
    // restored the scale, as shown just above, so five frames at 0 prove the hold.
    gm().PopupOn = true;
    engine::Time::setTimeScale(0.f);
    w.frames(5);
    EXPECT_EQ(engine::Time::timeScale(), 0.f);
}

TEST_F(PauseSettingsTest, ResumingOverAStandingPopupGivesBackItsTimeScaleAndSoundPause) {
    // The rows differ in both values. A resume that simply switched the sound back on would fail
    // the second, and one that left the menu's own sound pause standing would fail the first.
    const struct {
        float popupScale;
        bool soundPaused;
    } cases[] = {{0.f, false}, {0.05f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.popupScale);
        start();
        gm().PopupOn = true;
        engine::Time::setTimeScale(c.popupScale);
        engine::AudioListener::setPause(c.soundPaused);
        // The pop-up's scale and sound state must be in place before this call, because what
        // stands at the moment of pausing is what Resume() has to give back.
        menu().Pause();
        w.frames(3);
        menu().Resume();
        w.frames(3);
        EXPECT_FLOAT_EQ(engine::Time::timeScale(), c.popupScale);
        EXPECT_EQ(engine::AudioListener::paused(), c.soundPaused);
        // The second row ends with the sound still paused, so both the hold and the pause are
        // cleared here to keep them out of whatever runs next.
        gm().PopupOn = false;
        engine::AudioListener::setPause(false);
    }
}

TEST_F(PauseSettingsTest, HomeAndRestartRecordTheSceneLeftAndReleaseTheSound) {
    const struct {
        bool home;
        const char* next;
        int previous;  // -1: the gameplay scene's own index
    } cases[] = {{true, "MainMenu", 4}, {false, "GamePlay", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.next);
        start();
        // Read before leaving, since afterwards the active scene is Loading and has an index of
        // its own.
        const int gameplayIndex = e().activeSceneIndex();
        menu().Pause();
        // The ring is started so that finding it silent later proves that leaving the scene
        // stopped it.
        sound().MobileRing->play();
        w.frames(1);
        if (c.home)
            menu().Home();
        else
            menu().Restart();
        w.frames(1);
        EXPECT_EQ(e().activeSceneName(), "Loading");
        EXPECT_EQ(GameData::Instance->nextSceneName, c.next);
        // Home records the fixed index 4, whereas Restart records the scene really left; the -1 in
        // its row selects gameplayIndex.
        EXPECT_EQ(GameData::Instance->PreviousScene, c.previous < 0 ? gameplayIndex : c.previous);
        EXPECT_EQ(engine::Time::timeScale(), 1.f);
        EXPECT_FALSE(engine::AudioListener::paused());
        EXPECT_FALSE(sound().MobileRing->isPlaying());
        EXPECT_EQ(sound().backgroundMusic.get(), sound().MainMenuBG.get());
        EXPECT_TRUE(sound().MainMenuBG->isPlaying());
        EXPECT_FALSE(GameManager::OnetimePlayerAmbience);
    }
}

TEST_F(PauseSettingsTest, TheSliderSetsTheOneVolumeAndTheSteeringChoiceIsStoredAndApplied) {
    start();
    menu().MusicSlider->setValue(0.3f);
    menu().onMusicSliderChanged();
    EXPECT_FLOAT_EQ(prefkeys::BGM.get(), 0.3f);
    EXPECT_FLOAT_EQ(sound().backgroundMusic->volume, 0.3f);
    EXPECT_FLOAT_EQ(sound().buttonClick->volume, 0.3f);

    menu().onControlPress(1);
    EXPECT_EQ(prefkeys::ControlSetting.get(), 1);
    EXPECT_EQ(engine::Vehicles::settings().steeringType, engine::SteeringInput::Tilt);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(menu().ControlsPressBtns[i]->activeSelf(), i == 1);

    menu().onSettingPress();
    EXPECT_TRUE(menu().SettingPanel->activeSelf());
    EXPECT_FALSE(menu().PausePopup->activeSelf());
    EXPECT_TRUE(sound().buttonClick->ignoreListenerPause);
    menu().onSettingClosePress();
    EXPECT_FALSE(menu().SettingPanel->activeSelf());
    EXPECT_TRUE(menu().PausePopup->activeSelf());
}

TEST_F(PauseSettingsTest, TheStoredSteeringChoiceHighlightsItsEntryAndAnOutOfRangeOneNone) {
    // A highlighted value of -1 equals no i from 0 to 2, so all three entries must be off in that
    // row.
    const struct {
        int stored;  // -100: no key
        int highlighted;
        engine::SteeringInput applied;
    } cases[] = {{-100, -1, engine::SteeringInput::Buttons},
                 {2, 2, engine::SteeringInput::SteeringWheel},
                 {0, 0, engine::SteeringInput::Buttons},
                 {7, -1, engine::SteeringInput::Buttons},
                 {-3, -1, engine::SteeringInput::Buttons}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // A fresh store for each row, set as current and filled before start(), so that the -100
        // row really has no key and no choice carries over from the row before.
        store = engine::PrefsStore::openInMemory();
        engine::Prefs::setCurrent(store.get());
        if (c.stored != -100) prefkeys::ControlSetting.set(c.stored);
        // Steering is engine-wide too. Without this reset the wheel chosen by the second row would
        // still stand in the rows that expect Buttons because their stored value is out of range.
        engine::Vehicles::settings().steeringType = engine::SteeringInput::Buttons;
        start();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(menu().ControlsPressBtns[i]->activeSelf(), i == c.highlighted);
        EXPECT_EQ(engine::Vehicles::settings().steeringType, c.applied);
        EXPECT_EQ(e().errorCount(), 0u);
    }
}

TEST_F(PauseSettingsTest, AutoOffHidesItsObjectAfterThreeSecondsOfGameTime) {
    start();
    GameObject& go = e().createObject("Toast");
    go.addComponent<AutoOff>();
    // The checks at 2.9 s and 3.1 s lie on either side of the three-second limit.
    w.seconds(2.9);
    EXPECT_TRUE(go.activeSelf());
    w.seconds(0.2);
    EXPECT_FALSE(go.activeSelf());
    // Shown again while the game is paused, it stays up.
    go.setActive(true);
    menu().Pause();
    // Longer than the three seconds, but with the time scale at zero no game time passes and the
    // countdown cannot finish.
    w.seconds(4);
    EXPECT_TRUE(go.activeSelf());
}

TEST_F(PauseSettingsTest, ContinueActiveGameOnAndGameEnableShowTheirObjects) {
    start();
    GameObject& a = obj(e(), "A", false);
    GameObject& b = obj(e(), "B", false);
    GameObject& c = obj(e(), "C", false);
    e().createObject("On").addComponent<GameOn>().Game = &a;
    e().createObject("Enable").addComponent<GameEnable>().Game = &b;
    auto& cont = e().createObject("Cont").addComponent<ContinueActive>();
    cont.ContinueBtn = &c;
    // One frame is enough for GameOn and GameEnable to show their objects, while ContinueActive
    // leaves its button hidden until ContinueOn() is called.
    w.frames(1);
    EXPECT_TRUE(a.activeSelf());
    EXPECT_TRUE(b.activeSelf());
    EXPECT_FALSE(c.activeSelf());
    cont.ContinueOn();
    EXPECT_TRUE(c.activeSelf());
}

}  // namespace
