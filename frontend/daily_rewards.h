// The rules and the stored state of the daily rewards: one prize a day from a fixed list. A prize
// can be claimed once 24 hours have passed since the last claim; after 48 hours or after the last
// prize the sequence starts again at day 1. A claim pays the prize into the wallet.
//
// Time is measured between instants: the device clock's local time carries its offset from UTC,
// and elapsed time is the difference of the UTC instants, so a daylight-saving or time-zone change
// moves nothing. A clock set back before the last claim makes nothing available (until the clock
// passes the claim again). The stored "LastRewardTime" is the round-trip form
// 2024-05-01T10:00:00.0000000+02:00, which any ISO 8601 reader takes; a stored text that cannot be
// read counts as never claimed (day 1, once: the claim rewrites it), with one log line. The test
// offset "DebugTime" moves the claim date, but never out of the years 0001..9999 that the stored
// form can be read back in: a larger offset stops at the calendar's first or last instant.
#pragma once

#include <string>
#include <vector>

#include "frontend/reward.h"
#include "platform/clock.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/event.h"

class DailyRewards : public engine::Component {
  public:
    // The first live one; cleared when it is destroyed.
    static engine::Ref<DailyRewards> instance;
    engine::DateTime now;
    bool isInitialized = false;
    std::vector<Reward> rewards;
    engine::DateTime lastRewardTime;
    // Day whose prize can be claimed now, 1-based; 0 when none can.
    int availableReward = 0;
    // Day of the last claim, 1-based; 0 when none (or after the sequence restarted).
    int lastReward = 0;
    bool keepOpen = true;
    engine::Event<int> onClaimPrize;
    engine::Event<bool, std::string> onInitialize;
    engine::TimeSpan debugTime;
    int RewardAmount = 0;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnDestroy() override;

    void ClaimPrize();
    const Reward& GetReward(int day) const;
    engine::TimeSpan GetTimeDifference() const;
    void Reset();

    // Brings `now` up to this frame (once per frame, whoever asks first).
    void TickTime();
    // The availability check; public so the window can refresh after a test offset changes.
    void CheckRewards();

  private:
    // The clock plus the test offset, held within the years a stored date can be read back in.
    engine::DateTime shiftedNow() const;
    // `now` follows the device clock, less the shifts made since it was last read whole (a change
    // of the device's time is seen when the game comes back to the foreground, as on a phone).
    void readClock();

    std::uint64_t m_tickedFrame = 0;
    engine::TimeSpan m_seenShift;
    bool m_reportedUnreadable = false;
    bool m_reportedAhead = false;
};
