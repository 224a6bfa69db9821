/*
 * Fills in the attribution service's settings and starts it when the component starts, then leaves
 * the rest to two static callbacks that log its answers. The settings are complete before the
 * service sees them, callbacks included, so even an early answer is logged.
 */
#include "analytics/attribution_bootstrap.h"

#include <string>

#include "platform/config.h"
#include "platform/core/engine.h"
#include "platform/log.h"

void AttributionBootstrap::Start() {
    engine::AttributionConfig config;
    config.debugMode = false;
    config.logging = true;
    config.gdprArea = false;
    config.adPersonalisation = false;
    config.adUserData = false;
    config.reportOn2G = false;
    config.coppaMode = false;
    config.kidsApp = false;
    config.delayedDeepLink = false;
    config.trackingAuthorisationWaitSeconds = 0;
    config.socialAppId.reset();
    // The two callbacks only write log lines, so they are not tied to this component: an answer
    // that comes after the launch scene has gone is logged all the same.
    config.attributionCallback = &AttributionBootstrap::attributionCallback;
    config.initCallback = &AttributionBootstrap::onInitCallback;

    engine::RemoteConfigSettings remote;
    remote.enabled = true;
    remote.mergeMode = engine::RemoteConfigSettings::MergeMode::Default;
    remote.customIdProperties.clear();

    const std::string& key = engine::Config::current().analytics.attributionAppKey.reveal();
    engine::AttributionService& service = engine().service<engine::AttributionService>();
    // preInit comes before init and gets the same key. Both settings objects are moved into init,
    // so nothing may read or change them after it.
    service.preInit(key);
    service.init(key, std::move(config), std::move(remote));
}

void AttributionBootstrap::onInitCallback(int code) {
    engine::log::info("Attribution", "initialization Success: " + std::to_string(code));
}

// Code 0 is the only one for which the attribution data is written; any other code is logged by
// itself.
void AttributionBootstrap::attributionCallback(int errorCode, const engine::AttributionData& attribution) {
    if (errorCode == 0)
        engine::log::info("Attribution", "attSuccessCallback =" + engine::attributionDataText(attribution));
    else
        engine::log::info("Attribution", "errorCode = " + std::to_string(errorCode));
}
