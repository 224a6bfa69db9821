// The launch loading screen (Quillfen::loadingscreen), the background loading screen
// (loadingscreen) with its background cycle, and the two marker screens (SplashScreen, Loading).
#include <string>
#include <vector>

#include "state/game_data.h"
#include "state/loading.h"
#include "state/loadingscreen.h"
#include "state/pref_keys.h"
#include "state/quillfen_loadingscreen.h"
#include "state/splash_screen.h"
#include "tests/support/state_world.h"

using namespace engine;

namespace {

// Frame times that add up exactly, so "4 seconds counted" falls on a known frame.
constexpr double kEighth = 0.125;
// Both frame times are powers of two, so their sums carry no rounding: 32 frames of 0.125 s are
// exactly 4 s, and 32 of 0.0625 s exactly 2 s. With 0.1 s the rounding could move a threshold by a
// frame.
constexpr double kSixteenth = 0.0625;

class LaunchScreenTest : public StateWorld {
  protected:
    LaunchScreenTest() : StateWorld(kEighth) {}

    // The object is made in the Launch scene and still serves the screen after a load of
    // "Loading", as the percentage and advert tests need. nextSceneName is where the screen goes
    // once its count is over.
    GameData& gameData(const std::string& next) {
        Engine::BuildScope scope(e());
        auto& gd = e().createObject("GameData").addComponent<GameData>();
        gd.nextSceneName = next;
        gd.scene.LoadingScene = "Loading";
        return gd;
    }
    // The delay is the length of the count in seconds. The returned screen belongs to the active
    // scene, so tests read it only before the switch.
    Quillfen::loadingscreen& screen(float delay, bool keepText = false) {
        Engine::BuildScope scope(e());
        Text& bar = label(e(), "LoadingText");
        // A text kept past the switch, to read what the screen wrote last.
        if (keepText) e().dontDestroyOnLoad(bar.gameObject());
        auto& s = e().createObject("LoadingScreen").addComponent<Quillfen::loadingscreen>();
        s.delay = delay;
        s.loadingBar = &bar;
        return s;
    }
};

TEST_F(LaunchScreenTest, InTheLaunchSceneTheAppOpenAdvertIsLoadedOnceAndShownOnceAtFourSeconds) {
    scene("Launch");
    scene("Next");
    boot("Launch");
    // The SDK never becomes ready here, so every call it records is the screen's.
    AdMediationHandler& ads = handler(1000);
    gameData("Next").Ads = &ads;
    Quillfen::loadingscreen& s = screen(6);

    w.frames(1);
    EXPECT_FLOAT_EQ(s.onLaunchDealy, 0.125f) << "the first frame is counted";
    EXPECT_EQ(calls("load", "app_open"), 1) << "on the first counted frame";
    EXPECT_EQ(calls("show", "app_open"), 0);
    // After frame 31 the count is 31 * 0.125 = 3.875 s, the last value below the four-second mark.
    for (int frame = 2; frame <= 31; ++frame) w.frames(1);
    EXPECT_FLOAT_EQ(s.onLaunchDealy, 3.875f);
    EXPECT_EQ(calls("show", "app_open"), 0);
    w.frames(1);
    EXPECT_FLOAT_EQ(s.onLaunchDealy, 4.f);
    EXPECT_EQ(calls("show", "app_open"), 1) << "on the first frame with 4 s counted";
    w.frames(16);  // frame 48 counts the sixth second; the next one sees the count over
    EXPECT_EQ(e().activeSceneName(), "Launch");
    w.frames(1);
    EXPECT_EQ(e().activeSceneName(), "Next");
    // The handler records calls in order, so comparing the whole list also rules out repeats and
    // other kinds of advert.
    EXPECT_EQ(advertCalls(), (std::vector<std::string>{"load app_open", "show app_open"}))
        << "exactly one of each, and no banner, medium rectangle or interstitial";
}

TEST_F(LaunchScreenTest, ACountShorterThanFourSecondsNeverAsksToShow) {
    scene("Launch");
    scene("Next");
    boot("Launch");
    AdMediationHandler& ads = handler(1000);
    gameData("Next").Ads = &ads;
    screen(3);
    // 3.5 s are 28 frames. The count of 3 s uses 24 of them, which leaves room for the switch, and
    // it never reaches the four-second mark.
    w.seconds(3.5);
    EXPECT_EQ(e().activeSceneName(), "Next");
    EXPECT_EQ(advertCalls(), (std::vector<std::string>{"load app_open"}));
}

TEST_F(LaunchScreenTest, DelayZeroLoadsTheNextSceneOnTheFirstFrameAndShowsOneHundred) {
    scene("Launch");
    scene("Next");
    boot("Launch");
    AdMediationHandler& ads = handler(1000);
    gameData("Next").Ads = &ads;
    // The text is kept because the switch comes within the very first frame, and the label would
    // otherwise be gone before it could be read.
    screen(0, true);
    w.frames(1);
    EXPECT_EQ(e().activeSceneName(), "Next");
    EXPECT_EQ(e().find("LoadingText")->getComponent<Text>()->text, "100%");
    EXPECT_TRUE(advertCalls().empty()) << "the count never ran a frame";
}

TEST_F(LaunchScreenTest, ThePercentageRoundsToTheNearestWholeNumberAndStopsAtTimeScaleZero) {
    scene("Launch");
    scene("Loading");
    scene("Next");
    boot("Launch");
    gameData("Next");
    e().loadScene("Loading");
    w.frames(1);
    Quillfen::loadingscreen& s = screen(8);
    Text& bar = *s.loadingBar;
    w.frames(1);
    EXPECT_EQ(bar.text, "2%") << "0.125 / 8 = 1.5625%";
    w.frames(3);
    EXPECT_EQ(bar.text, "6%") << "0.5 / 8 = 6.25%";
    // Frames go on running at time scale 0 but add nothing to the count. At normal speed these 40
    // frames would bring it to 5.5 s of 8, or 69%.
    Time::setTimeScale(0);
    w.frames(40);
    EXPECT_EQ(bar.text, "6%");
    EXPECT_EQ(e().activeSceneName(), "Loading");
    Time::setTimeScale(1);
    // Half a second was counted before the pause, so 7.5 s remain and 8 s are enough to finish and
    // switch.
    w.seconds(8);
    EXPECT_EQ(e().activeSceneName(), "Next");
}

TEST_F(LaunchScreenTest, WithoutGameDataItCountsToOneHundredAndLoadsNothing) {
    scene("Launch");
    scene("Next");
    boot("Launch");
    Quillfen::loadingscreen& s = screen(1);
    // The count takes 8 frames of the 16. The other 8 would reveal a late load or an error
    // repeated each frame.
    w.seconds(2);
    EXPECT_EQ(e().activeSceneName(), "Launch");
    EXPECT_EQ(s.loadingBar->text, "100%");
    EXPECT_EQ(w.errorLines(), 0);
}

// One case: the value given to PreviousScene, and the exact advert calls expected while the screen
// counts, in order.
struct AfterScene {
    int previous;
    std::vector<std::string> calls;
};

class LoadingSceneAdverts : public LaunchScreenTest, public ::testing::WithParamInterface<AfterScene> {};

TEST_P(LoadingSceneAdverts, BannerAndMediumRectangleWhileCountingAndAnInterstitialAfterScenesTwoAndThree) {
    scene("Launch");
    for (int i = 1; i <= 4; ++i) scene("Scene" + std::to_string(i));
    // The screen is part of the scene's builder here, so it comes up with the load itself and not
    // after it as with screen().
    scene("Loading", [](Engine& eng) {
        Text& bar = label(eng, "LoadingText");
        auto& s = bar.gameObject().addComponent<Quillfen::loadingscreen>();
        s.delay = 1;
        s.loadingBar = &bar;
    });
    scene("Next");
    boot("Launch");
    AdMediationHandler& ads = handler(0.5);
    GameData& gd = gameData("Next");
    gd.Ads = &ads;
    w.seconds(2.5);  // every advert is loaded
    // The value is set before the load so that the screen finds it when it starts.
    gd.PreviousScene = GetParam().previous;
    e().loadScene("Loading");
    w.frames(1);
    // Calls made while preparing are dropped, so the list compared below begins with those of the
    // count.
    clearAdvertCalls();
    // The count of 1 s takes 8 frames and 1.5 s gives 12, so the calls made on leaving are
    // recorded as well.
    w.seconds(1.5);
    EXPECT_EQ(e().activeSceneName(), "Next");
    EXPECT_EQ(advertCalls(), GetParam().calls);
}

// The interstitial is asked whether it is ready before it is shown, and both calls come between
// the first banner and the medium rectangle. Apart from these two calls the list equals kWithout.
const std::vector<std::string> kWithInterstitial{
    "show banner", "is ready interstitial", "show interstitial", "show mrec", "hide mrec", "show banner"};
const std::vector<std::string> kWithout{"show banner", "show mrec", "hide mrec", "show banner"};

// Scenes 1 and 4 are the direct neighbours of 2 and 3, so a condition that is off by one at either
// end fails a case.
INSTANTIATE_TEST_SUITE_P(PreviousScene, LoadingSceneAdverts,
                         ::testing::Values(AfterScene{2, kWithInterstitial}, AfterScene{3, kWithInterstitial},
                                           AfterScene{0, kWithout}, AfterScene{1, kWithout},
                                           AfterScene{4, kWithout}),
                         [](const auto& caseInfo) {
                             // Gives names such as After2. The test framework wants them unique
                             // and made of letters, digits and underscores.
                             return "After" + std::to_string(caseInfo.param.previous);
                         });

// ---- the background loading screen -------------------------------------------------------------

class BackgroundScreenTest : public StateWorld {
  protected:
    // Counter is static and outlives a test. Without the reset, the background shown first would
    // depend on which tests ran before.
    BackgroundScreenTest() : StateWorld(kSixteenth) { loadingscreen::Counter = 0; }

