// A simple clip player: one named clip of a given length that runs on scaled game time (it stands
// still while the game is paused) and raises onEnd when it reaches the clip's end. The window
// reads the clip name and the time to pose the object; scenes bind onEnd to the operation that
// the clip's end calls (the coin reward pays when its animation ends).
#pragma once

#include <string>

#include "platform/core/object.h"
#include "platform/event.h"

namespace engine {

enum class WrapMode { Once, Loop };

class Animation : public Component {
  public:
    std::string clip;      // the clip's name, for the window
    float clipLength = 1;  // seconds at speed 1
    float speed = 1;       // 0 holds the clip; negative values count as 0
    WrapMode wrapMode = WrapMode::Once;
    bool playAutomatically = true;  // plays from the start each time it becomes enabled on a shown object

    // Raised each time the clip reaches its end: once per pass of a looping clip; a clip that
    // plays once has already stopped when its listeners run.
    Event<> onEnd;

    // From the start.
    void play();
    void stop();
    bool isPlaying() const { return m_playing; }
    // Seconds into the clip.
    float time() const { return m_time; }
    float normalizedTime() const { return clipLength > 0 ? m_time / clipLength : 0.f; }

    void OnEnable() override;
    void OnDisable() override;

    // Internal: the render model's frame step, with the scaled frame time.
    void advance(float dt);

  private:
    float m_time = 0;
    bool m_playing = false;
};

}  // namespace engine
