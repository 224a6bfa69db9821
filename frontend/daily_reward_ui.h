// One day's cell in the daily-rewards window: it shows exactly one of its three looks (available
// with its claim button, not yet available, claimed) and pulses while it is the prize to claim or
// the next one to come.
#pragma once

#include "frontend/menu_support.h"
#include "frontend/reward.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"

class DailyRewardsInterface;

class DailyRewardUI : public engine::Component {
  public:
    static constexpr int kAvailable = 0;
    static constexpr int kNotYetAvailable = 1;
    static constexpr int kClaimed = 2;

    bool showRewardName = false;
    frontend::ObjectRef Claimed;
    frontend::ObjectRef Available;
    frontend::ObjectRef notavailable;
    bool onetime = false;
    // 1-based.
    int day = 0;
    Reward reward;
    frontend::ObjectRef ClaimButton;
    int state = kNotYetAvailable;
    engine::Ref<DailyRewardsInterface> RewardMain;

    void Refresh();

  private:
    void animate(bool on);
};
