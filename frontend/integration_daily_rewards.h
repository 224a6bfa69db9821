// A sample listener of the daily rewards: adds each claimed prize's coins to "MY_REWARD_KEY".
// Nothing in the game creates it; a scene may put one beside a DailyRewards.
#pragma once

#include <cstdint>

#include "frontend/daily_rewards.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"

class IntegrationDailyRewards : public engine::Component {
  public:
    engine::Ref<DailyRewards> dailyRewards;

    void OnEnable() override;
    void OnDisable() override;

  private:
    void OnClaimPrizeDailyRewards(int day);
    std::uint64_t m_listener = 0;
};
