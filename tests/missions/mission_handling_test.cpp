// MissionHandling in the gameplay test scene with the real mission pop-ups: the offer, its answers,
// speed and jump judging at their edges, the result panels with their events and adverts, and the
// coin reward of a won speed mission.
#include <algorithm>

#include "missions/mission_world.h"
#include "state/pref_keys.h"

using missions_test::MissionWorld;

namespace {

using engine::Time;

// False for a null reference too, and also for an active object under a hidden parent, so a popup
// counts as shown when its whole chain of parents is active.
bool shown(const engine::Ref<engine::GameObject>& go) { return go && go->activeInHierarchy(); }
// Takes a pointer to member, so a test names a source as &Sounds::MobileRing and the source is
// looked up on the current singleton at each call. The singleton and the source must both exist,
// as neither is checked.
engine::AudioSource& sound(engine::Ref<engine::AudioSource> Tessel::RacingGame::GamePlaySoundManager::*s) {
    return *(Tessel::RacingGame::GamePlaySoundManager::instance.get()->*s);
}
using Sounds = Tessel::RacingGame::GamePlaySoundManager;

// With the show time cut to 3 seconds, 2.5 seconds of driving are too few and 3.5 are enough.
TEST_F(MissionWorld, OfferComesAfterTheShowTimeOfDrivingAndRingsUntilAnswered) {
    mh().MissionShowTime = 3;
    w.seconds(2.5);
    EXPECT_FALSE(mh().offerOpen());
    w.seconds(1);
    ASSERT_TRUE(mh().offerOpen());
    EXPECT_TRUE(gm().PopupOn);
    EXPECT_TRUE(gm().EnableMissions);
    EXPECT_TRUE(gm().MissionPopupActive);
    EXPECT_FLOAT_EQ(Time::timeScale(), MissionHandling::kOfferTimeScale);
    EXPECT_TRUE(shown(gm().MissionUI));
    int texts = 0;
    // Counting the visible texts catches one left on beside the chosen one; the check after it
    // ties the single text to tempMissionNumber.
    for (int i = 0; i < 6; ++i)
        texts += shown(engine::Ref<engine::GameObject>(&gm().Missions[i]->gameObject()));
    EXPECT_EQ(texts, 1);
    EXPECT_TRUE(gm().Missions[mh().tempMissionNumber]->gameObject().activeInHierarchy());
    EXPECT_TRUE(sound(&Sounds::MobileRing).isPlaying());
    EXPECT_EQ(count("vmtq_mission_popup_on"), 1);

    // Nobody answers: it stays, in slow motion, ringing, and no second offer comes.
    w.seconds(40);
    EXPECT_TRUE(mh().offerOpen());
    EXPECT_FLOAT_EQ(Time::timeScale(), MissionHandling::kOfferTimeScale);
    EXPECT_TRUE(sound(&Sounds::MobileRing).isPlaying());
    EXPECT_EQ(count("vmtq_mission_popup_on"), 1);
}

TEST_F(MissionWorld, RefusingClosesTheOfferAndRestoresTimeAndSound) {
    // Offer opens the given mission at once, so this test needs no wait for the show time.
    mh().Offer(4);
    ASSERT_TRUE(mh().offerOpen());
    mh().DenyMission();
    EXPECT_FALSE(mh().offerOpen());
    EXPECT_FALSE(gm().PopupOn);
    EXPECT_FALSE(gm().EnableMissions);
    EXPECT_FALSE(shown(gm().MissionUI));
    EXPECT_FLOAT_EQ(Time::timeScale(), 1);
    EXPECT_FALSE(sound(&Sounds::MobileRing).isPlaying());
    EXPECT_FALSE(engine::AudioListener::paused());
    EXPECT_EQ(count("vmtq_mission_deny"), 1);
    EXPECT_FLOAT_EQ(mh().ElapsedTime, 0);
}

// An answer is taken once, while the offer stands: a second press of Accept or of Refuse (a
// double tap, or a press on a control left over) changes nothing, nor does one once the mission
// runs, nor a get-out's silent refusal. A second Refuse used to end the running mission's flags and
// log another refusal, and a get-out during a mission cleared its flags and left its countdown
// standing.
enum class Answer { Accept, Refuse, GetOut };

struct SecondPress {
    const char* name;
    Answer first;
    Answer second;
    bool running;  // the mission is set up and counting when the second press comes
};

class AnAnswerPressedAgain : public MissionWorld, public testing::WithParamInterface<SecondPress> {};

TEST_P(AnAnswerPressedAgain, ChangesNothing) {
    const SecondPress& c = GetParam();
    auto answer = [&](Answer a) {
        if (a == Answer::Accept) mh().AcceptMission();
        if (a == Answer::Refuse) mh().DenyMission();
        if (a == Answer::GetOut) mh().DenyCarExit();
    };
    mh().Offer(0);
    ASSERT_TRUE(mh().offerOpen());
    answer(c.first);
    if (c.running) w.seconds(2.2);
    const bool enabled = gm().EnableMissions, popup = gm().MissionPopupActive, started = mh().StartMission;
    const bool speed = mh().Speed;
    const bool popupOn = gm().PopupOn;
    const float scale = Time::timeScale();
    const std::vector<std::string> before = events();
    answer(c.second);
    w.frames(1);
    EXPECT_EQ(events(), before) << "no second start or refusal is logged";
    EXPECT_EQ(gm().EnableMissions, enabled);
    EXPECT_EQ(gm().MissionPopupActive, popup);
    EXPECT_EQ(mh().StartMission, started);
    EXPECT_EQ(mh().Speed, speed);
    EXPECT_EQ(gm().PopupOn, popupOn);
    EXPECT_FLOAT_EQ(Time::timeScale(), scale);
    EXPECT_FALSE(mh().offerOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnAnswerPressedAgain,
    testing::Values(SecondPress{"AcceptTwice", Answer::Accept, Answer::Accept, false},
                    SecondPress{"RefuseTwice", Answer::Refuse, Answer::Refuse, false},
                    SecondPress{"RefuseAfterAccept", Answer::Accept, Answer::Refuse, false},
                    SecondPress{"AcceptAfterRefuse", Answer::Refuse, Answer::Accept, false},
                    SecondPress{"RefuseDuringTheMission", Answer::Accept, Answer::Refuse, true},
                    SecondPress{"AcceptDuringTheMission", Answer::Accept, Answer::Accept, true},
                    SecondPress{"GetOutWhileItIsSetUp", Answer::Accept, Answer::GetOut, false},
                    SecondPress{"GetOutDuringTheMission", Answer::Accept, Answer::GetOut, true},
                    SecondPress{"GetOutAfterRefuse", Answer::Refuse, Answer::GetOut, false}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(MissionWorld, GettingOutRefusesSilentlyAndLiftsTheOfferSound) {
    mh().Offer(1);
    ASSERT_TRUE(mh().offerOpen());
    // Leaving the car clears CarScript, so DenyCarExit has to close the offer with no driven car
    // to work on.
    gm().ControlSwitch(false);
    // The get-out control's own listener answers the offer; the operation is called here as that
    // control does once the player stands outside.
    ASSERT_FALSE(gm().CarScript);
    mh().DenyCarExit();
    EXPECT_FALSE(mh().offerOpen());
    EXPECT_FALSE(gm().PopupOn);
    EXPECT_FALSE(gm().EnableMissions);
    EXPECT_FALSE(sound(&Sounds::MobileRing).isPlaying());
    EXPECT_FALSE(engine::AudioListener::paused());
    // The music must return to the player's saved volume, not to a fixed level.
    EXPECT_FLOAT_EQ(sound(&Sounds::backgroundMusic).volume, prefkeys::BGM.get());
    // This is where the two refusals differ: DenyMission logs the event, while getting out closes
    // the same offer without it.
    EXPECT_EQ(count("vmtq_mission_deny"), 0);
}

// Speed truncated to whole km/h against the target of mission 0 (80 km/h).
TEST_F(MissionWorld, SpeedMissionJudgesTheTruncatedSpeedAgainstItsTarget) {
    struct Case {
        float kmh;
        bool won;
    };
    // 79.9 is cut to 79 and misses the target of 80, where rounding would have won; 80.6 is cut to
    // 80 and wins.
    const Case cases[] = {{79.9f, false}, {80.f, true}, {80.6f, true}, {0.f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kmh);
        startMission(0);
        EXPECT_EQ(gm().ObjectiveText->text, gm().Missions[0]->text);
        EXPECT_TRUE(shown(gm().ObjectivePannel));
        speed(c.kmh);
        w.frames(2);
        EXPECT_EQ(!mh().StartMission, c.won);
        if (c.won) {
            EXPECT_TRUE(gm().PopupOn);
            EXPECT_FLOAT_EQ(Time::timeScale(), MissionHandling::kOfferTimeScale);
            EXPECT_TRUE(sound(&Sounds::MissionSuccess).isPlaying());
            EXPECT_TRUE(sound(&Sounds::MissionSuccess).ignoreListenerPause)
                << "the jingle must outlast the result's sound pause";
            // The mission ends within two frames, but the panel is looked for later, once the win
            // has had time to bring it up.
            w.seconds(2.5);
            EXPECT_TRUE(shown(mh().WinPannel));
            EXPECT_TRUE(shown(mh().SpeedWinPopup));
            // Closing the panel is a step of its own: it ends the popup state and puts the time
            // scale back to 1, which the checks after the branches expect of both results.
            mh().MissionSuccess();
        } else {
            // Lost in its own time, then closed.
            w.seconds(32);
            EXPECT_TRUE(shown(mh().LostPanel));
            mh().MissionFailed();
        }
        EXPECT_FALSE(gm().EnableMissions);
        EXPECT_FALSE(gm().PopupOn);
        EXPECT_FLOAT_EQ(Time::timeScale(), 1);
        // The cases share one world, so the car script is switched on by hand before the next
        // mission starts.
        gm().CarScript->setEnabled(true);
        w.frames(1);
    }
    // Four cases start four missions, two won and two lost, so a result logged twice would show
    // here as well as a missing one.
    EXPECT_EQ(count("vmtq_speedmissionstart"), 4);
    EXPECT_EQ(count("vmtq_speedmissionsuccess"), 2);
    EXPECT_EQ(count("vmtq_speedmissionfailed"), 2);
}

TEST_F(MissionWorld, SpeedCountdownShowsOneSecondLastThenLoses) {
    startMission(1);
    speed(10);
    // Run the countdown to just above one second.
    const float target = gm().MissionTimes[1];
    while (mh().timer > 1.05f && mh().StartMission) w.frames(1);
    // The loop also stops if the mission ends early, so this tells a countdown near one second
    // from a mission already over.
    ASSERT_TRUE(mh().StartMission);
    EXPECT_EQ(gm().CountDown->text, "00:01");
    // Six frames take about 0.1 seconds, from just under 1.05 to about 0.95: the mission is lost
    // on passing below one second, so the text never reaches 00:00.
    w.frames(6);
    EXPECT_FALSE(mh().StartMission);
    EXPECT_TRUE(shown(mh().LostPanel));
    EXPECT_EQ(gm().CountDown->text, "00:01");
    EXPECT_GT(target, 1.f);
}

TEST_F(MissionWorld, CountdownFormat) {
    // 125.4 is cut to 125 seconds, two minutes and five; 59.99 stays at 59 instead of rounding up
    // to a minute, and a negative time shows as zero.
    const std::pair<float, const char*> cases[] = {{125.4f, "02:05"}, {59.99f, "00:59"}, {60.f, "01:00"},
                                                   {1.f, "00:01"},    {0.4f, "00:00"},   {-3.f, "00:00"}};
    for (const auto& [s, text] : cases) EXPECT_EQ(MissionHandling::Countdown(s), text) << s;
}

TEST_F(MissionWorld, JumpMissionWonOnItsLastJumpAndLostInItsLastSecond) {
    startMission(3);
    // Jump missions follow the speed missions 0 to 2, so mission 3 reads entry 0 of Jumps.
    // JumpCount holds the jumps still to do and runs down.
    EXPECT_EQ(mh().JumpCount, gm().Jumps[0]);
    EXPECT_NEAR(mh().JumpTime, 120, 0.5);
    EXPECT_TRUE(shown(gm().JumpCountBG));
    EXPECT_TRUE(gm().JumpMissionRunning);
    // The car was put at the jump start.
    EXPECT_LT(engine::Vec3::distance(gm().PlayerCar->transform().position(),
                                     gm().CarJumpSpawnPos->transform().position()),
              3.f);
    // Progress is reported directly instead of flying the car, stopping one jump short to show
    // that the mission is still open with 1 on display.
    for (int i = 0; i < gm().Jumps[0] - 1; ++i) mh().JumpProgress();
    w.frames(2);
    EXPECT_TRUE(mh().StartMission);
    EXPECT_EQ(gm().JumpCount->text, "1");
    mh().JumpProgress();
    w.frames(1);
    EXPECT_FALSE(mh().StartMission);
    w.seconds(2.4);
    EXPECT_TRUE(shown(mh().JumpWinPopup));
    mh().MissionSuccess();
    EXPECT_EQ(count("vmtq_jumpmissionsuccess"), 1);
    EXPECT_FALSE(gm().JumpMissionRunning);

    // Mission 5 with one jump left as its time runs out: lost.
    startMission(5);
    EXPECT_NEAR(mh().JumpTime, 300, 0.5);
    // 0.01 seconds is less than one frame at 60 a second, so the single frame that follows uses up
    // the clock.
    mh().JumpTime = 0.01f;
    w.frames(1);
    EXPECT_FALSE(mh().StartMission);
    EXPECT_TRUE(shown(mh().LostPanel));
    mh().MissionFailed();
    EXPECT_EQ(count("vmtq_jumpmissionfailed"), 1);
}

TEST_F(MissionWorld, SetUpCallsActOnlyForTheOfferedKindInItsTable) {
    mh().Offer(4);
    mh().AcceptMission();
    // A speed set-up asked for during a jump mission reads no speed table and leaves no black
    // screen behind.
    mh().SpeedMissionActive();
    // The wait gives a wrongly started set-up time to show itself; afterwards the engine must run
    // and the jump mission must still be the current kind.
    w.seconds(2.5);
    EXPECT_FALSE(shown(gm().BlackScreen));
    EXPECT_FALSE(shown(gm().CountDownBG));
    EXPECT_TRUE(gm().CarScript->engineRunning);
    EXPECT_TRUE(mh().Jump);
}

TEST_F(MissionWorld, AFixedPopupStopsTheCountdownWhereItStands) {
    startMission(2);
    speed(5);
    w.seconds(1);
    const float left = mh().timer;
    gm().PopupOn = true;
    w.seconds(3);
    // The timer must hold its exact value for three seconds, then go on from there once the flag
    // is cleared.
    EXPECT_FLOAT_EQ(mh().timer, left);
    gm().PopupOn = false;
    w.seconds(1);
    EXPECT_LT(mh().timer, left);
}

TEST_F(MissionWorld, AWonSpeedMissionPaysFiftyCoinsThroughTheCoinAnimation) {
    const int before = coinsHeld();
    startMission(0);
    speed(95);
    w.frames(2);
    EXPECT_TRUE(shown(gm().MoneyAnim));
    // The reward is first owed as one payout, not as fifty coins, and reaches the balance when the
    // animation has finished.
    EXPECT_EQ(coins().owed(), 1);
    w.seconds(3);
    EXPECT_FALSE(shown(gm().MoneyAnim));
    EXPECT_EQ(coinsHeld(), before + 50);
    EXPECT_EQ(coins().owed(), 0);
}

TEST_F(MissionWorld, AdvertsOfTheOfferAndPanelsWhenTheHandlerIsSet) {
    handler(0.1);
    GameData::Instance->Ads = AdMediationHandler::Instance;
    w.seconds(1);
    // Calls made while the handler started up are dropped, so the ones found below come from the
    // mission itself.
    clearAdvertCalls();
    startMission(0);
    speed(120);
    w.frames(2);
    w.seconds(2.5);
    mh().MissionSuccess();
    const auto calls = advertCalls();
    // Both calls must appear somewhere in the list; their order and number are not checked.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "show mrec"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "hide mrec"), calls.end());
}

}  // namespace
