/*
 * Switches the assigned Game object on at start, if there is one.
 */
#include "gameplay/game_on.h"

void GameOn::Start() {
    if (Game) Game->setActive(true);
}