    // Launch (GameData), the loading scene and the scene it goes on to, loaded in `nextLoadSeconds`.
    void scenes(float delay, float nextLoadSeconds, const std::string& next = "Next") {
        scene("Launch", [next](Engine& eng) {
            auto& gd = eng.createObject("GameData").addComponent<GameData>();
            gd.nextSceneName = next;
        });
        // The delay is captured by value because this builder runs again on later visits, after
        // scenes() has returned.
        scene("LoadingScreen", [delay](Engine& eng) {
            auto& s = eng.createObject("LoadingScreen").addComponent<loadingscreen>();
            s.delay = delay;
            s.loadingBar = &label(eng, "LoadingText");
            s.loadingFill = &eng.createObject("LoadingFill").addComponent<Image>();
            s.BG = &eng.createObject("BG").addComponent<Image>();
            // BG starts hidden, so a test that finds it by name afterwards knows that BGSet has
            // shown it.
            s.BG->gameObject().setActive(false);
            for (const char* sprite : {"bg_0", "bg_1", "bg_2"}) {
                auto& img = eng.createObject(sprite).addComponent<Image>();
                img.sprite = sprite;
                s.BGs.push_back(&img);
            }
            // This has to follow the loop above, because BGSet takes its sprite from the BGs list.
            s.BGSet();
        });
        // Only "Next" is registered. Another name passed as `next` reaches GameData but leads to
        // no scene.
        scene("Next", nullptr, nextLoadSeconds);
        boot("Launch");
        e().loadScene("LoadingScreen");
        w.frames(1);  // the loading scene is up; its count starts in the next frame
    }
    // Valid only while the loading scene is active, since it follows the static instance without a
    // check.
    loadingscreen& screen() { return *loadingscreen::instance; }
    // Frames until the active scene changes, at most `limit`.
    int framesUntilSwitch(int limit) {
        // The result counts from 1: a switch in the very next frame gives 1. If the limit runs out
        // the result is -1, which matches no expected count.
        const std::string from = e().activeSceneName();
        for (int n = 1; n <= limit; ++n) {
            w.frames(1);
            if (e().activeSceneName() != from) return n;
        }
        return -1;
    }
};

TEST_F(BackgroundScreenTest, AFastLoadIsHeldUntilTheMinimumTimeIsUp) {
    scenes(2, 0.25f);
    // The load needs 4 frames and the count 32. Half way through the count, the load has long
    // finished and only the minimum time holds the scene back.
    w.frames(16);  // 1 s counted
    EXPECT_EQ(e().activeSceneName(), "LoadingScreen");
    EXPECT_GE(screen().asyncLoad.progress(), 0.9f) << "loaded, and held back";
    EXPECT_EQ(screen().loadingBar->text, "....50%");
    EXPECT_FLOAT_EQ(screen().loadingFill->fillAmount(), 0.5f);
    // 32 frames count the 2 s; the switch comes at the end of the last one.
    EXPECT_EQ(framesUntilSwitch(40), 16);
    EXPECT_EQ(e().activeSceneName(), "Next");
}

TEST_F(BackgroundScreenTest, ASlowLoadKeepsTheLastTextUntilItHasFinished) {
    scenes(0.5f, 2.f);
    w.frames(8);  // 0.5 s: the count is over
    // A copy is taken so that the later text can be compared with what the screen showed when the
    // count ended.
    const std::string last = screen().loadingBar->text;
    EXPECT_EQ(last, "....100%");
    // 24 frames have now run, 1.5 s of the 2 s load, so the progress is still below 0.9 although
    // the count ended long ago.
    w.frames(16);
    EXPECT_EQ(e().activeSceneName(), "LoadingScreen");
    EXPECT_EQ(screen().loadingBar->text, last);
    EXPECT_LT(screen().asyncLoad.progress(), 0.9f);
    // The load reaches 0.9 after 2 s (32 frames from its start); the switch is allowed on the
    // frame after and happens at its end.
    const int more = framesUntilSwitch(20);
    EXPECT_EQ(8 + 16 + more, 33);
    EXPECT_EQ(e().activeSceneName(), "Next");
}

TEST_F(BackgroundScreenTest, DelayZeroLetsTheSceneInAsSoonAsTheLoadHasFinished) {
    scenes(0, 0.5f);
    // 0.5 s of loading is 8 frames; the switch follows on the next frame.
    EXPECT_EQ(framesUntilSwitch(20), 9);
}

TEST_F(BackgroundScreenTest, ASceneNameNoSceneBearsLeavesThePlayerOnTheLoadingScreen) {
    scenes(0.5f, 0.25f, "Nowhere");
    // 3 s are 48 frames, well past both the count and the load time, so a request repeated each
    // frame would log far more than one line.
    w.seconds(3);
    EXPECT_EQ(e().activeSceneName(), "LoadingScreen");
    EXPECT_EQ(w.errorLines(), 1) << "the engine's one line about the name, nothing from the screen";
    EXPECT_TRUE(w.logged("'Nowhere' cannot be loaded"));
}

TEST_F(BackgroundScreenTest, EachVisitShowsTheNextBackgroundAcrossTheRun) {
    scenes(0, 0.25f);
    std::vector<std::string> shown;
    for (int visit = 0; visit < 4; ++visit) {
        // scenes() already ends on the first visit, so only the later ones need a load. Each stays
        // for a single frame, while "Next" takes 4 to load, so the screen is still up when BG is
        // read.
        if (visit > 0) {
            e().loadScene("LoadingScreen");
            w.frames(1);
        }
        ASSERT_EQ(e().activeSceneName(), "LoadingScreen");
        GameObject* bg = e().find("BG");
        ASSERT_NE(bg, nullptr) << "BGSet shows BG";
        shown.push_back(bg->getComponent<Image>()->sprite);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"bg_0", "bg_1", "bg_2", "bg_0"}));
    // With three backgrounds the fourth visit starts again at the first. Counter then stands at 1,
    // the next one to show, and not at 4.
    EXPECT_EQ(loadingscreen::Counter, 1);
}

