/*
 * Subscribes to a DailyRewards while enabled, falling back to the shared instance if none was
 * assigned, and adds up the coins of claimed days.
 */
#include "frontend/integration_daily_rewards.h"

#include "state/pref_keys.h"

void IntegrationDailyRewards::OnEnable() {
    if (!dailyRewards) dailyRewards = DailyRewards::instance;
    if (!dailyRewards) return;
    engine::Ref<IntegrationDailyRewards> self(this);
    m_listener = dailyRewards->onClaimPrize.addListener([self](int day) {
        if (self) self->OnClaimPrizeDailyRewards(day);
    });
}

void IntegrationDailyRewards::OnDisable() {
    // Without this, disabling and enabling again would count a claim twice.
    if (dailyRewards) dailyRewards->onClaimPrize.removeListener(m_listener);
}

void IntegrationDailyRewards::OnClaimPrizeDailyRewards(int day) {
    const Reward& prize = dailyRewards->GetReward(day);
    prefkeys::MY_REWARD_KEY.set(prefkeys::MY_REWARD_KEY.get() + prize.reward);
}
