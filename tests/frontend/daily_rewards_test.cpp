// The daily rewards' rules against the device clock: one prize a day, 24 and 48 hours between
// instants (so a daylight-saving or time-zone change moves nothing), a clock turned back grants
// nothing, the sequence restarts after the last prize or from a stored day past the list, and a
// stored date that cannot be read or lies ahead of the clock never stops the window. Then the
// window in the real main menu: the claim, its prize pop-up, the doubling, and the closings.
#include "frontend/daily_rewards.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>

#include "frontend/daily_rewards_interface.h"
#include "tests/frontend/front_world.h"

using engine::DateTime;

namespace {

// Fixture for the rules alone, with no scene behind them: the tests call the component's methods
// directly and read the results from the stored keys, the coins and the log.
class DailyRewardsTest : public FrontWorld {
  protected:
    DailyRewardsTest() { runLongObjects(false); }

    // A rules component with seven prizes (100 × day), started at the clock's time.
    DailyRewards& rules() {
        // The component is built on the first call only, so a test writes the stored keys and sets
        // the clock before it first asks for the rules.
        if (!m_rules) {
            engine::Engine::BuildScope scope(e());
            auto& r = e().createObject("DailyRewards").addComponent<DailyRewards>();
            for (int d = 1; d <= 7; ++d) r.rewards.push_back({"Day " + std::to_string(d), 100 * d, ""});
            m_rules = &r;
        }
        // A frame runs on every call, also when the component already exists, so the clock may
        // stand slightly past the time a test has set.
        w.frames(1);
        return *m_rules;
    }
    // The clock moves to `iso` and the game comes back from the background there.
    void resumeAt(const std::string& iso) {
        // The clock moves first: when this is the first use of the rules, they are then built and
        // started at the new time, not at the old one.
        clockAt(iso);
        rules().OnApplicationPause(false);
    }

