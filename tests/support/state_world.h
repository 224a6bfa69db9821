// A headless world for the game-state tests: an in-memory preference store as the current store,
// small scene lists built in the test, and the advert SDK's record read as "the calls the game
// made".
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ads/ad_mediation_handler.h"
#include "platform/ads_sdk.h"
#include "platform/config.h"
#include "platform/core/engine.h"
#include "platform/prefs.h"
#include "platform/ui/text.h"
#include "support/test_world.h"

// A text widget on its own object.
inline engine::Text& label(engine::Engine& eng, const std::string& name) {
    return eng.createObject(name).addComponent<engine::Text>();
}

class StateWorld : public ::testing::Test {
  protected:
    explicit StateWorld(double frameTime = 1.0 / 60.0) : w(frameTime) {
        engine::Prefs::setCurrent(store.get());
    }
    ~StateWorld() override { engine::Prefs::setCurrent(nullptr); }

    engine::Engine& e() { return w.engine(); }

    void scene(const std::string& name, std::function<void(engine::Engine&)> build = nullptr,
               float loadSeconds = 0.25f) {
        e().registerScene({name, std::move(build), loadSeconds});
    }
    void boot(const std::string& name) { ASSERT_TRUE(e().loadSceneNow(name)); }

    // The real advert handler, on the simulated SDK with the built-in configuration. The SDK's
    // readiness comes after `sdkReadySeconds` (a long time keeps the handler's own loads out of a
    // test that counts the game's calls).
    AdMediationHandler& handler(double sdkReadySeconds = 0.5) {
        engine::AdsSdkBehaviour b = engine::Config::defaults().adsSdk;
        b.initSeconds = sdkReadySeconds;
        b.userConsent = true;
        b.fullscreenSeconds = 0;
        e().service<engine::AdsSdk>().setBehaviour(b);
        engine::Engine::BuildScope scope(e());
        auto& h = e().createObject("AdMediationHandler").addComponent<AdMediationHandler>();
        h.applyConfiguration(engine::Config::defaults());
        return h;
    }

    // Calls into the SDK named `name` ("show", "hide", "load", "is ready") for `format`.
    int calls(const std::string& name, const std::string& format) {
        const auto* sdk = e().findService<engine::AdsSdk>();
        if (!sdk) return 0;
        int n = 0;
        for (const engine::AdsRecord& r : sdk->records())
            if (r.kind == engine::AdsRecord::Kind::Call && r.name == name && r.format == format) ++n;
        return n;
    }
    // The game's view and full-screen calls, in order, as "show banner", "hide mrec"...
    std::vector<std::string> advertCalls() {
        std::vector<std::string> out;
        const auto* sdk = e().findService<engine::AdsSdk>();
        if (!sdk) return out;
        for (const engine::AdsRecord& r : sdk->records()) {
            if (r.kind != engine::AdsRecord::Kind::Call || r.format.empty()) continue;
            if (r.name == "show" || r.name == "hide" || r.name == "is ready" || r.name == "load")
                out.push_back(r.name + " " + r.format);
        }
        return out;
    }
    void clearAdvertCalls() {
        if (auto* sdk = e().findService<engine::AdsSdk>()) sdk->clearRecords();
    }

    std::unique_ptr<engine::PrefsStore> store = engine::PrefsStore::openInMemory();
    TestWorld w;
};
