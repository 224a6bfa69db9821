// The coin wallet over the store, its single instance, and the coin label.
#include "state/economy.h"

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "state/coins.h"
#include "state/pref_keys.h"
#include "tests/support/state_world.h"

using namespace engine;
using Tessel::RacingGame::Coins;
using Tessel::RacingGame::Economy;

namespace {

// Runs the wallet against the test world's store, with each parameterised case seeding a balance,
// making one change and comparing the returned, stored and re-read values. The other tests keep
// two wallets alive for a frame to see which one remains, and step frames to see when the label
// catches up. The stored balance has to be set before the wallet is created.
class EconomyTest : public StateWorld {
  protected:
    Economy& wallet(const std::string& name = "Economy") {
        Engine::BuildScope scope(e());
        return e().createObject(name).addComponent<Economy>();
    }
};

struct WalletCase {
    const char* name;
    std::optional<int> stored;  // none: no key (a fresh installation)
    bool add;
    int amount;
    int expected;
};

class WalletOps : public EconomyTest, public ::testing::WithParamInterface<WalletCase> {};

TEST_P(WalletOps, ReturnAndStoreTheNewBalance) {
    const WalletCase& c = GetParam();
    // Without a stored value the key stays absent, which is how a case stands for a fresh
    // installation.
    if (c.stored) prefkeys::Bucks.set(*c.stored);
    Economy& eco = wallet();
    if (!c.stored) {
        EXPECT_EQ(eco.GetCoins(), 0) << "a fresh installation has no coins";
    }
    const int got = c.add ? eco.AddCoins(c.amount) : eco.SubCoins(c.amount);
    EXPECT_EQ(got, c.expected);
    // No case expects 12345, so a key that was never written would fail here.
    EXPECT_EQ(store->getInt("Bucks", 12345), c.expected) << "written to the store at once";
    EXPECT_EQ(eco.GetCoins(), c.expected);
}

// The two limit cases would overflow an int if simply summed: INT_MAX - 10 plus 100 passes the top
// by 90, so the balance has to be held at INT_MAX.
INSTANTIATE_TEST_SUITE_P(Cases, WalletOps,
                         ::testing::Values(WalletCase{"FreshAdd1000", std::nullopt, true, 1000, 1000},
                                           WalletCase{"AddToBalance", 250, true, 50, 300},
                                           WalletCase{"SubWithinBalance", 1000, false, 400, 600},
                                           WalletCase{"SubBelowZeroGoesNegative", 100, false, 250, -150},
                                           WalletCase{"FreshSub", std::nullopt, false, 30, -30},
                                           WalletCase{"AddStopsAtTheTop", INT_MAX - 10, true, 100, INT_MAX},
                                           WalletCase{"SubStopsAtTheBottom", INT_MIN, false, 1, INT_MIN}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(EconomyTest, ASecondWalletDestroysItsOwnObject) {
    scene("Launch");
    scene("Other");
    boot("Launch");
    Economy& first = wallet("First");
    // A Ref can still be asked whether it is empty once its object has been destroyed, which a
    // plain reference could not.
    Ref<GameObject> second = &wallet("Second").gameObject();
    w.frames(1);
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(Economy::instance.get(), &first);
    e().loadScene("Other");
    w.frames(1);
    EXPECT_EQ(Economy::instance.get(), &first) << "the wallet lives on across loads";
}

TEST_F(EconomyTest, TheCoinLabelShowsTheBalanceAsAPlainNumberOnTheNextFrame) {
    scene("Launch");
    boot("Launch");
    Economy& eco = wallet();
    Text& text = label(e(), "Coins");
    text.gameObject().addComponent<Coins>();
    w.frames(1);
    EXPECT_EQ(text.text, "0");
    eco.AddCoins(1234567);
    EXPECT_EQ(text.text, "0") << "refreshed in its own Update";
    w.frames(1);
    EXPECT_EQ(text.text, "1234567");
    eco.SubCoins(2000000);
    w.frames(1);
    // 1234567 - 2000000 = -765433, so a debt is shown with its minus sign and no separators.
    EXPECT_EQ(text.text, "-765433");
}

}  // namespace
