// The showroom: a panel of the main-menu scene that shows the game's cars one at a time on their
// pedestals, with their stats, and buys a car with coins, unlocks it with a number of rewarded
// adverts, test-drives it once after one advert, or drives an owned car; driving records the car in
// GameData and leaves for mode selection. It also runs the camera move, the coins-for-an-advert
// pop-up, the paint panel's buttons and the preview camera.
//
// Every rewarded request captures what it is for (the car, and whether this advert unlocks it)
// when it is made, so a reward that arrives after the player browsed on applies to the car it was
// asked for.
#pragma once

#include <string>
#include <vector>

#include "frontend/car_properties.h"
#include "frontend/menu_support.h"
#include "platform/core/engine.h"
#include "platform/core/routine.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/tween.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/text.h"

namespace Tessel::RacingGame {

class CarSelection : public engine::Component {
  public:
    // The live showroom; cleared when it is destroyed.
    static engine::Ref<CarSelection> Instance;
    int currentActive = 0;
    std::vector<engine::TemplatePtr> Cars;
    // One pedestal per car: the place (position and rotation) the car is created at.
    frontend::ObjectList CarsPostions;
    std::vector<int> CarPrice;
    std::vector<int> NumberofAds;
    int RewardCounter = 0;
    engine::Ref<engine::Text> priceText;
    engine::Ref<engine::Text> RewardRequiredText;
    engine::Ref<engine::Text> RewardSeenText;
    frontend::ObjectRef currentActiveCar;
    frontend::ObjectRef buyWithCoinBtn;
    frontend::ObjectRef buyWithRewardBtn;
    frontend::ObjectRef testDriveBtn;
    frontend::ObjectRef driveBtn;
    frontend::ObjectRef buywithAds;
    frontend::ObjectRef AdPannel;
    frontend::ObjectRef AdPopup;
    frontend::ObjectRef AdNotready;
    frontend::ObjectRef RewardGiven;
    frontend::ObjectRef NotEnoughCoins;
    frontend::ObjectRef Cam;
    frontend::ObjectRef CameraStartPos;
    frontend::ObjectRef CameraTargetPos;
    // Seconds (scaled) of the camera move.
    float moveSpeed = 1;
    engine::Ref<engine::Button> RightBtn;
    engine::Ref<engine::Button> LeftBtn;
    std::vector<CarProperties> CarSpecs;
    engine::Ref<engine::Text> CarName;
    engine::Ref<engine::Text> CarTopSpeed;
    engine::Ref<engine::Text> CarAcceleration;
    engine::Ref<engine::Text> CarNitro;
    std::vector<int> SpeedValues;
    std::vector<int> AccelerationValues;
    std::vector<int> NitroValues;
    std::vector<std::string> CarNames;
    bool onetime = false;
    engine::Tween CamTween;
    frontend::ObjectRef PreviewCam;
    frontend::ObjectRef SkipPreviewCanvas;
    frontend::ObjectRef PreviewBlackscreen;
    engine::Ref<engine::Canvas> UICanvas;
    // The shown car's paint: set when it is placed and whenever it is painted.
    engine::Color LastColor = engine::Color::white();
    engine::Ref<engine::MeshRenderer> LightColorBody;
    bool onetimeRewardAd3 = false;
    bool onetimeRewardAd = false;
    bool onetimeRewardAd2 = false;

    void Start() override;
    void OnDestroy() override;

    void NextCar();
    void PreviousCar();
    void SetupButtons();
    void CamChange();
    void BuyWithCoins();
    void buyWithAds();
    void TestDrive();
    void Drive();
    void OpenAdpopup();
    void ShowAD();
    void Success();
    void Failed();
    void CoinWithAd();
    void Home();
    void OpenColorPanel();
    void CloseColorPanel();
    void StartPreview();
    void EndPreview();
    void SkipPreview();
    void playsound();

    // The number of cars, the shortest of the parallel arrays (checked when the showroom starts).
    int carCount() const { return m_carCount; }

  private:
    void TestDriveReward(int car);
    void Reward();
    void countAdvert(int car);
    void unlockWithAdvert(int car);
    void placeCar();
    void leaveWith(int car, const std::string& event);
    engine::Routine _PreviewShow();
    engine::Routine _previewSkipDelay();

    int m_carCount = 0;
};

}  // namespace Tessel::RacingGame
