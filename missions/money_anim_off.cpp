#include "missions/money_anim_off.h"

#include <algorithm>
#include <vector>

#include "gameplay/game_manager.h"
#include "platform/log.h"
#include "platform/tween.h"
#include "state/economy.h"
#include "state/scene_refs.h"

using refs::show;

namespace {
// The coin animations that exist: the pop's completion holds only a plain pointer and the sum
// (small enough for std::function to keep without the heap, so a reward in play makes no heap
// allocation), and looks here that its animation is still there.
std::vector<const MoneyAnimOff*>& liveAnims() {
    static std::vector<const MoneyAnimOff*> live;
    return live;
}
}  // namespace

MoneyAnimOff::MoneyAnimOff() { liveAnims().push_back(this); }
MoneyAnimOff::~MoneyAnimOff() { std::erase(liveAnims(), this); }

void MoneyAnimOff::OnEnable() {
    ++m_owed;
    startCoroutine(play());
}

engine::Routine MoneyAnimOff::play() {
    co_await engine::wait::realtime(AnimLength);
    AnimOff();
}

void MoneyAnimOff::AnimOff() {
    GameManager* gm = GameManager::instance.get();
    if (gm) {
        show(gm->MoneyParticle, false);
        show(gm->MoneyAnim, false);
    }
    // Every reward shown since the last payout is paid by this one pop.
    const int due = m_owed - m_popping;
    if (due > 0) {
        m_popping += due;
        auto finish = [self = this, due] {
            const auto& live = liveAnims();
            if (std::find(live.begin(), live.end(), self) == live.end() || !self->isAlive()) return;
            MoneyAnimOff* me = self;
            me->m_popping -= due;
            for (int i = 0; i < due; ++i) me->pay();
            show(me->MoneyPng, false);
        };
        if (engine::GameObject* icon = MoneyPng.get()) {
            icon->setActive(true);
            engine::tween::scale(icon->transform(), kPopScale, kPopSeconds)
                .setEase(engine::Ease::OutFlash)
                .setUpdate(true)
                .onComplete(finish);
        } else {
            finish();
        }
    }
    gameObject().setActive(false);
}

void MoneyAnimOff::pay() {
    if (m_owed <= 0) return;
    --m_owed;
    if (GameManager* gm = GameManager::instance.get()) {
        gm->AddCoins();
    } else if (auto* wallet = Tessel::RacingGame::Economy::instance.get()) {
        wallet->AddCoins(Tessel::RacingGame::Economy::kCoinReward);
    } else if (!m_closing) {
        engine::log::warning("Coins", "a coin reward found no wallet to pay into");
    }
}

void MoneyAnimOff::OnDestroy() {
    // The scene is going with a reward still on screen or popping: it is paid now, once.
    // At the end of the run the wallet may have gone first; there is nothing to pay into then.
    m_closing = true;
    m_popping = 0;
    while (m_owed > 0) pay();
}
