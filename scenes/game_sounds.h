// The game's sounds, made by the program from tones and noise the first time they are asked for
// and shared after that: the button click, the menu and gameplay music (loops), the phone ring of a
// mission offer (a loop: two rings, then a pause) and the mission-success jingle.
#pragma once

#include "platform/audio.h"

namespace scenes {

struct GameSounds {
    engine::AudioClipPtr click;
    engine::AudioClipPtr menuMusic;
    engine::AudioClipPtr gameplayMusic;
    engine::AudioClipPtr phoneRing;
    engine::AudioClipPtr missionSuccess;
};

const GameSounds& gameSounds();

}  // namespace scenes
