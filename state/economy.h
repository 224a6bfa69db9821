// The coin wallet: the one owner of the coin balance, the game's currency. Every payment and every
// purchase goes through Economy::instance; callers expect it to exist (it is created in the launch
// scene and lives for the whole run; a later copy destroys its own object).
#pragma once

#include "platform/core/object.h"
#include "platform/core/ref.h"

namespace Tessel::RacingGame {

class Economy : public engine::Component {
  public:
    static engine::Ref<Economy> instance;

    // The coins of every gameplay reward (a won mission, a landed jump, a speed capture, a cash
    // bundle, a drift of 100 points or more), paid when the coin animation ends.
    static constexpr int kCoinReward = 50;

    void Awake() override;

    // The balance stored under GameData::economy; 0 on a fresh installation.
    int GetCoins();
    // Each reads the balance, stores the new one and returns it. No floor: SubCoins can leave a
    // negative balance, so the one subtracting caller checks GetCoins() first.
    int AddCoins(int amount);
    int SubCoins(int amount);
};

}  // namespace Tessel::RacingGame
