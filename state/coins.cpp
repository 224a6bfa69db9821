#include "state/coins.h"

#include <string>

#include "state/economy.h"

namespace Tessel::RacingGame {

void Coins::Start() { text = getComponent<engine::Text>(); }

// A plain decimal integer: no grouping, no prefix.
void Coins::Update() { text->text = std::to_string(Economy::instance->GetCoins()); }

}  // namespace Tessel::RacingGame
