// A headless world for the front end's tests: the game's own scene list, the run-long objects the
// menus lean on (GameData, optionally with the real advert handler on the simulated SDK, and the
// wallet), the device clock at a fixed time, and helpers to press, read and wait as a player would.
#pragma once

#include <string>

#include "ads/ad_mediation_handler.h"
#include "platform/ads_sdk.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/ui/ui.h"
#include "scenes/scene_list.h"
#include "state/economy.h"
#include "state/game_data.h"
#include "state/pref_keys.h"
#include "tests/support/state_world.h"

class FrontWorld : public StateWorld {
  protected:
    FrontWorld() {
        scenes::registerGameScenes(e());
        engine::log::clearLines();
    }

    // GameData, the wallet and, when `withAds`, the advert handler (its SDK ready at once, every
    // advert filled; a full-screen advert closes by itself after 0.3 s, a rewarded one has paid by
    // then).
    void runLongObjects(bool withAds) {
        AdMediationHandler* ads = withAds ? &handler(0.05) : nullptr;
        if (withAds) setRewarded(0.2, 0.3);
        engine::Engine::BuildScope scope(e());
        auto& gd = e().createObject("GameData").addComponent<GameData>();
        gd.scene.LoadingScene = scenes::kLoadingScreenScene;
        gd.Ads = ads;
        e().createObject("Economy").addComponent<Tessel::RacingGame::Economy>();
    }
    // Lets the handler's first loads finish, so a rewarded advert is ready.
    void advertsReady() { w.seconds(1.5); }
    engine::AdsSdk& sdk() { return e().service<engine::AdsSdk>(); }
    // How long a rewarded advert must run to pay, and how long any full-screen advert stays up
    // by itself (0: until the test closes or finishes it).
    void setRewarded(double watchSeconds, double fullscreenSeconds) {
        engine::AdsSdkBehaviour b = sdk().behaviour();
        b.rewardedWatchSeconds = watchSeconds;
        b.fullscreenSeconds = fullscreenSeconds;
        sdk().setBehaviour(b);
    }

    void clockAt(const std::string& iso) { ASSERT_EQ(engine::Clock::set(iso), ""); }

    void boot(const std::string& scene) {
        ASSERT_TRUE(e().loadSceneNow(scene));
        w.frames(1);
    }

    engine::GameObject* shownAt(const std::string& path) { return e().find(path); }
    bool shown(const std::string& path) { return e().find(path) != nullptr; }
    void press(const std::string& path) {
        auto* b = engine::findWidget<engine::Button>(e(), path);
        ASSERT_NE(b, nullptr) << path << " is not a shown button";
        ASSERT_TRUE(b->click()) << path;
    }
    std::string text(const std::string& path) {
        auto* t = engine::findWidget<engine::Text>(e(), path);
        return t ? t->text : "<no shown text at " + path + ">";
    }
    int coins() { return prefkeys::Bucks.get(); }
    int rewardedShows() { return calls("show", "rewarded"); }
    int linesContaining(const std::string& needle) {
        int n = 0;
        for (const auto& l : engine::log::lines())
            if (engine::log::format(l).find(needle) != std::string::npos) ++n;
        return n;
    }
};
