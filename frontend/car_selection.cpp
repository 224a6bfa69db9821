/*
 * Keeps one index, currentActive, into parallel per-car lists, and redraws the buttons, labels and
 * camera from it and the stored keys. Start settles the usable car count, places the car and fills
 * in the stats; browsing and buying then refresh the view through SetupButtons, which reads
 * ownership afresh. Each kind of rewarded advert has its own flag, set before the request and
 * cleared by the reward or the failure, so a second request of that kind is refused while one is
 * pending. Driving and test-driving both leave through leaveWith.
 */
#include "frontend/car_selection.h"

#include <fmt/format.h>

#include "frontend/main_menu.h"
#include "platform/log.h"
#include "platform/random.h"
#include "state/economy.h"
#include "state/game_data.h"
#include "state/game_play_sound_manager.h"
#include "state/pref_keys.h"
#include "state/scene_refs.h"

namespace Tessel::RacingGame {

using refs::show;

engine::Ref<CarSelection> CarSelection::Instance;

namespace {
constexpr int kAdvertPopupCoins = 100;
constexpr int kCoinWithAdCoins = 1000;

// Car 0 counts as owned without a stored key, so a new player has something to drive.
bool carOwned(int car) { return car == 0 || prefkeys::Car.get(car) != 0; }
}  // namespace

void CarSelection::Start() {
    if (!Instance) Instance = this;
    // The shortest list sets the count, so an index below it is valid in each list named here: 5
    // cars with 4 prices give a count of 4.
    m_carCount = static_cast<int>(frontend::commonLength(
        "showroom cars",
        {Cars.size(), CarsPostions.size(), CarPrice.size(), NumberofAds.size(), SpeedValues.size(),
         AccelerationValues.size(), NitroValues.size(), CarNames.size()}));
    // A stored car past a shortened car list opens the showroom on the free car; the key stays as
    // it is until the player browses.
    currentActive = frontend::storedIndex(prefkeys::CurrentActive.name, prefkeys::CurrentActive.get(),
                                          static_cast<std::size_t>(m_carCount), 0);
    // With no cars there is no valid index for the steps below, so Start ends before placing a car
    // or wiring the arrows.
    if (m_carCount == 0) {
        engine::log::error("Menu", "the showroom has no cars");
        return;
    }
    placeCar();
    CarName->text = engine::at(CarNames, currentActive);
    // The stats are drawn anew at each start and replace the values the lists came with, of which
    // only the lengths have mattered so far. SetupButtons prints them, so it has to come after
    // this loop.
    for (std::size_t i = 0; i < SpeedValues.size(); ++i) {
        SpeedValues[i] = engine::Random::range(300, 430);
        engine::at(AccelerationValues, i) = engine::Random::range(500, 600);
        engine::at(NitroValues, i) = engine::Random::range(700, 900);
    }
    SetupButtons();
    if (RightBtn) RightBtn->onClick.addListener([this] { NextCar(); });
    if (LeftBtn) LeftBtn->onClick.addListener([this] { PreviousCar(); });
    frontend::logEvent("vmtq_carselection");
}

void CarSelection::OnDestroy() {
    // A showroom that found the slot taken in Start must not clear it for the one that holds it.
    if (Instance.get() == this) Instance.reset();
}

void CarSelection::placeCar() {
    const engine::GameObject& place = *engine::at(CarsPostions, currentActive);
    // Overwrites the reference to the previous car without destroying it, so callers that replace
    // a car destroy the old one first.
    currentActiveCar = &engine().instantiate(engine::at(Cars, currentActive), place.transform().position(),
                                             place.transform().rotation());
}

void CarSelection::SetupButtons() {
    const int i = currentActive;
    // Reloads the working count for the shown car, which also drops an increment made for another
    // car whose advert is still pending.
    RewardCounter = prefkeys::RewardScene.get(i);
    if (carOwned(i)) {
        show(buyWithCoinBtn, false);
        show(buyWithRewardBtn, false);
        show(testDriveBtn, false);
        show(driveBtn, true);
    } else {
        show(buyWithCoinBtn, true);
        show(buyWithRewardBtn, true);
        show(testDriveBtn, true);
        show(driveBtn, false);
        priceText->text = std::to_string(engine::at(CarPrice, i));
        RewardRequiredText->text = fmt::format("/{}", engine::at(NumberofAds, i));
        RewardSeenText->text = std::to_string(prefkeys::RewardScene.get(i));
    }
    CarName->text = engine::at(CarNames, i);
    CarTopSpeed->text = std::to_string(engine::at(SpeedValues, i));
    CarAcceleration->text = std::to_string(engine::at(AccelerationValues, i));
    CarNitro->text = std::to_string(engine::at(NitroValues, i));
    // Each refresh replays the camera move, after a purchase as well as after browsing.
    CamChange();
    // The arrows stop at the ends of the list: with 4 cars, left is off at index 0 and right is
    // off at index 3.
    if (LeftBtn) LeftBtn->interactable = i != 0;
    if (RightBtn) RightBtn->interactable = i != m_carCount - 1;
}

void CarSelection::CamChange() {
    // A move still running would go on writing the camera's position against the new one.
    if (CamTween.isActive()) CamTween.kill(false);
    if (!Cam || !CameraStartPos || !CameraTargetPos) return;
    engine::Transform& cam = Cam->transform();
    // Places that turn with the camera's own parent (a rig circling the stage) are followed in
    // that parent's frame, so the move ends where the target stands when it ends.
    if (cam.parent() && cam.parent() == CameraStartPos->transform().parent() &&
        cam.parent() == CameraTargetPos->transform().parent()) {
        cam.setLocalPosition(CameraStartPos->transform().localPosition());
        CamTween = engine::tween::localMove(cam, CameraTargetPos->transform().localPosition(), moveSpeed)
                       .setEase(engine::Ease::OutBack);
        return;
    }
    cam.setPosition(CameraStartPos->transform().position());
    // OutBack carries the camera slightly past the target before it settles there.
    CamTween = engine::tween::move(cam, CameraTargetPos->transform().position(), moveSpeed)
                   .setEase(engine::Ease::OutBack);
}

void CarSelection::NextCar() {
    if (currentActive < m_carCount - 1) {
        if (MainMenu::Instance && MainMenu::Instance->ColorPicker)
            engine().destroy(*MainMenu::Instance->ColorPicker);
        if (currentActiveCar) engine().destroy(*currentActiveCar);
        // The index has to change before the next two calls, since both read it to choose the
        // labels and the car to create.
        currentActive += 1;
        SetupButtons();
        placeCar();
        // Start reads this key back, so the showroom reopens on the car last browsed to, whether
        // or not it is owned.
        prefkeys::CurrentActive.set(currentActive);
    }
    GamePlaySoundManager::Click();
}

void CarSelection::PreviousCar() {
    if (currentActive > 0) {
        if (MainMenu::Instance && MainMenu::Instance->ColorPicker)
            engine().destroy(*MainMenu::Instance->ColorPicker);
        if (currentActiveCar) engine().destroy(*currentActiveCar);
        currentActive -= 1;
        SetupButtons();
        placeCar();
        prefkeys::CurrentActive.set(currentActive);
    }
    GamePlaySoundManager::Click();
}

void CarSelection::BuyWithCoins() {
    const int price = engine::at(CarPrice, currentActive);
    // Coins equal to the price are enough: with a price of 500, 500 coins buy the car and 499 open
    // the pop-up.
    if (Economy::instance->GetCoins() < price) {
        show(AdPannel, true);
        show(NotEnoughCoins, true);
        frontend::showMediumBanner();
    } else {
        // Ownership first: a run that ends between the two writes leaves the car owned and the
        // coins kept, never the coins gone and the car locked.
        prefkeys::Car.set(currentActive, 1);
        Economy::instance->SubCoins(price);
        // Reads the ownership just stored and swaps the buying buttons for the drive button.
        SetupButtons();
    }
    GamePlaySoundManager::Click();
}

void CarSelection::buyWithAds() {
    if (onetimeRewardAd3 || !frontend::adsAttached()) return;
    const int car = currentActive;
    RewardCounter += 1;
    // Decided at the request, with this advert already counted. If 3 adverts are needed, a stored
    // count of 2 becomes 3 and unlocks the car, while a stored count of 1 becomes 2 and is only
    // recorded.
    const bool unlocks = RewardCounter >= engine::at(NumberofAds, car);
    onetimeRewardAd3 = true;
    GameData::Instance->Ads->ShowRewardedAd(RewardUserDelegate(this,
                                                               [this, car, unlocks] {
                                                                   // A reward reported again after the first has
                                                                   // cleared the flag is ignored, so one advert does
                                                                   // not count twice.
                                                                   if (!onetimeRewardAd3) return;
                                                                   if (unlocks)
                                                                       unlockWithAdvert(car);
                                                                   else
                                                                       countAdvert(car);
                                                               }),
                                            RewardUserDelegate(this, [this, car] {
                                                onetimeRewardAd3 = false;
                                                // The advert did not count: the working count
                                                // goes back to what the store says.
                                                if (car == currentActive)
                                                    RewardCounter = prefkeys::RewardScene.get(car);
                                            }));
}

void CarSelection::countAdvert(int car) {
    // Adds to the stored count and not to RewardCounter, which may belong to another car by now.
    prefkeys::RewardScene.set(car, prefkeys::RewardScene.get(car) + 1);
    if (car == currentActive) RewardSeenText->text = std::to_string(prefkeys::RewardScene.get(car));
    onetimeRewardAd3 = false;
}

void CarSelection::unlockWithAdvert(int car) {
    prefkeys::Car.set(car, 1);
    // Refreshes whichever car is on display, which need not be the one just unlocked.
    SetupButtons();
    // This must follow SetupButtons, which has just reloaded the counter from the store. The final
    // advert is not written there: for a car needing 3, the key still says 2.
    if (car == currentActive) RewardCounter = 0;
    onetimeRewardAd3 = false;
}

void CarSelection::TestDrive() {
    if (frontend::adsAttached() && !onetimeRewardAd) {
        onetimeRewardAd = true;
        const int car = currentActive;
        GameData::Instance->Ads->ShowRewardedAd(
            RewardUserDelegate(this,
                               [this, car] {
                                   // The flag is still set when leaveWith runs and is cleared
                                   // after it, so a repeated reward does not leave a second time.
                                   if (onetimeRewardAd) TestDriveReward(car);
                               }),
            RewardUserDelegate(this, [this] { onetimeRewardAd = false; }));
        engine::log::info("Menu", "ShowingRewardAd");
    }
    GamePlaySoundManager::Click();
}

void CarSelection::leaveWith(int car, const std::string& event) {
    // GameData is filled in before LoadScene, so the scene being left and the chosen car are
    // recorded by the time the load is requested.
    GameData::Instance->PreviousScene = engine::SceneManager::activeSceneIndex();
    GameData::Instance->SelectedCar = car;
    GameData::Instance->LoadScene(GameData::Instance->scene.ModeSelection);
    GamePlaySoundManager::Click();
    // The pattern is known only at run time, hence fmt::runtime. Its {0} takes the car index, so
    // car 3 gives "Velmo_eSelectedCar_3" for a normal drive.
    frontend::logEvent(fmt::format(fmt::runtime(event), car));
}

void CarSelection::TestDriveReward(int car) {
    // Writes no ownership key, so a locked car stays locked after the test drive.
    leaveWith(car, "Velmo_TestDriveSelectedCar_{0}");
    onetimeRewardAd = false;
}

void CarSelection::Drive() { leaveWith(currentActive, "Velmo_eSelectedCar_{0}"); }

void CarSelection::OpenAdpopup() {
    show(AdPannel, true);
    show(AdPopup, true);
}

void CarSelection::ShowAD() {
    if (frontend::adsAttached() && !onetimeRewardAd2) {
        onetimeRewardAd2 = true;
        GameData::Instance->Ads->ShowRewardedAd(
            RewardUserDelegate(this,
                               [this] {
                                   if (onetimeRewardAd2) Success();
                               }),
            RewardUserDelegate(this, [this] { onetimeRewardAd2 = false; }));
    }
    GamePlaySoundManager::Click();
}

void CarSelection::Success() {
    show(AdPopup, false);
    show(RewardGiven, true);
    Economy::instance->AddCoins(kAdvertPopupCoins);
    // Clearing the flag here makes a repeated reward callback for the same advert pay nothing.
    onetimeRewardAd2 = false;
}

void CarSelection::Failed() {
    show(AdPopup, false);
    show(AdNotready, true);
}

void CarSelection::CoinWithAd() { Reward(); }
void CarSelection::Reward() { Economy::instance->AddCoins(kCoinWithAdCoins); }

void CarSelection::Home() {
    show(MainMenu::Instance->CarSelectionPanel, false);
    show(MainMenu::Instance->MainMenuPannel, true);
    GamePlaySoundManager::Click();
}

void CarSelection::OpenColorPanel() {
    show(MainMenu::Instance->CarSelectionPanel, false);
    show(MainMenu::Instance->ColorChangePanel, true);
    show(MainMenu::Instance->ColorPicker, true);
}

void CarSelection::CloseColorPanel() {
    frontend::showInterstitial();
    show(MainMenu::Instance->CarSelectionPanel, true);
    show(MainMenu::Instance->ColorChangePanel, false);
    show(MainMenu::Instance->ColorPicker, false);
}

void CarSelection::StartPreview() { startCoroutine(_PreviewShow()); }

engine::Routine CarSelection::_PreviewShow() {
    // _previewSkipDelay undoes each of the four switches made in this routine, so a switch added
    // here needs its counterpart there.
    show(Cam, false);
    show(SkipPreviewCanvas, true);
    show(PreviewCam, true);
    if (UICanvas) UICanvas->setEnabled(false);
    co_await engine::wait::seconds(0);
}

void CarSelection::EndPreview() {
    if (UICanvas) UICanvas->setEnabled(true);
    show(PreviewBlackscreen, false);
}

void CarSelection::SkipPreview() { startCoroutine(_previewSkipDelay()); }

engine::Routine CarSelection::_previewSkipDelay() {
    frontend::showInterstitial();
    show(PreviewBlackscreen, true);
    // The preview camera stays on behind the black screen during this wait. The switches after it
    // run in one step, with no frame drawn between them.
    co_await engine::wait::seconds(1);
    show(PreviewBlackscreen, false);
    show(PreviewCam, false);
    show(SkipPreviewCanvas, false);
    if (UICanvas) UICanvas->setEnabled(true);
    show(Cam, true);
}

void CarSelection::playsound() { GamePlaySoundManager::Click(); }

}  // namespace Tessel::RacingGame
