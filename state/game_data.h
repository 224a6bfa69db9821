// The run-long game state: what one scene hands to the next (the chosen car, the scene the loading
// scene goes on to, the index of the scene left last), and the one door through which the rest of
// the game reaches the advert handler and the analytics service.
//
// It sits in the launch scene (index 0) and survives every later load; a copy made by entering the
// launch scene again destroys its own object. Every scene change between the menus and gameplay is
// `GameData::Instance->LoadScene(name)`, after the caller has written the current scene's index
// into PreviousScene (gameplay's home button writes 4). With no advert handler attached (`Ads`
// empty) every advert operation does nothing.
#pragma once

#include <string>

#include "ads/ad_mediation_handler.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"
#include "platform/ui/image.h"

// The scene names GameData loads by. The launch scene's GameData may carry other values than
// these defaults (docs/scenes.md).
struct SceneNames {
    std::string LoadingScene = "Loading";
    std::string MainMenu = "MainMenu";
    std::string ModeSelection = "ModeSelection";
    std::string CarSelection = "CarSelection";
    std::string GamePlay = "GamePlay";
};

class GameData : public engine::Component {
  public:
    // Empty until the first GameData is created.
    static engine::Ref<GameData> Instance;
    // Car index chosen in the showroom; written by the showroom, read by gameplay start-up.
    int SelectedCar = 0;
    int SelectedMask = 0;
    // The scene the loading screen loads next. Written only by LoadScene; its value on the launch
    // scene's object is the scene that follows the launch loading screen.
    std::string nextSceneName;
    SceneNames scene;
    // The preference key of the coin balance.
    static std::string economy;
    // Build index of the scene the player left last through LoadScene, as the caller wrote it.
    int PreviousScene = 0;
    engine::Ref<engine::Image> CharacterFace;
    // Set on the scene object; empty means the game shows no adverts.
    engine::Ref<AdMediationHandler> Ads;
    // One-shot guard shared by the phone's and the daily prize's rewarded adverts; lives as long as
    // GameData, so it keeps its value across scene loads.
    bool ShowRewardAd = false;

    void Awake() override;

    // Records the wanted scene and goes to the loading scene at the end of the frame.
    void LoadScene(const std::string& NextSceneName);
    // One analytics event without parameters. Needs no instance.
    static void LogEvent(const std::string& Log);

    void ShowTopBanners();
    void HideTopBanners();
    // The medium rectangle comes up on a following frame, from a routine on this run-long object,
    // so it arrives even while the game is paused or after the caller's scene has gone.
    void ShowMediumBanner();
    // Hiding the medium rectangle always brings the top banner back.
    void HideMediumBanner();
    void ShowInterstetial();

  private:
    engine::Routine _BannerDelay();
};
