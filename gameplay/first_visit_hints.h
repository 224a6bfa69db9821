// Hints for a new player, one at a time in a strip above the bottom of the screen: how to walk,
// how to get into a car, how to drive, that F1 lists every control, when the first mission call
// comes, and what the phone does. Each shows only where it applies (the walking and car hints on
// foot, the driving, F1 and mission hints while driving, the phone hint on foot once the player
// has driven) and goes away for good once its step is done: walked a few metres, got into a car,
// driven a little way, shown long enough to read, the first mission offered, opened the phone (or
// been told of it long enough). Its stored key ("HintWalk", "HintGetIn", "HintDrive",
// "HintControls", "HintMission", "HintPhone") is then 1, so a later visit shows nothing of it.
//
// With the keys or a pad the on-screen pedals stand hidden, and nothing on screen said which key
// drives: the driving hint names them.
//
// The first offer comes only after minutes of driving; without a word on screen a new player
// drove round with nothing to do and no sign that anything would come. The mission hint counts
// down the offer timer's time left, and waits while the timer does (on foot, under a pop-up).
//
// The keys named are the player's, from the action table (state/action_table.h), of the device
// the player used last (the engine's input says which): the keyboard's keys, or the pad's buttons
// by their usual names ("Y", "Start", "the left stick"), switching as the player switches.
//
// The car hint stands back while the get-in control itself is shown: that control, with its key
// beside it, says the same. No hint shows over a pop-up, the pause menu or the open phone.
#pragma once

#include <array>
#include <string>

#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"

namespace engine {
class Text;
}
namespace gameactions {
class ActionTable;
}

class FirstVisitHints : public engine::Component {
  public:
    enum class Hint { Walk, GetIn, Drive, Controls, Mission, Phone, None };

    engine::Ref<engine::GameObject> Panel;  // the strip, shown while a hint is
    engine::Ref<engine::Text> HintText;
    float WalkMetres = 3;       // on foot this far from where the walking hint first showed
    float DriveMetres = 15;     // driven this far from where the driving hint first showed
    float ControlsSeconds = 8;  // the F1 hint counts as read after showing this long (real time)
    // The phone hint counts as read after showing this long (real time, over all its showings):
    // a player who has no use for the phone is not told about it on every walk for good.
    float PhoneSeconds = 15;

    void Start() override;
    void Update() override;

    // The hint on screen now (None while none is).
    Hint shown() const { return m_shown; }
    bool done(Hint h) const { return m_done[static_cast<std::size_t>(h)]; }
    // The hint's words, naming the keys the table gives its actions, or with `pad` its pad buttons.
    static std::string text(Hint h, const gameactions::ActionTable& keys, bool pad);
    // The mission hint's words with `secondsLeft` of driving to the first offer ("2:05").
    static std::string missionText(float secondsLeft);

  private:
    void finish(Hint h);
    void show(Hint h);

    std::array<bool, 6> m_done{};
    Hint m_shown = Hint::None;
    bool m_walkStartKnown = false;
    engine::Vec3 m_walkStart;
    bool m_driveStartKnown = false;
    engine::Vec3 m_driveStart;
    const void* m_driveCar = nullptr;  // the car the driving count started in, compared only
    float m_controlsShownFor = 0;
    float m_phoneShownFor = 0;
};
