// The daily rewards across runs of the game with --clock: a claim stored by one run is read by the
// next, whose clock may stand in another zone or on the other side of a daylight-saving change;
// only the time between the two instants counts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/runner/runner.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "support/main_run.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

int runGame(const std::vector<std::string>& extra, std::string* out = nullptr) {
    std::vector<std::string> args = {"--headless"};
    args.insert(args.end(), extra.begin(), extra.end());
    const main_run::Ran r = main_run::run(std::move(args));
    if (out) *out = r.out + r.err;
    return r.code;
}

class DailyClock : public testing::Test {
  protected:
    void SetUp() override { root = scratch_dir::make("citydrive-daily"); }
    void TearDown() override { fs::remove_all(root); }

    // One run of the game at `clock` that opens the main menu's daily window and then runs `lines`.
    int play(const std::string& clock, const std::string& lines, std::string* out = nullptr) {
        return playWith(clock, "", lines, out);
    }
    // The same, with `before` run before the first frame (preferences the menu reads as it starts).
    int playWith(const std::string& clock, const std::string& before, const std::string& lines,
                 std::string* out) {
        const fs::path script = root / "s.txt";
        std::ofstream(script)
            << "pref int Privacy 1\npref int FirstTimeGameOn 1\nallow error \"[error] Ads: 2\"\n"
            << before << "until Canvas/DailyRewards/Window/Panel/Day1 shown max 12\nframes 2\n"
            << lines;
        return runGame(
            {"--script", script.string(), "--data-dir", (root / "data").string(), "--clock", clock}, out);
    }
    fs::path root;
};

const char* kClaimDayOne =
    "press Canvas/DailyRewards/Window/Panel/Day1/Claim\nexpect pref int LastReward 1\n";

struct NextRun {
    const char* name;
    const char* firstClock;   // the claim of day 1
    const char* secondClock;  // the next run
    const char* expectation;  // what the second run finds
};

class TheNextRun : public DailyClock, public testing::WithParamInterface<NextRun> {};

TEST_P(TheNextRun, FindsWhatTheInstantsBetweenTheRunsAllow) {
    std::string out;
    ASSERT_EQ(play(GetParam().firstClock, kClaimDayOne, &out), 0) << out;
    EXPECT_EQ(play(GetParam().secondClock, GetParam().expectation, &out), 0) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TheNextRun,
    ::testing::Values(
        // Summer time began in the night: the wall clocks say 24 h, the instants 23 h.
        NextRun{"WallClockDayAcrossSpringForward", "2024-03-30T10:00:00+01:00", "2024-03-31T10:00:30+02:00",
                "expect hidden Canvas/DailyRewards/Window/Panel/Day2/Claim\n"},
        NextRun{"InstantDayAcrossSpringForward", "2024-03-30T10:00:00+01:00", "2024-03-31T11:00:30+02:00",
                "expect shown Canvas/DailyRewards/Window/Panel/Day2/Claim\n"},
        // Summer time ended: the wall clocks say 23 h, the instants 24 h.
        NextRun{"InstantDayAcrossFallBack", "2024-10-26T10:00:00+02:00", "2024-10-27T09:00:30+01:00",
                "expect shown Canvas/DailyRewards/Window/Panel/Day2/Claim\n"},
        // The device moved six zones west overnight.
        NextRun{"AnotherZone", "2024-05-01T20:00:00+02:00", "2024-05-02T13:00:30-05:00",
                "expect shown Canvas/DailyRewards/Window/Panel/Day2/Claim\n"},
        NextRun{
            "ClockSetBackADay", "2024-05-02T10:00:00+00:00", "2024-05-01T10:00:00+00:00",
            "expect hidden Canvas/DailyRewards/Window/Panel/Day2/Claim\n"
            "expect shown Canvas/DailyRewards/Window/Panel/Close\nexpect log \"lies ahead of the clock\"\n"},
        NextRun{"TwoDaysLater", "2024-05-01T10:00:00+00:00", "2024-05-03T10:00:30+00:00",
                "expect shown Canvas/DailyRewards/Window/Panel/Day1/Claim\nexpect log \" Prize reset \"\n"}),
    [](const auto& p) { return std::string(p.param.name); });

// The test offset "DebugTime" is any stored whole number of hours: the claim date it makes must be
// one the next run reads back, so a day is paid once, and no sum of it overflows. Within the
// calendar the offset counts hour for hour; past its end (the year 9999) or its start (the year 1)
// the date stops at the calendar's last or first instant.
struct StoredOffset {
    const char* name;
    int hours;
    const char* stored;  // the start of the claim date written
};

class AStoredTestOffset : public DailyClock, public testing::WithParamInterface<StoredOffset> {};

TEST_P(AStoredTestOffset, MakesAClaimDateTheNextRunReadsBackAndPaysADayOnce) {
    const std::string clock = "2024-06-01T10:00:00+00:00";
    std::string out;
    ASSERT_EQ(playWith(clock, "pref int DebugTime " + std::to_string(GetParam().hours) + "\n",
                       std::string(kClaimDayOne) + "expect pref int Bucks 100\n", &out),
              0)
        << out;
    {
        auto opened = engine::PrefsStore::open(root / "data");
        ASSERT_TRUE(opened.store) << opened.message;
        const std::string stored = opened.store->getString("LastRewardTime", "");
        EXPECT_TRUE(stored.starts_with(GetParam().stored)) << stored;
        EXPECT_TRUE(engine::DateTime::parse(stored)) << stored << " cannot be read back";
    }
    // Two more runs at the same clock: the claim is read back, and nothing more is paid.
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(play(clock,
                       "expect hidden Canvas/DailyRewards/Window/Panel/Day1/Claim\n"
                       "expect hidden Canvas/DailyRewards/Window/Panel/Day2/Claim\n"
                       "expect pref int Bucks 100\nexpect nolog \"cannot be read\"\n"
                       "expect log \" Last claim was 0 hours ago.\"\n",
                       &out),
                  0)
            << "run " << run << "\n"
            << out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AStoredTestOffset,
    testing::Values(StoredOffset{"None", 0, "2024-06-01T10:00:0"},
                    // 2024-06-01T10:00 plus this many hours is 9999-12-31T10:00, inside the calendar.
                    StoredOffset{"ToTheCalendarsLastDay", 69'912'504, "9999-12-31T10:00:0"},
                    StoredOffset{"PastTheCalendar", 100'000'000, "9999-12-31T23:59:59.9999999+00:00"},
                    StoredOffset{"LargestInteger", 2'147'483'647, "9999-12-31T23:59:59.9999999+00:00"},
                    StoredOffset{"BeforeTheCalendar", -100'000'000, "0001-01-01T00:00:00.0000000+00:00"},
                    StoredOffset{"SmallestInteger", -2'147'483'647 - 1, "0001-01-01T00:00:00.0000000+00:00"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(DailyClock, TheStoredDateIsTheRoundTripFormInTheClocksOwnZone) {
    std::string out;
    ASSERT_EQ(play("2024-05-01T10:00:00+02:00",
                   // The claim comes after the launch and splash screens, at the same frame every run.
                   std::string(kClaimDayOne) +
                       "expect pref string LastRewardTime 2024-05-01T10:00:08.6833333+02:00\n",
                   &out),
              0)
        << out;
}

}  // namespace
