// GameManager: the coin payment at the end of the coin animation, which every gameplay reward
// shows.
#include "gameplay/game_manager.h"
#include "state/economy.h"

void GameManager::AddCoins() {
    if (auto* wallet = Tessel::RacingGame::Economy::instance.get())
        wallet->AddCoins(Tessel::RacingGame::Economy::kCoinReward);
}
