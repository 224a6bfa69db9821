#include "state/game_play_sound_manager.h"

#include "platform/core/engine.h"
#include "platform/log.h"
#include "state/pref_keys.h"

namespace Tessel::RacingGame {

engine::Ref<GamePlaySoundManager> GamePlaySoundManager::instance;

void GamePlaySoundManager::Awake() {
    if (!instance) {
        instance = this;
        engine().dontDestroyOnLoad(gameObject());
    } else {
        engine().destroy(gameObject());
    }
}

void GamePlaySoundManager::Start() {
    backgroundMusic = MainMenuBG;
    backgroundMusic->play();
    if (!prefkeys::BGM.exists()) prefkeys::BGM.set(1.f);
    const float volume = prefkeys::BGM.get();
    backgroundMusic->volume = volume;
    PlayerMusic->volume = volume;
    MissionSuccess->volume = volume;
    buttonClick->volume = volume;
    // The ring follows the one volume too: a player who muted the game in an earlier run must not
    // hear the phone at full volume before the menu's slider has been touched again.
    MobileRing->volume = volume;
}

// A source that can take a sound now. Unset pool entries and sources that cannot sound (disabled,
// or on a hidden object) are passed over rather than taken and left silent.
bool GamePlaySoundManager::free(const engine::Ref<engine::AudioSource>& source) {
    const engine::AudioSource* s = source.get();
    return s && s->isActiveAndEnabled() && !s->isPlaying();
}

void GamePlaySoundManager::PlayOneShot(engine::AudioClipPtr clip) {
    for (const auto& source : audioSources) {
        if (!free(source)) continue;
        source->loop = false;
        source->clip = std::move(clip);
        source->play();
        return;
    }
}

engine::Ref<engine::AudioSource> GamePlaySoundManager::PlayInLoop(engine::AudioClipPtr clip) {
    for (const auto& source : audioSources) {
        if (const engine::AudioSource* s = source.get(); s && s->isPlaying()) {
            engine::log::info("Sound", s->gameObject().name);
            continue;
        }
        if (!free(source)) continue;
        source->loop = true;
        source->clip = std::move(clip);
        source->play();
        return source;
    }
    return {};
}

void GamePlaySoundManager::Click() {
    if (GamePlaySoundManager* m = instance.get()) m->buttonClick->play();
}

}  // namespace Tessel::RacingGame
