// A get-out that both doors refuse keeps the player in the car and says why; one that a door
// allows says nothing. The refused press once changed nothing on screen, and the get-out control
// looked broken.
#include <gtest/gtest.h>

#include <string>

#include "gameplay/game_manager.h"
#include "gameplay/player_car.h"
#include "platform/ui/text.h"
#include "support/played_session.h"

namespace {

TEST(ExitBlocked, ARefusedGetOutSaysTheDoorsAreBlockedAndAnAllowedOneSaysNothing) {
    for (const bool blocked : {true, false}) {
        SCOPED_TRACE(blocked ? "both doors blocked" : "a door free");
        PlayedSession game;
        ASSERT_TRUE(game.boot());
        game.play(std::string(PlayedSession::kIntoTheCity) + "enter nearest\nseconds 1\n");
        GameManager& gm = *GameManager::instance;
        ASSERT_TRUE(gm.CarScript);
        PlayerCar* car = gm.PlayerCar->getComponent<PlayerCar>();
        ASSERT_TRUE(car);
        car->leftRaycastchecker = blocked;
        car->rightRaycastchecker = blocked;
        game.play("press HUD/CarData/ExitBtn\nframes 1\n");
        EXPECT_EQ(static_cast<bool>(gm.CarScript), blocked);
        engine::GameObject* message = game.engine().find("HUD/CarData/ExitBlocked");
        EXPECT_EQ(message != nullptr, blocked);
        if (!blocked) continue;
        EXPECT_EQ(game.engine().find("HUD/CarData/ExitBlocked/Text")->getComponent<engine::Text>()->text,
                  "Both doors are blocked: move the car to get out");
        game.play("seconds 3.2\n");
        EXPECT_EQ(game.engine().find("HUD/CarData/ExitBlocked"), nullptr) << "it goes by itself";
    }
}

}  // namespace
