/*
 * Drives the pause menu by changing three pieces of shared state together: the global time scale,
 * the listener's sound pause and TimePause's AllowPause flag. Pause saves the first two before
 * overwriting them, and Resume gives the saved values back only while a pop-up stands. Restart and
 * Home leave the scene instead: they store the driven car, set the time scale to 1 and hand the
 * music slot to the menu track. Settings go straight into the stored preferences and on to the
 * live sound sources or vehicle settings.
 */
#include "gameplay/gameplay_ui.h"

#include "gameplay/game_manager.h"
#include "gameplay/time_pause.h"
#include "platform/audio.h"
#include "platform/core/engine.h"
#include "platform/log.h"
#include "platform/ui/slider.h"
#include "platform/vehicle/vehicle_system.h"
#include "state/game_data.h"
#include "state/game_play_sound_manager.h"
#include "state/pref_keys.h"
#include "state/scene_refs.h"

using refs::show;
using Tessel::RacingGame::GamePlaySoundManager;

engine::Ref<GameplayUI> GameplayUI::Instance;

namespace {

constexpr int kSteeringChoices = 3;

bool showAds() { return GameData::Instance && GameData::Instance->Ads; }

void click() {
    if (GamePlaySoundManager* s = GamePlaySoundManager::instance.get())
        if (s->buttonClick) s->buttonClick->play();
}

// Null when there is no sound manager or its music slot is empty, so callers test the result.
engine::AudioSource* music() {
    GamePlaySoundManager* s = GamePlaySoundManager::instance.get();
    return s ? s->backgroundMusic.get() : nullptr;
}

void setAllowPause(bool on) {
    if (TimePause::Instance) TimePause::Instance->AllowPause = on;
}

// The menu music in the music slot, at the stored volume, playing.
void switchToMenuMusic() {
    GamePlaySoundManager* s = GamePlaySoundManager::instance.get();
    if (!s) return;
    // The old track is paused while the slot still points at it; after the next line this code
    // could no longer reach it.
    if (s->backgroundMusic) s->backgroundMusic->pause();
    // Only the slot changes here. Restart and Home then set the volume and start the track through
    // music().
    s->backgroundMusic = s->MainMenuBG;
}

}  // namespace

void GameplayUI::Awake() {
    // The first menu to wake keeps the slot; a later one does not replace it.
    if (!Instance) Instance = this;
}

void GameplayUI::OnDestroy() {
    if (Instance.get() == this) Instance.reset();
}

void GameplayUI::Start() {
    ControlId = prefkeys::ControlSetting.get();
    // Stops at the shorter of three and the list's length, so a short list is not read past its
    // end.
    for (int i = 0; i < kSteeringChoices && i < static_cast<int>(ControlsPressBtns.size()); ++i)
        show(ControlsPressBtns[i], false);
    if (prefkeys::ControlSetting.exists()) {
        // A stored choice from another version of the game may not name an entry: no highlight.
        if (ControlId >= 0 && ControlId < static_cast<int>(ControlsPressBtns.size()))
            show(ControlsPressBtns[ControlId], true);
        else
            engine::log::warningf("Gameplay", "stored steering choice {} has no control; none is highlighted",
                                  ControlId);
    }
    if (prefkeys::BGM.exists() && MusicSlider) MusicSlider->setValue(prefkeys::BGM.get());
}

void GameplayUI::Pause() {
    // What a standing pop-up holds (its slow motion or stop, its sound pause) is given back when
    // the menu closes over it.
    m_timeScaleBeforePause = engine::Time::timeScale();
    m_soundPausedBeforePause = engine::AudioListener::paused();
    show(PausePanel, true);
    // From here TimePause holds the time scale on the following frames, until Resume, Restart or
    // Home clears the flag.
    setAllowPause(true);
    PauseActive = true;
    if (showAds()) {
        GameData::Instance->ShowInterstetial();
        GameData::Instance->ShowMediumBanner();
    }
    click();
    engine::AudioListener::setPause(true);
    // Exempts the music from the listener pause just set, so it stays audible in the menu.
    if (engine::AudioSource* m = music()) m->ignoreListenerPause = true;
    engine::Time::setTimeScale(0);
}

