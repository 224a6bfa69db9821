/*
 * Turns a cell's state into what the player sees: Refresh switches the three looks and the claim
 * button, then decides whether the pulse runs. It reads the window's readyToClaim, so that flag
 * must be up to date before Refresh is called.
 */
#include "frontend/daily_reward_ui.h"

#include "frontend/daily_rewards_interface.h"
#include "platform/graphics/animation.h"
#include "platform/log.h"
#include "state/pref_keys.h"
#include "state/scene_refs.h"

using refs::show;

void DailyRewardUI::animate(bool on) {
    if (auto* pulse = gameObject().getComponent<engine::Animation>()) pulse->setEnabled(on);
}

void DailyRewardUI::Refresh() {
    show(Available, state == kAvailable);
    show(Claimed, state == kClaimed);
    show(notavailable, state == kNotYetAvailable);
    show(ClaimButton, state == kAvailable);
    if (state == kAvailable) {
        if (!onetime) {
            onetime = true;
            animate(true);
            engine::log::info("DailyRewards", "DailyReward2");
        }
        return;
    }
    animate(false);
    onetime = false;
    // While nothing can be claimed, the next prize to come pulses.
    const bool waiting = RewardMain && !RewardMain->readyToClaim;
    // Days are 1-based, so with a stored LastReward of 3 the cell of day 4 pulses.
    if (state == kNotYetAvailable && waiting && day == prefkeys::LastReward.get() + 1) {
        animate(true);
        engine::log::info("DailyRewards", "if");
    }
}
