// The game-wide owner of the music and of the shared sound sources: the button click that every
// button plays, the phone ring of a mission offer and the mission-success jingle. Created in the
// launch scene, it lives for the rest of the run with its sources (a later copy destroys its own
// object). Callers reach it through `instance` and expect it to exist.
//
// One volume for every sound: the float preference "BGM", applied when the manager starts, by the
// menus' and gameplay's volume sliders and when gameplay starts or leaves.
#pragma once

#include <vector>

#include "platform/audio.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"

namespace Tessel::RacingGame {

class GamePlaySoundManager : public engine::Component {
  public:
    static engine::Ref<GamePlaySoundManager> instance;

  private:
    // Sources for one-shot and looping effects, tried in order.
    std::vector<engine::Ref<engine::AudioSource>> audioSources;

  public:
    engine::Ref<engine::AudioSource> buttonClick;
    // The slot of the music playing now: MainMenuBG in the menus, PlayerMusic in gameplay.
    // Switching the music means stopping the source here, putting another in, setting its volume
    // and playing it.
    engine::Ref<engine::AudioSource> backgroundMusic;
    int counter = 0;
    engine::Ref<engine::AudioSource> PlayerMusic;
    engine::Ref<engine::AudioSource> MainMenuBG;
    engine::Ref<engine::AudioSource> MobileRing;
    engine::Ref<engine::AudioSource> MissionSuccess;

    // The scene's pool of effect sources.
    void setAudioSources(std::vector<engine::Ref<engine::AudioSource>> sources) {
        audioSources = std::move(sources);
    }

    void Awake() override;
    void Start() override;

    // On the first free pool source, once; nothing when every source is busy.
    void PlayOneShot(engine::AudioClipPtr clip);
    // On the first free pool source, looping; the caller stops it. Empty when every source is busy.
    engine::Ref<engine::AudioSource> PlayInLoop(engine::AudioClipPtr clip);

    // "Click": the button click from its start. A scene without a sound manager stays silent.
    static void Click();

  private:
    static bool free(const engine::Ref<engine::AudioSource>& source);
};

}  // namespace Tessel::RacingGame