void GameplayUI::Resume() {
    setAllowPause(false);
    PauseActive = false;
    if (showAds()) GameData::Instance->HideMediumBanner();
    show(PausePanel, false);
    click();
    // Over a pop-up, a scale of 0.05 found by Pause comes back as 0.05 and paused sound stays
    // paused; otherwise both return to normal.
    if (GameManager::instance && GameManager::instance->PopupOn) {
        engine::AudioListener::setPause(m_soundPausedBeforePause);
        engine::Time::setTimeScale(m_timeScaleBeforePause);
    } else {
        engine::AudioListener::setPause(false);
        engine::Time::setTimeScale(1);
    }
}

void GameplayUI::Restart() {
    if (GameManager::instance) GameManager::instance->StoreDrivenCar();
    setAllowPause(false);
    PauseActive = false;
    // The scale is global and Pause left it at 0, so it is undone before the scene is left.
    engine::Time::setTimeScale(1);
    if (GameData* data = GameData::Instance.get()) {
        data->PreviousScene = engine::SceneManager::activeSceneIndex();
        click();
        data->LoadScene(data->scene.GamePlay);
    } else {
        click();
    }
    switchToMenuMusic();
    GameManager::OnetimePlayerAmbience = false;
    GameManager::releaseSceneSound();
    if (engine::AudioSource* m = music()) {
        m->volume = prefkeys::BGM.get();
        m->play();
    }
}

void GameplayUI::Home() {
    if (GameManager::instance) GameManager::instance->StoreDrivenCar();
    setAllowPause(false);
    PauseActive = false;
    engine::Time::setTimeScale(1);
    GameManager::releaseSceneSound();
    if (GameData* data = GameData::Instance.get()) {
        // Records a fixed number, where Restart records the active scene's index.
        data->PreviousScene = kHomeRecordsScene;
        click();
        data->LoadScene(data->scene.MainMenu);
    } else {
        click();
    }
    switchToMenuMusic();
    if (engine::AudioSource* m = music()) {
        m->play();
        m->volume = prefkeys::BGM.get();
    }
    GameManager::OnetimePlayerAmbience = false;
}

void GameplayUI::onSettingPress() {
    show(SettingPanel, true);
    show(PausePopup, false);
    // The menu has paused the listener, so both sources are exempted: volume changes and button
    // clicks can then be heard on the settings page.
    if (GamePlaySoundManager* s = GamePlaySoundManager::instance.get()) {
        if (s->backgroundMusic) s->backgroundMusic->ignoreListenerPause = true;
        if (s->buttonClick) s->buttonClick->ignoreListenerPause = true;
    }
}

void GameplayUI::onSettingClosePress() {
    show(SettingPanel, false);
    show(PausePopup, true);
    click();
}

void GameplayUI::onMusicSliderChanged() {
    if (!MusicSlider) return;
    const float v = MusicSlider->value();
    // Stored before the sound manager is looked up, so the choice is kept even when there is none.
    prefkeys::BGM.set(v);
    if (GamePlaySoundManager* s = GamePlaySoundManager::instance.get()) {
        if (s->backgroundMusic) s->backgroundMusic->volume = v;
        if (s->buttonClick) s->buttonClick->volume = v;
    }
}

void GameplayUI::highlightControl(int id) {
    // Clearing them all first leaves at most one lit; an id outside the list leaves none.
    for (auto& b : ControlsPressBtns) show(b, false);
    if (id >= 0 && id < static_cast<int>(ControlsPressBtns.size())) show(ControlsPressBtns[id], true);
}

void GameplayUI::onControlPress(int id) {
    highlightControl(id);
    prefkeys::ControlSetting.set(id);
    // The range test keeps the cast within the three steering choices.
    if (id >= 0 && id < kSteeringChoices)
        engine::Vehicles::settings().steeringType = static_cast<engine::SteeringInput>(id);
}