// ---- the marker screens --------------------------------------------------------------------------

struct MarkerCase {
    // Becomes the suffix of the test's name, so it must hold no spaces or punctuation.
    const char* name;
    float offset;  // from the end point, along x
    bool loads;
};

class MarkerScreens : public StateWorld, public ::testing::WithParamInterface<MarkerCase> {
  protected:
    // Works for both screens because each has a Tyre and a destinationPoint. The tyre stands
    // `offset` metres from the end point.
    template <class Screen>
    void place(const std::string& sceneName) {
        const float offset = GetParam().offset;
        scene(sceneName, [offset](Engine& eng) {
            GameObject& tyre = eng.createObject("Tyre");
            // Floats near 3 lie about 2.4e-7 apart, so an offset of a millionth still moves the
            // tyre by some four steps and is a different case from zero.
            tyre.transform().setPosition({3 + offset, 1, 2});
            GameObject& end = eng.createObject("End");
            end.transform().setPosition({3, 1, 2});
            auto& s = eng.createObject("Screen").addComponent<Screen>();
            s.Tyre = &tyre;
            s.destinationPoint = &end;
        });
    }
};

TEST_P(MarkerScreens, TheSplashScreenGoesToTheMainMenuOnceItsMarkerHasArrived) {
    place<SplashScreen>("Splash");
    scene("MainMenu");
    boot("Splash");
    // Two frames leave room for the screen to compare the positions and for the scene change that
    // follows.
    w.frames(2);
    EXPECT_EQ(e().activeSceneName(), GetParam().loads ? "MainMenu" : "Splash");
}

