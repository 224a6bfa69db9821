// GameManager's start-up and the switch between walking and driving, on the small gameplay scene
// of gameplay_world.h.
#include "gameplay/game_manager.h"

#include <gtest/gtest.h>

#include <set>

#include "gameplay/dummy_car.h"
#include "gameplay/player_car.h"
#include "gameplay_world.h"
#include "platform/log.h"
#include "state/pref_keys.h"

using namespace gameplay_test;

namespace {

// Most tests here follow one path: start() builds the scene, enter() walks up to a parked car and
// gets in, and ControlSwitch(false) gets out again. The assertions then read GameManager's public
// references, which show which of the two modes is on.
class GameManagerTest : public GameplayWorld {};

TEST_F(GameManagerTest, FiveDifferentParkedCarsTheChosenOneFirstAndABadChoiceFallsBackToCarZero) {
    // There are ten models, ids 0 to 9. The last two rows, 12 and -1, lie just outside that range
    // on either side and must give car 0, while 9 is still a valid choice.
    const struct { int selected, first; } cases[] = {{3, 3}, {0, 0}, {9, 9}, {12, 0}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        boot("Launch");
        // The choice is written between the two boots: Launch creates GameData, and GamePlay must
        // find the choice there when it places the cars.
        GameData::Instance->SelectedCar = c.selected;
        boot("GamePlay");
        w.frames(1);
        // A set drops repeated ids, so a size of five means five different models are parked.
        std::set<int> ids;
        for (DummyCar* d : parked()) ids.insert(d->id);
        EXPECT_EQ(ids.size(), 5u);
        ASSERT_NE(parkedAt(0), nullptr);
        EXPECT_EQ(parkedAt(0)->id, c.first);
        // Place 0 alone has a fixed car; the others need only be filled.
        for (int i = 1; i < 5; ++i) ASSERT_NE(parkedAt(i), nullptr) << "place " << i;
        EXPECT_EQ(gm().VehicleSettings->behaviorIndex, 4);
    }
}

// The rows sit on both sides of each limit: 2200, 3800 and 4200 still belong to the lower step,
// and one megabyte more gives the next. The spawn radius differs from 250 in the top step only.
TEST_F(GameManagerTest, TrafficAndViewDistanceFollowTheDeviceMemory) {
    const struct {
        int memory, vehicles;
        float radius, farClip;
        bool logged;
    } cases[] = {{1024, 0, 250, 130, false}, {2200, 0, 250, 130, false}, {2201, 3, 250, 150, false},
                 {3800, 3, 250, 150, false}, {3801, 6, 250, 250, false}, {4200, 6, 250, 250, false},
                 {4201, 10, 300, 350, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.memory);
        // The log is emptied for each row, so a line written by an earlier row cannot count for
        // this one.
        engine::log::clearLines();
        // The memory must be set before start(), since the scene chooses its limits while starting
        // up.
        engine::Device::setMemoryMB(c.memory);
        start();
        EXPECT_EQ(gm().TrafficSpawner->maxActiveVehicles, c.vehicles);
        EXPECT_FLOAT_EQ(gm().TrafficSpawner->spawnRadius, c.radius);
        EXPECT_FLOAT_EQ(gm().CharacterCamComponent->farClipPlane, c.farClip);
        EXPECT_FLOAT_EQ(gm().CarCamComponent->farClipPlane, c.farClip);
        EXPECT_EQ(w.logged("Morethan6GB"), c.logged);
    }
}

TEST_F(GameManagerTest, GettingInSpawnsTheTwinAndGettingOutParksItWhereItStood) {
    start();
    // The parked car is not destroyed on entry but switched off, so this pointer stays good and
    // the same object reappears when the player gets out.
    DummyCar* car = parkedAt(2);
    ASSERT_NE(car, nullptr);
    const int id = car->id;
    enter(2);
    ASSERT_TRUE(gm().CarScript);
    EXPECT_EQ(gm().CarId, id);
    EXPECT_EQ(gm().CarScript->getComponent<PlayerCar>()->id, id);
    EXPECT_FALSE(car->gameObject().activeSelf());
    EXPECT_FALSE(gm().Character->activeSelf());
    EXPECT_TRUE(gm().CarData->activeSelf());
    EXPECT_TRUE(gm().ExitBtn->activeSelf());
    EXPECT_FALSE(gm().CarEnter->activeSelf());
    EXPECT_FALSE(gm().Dog->activeSelf());
    EXPECT_TRUE(gm().CarEnterForSpeed);
    EXPECT_TRUE(gm().VehicleCamera->gameObject().activeSelf());
    // CamSpecs is indexed by the car's id, not by its place. Each model has its own distance in
    // the test scene, so a wrong index would show here.
    EXPECT_FLOAT_EQ(gm().VehicleCamera->distance, gm().CamSpecs[id].DefaultCamDistance);
    EXPECT_EQ(gm().TrafficSpawner->mainCamera.get(), gm().CarCamComponent.get());
    EXPECT_EQ(gm().WastedPanel.get(), gm().WastedPanelCar.get());
    EXPECT_EQ(gm().rb.get(), gm().PlayerCar->getComponent<engine::Rigidbody>());
    EXPECT_TRUE(gm().CarWheelLeft) << "the tagged wheels register when they start";
    EXPECT_TRUE(gm().CarWheelRight);

    // Drive a little way north, then get out.
    gm().PlayerCar->transform().setPosition({placeX(2), 0.6f, 30});
    // Half a second at 60 frames a second lets the car come to rest at the new spot before its
    // position is read.
    w.frames(30);
    // Both positions are copied now, because getting out removes the driven car and its door
    // markers with it.
    const Vec3 stood = gm().PlayerCar->transform().position();
    const Vec3 leftDoor = gm().PlayerCar->find("ExitLeft")->transform().position();
    gm().ControlSwitch(false);
    w.frames(1);
    EXPECT_FALSE(gm().CarScript);
    EXPECT_FALSE(gm().PlayerCar);
    EXPECT_FALSE(gm().rb);
    EXPECT_FALSE(gm().CarWheelLeft);
    EXPECT_FALSE(gm().CartoCar);
    EXPECT_TRUE(car->gameObject().activeSelf());
    // The parked car must have moved to where the drive ended, about 20 m north of its old place.
    EXPECT_LT(Vec3::distance(car->transform().position(), stood), 0.05f);
    EXPECT_TRUE(gm().Character->activeSelf());
    EXPECT_LT(Vec3::distance(gm().Character->transform().position(), leftDoor), 0.3f);
    EXPECT_FALSE(gm().ExitBtn->activeSelf());
    EXPECT_TRUE(gm().Dog->activeSelf());
    EXPECT_FALSE(gm().CarEnterForSpeed);
    EXPECT_EQ(gm().TrafficSpawner->mainCamera.get(), gm().CharacterCamComponent.get());
    EXPECT_EQ(gm().WastedPanel.get(), gm().WastedPanelChar.get());
    EXPECT_FALSE(gm().VehicleCamera->gameObject().activeSelf());
    EXPECT_EQ(e().errorCount(), 0u);
}

TEST_F(GameManagerTest, TheExitSideFollowsTheDoorCheckersAndABlockedCarKeepsThePlayerIn) {
    // A checker that is true means that side is blocked. The left door is taken whenever it is
    // free, the right one when only the left is blocked.
    const struct {
        bool left, right;
        const char* exit;  // nullptr: stays in
    } cases[] = {{false, false, "ExitLeft"},
                 {false, true, "ExitLeft"},
                 {true, false, "ExitRight"},
                 {true, true, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exit ? c.exit : "blocked");
        start();
        enter(1);
        PlayerCar& car = *gm().PlayerCar->getComponent<PlayerCar>();
        // The flags are written straight before the switch, with no frame between, so the
        // checkers' own trigger events cannot change them first.
        car.leftRaycastchecker = c.left;
        car.rightRaycastchecker = c.right;
        // Read before the switch, as a successful exit removes the car. The blocked row has no
        // door, and its zero vector is not compared.
        const Vec3 expected = c.exit ? gm().PlayerCar->find(c.exit)->transform().position() : Vec3{};
        gm().ControlSwitch(false);
        w.frames(1);
        if (c.exit) {
            EXPECT_FALSE(gm().CarScript);
            EXPECT_LT(Vec3::distance(gm().Character->transform().position(), expected), 0.3f);
        } else {
            EXPECT_TRUE(gm().CarScript);
            EXPECT_FALSE(gm().Character->activeSelf());
            EXPECT_TRUE(gm().ExitBtn->activeSelf()) << "a refused exit offers the control again";
        }
    }
}

TEST_F(GameManagerTest, GettingOutWhileWalkingOnlyHidesTheControlsAndTwoEntriesInAFrameSpawnOneCar) {
    start();
    // Sets up a state that does not fit walking, with the exit button up and a car switch on
    // offer. Getting out must clear both without touching the character.
    gm().ExitBtn->setActive(true);
    gm().CartoCar = true;
    gm().ControlSwitch(false);
    EXPECT_FALSE(gm().ExitBtn->activeSelf());
    EXPECT_FALSE(gm().CartoCar);
    EXPECT_TRUE(gm().Character->activeSelf());
    EXPECT_EQ(e().errorCount(), 0u);

    // walkTo() is used instead of enter(), since enter() makes the switch itself and runs frames
    // after it, and this case needs two switches with no frame between.
    walkTo(3);
    gm().ControlSwitch(true);
    gm().ControlSwitch(true);
    w.frames(1);
    int drivable = 0;
    // The driven car is a root object, so counting the roots that carry a PlayerCar counts the
    // cars spawned.
    for (GameObject* r : e().roots()) drivable += r->getComponent<PlayerCar>() ? 1 : 0;
    EXPECT_EQ(drivable, 1);
}

TEST_F(GameManagerTest, SwitchingCarsParksTheFirstWithItsFuelAndConditionAndTheSecondBringsItsOwn) {
    start();
    DummyCar* first = parkedAt(1);
    DummyCar* second = parkedAt(2);
    // The second car gets values unlike the first one's, 0.5 and 0.7 against 0.8 and 0.6, so a
    // mix-up between the two would be seen.
    second->FuelAmount = 0.5f;
    second->DamageAmount = 0.7f;
    enter(1);
    // The bar and the amount in DummyCarSwitch are separate values, so the test sets both and
    // keeps them equal.
    gm().FuelbarPng->setFillAmount(0.8f);
    gm().DummyCarSwitch->FuelAmount = 0.8f;
    gm().DamagebarPng->setFillAmount(0.6f);
    gm().DummyCarSwitch->DamageAmount = 0.6f;
    // The driven car rolls into the second parked car's volume.
    gm().PlayerCar->transform().setPosition({placeX(2) - 3.f, 0.6f, kPlaceZ});
    // The driven car stands 3 m from the parked one. Its side reaches 0.9 m towards it, to 2.1 m,
    // which is inside the volume's 2.5 m, while 1.2 m still lies between the two hulls. The frames
    // let the trigger report the contact.
    w.frames(3);
    ASSERT_TRUE(gm().CartoCar);
    EXPECT_TRUE(gm().CarSwitch->activeSelf());
    EXPECT_FALSE(gm().ExitBtn->activeSelf());
    // Taken before the switch, because the first car is parked here and its driven twin goes away.
    const Vec3 stood = gm().PlayerCar->transform().position();
    gm().ControlSwitch(true);
    w.frames(2);
    EXPECT_TRUE(first->gameObject().activeSelf());
    EXPECT_LT(Vec3::distance(first->transform().position(), stood), 0.05f);
    EXPECT_FLOAT_EQ(first->FuelAmount, 0.8f);
    EXPECT_FLOAT_EQ(first->DamageAmount, 0.6f);
    EXPECT_FALSE(second->gameObject().activeSelf());
    EXPECT_EQ(gm().CarId, second->id);
    // The bars must now show what the second car brought, not what was left of the first.
    EXPECT_FLOAT_EQ(gm().FuelbarPng->fillAmount(), 0.5f);
    EXPECT_FLOAT_EQ(gm().DamagebarPng->fillAmount(), 0.7f);
    int drivable = 0;
    // One drivable car is left: the twin of the first car is gone once the second is spawned.
    for (GameObject* r : e().roots()) drivable += r->getComponent<PlayerCar>() ? 1 : 0;
    EXPECT_EQ(drivable, 1);
}

// Both limits are inclusive: fuel warns at 0.1 but not at 0.11, condition at 0.2 but not at 0.21.
// A DamageAmount of 1 means a sound car, so the warning belongs to low values.
TEST_F(GameManagerTest, EnteringDerivesTheWarningsFromTheStoredValues) {
    const struct {
        float fuel, damage;
        bool fuelWarning, damageWarning;
    } cases[] = {{0.05f, 1, true, false},
                 {0.1f, 1, true, false},
                 {0.11f, 1, false, false},
                 {1, 0.2f, false, true},
                 {1, 0.21f, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fuel << " " << c.damage);
        start();
        parkedAt(1)->FuelAmount = c.fuel;
        parkedAt(1)->DamageAmount = c.damage;
        // Both flags start as true, so a false afterwards proves that entering the car works them
        // out anew.
        gm().onetimeFuelAnimPlay = true;
        gm().onetimeDamageAnimPlay = true;
        enter(1);
        EXPECT_EQ(gm().lowFuelAnim->enabled(), c.fuelWarning);
        EXPECT_EQ(gm().lowDamageAnim->enabled(), c.damageWarning);
        EXPECT_EQ(gm().onetimeFuelAnimPlay, c.fuelWarning);
        EXPECT_EQ(gm().onetimeDamageAnimPlay, c.damageWarning);
    }
}

TEST_F(GameManagerTest, AnEmptyCarStallsHalfASecondAfterEntryAndTheRoutineSparesTheNextCar) {
    start();
    parkedAt(1)->FuelAmount = 0;
    enter(1);
    engine::CarController* stalled = gm().CarScript.get();
    ASSERT_NE(stalled, nullptr);
    // Only the two frames of enter() have passed, far less than half a second, so the engine must
    // still run here.
    EXPECT_TRUE(stalled->engineRunning);
    w.seconds(0.6);
    EXPECT_FALSE(stalled->engineRunning);
    // The car is built with a drag of 0.01; the stall raises it to 2, which slows the car down.
    EXPECT_FLOAT_EQ(gm().rb->drag, 2.f);

    // Entered empty, then switched into a full car within the half second: the full one runs on.
    gm().ControlSwitch(false);
    w.frames(2);
    parkedAt(3)->FuelAmount = 0;
    enter(3);
    gm().PlayerCar->transform().setPosition({placeX(4) - 3.f, 0.6f, kPlaceZ});
    w.frames(3);
    gm().ControlSwitch(true);
    // About five frames passed between the entry and the switch, so the empty car's routine was
    // still waiting. These 0.8 seconds go past its half second, and the new car's engine must be
    // untouched by it.
    w.seconds(0.8);
    ASSERT_TRUE(gm().CarScript);
    EXPECT_TRUE(gm().CarScript->engineRunning);
}

TEST_F(GameManagerTest, EveryThirdChangeToModeZeroShowsAnInterstitial) {
    start();
    GameData::Instance->Ads = &handler(0.1);
    w.seconds(2);
    // Counted after the wait, so calls made during those two seconds do not enter the comparison.
    const int before = calls("is ready", "interstitial");
    gm().CarDrivingModeChange(1);
    gm().CarDrivingModeChange(0);
    // This is the second change to mode 0; the change to mode 1 does not count. The third one
    // below reaches the limit and sets the counter back to 0.
    gm().CarDrivingModeChange(0);
    w.frames(2);
    EXPECT_EQ(calls("is ready", "interstitial"), before);
    gm().CarDrivingModeChange(0);
    w.frames(2);
    EXPECT_EQ(calls("is ready", "interstitial"), before + 1);
    EXPECT_EQ(gm().CarSwitchCounter, 0);
    EXPECT_TRUE(w.logged("Changed"));
}

TEST_F(GameManagerTest, AReloadedSceneRegistersItsOwnControllers) {
    start();
    // The id is kept instead of the address, because a new object may be given the memory of the
    // old one.
    const std::uint64_t first = GameManager::instance->instanceId();
    boot("GamePlay");
    w.frames(1);
    ASSERT_TRUE(GameManager::instance);
    EXPECT_NE(GameManager::instance->instanceId(), first);
    EXPECT_TRUE(GameManager::instance->isActiveAndEnabled());
    ASSERT_TRUE(GameplayUI::Instance);
    ASSERT_TRUE(TimePause::Instance);
    // This menu scene has no objects of its own, so all three static references must read as empty
    // once the gameplay scene is gone.
    boot("MainMenu");
    w.frames(1);
    EXPECT_FALSE(GameManager::instance);
    EXPECT_FALSE(GameplayUI::Instance);
    EXPECT_FALSE(TimePause::Instance);
}

}  // namespace

