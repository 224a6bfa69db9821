#include "missions/money_anim_off.h"

#include "gameplay/game_manager.h"
#include "platform/log.h"
#include "platform/tween.h"
#include "state/economy.h"
#include "state/scene_refs.h"

using refs::show;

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
        engine::Ref<MoneyAnimOff> self(this);
        auto finish = [self, due] {
            MoneyAnimOff* me = self.get();
            if (!me) return;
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