TEST_P(MarkerScreens, TheGarageLoadingScreenGoesToTheSceneNamedInSceneName) {
    place<Loading>("Loading");
    scene("Garage");
    // Stored before the boot, because the screen takes its destination from this key.
    prefkeys::SceneName.set("Garage");
    boot("Loading");
    w.frames(2);
    EXPECT_EQ(e().activeSceneName(), GetParam().loads ? "Garage" : "Loading");
}

// The tolerance for having arrived lies between a millionth and a thousandth. The middle two cases
// enclose it.
INSTANTIATE_TEST_SUITE_P(Offsets, MarkerScreens,
                         ::testing::Values(MarkerCase{"OnTheEndPoint", 0, true},
                                           MarkerCase{"AMillionthAway", 1e-6f, true},
                                           MarkerCase{"AThousandthAway", 1e-3f, false},
                                           MarkerCase{"FarAway", -4, false}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(StateWorld, GarageLoadingWithoutSceneNameAsksTheEngineOnceForTheEmptyName) {
    scene("Loading", [](Engine& eng) {
        GameObject& tyre = eng.createObject("Tyre");
        auto& s = eng.createObject("Screen").addComponent<Loading>();
        s.Tyre = &tyre;
        // The tyre is its own end point, so the marker counts as arrived from the first frame. Ten
        // frames would then log up to ten lines if the request were repeated.
        s.destinationPoint = &tyre;
    });
    boot("Loading");
    w.frames(10);
    EXPECT_EQ(e().activeSceneName(), "Loading");
    EXPECT_EQ(w.errorLines(), 1) << "one request, one engine line";
    EXPECT_TRUE(e().find("Screen")->getComponent<Loading>()->bool1);
}

}  // namespace
