#include "frontend/daily_rewards.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "state/economy.h"
#include "state/pref_keys.h"

engine::Ref<DailyRewards> DailyRewards::instance;

namespace {
constexpr const char* kTag = "DailyRewards";

// The stored test offset is any 32-bit number of hours; held within the calendar's whole span (ten
// thousand years) its ticks cannot overflow, and the dates it makes are held within the calendar.
constexpr int kLongestOffsetHours = 10000 * 8766;

engine::TimeSpan storedOffset() {
    return engine::TimeSpan::fromHours(
        std::clamp(prefkeys::DebugTime.get(), -kLongestOffsetHours, kLongestOffsetHours));
}
}  // namespace

void DailyRewards::Awake() {
    if (!instance) instance = this;
}

void DailyRewards::OnDestroy() {
    if (instance.get() == this) instance.reset();
}

void DailyRewards::readClock() {
    now = engine::Clock::now();
    m_seenShift = engine::Clock::shifted();
}

engine::DateTime DailyRewards::shiftedNow() const { return now.plusWithinCalendar(debugTime); }

void DailyRewards::Start() {
    readClock();
    m_tickedFrame = engine::Time::frameCount();
    isInitialized = true;
    debugTime = storedOffset();
    CheckRewards();
    onInitialize.invoke(false, "");
}

void DailyRewards::Update() { TickTime(); }

void DailyRewards::TickTime() {
    if (!isInitialized) return;
    const std::uint64_t frame = engine::Time::frameCount();
    if (frame == m_tickedFrame) return;
    m_tickedFrame = frame;
    // The frame's time read off the device clock itself, not summed frame by frame: the sum of
    // rounded frame times ran ahead of the clock, so the check after a resume found the claim
    // just made a few microseconds ahead of the clock.
    now = engine::Clock::now() - (engine::Clock::shifted() - m_seenShift);
}

void DailyRewards::OnApplicationPause(bool paused) {
    if (paused || !isInitialized) return;
    readClock();
    CheckRewards();
}

void DailyRewards::CheckRewards() {
    const std::string stored = prefkeys::LastRewardTime.get();
    lastReward = prefkeys::LastReward.get();
    if (stored.empty()) {
        availableReward = 1;
        return;
    }
    std::string why;
    const auto parsed = engine::DateTime::parse(stored, &why);
    if (!parsed) {
        // Never claimed, as far as anyone can tell: day 1 once, and its claim rewrites the date.
        if (!m_reportedUnreadable)
            engine::log::warningf(kTag, "stored \"LastRewardTime\" cannot be read ({}); day 1 is offered",
                                  why);
        m_reportedUnreadable = true;
        lastRewardTime = engine::DateTime{};
        availableReward = 1;
        lastReward = 0;
        return;
    }
    lastRewardTime = *parsed;
    const engine::TimeSpan d = shiftedNow() - lastRewardTime;
    const double hours = d.totalHours();
    engine::log::infof(kTag, " Last claim was {} hours ago.", static_cast<long long>(std::trunc(hours)));
    if (d.ticks < 0) {
        // The clock stands before the last claim (set back, or another zone's claim ahead of it):
        // nothing until it has passed the claim by a day again.
        if (!m_reportedAhead)
            engine::log::warningf(kTag, "the last claim ({}) lies ahead of the clock; nothing is offered",
                                  stored);
        m_reportedAhead = true;
        availableReward = 0;
        return;
    }
    const auto days = static_cast<long long>(hours / 24.0);
    const int prizes = static_cast<int>(rewards.size());
    if (days == 0) {
        availableReward = 0;
    } else if (days == 1) {
        if (lastReward >= prizes || lastReward < 0) {
            availableReward = 1;
            lastReward = 0;
        } else {
            availableReward = lastReward + 1;
            engine::log::infof(kTag, " Player can claim prize {}", availableReward);
        }
    } else {
        availableReward = 1;
        lastReward = 0;
        engine::log::info(kTag, " Prize reset ");
    }
}

void DailyRewards::ClaimPrize() {
    if (availableReward >= 1) {
        const Reward prize = GetReward(availableReward);
        onClaimPrize.invoke(availableReward);
        engine::log::infof(kTag, " Reward [{}] Claimed!", prize.unit);
        prefkeys::LastReward.set(availableReward);
        prefkeys::LastRewardTime.set(shiftedNow().toRoundTrip());
        prefkeys::DebugTime.set(static_cast<int>(debugTime.totalHours()));
        Tessel::RacingGame::Economy::instance->AddCoins(prize.reward);
        RewardAmount = prize.reward;
    } else {
        engine::log::error(kTag, "Error! The player is trying to claim the same reward twice.");
    }
    CheckRewards();
}

const Reward& DailyRewards::GetReward(int day) const { return engine::at(rewards, day - 1, "daily prizes"); }

engine::TimeSpan DailyRewards::GetTimeDifference() const {
    return (lastRewardTime - shiftedNow()) + engine::TimeSpan::fromHours(24);
}

void DailyRewards::Reset() {
    engine::Prefs::deleteKey(prefkeys::LastReward.key());
    engine::Prefs::deleteKey(prefkeys::LastRewardTime.key());
    engine::Prefs::deleteKey(prefkeys::DebugTime.key());
}
