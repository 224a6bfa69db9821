// A roadside speed camera and the behaviour of its capture pop-up.
//
// The driven car (layer 21) passing through the camera's trigger volume is captured once per pass,
// however many colliders it carries: its speed in whole km/h is shown in `speedCheckObject`, and
// whether it meets the limit is decided there and then, into `GameManager::CorrectSpeed`.
//
// `EffectFadout` sits on the capture pop-up. Each time the pop-up is shown it takes the capture's
// decision, fades the pop-up in and out (1 s of game time), plays the success sound, pays the coin
// reward for a correct capture, and 2.2 s of real time later hides itself; a correct capture
// outside any mission or offer slows the game to 0.05 and opens the speed panel. The decision is
// cleared at the end of every capture, so a too-low capture is never paid on an earlier one's
// behalf. A pop-up hidden early (the player gets out) undoes its slow motion and `PopupOn`.
#pragma once

#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"

namespace engine {
class Image;
}

namespace Tessel::RacingGame {

class SpeedCamera : public engine::Component {
  public:
    int speed = 60;                     // km/h: a capture at or above it is correct
    std::vector<engine::Color> colors;  // the camera's lamp colours, for the scene's dressing

    SpeedCamera() { m_inside.reserve(8); }

    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
    void OnDisable() override;

  private:
    // Colliders of each car inside the volume, by the car's body (or object): a car is captured
    // when its first collider enters, and can be captured again once all have left. A short list
    // with room for a few cars: a capture in play makes no heap allocation.
    std::vector<std::pair<const void*, int>> m_inside;
    std::vector<std::pair<const void*, int>>::iterator inside(const void* car);
};

class EffectFadout : public engine::Component {
  public:
    void OnEnable() override;
    void Update() override;
    void OnDisable() override;

    // The capture being shown was correct (taken when the pop-up was shown).
    bool correct() const { return m_correct; }

    engine::Ref<engine::Image> objectTMP;  // the pop-up's image whose opacity is faded

    static constexpr float kFadeSeconds = 1.f;
    static constexpr float kShowRealSeconds = 2.2f;
    static constexpr float kSlowMotion = 0.05f;

  private:
    engine::Routine enumerator();

    bool m_correct = false;
    bool m_slowed = false;    // this capture set PopupOn and the slow motion
    bool m_finished = false;  // the capture ran to its end (the panel took over)
};

}  // namespace Tessel::RacingGame
