// The launch loading screen: a timed percentage counter. In the launch scene (index 0) it asks the
// advert handler to load the app-open advert on the first counted frame and to show it once four
// seconds have been counted (each at most once); anywhere else it shows the top banner and the
// medium rectangle while it counts, with an interstitial after scenes 2 and 3. When the count is
// over it loads GameData's nextSceneName at once.
//
// The count runs on scaled game time, so a time scale of 0 stops it: every caller that leaves a
// scene sets the time scale back to 1 first.
#pragma once

#include <vector>

#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace Quillfen {

class loadingscreen : public engine::Component {
  public:
    // The live launch loading screen; the next one sets its own.
    static engine::Ref<loadingscreen> instance;
    // Length of the count, seconds of scaled time.
    float delay = 0;
    // Seconds counted so far; reset to 0 when the count begins.
    float onLaunchDealy = 8;
    std::vector<engine::Ref<engine::Image>> BGs;
    engine::Ref<engine::Text> loadingBar;
    bool onetimeLoadAppOpen = false;
    bool OnetimeShowAppOpenAd = false;

    // The app-open advert is asked to show once this much has been counted.
    static constexpr float kAppOpenAfterSeconds = 4.0f;

    void Awake() override;
    void Start() override;

  private:
    engine::Routine ShowPercentage();
};

}  // namespace Quillfen
