// GameData: the single instance, the scene hand-over through the loading scene, and the advert
// facade with and without an advert handler.
#include "state/game_data.h"

#include <string>
#include <vector>

#include "platform/analytics_service.h"
#include "platform/device.h"
#include "state/pref_keys.h"
#include "state/quillfen_loadingscreen.h"
#include "tests/support/state_world.h"

using namespace engine;

namespace {

class GameDataTest : public StateWorld {
  protected:
    GameData& makeGameData(const std::string& name = "GameData") {
        Engine::BuildScope scope(e());
        auto& gd = e().createObject(name).addComponent<GameData>();
        gd.scene.LoadingScene = "Loading";
        return gd;
    }
};

// A loading scene whose launch loading screen hands over at once.
void instantLoadingScene(Engine& eng) {
    auto& bar = label(eng, "Bar");
    auto& screen = bar.gameObject().addComponent<Quillfen::loadingscreen>();
    screen.delay = 0;
    screen.loadingBar = &bar;
}

TEST_F(GameDataTest, TheLaterOfTwoLoadScenesWinsAndTheLoadingSceneGoesOnToIt) {
    scene("Launch");
    scene("Loading", instantLoadingScene);
    scene("A");
    scene("B");
    boot("Launch");
    GameData& gd = makeGameData();
    gd.PreviousScene = 7;
    w.frames(1);

    gd.LoadScene("A");
    gd.LoadScene("B");
    EXPECT_EQ(e().activeSceneName(), "Launch") << "the switch waits for the end of the frame";
    w.frames(1);
    EXPECT_EQ(e().activeSceneName(), "Loading");
    EXPECT_EQ(gd.nextSceneName, "B");
    w.frames(1);
    EXPECT_EQ(e().activeSceneName(), "B");
    EXPECT_EQ(GameData::Instance.get(), &gd) << "GameData survives both loads";
    EXPECT_EQ(gd.PreviousScene, 7) << "only callers write PreviousScene";
}

TEST_F(GameDataTest, ASecondCopyDestroysItsOwnObjectAndStillWritesItsSettings) {
    scene("Launch");
    scene("Other");
    boot("Launch");
    GameData& first = makeGameData("First");
    w.frames(1);

    // Undo what the first one set, so the second is seen to set it again.
    Prefs::deleteKey(prefkeys::loadInterstitialAD.key());
    Screen::sleepTimeout = Screen::SystemSetting;
    GameData& second = makeGameData("Second");
    Ref<GameObject> secondObject = &second.gameObject();
    w.frames(1);

    EXPECT_TRUE(secondObject.empty());
    EXPECT_EQ(GameData::Instance.get(), &first);
    EXPECT_EQ(prefkeys::loadInterstitialAD.get(), 5);
    EXPECT_EQ(Screen::sleepTimeout, Screen::NeverSleep);

    e().loadScene("Other");
    w.frames(1);
    EXPECT_EQ(GameData::Instance.get(), &first) << "the first one lives on across loads";
    EXPECT_NE(e().find("First"), nullptr);
}

TEST_F(GameDataTest, WithoutAnAdvertHandlerEveryAdvertOperationDoesNothing) {
    scene("Launch");
    boot("Launch");
    GameData& gd = makeGameData();
    w.frames(1);
    gd.ShowTopBanners();
    gd.HideTopBanners();
    gd.ShowMediumBanner();
    gd.HideMediumBanner();
    gd.ShowInterstetial();
    w.frames(3);
    EXPECT_EQ(e().findService<AdsSdk>(), nullptr) << "nothing reached the advert SDK";
    EXPECT_EQ(w.errorLines(), 0);
}

TEST_F(GameDataTest, AdvertOperationsReachTheHandlerInTheirOrder) {
    scene("Launch");
    boot("Launch");
    AdMediationHandler& ads = handler();
    GameData& gd = makeGameData();
    gd.Ads = &ads;
    w.seconds(1);  // the SDK is ready and the views exist
    clearAdvertCalls();

    gd.ShowTopBanners();
    gd.HideTopBanners();
    // The top banner comes back with the hidden medium rectangle even though it was hidden.
    gd.HideMediumBanner();
    gd.ShowInterstetial();
    EXPECT_EQ(advertCalls(), (std::vector<std::string>{"show banner", "hide banner", "hide mrec",
                                                       "show banner", "is ready interstitial"}));
    EXPECT_TRUE(e().service<AdsSdk>().viewShown(AdFormat::Banner, ads.ActiveUnitIds.bannerAdUnitId));
}

TEST_F(GameDataTest, TheMediumRectangleComesAFrameLaterAtTimeScaleZeroAndAfterTheCallersSceneHasGone) {
    // The caller lives in scene "Menu" and leaves it in the same frame in which it asks.
    struct Caller : Component {
        void Update() override {
            if (asked) return;
            asked = true;
            GameData::Instance->ShowMediumBanner();
            SceneManager::loadScene("Elsewhere");
        }
        bool asked = false;
    };
    scene("Launch");
    scene("Menu", [](Engine& eng) { eng.createObject("Caller").addComponent<Caller>(); });
    scene("Elsewhere");
    boot("Launch");
    AdMediationHandler& ads = handler();
    makeGameData().Ads = &ads;
    w.seconds(1);
    e().loadScene("Menu");
    w.frames(1);
    Time::setTimeScale(0);
    clearAdvertCalls();

    w.frames(1);  // the caller asks and its scene is replaced at the end of this frame
    EXPECT_EQ(e().activeSceneName(), "Elsewhere");
    EXPECT_EQ(calls("show", "mrec"), 0) << "not in the frame of the request";
    w.frames(1);
    EXPECT_EQ(calls("show", "mrec"), 1);
    w.frames(3);
    EXPECT_EQ(calls("show", "mrec"), 1) << "once per request";
    EXPECT_TRUE(e().service<AdsSdk>().viewShown(AdFormat::MRec, ads.ActiveUnitIds.mrecAdUnitId));
}

TEST_F(GameDataTest, LogEventSendsOneEventWithoutParameters) {
    GameData::LogEvent("vmtq_garage");
    const auto events = e().service<AnalyticsService>().events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "vmtq_garage");
    EXPECT_TRUE(events[0].parameters.empty());
}

}  // namespace
