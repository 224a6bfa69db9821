/*
 * Keeps no balance in memory: each call reads the stored number from the preferences, and a change
 * is written straight back. Sums are made in 64 bits and clamped to the int range before they are
 * stored. Awake keeps the first object across scene loads and has any later one destroyed.
 */
#include "state/economy.h"

#include <cstdint>
#include <limits>

#include "platform/core/engine.h"
#include "platform/prefs.h"
#include "state/game_data.h"
#include "state/pref_keys.h"

namespace Tessel::RacingGame {
namespace {

// A 32-bit balance cannot hold every sum; it stops at its ends rather than wrap to the other sign.
int saturated(std::int64_t v) {
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

}  // namespace

engine::Ref<Economy> Economy::instance;

void Economy::Awake() {
    if (!instance) {
        instance = this;
        engine().dontDestroyOnLoad(gameObject());
    } else {
        engine().destroy(gameObject());
    }
}

int Economy::GetCoins() { return engine::Prefs::getInt(GameData::economy, prefkeys::Bucks.def); }

int Economy::AddCoins(int amount) {
    // With 2,147,483,600 stored, adding 100 gives 2,147,483,647.
    const int balance = saturated(std::int64_t{GetCoins()} + amount);
    engine::Prefs::setInt(GameData::economy, balance);
    return balance;
}

int Economy::SubCoins(int amount) {
    const int balance = saturated(std::int64_t{GetCoins()} - amount);
    engine::Prefs::setInt(GameData::economy, balance);
    return balance;
}

}  // namespace Tessel::RacingGame
