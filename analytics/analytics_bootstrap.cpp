#include "analytics/analytics_bootstrap.h"

#include <string>

#include "platform/core/engine.h"
#include "platform/log.h"

void AnalyticsBootstrap::Start() { InitializeAnalytics(); }

void AnalyticsBootstrap::InitializeAnalytics() {
    engine::AnalyticsService& service = engine().service<engine::AnalyticsService>();
    // Runs on the worker thread: only the two fields, the service and the log.
    m_check = service.checkDependenciesAsync([this, &service](engine::DependencyStatus status) {
        if (status == engine::DependencyStatus::Available) {
            app = service.defaultApp();
            isAnalyticsInitialized = true;
            engine::log::info("Analytics",
                              std::string(engine::AnalyticsService::kName) + " initialized successfully");
            service.setCollectionEnabled(true);
        } else {
            engine::log::error("Analytics", std::string("Could not resolve all ") +
                                                std::string(engine::AnalyticsService::kName) +
                                                " dependencies: " + engine::dependencyStatusName(status));
        }
    });
}

void AnalyticsBootstrap::OnDestroy() {
    if (m_check.valid()) m_check.wait();
}
