/*
 * Activates the assigned object at start and ignores an unset one.
 */
#include "gameplay/game_enable.h"

void GameEnable::Start() {
    if (Game) Game->setActive(true);
}