    engine::Ref<DailyRewards> m_rules;
};

TEST_F(DailyRewardsTest, AFreshInstallationOffersDayOneAndAClaimPaysAndStoresARoundTripDate) {
    clockAt("2024-05-01T10:00:00+02:00");
    DailyRewards& r = rules();
    EXPECT_EQ(r.availableReward, 1);
    r.ClaimPrize();
    EXPECT_EQ(coins(), 100);
    EXPECT_EQ(prefkeys::LastReward.get(), 1);
    const std::string stored = prefkeys::LastRewardTime.get();
    // ISO 8601 with seven decimals and the offset, as any ISO reader takes it.
    EXPECT_TRUE(std::regex_match(stored, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{7}[+-]\d\d:\d\d)")))
        << stored;
    const auto back = DateTime::parse(stored);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, r.now + r.debugTime) << "read back exactly, offset and all";
    EXPECT_EQ(r.availableReward, 0);
    // The first claim left availableReward at 0, so this call can only write the log line.
    r.ClaimPrize();
    EXPECT_EQ(coins(), 100) << "a second claim pays nothing";
    EXPECT_EQ(linesContaining("Error! The player is trying to claim the same reward twice."), 1);
}

// The clock when the window is opened again after a claim of day `claimed` stored at
// 2024-03-30T10:00:00+01:00, and the day it offers.
struct Later {
    // The name becomes the end of the test's name, so it has to be unique and keep to letters,
    // digits and underscores, as GoogleTest requires.
    const char* name;
    int claimed;     // "LastReward" stored with the claim
    const char* at;  // the clock when the game comes back
    int offered;     // availableReward
};

class AfterAClaim : public DailyRewardsTest, public ::testing::WithParamInterface<Later> {};

TEST_P(AfterAClaim, OffersTheDayThatTheInstantsSay) {
    const Later& c = GetParam();
    // Both keys are in place before resumeAt, because the rules are built inside that call and
    // start from what is stored.
    prefkeys::LastReward.set(c.claimed);
    prefkeys::LastRewardTime.set("2024-03-30T10:00:00.0000000+01:00");
    resumeAt(c.at);
    EXPECT_EQ(rules().availableReward, c.offered);
}

// The stored claim is 09:00 UTC on 30 March. 11:00+02:00 the next day is also 09:00 UTC, exactly
// 24 hours later, and already offers the next day. 11:00+02:00 on 1 April is exactly 48 hours
// later and already restarts, so the span for going on includes 24 hours and excludes 48. The last
// case lies 49 hours before the claim and still offers nothing, so the size of the gap alone must
// not count, its sign matters too.
INSTANTIATE_TEST_SUITE_P(
    Cases, AfterAClaim,
    ::testing::Values(Later{"SameDay", 1, "2024-03-30T20:00:00+01:00", 0},
                      Later{"JustShortOfADay", 1, "2024-03-31T10:59:59+02:00",
                            0},  // 23 h 59 min 59 s: DST began
                      Later{"ADayAcrossTheClockChange", 1, "2024-03-31T11:00:00+02:00", 2},
                      Later{"ADayInAnotherZone", 3, "2024-03-31T09:00:00Z", 4},
                      Later{"JustShortOfTwoDays", 2, "2024-04-01T09:59:00+02:00", 3},
                      Later{"TwoDaysRestart", 2, "2024-04-01T11:00:00+02:00", 1},
                      Later{"AfterTheLastPrize", 7, "2024-03-31T12:00:00+02:00", 1},
                      Later{"StoredDayPastTheList", 9, "2024-03-31T12:00:00+02:00", 1},
                      Later{"StoredDayNegative", -3, "2024-03-31T12:00:00+02:00", 1},
                      Later{"ClockTurnedBackADay", 1, "2024-03-29T10:00:00+01:00", 0},
                      Later{"ClockTurnedBackTwoDays", 1, "2024-03-28T09:00:00+01:00", 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(DailyRewardsTest, ConsecutiveDaysWalkTheListAndTheDayAfterTheLastStartsAgain) {
    clockAt("2024-06-01T08:00:00+02:00");
    DailyRewards& r = rules();
    int paid = 0;
    for (int day = 1; day <= 7; ++day) {
        ASSERT_EQ(r.availableReward, day);
        r.ClaimPrize();
        paid += 100 * day;
        EXPECT_EQ(coins(), paid);
        // Half an hour over a day stays between the 24 and 48 hour limits. Each claim stores its
        // own time, so the extra half hours do not add up towards a restart.
        engine::Clock::shift(24.5);
        // No frame runs between this call and the check at the top of the loop, so the new offer
        // has to come from the return from the background itself.
        r.OnApplicationPause(false);
    }
    EXPECT_EQ(r.availableReward, 1) << "after the last prize, day 1 again";
}

TEST_F(DailyRewardsTest, TheClockTurnedBackGrantsNothingUntilItPassesTheClaimByADay) {
    clockAt("2024-06-01T08:00:00+02:00");
    DailyRewards& r = rules();
    r.ClaimPrize();
    // 25 hours before the claim: a negative span, which must read as nothing to offer and not as a
    // missed day.
    resumeAt("2024-05-31T07:00:00+02:00");
    EXPECT_EQ(r.availableReward, 0);
    EXPECT_EQ(linesContaining("lies ahead of the clock"), 1);
    // A full day after the claim. The earlier visit with the clock turned back must not have
    // changed the stored date or day, or day 2 would not follow here.
    resumeAt("2024-06-02T08:00:00+02:00");
    EXPECT_EQ(r.availableReward, 2);
}

// The claim is stamped with the time the component keeps; a check straight after it, on the
// device's own clock (the game back from the background), must find the claim just made, not one
// ahead of the clock: frame times summed one by one ran ahead of it by a few microseconds a minute.
TEST_F(DailyRewardsTest, ACheckRightAfterAClaimFindsItJustMadeAndNotAheadOfTheClock) {
    clockAt("2024-06-01T08:00:00+02:00");
    DailyRewards& r = rules();
    for (const double played : {0.05, 10.0, 600.0}) {
        prefkeys::LastRewardTime.set("");
        r.CheckRewards();
        w.seconds(played);
        r.ClaimPrize();
        r.OnApplicationPause(true);
        r.OnApplicationPause(false);
        EXPECT_EQ(r.availableReward, 0) << played << " s played";
        EXPECT_EQ(r.now, engine::Clock::now()) << played << " s played";
        EXPECT_EQ(linesContaining("lies ahead of the clock"), 0) << played << " s played";
    }
    // A change of the device's time waits for the return from the background, as before.
    engine::Clock::shift(30);
    w.frames(2);
    EXPECT_EQ(r.now, engine::Clock::now() - engine::TimeSpan::fromHours(30));
    r.OnApplicationPause(false);
    EXPECT_EQ(r.availableReward, 2);
}

TEST_F(DailyRewardsTest, AnUnreadableStoredDateOffersDayOnceWithOneLogLineAndTheClaimRewritesIt) {
    // With a readable date a stored 4 could lead to day 5. Without one the stored day is not
    // trusted either, and the offer is day 1.
    prefkeys::LastReward.set(4);
    prefkeys::LastRewardTime.set("01/05/2024 10:00");
    clockAt("2024-06-01T08:00:00+02:00");
    DailyRewards& r = rules();
    EXPECT_EQ(r.availableReward, 1);
    r.CheckRewards();
    EXPECT_EQ(linesContaining("cannot be read"), 1) << "one line, however often it is checked";
    r.ClaimPrize();
    EXPECT_EQ(coins(), 100);
    EXPECT_TRUE(DateTime::parse(std::string(prefkeys::LastRewardTime.get())));
    EXPECT_EQ(r.availableReward, 0) << "and then it is an ordinary claim";
}

TEST_F(DailyRewardsTest, TheTestOffsetIsStoredInWholeHoursAndReadBack) {
    // The offset is written before the rules start. Claim and clock are both at 08:00, so the 30
    // hours alone make the span, which falls between 24 and 48 and leads from day 1 to day 2.
    prefkeys::DebugTime.set(30);
    prefkeys::LastReward.set(1);
    prefkeys::LastRewardTime.set("2024-06-01T08:00:00.0000000+02:00");
    clockAt("2024-06-01T08:00:00+02:00");
    DailyRewards& r = rules();
    EXPECT_EQ(r.availableReward, 2) << "the clock plus 30 h is past a day";
    r.ClaimPrize();
    EXPECT_EQ(prefkeys::DebugTime.get(), 30);
    // The claim's instant (a frame after the start) plus the offset, in the clock's own zone.
    EXPECT_EQ(std::string(prefkeys::LastRewardTime.get()).substr(0, 20), "2024-06-02T14:00:00.");
    // Date and time take 19 characters, the point one and the decimals seven, so the offset starts
    // at index 27.
    EXPECT_EQ(std::string(prefkeys::LastRewardTime.get()).substr(27), "+02:00");
}

// ---- the window in the main menu --------------------------------------------------------------------

class DailyWindowTest : public FrontWorld {
  protected:
    // Keys, clock and run-long objects all come before the boot, since the scene's controllers
    // start from them. The wait at the end outlasts the short delay before the window appears.
    void open(bool withAds, bool firstClose = false) {
        runLongObjects(withAds);
        prefkeys::Privacy.set(1);
        if (!firstClose) prefkeys::FirstTimeGameOn.set(1);
        clockAt("2024-06-01T08:00:00+02:00");
        boot("MainMenu");
        if (withAds) advertsReady();
        w.seconds(0.2);
    }
    DailyRewardsInterface& window() { return *DailyRewardsInterface::Instance; }
    const std::string kPanel = "Canvas/DailyRewards/Window/Panel/";
};

TEST_F(DailyWindowTest, TheCellsShowTheirStatesAndAClaimShowsThePrizeAndTheDoublingOffer) {
    open(false);
    EXPECT_TRUE(shown(kPanel + "Day1/Available"));
    EXPECT_TRUE(shown(kPanel + "Day1/Claim"));
    EXPECT_TRUE(shown(kPanel + "Day2/NotAvailable"));
    EXPECT_FALSE(shown(kPanel + "Day2/Claim"));
    EXPECT_FALSE(shown(kPanel + "Close")) << "no way on while a prize waits, but the corner X";
    w.seconds(0.6);
    EXPECT_GT(e().find(kPanel + "Day1")->transform().localScale().x, 1.01f) << "the prize to claim pulses";
    EXPECT_FLOAT_EQ(e().find(kPanel + "Day2")->transform().localScale().x, 1.f);
    press(kPanel + "Day1/Claim");
    EXPECT_EQ(coins(), 100);
    EXPECT_EQ(text("Canvas/DailyRewards/Window/Prize/Text"), "You got 100 Bucks!");
    EXPECT_TRUE(shown("Canvas/DailyRewards/Window/Prize/Double"));
    EXPECT_TRUE(shown(kPanel + "Day1/Claimed"));
    press("Canvas/DailyRewards/Window/Prize/Collect");
    EXPECT_TRUE(shown(kPanel + "Close"));
    // Just after a claim slightly less than 24 hours remain, so only the leading 2 is compared and
    // the frames that have passed cannot upset the check.
    EXPECT_NE(text(kPanel + "TimeDue").find("Next prize in 2"), std::string::npos)
        << text(kPanel + "TimeDue");
}

TEST_F(DailyWindowTest, WithoutAPaidClaimThereIsNoDoubling) {
    open(false);
    press(kPanel + "Day1/Claim");
    press("Canvas/DailyRewards/Window/Prize/Collect");
    // Called directly and not through a button, to reach the claim's path with availableReward at
    // 0.
    window().OnClaimClick();  // a claim with nothing available
    EXPECT_EQ(coins(), 100);
    // findAny also reaches hidden objects, and activeSelf reads the button's own switch. A check
    // with shown would also pass merely because the pop-up around it is hidden.
    EXPECT_FALSE(e().findAny("Canvas/DailyRewards/Window/Prize/Double")->activeSelf());
}

TEST_F(DailyWindowTest, TheDoublingPaysTheClaimOnceEvenWhenTheRewardIsReportedTwice) {
    open(true);
    press(kPanel + "Day1/Claim");
    press("Canvas/DailyRewards/Window/Prize/Double");
    EXPECT_TRUE(GameData::Instance->ShowRewardAd);
    // runLongObjects set the advert to pay after 0.2 s and to close after 0.3 s, so one second
    // covers both.
    w.seconds(1);
    EXPECT_EQ(coins(), 200);
    EXPECT_TRUE(shown("Canvas/DailyRewards/Window/Doubled"));
    EXPECT_FALSE(GameData::Instance->ShowRewardAd);
    // The SDK reports the same reward once more; a second payment would bring the coins to 300.
    sdk().repeatLastReward();
    w.frames(2);
    EXPECT_EQ(coins(), 200);
}

TEST_F(DailyWindowTest, ADoublingAdvertClosedUnearnedClearsTheRunLongGuard) {
    open(true);
    press(kPanel + "Day1/Claim");
    // The advert now needs 5 s to pay and stays up for 30, so closing it after half a second earns
    // nothing. This has to follow open, which sets its own short times.
    setRewarded(5, 30);
    press("Canvas/DailyRewards/Window/Prize/Double");
    w.seconds(0.5);
    ASSERT_TRUE(sdk().closeShown());
    w.frames(3);
    EXPECT_FALSE(GameData::Instance->ShowRewardAd) << "the phone's and the doubling's button stay live";
    EXPECT_EQ(coins(), 100);
}

TEST_F(DailyWindowTest, TheDoublingGuardIsClearedWhenTheMenuGoesWithItsAdvertOpen) {
    open(true);
    press(kPanel + "Day1/Claim");
    setRewarded(5, 30);
    press("Canvas/DailyRewards/Window/Prize/Double");
    ASSERT_TRUE(GameData::Instance->ShowRewardAd);
    // The advert is still up and nobody closes it. GameData outlives the menu, so a guard left set
    // here would carry over into the next scenes.
    e().loadScene("DailySpin");
    w.frames(2);
    EXPECT_FALSE(GameData::Instance->ShowRewardAd);
}

TEST_F(DailyWindowTest, TheFirstClosingEverLeadsToTheProfileAndLaterOnesToTheMainPanel) {
    // The second argument leaves FirstTimeGameOn unwritten, which is what makes this the first
    // closing ever.
    open(false, true);
    press(kPanel + "CloseWindow");
    EXPECT_TRUE(shown("Canvas/Profile"));
    EXPECT_FALSE(shown("Canvas/MainMenu"));
    EXPECT_EQ(prefkeys::FirstTimeGameOn.get(), 1);
    press("Canvas/Profile/Panel/Close");
    press("Canvas/MainMenu/DailyReward");
    press(kPanel + "CloseWindow");
    EXPECT_TRUE(shown("Canvas/MainMenu"));
    EXPECT_FALSE(shown("Canvas/Profile"));
}

TEST_F(DailyWindowTest, AStoredDateAheadOfTheClockStillOpensTheWindow) {
    prefkeys::LastReward.set(2);
    // Years ahead of the clock that open sets, so day 3 is not offered and, with no prize waiting,
    // the Close button shows.
    prefkeys::LastRewardTime.set("2031-01-01T00:00:00.0000000+00:00");
    open(false);
    EXPECT_TRUE(shown("Canvas/DailyRewards/Window"));
    EXPECT_FALSE(shown(kPanel + "Day3/Claim"));
    EXPECT_TRUE(shown(kPanel + "Close")) << "the player can go on";
    // The date ahead of the clock may be logged, but not as an error.
    EXPECT_EQ(w.errorLines(), 0);
}

}  // namespace
