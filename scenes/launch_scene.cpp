// Scene 0, where every run starts: the four run-long objects (the game state, the advert handler,
// the wallet, the sound manager), the analytics and attribution start-up, and the launch loading
// screen, which counts six seconds (bringing up the app-open advert at four) and goes on to the
// splash screen.
#include "ads/ad_mediation_handler.h"
#include "analytics/analytics_bootstrap.h"
#include "analytics/attribution_bootstrap.h"
#include "platform/audio.h"
#include "platform/config.h"
#include "scenes/game_sounds.h"
#include "scenes/scene_kit.h"
#include "scenes/scene_list.h"
#include "state/economy.h"
#include "state/game_data.h"
#include "state/game_play_sound_manager.h"
#include "state/quillfen_loadingscreen.h"

namespace scenes {
namespace {

using engine::AudioSource;
using engine::GameObject;
using engine::Ref;

Ref<AudioSource> source(GameObject& parent, const std::string& name, engine::AudioClipPtr clip, bool loop,
                        float volume = 1) {
    GameObject& go = parent.engine().createObject(name, &parent.transform());
    auto& s = go.addComponent<AudioSource>();
    s.clip = std::move(clip);
    s.loop = loop;
    s.volume = volume;
    // The manager decides what plays; nothing starts by itself when the scene comes up.
    s.playOnAwake = false;
    return &s;
}

void soundManager(engine::Engine& e) {
    using Tessel::RacingGame::GamePlaySoundManager;
    const GameSounds& sounds = gameSounds();
    GameObject& go = e.createObject("GamePlaySoundManager");
    auto& m = go.addComponent<GamePlaySoundManager>();
    // The sources are the manager's children, so they live as long as it does.
    m.buttonClick = source(go, "ButtonClick", sounds.click, false);
    m.MainMenuBG = source(go, "MainMenuBG", sounds.menuMusic, true);
    m.PlayerMusic = source(go, "PlayerMusic", sounds.gameplayMusic, true);
    m.MobileRing = source(go, "MobileRing", sounds.phoneRing, true);
    m.MissionSuccess = source(go, "MissionSuccess", sounds.missionSuccess, false);
    std::vector<Ref<AudioSource>> pool;
    for (int i = 0; i < 4; ++i) pool.push_back(source(go, "Effect" + std::to_string(i), nullptr, false));
    m.setAudioSources(std::move(pool));
}

}  // namespace

void buildLaunch(engine::Engine& e) {
    kit::camera(e, {0.05f, 0.05f, 0.08f, 1});

    GameObject& adsGo = e.createObject("AdMediationHandler");
    auto& ads = adsGo.addComponent<AdMediationHandler>();
    ads.applyConfiguration(engine::Config::current());

    GameObject& dataGo = e.createObject("GameData");
    auto& data = dataGo.addComponent<GameData>();
    data.SelectedCar = 0;
    data.nextSceneName = kFirstSceneAfterLaunch;
    data.scene.LoadingScene = kLoadingScreenScene;
    data.PreviousScene = 0;
    data.Ads = &ads;

    e.createObject("Economy").addComponent<Tessel::RacingGame::Economy>();
    soundManager(e);

    GameObject& analyticsGo = e.createObject("Analytics");
    analyticsGo.addComponent<AnalyticsBootstrap>();
    analyticsGo.addComponent<AttributionBootstrap>();

    GameObject& canvas = kit::canvas(e);
    kit::text(canvas, "Title", kit::kGameTitle, {640, 420}, {900, 120}, 72);
    auto& bar = kit::text(canvas, "LoadingText", "0%", {640, 200}, {400, 60}, 36);
    auto& screen = bar.gameObject().addComponent<Quillfen::loadingscreen>();
    screen.delay = 6;
    screen.loadingBar = &bar;
}

}  // namespace scenes
