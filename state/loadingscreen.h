// The background loading screen of the loading scene: loads GameData's nextSceneName in the
// background while a fill bar and a percentage run for at least `delay` seconds, and lets the new
// scene in only once both the time is up and the load has finished (progress 0.9, where a
// background load waits for permission to switch). The old scene stays up meanwhile.
//
// BGSet shows the next of three background pictures; the scene invokes it once per visit, and the
// static Counter carries the cycle across visits for the whole run.
#pragma once

#include <vector>

#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"
#include "platform/ui/image.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

class loadingscreen : public engine::Component {
  public:
    // The live background loading screen; the next loading scene sets its own.
    static engine::Ref<loadingscreen> instance;
    engine::Ref<engine::Text> loadingBar;
    // The load started by the count; empty until then, and when the engine refused the name.
    engine::AsyncLoad asyncLoad;
    bool bLoadDone = false;
    // Minimum display time, seconds of scaled time.
    float delay = 0;
    // Seconds counted so far; reset to 0 when the count begins.
    float onLaunchDealy = 8;
    engine::Ref<engine::Image> loadingFill;
    engine::Ref<engine::Image> BG;
    // At least three pictures.
    std::vector<engine::Ref<engine::Image>> BGs;
    // Index of the next background picture, 0..2, kept for the whole run.
    static int Counter;
    engine::Ref<engine::Slider> progressBar;

    // The progress at which a background load has finished and waits only for its switch.
    static constexpr float kLoadedProgress = 0.9f;

    void Awake() override;
    void Start() override;

    void BGSet();

  private:
    engine::Routine LoadAsyncScene();
    bool loaded() const;
};