namespace {

TEST_F(GameManagerTest, ACarKeepsItsFuelAndConditionFromOneVisitToTheNext) {
    start();
    DummyCar* car = parkedAt(0);
    const int id = car->id;
    enter(0);
    gm().FuelbarPng->setFillAmount(0.4f);
    gm().DummyCarSwitch->FuelAmount = 0.4f;
    gm().DummyCarSwitch->DamageAmount = 0.7f;
    // Leaving through Home() writes the car's amounts to the stored keys under its id, which is
    // where the next visit finds them.
    GameplayUI::Instance->Home();
    w.frames(1);
    EXPECT_FLOAT_EQ(prefkeys::CarFuel.get(id), 0.4f);
    EXPECT_FLOAT_EQ(prefkeys::CarCondition.get(id), 0.7f);
    // Launch is not booted again, so the run goes on with the same GameData and the same chosen
    // car.
    boot("GamePlay");
    w.frames(1);
    ASSERT_EQ(parkedAt(0)->id, id) << "the chosen car stands first again";
    EXPECT_FLOAT_EQ(parkedAt(0)->FuelAmount, 0.4f);
    EXPECT_FLOAT_EQ(parkedAt(0)->DamageAmount, 0.7f);
    // A car never parked keeps the full tank of a new one.
    EXPECT_FLOAT_EQ(parkedAt(1)->FuelAmount, 1.f);
}

}  // namespace
