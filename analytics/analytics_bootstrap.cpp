#include "analytics/analytics_bootstrap.h"

#include <string>

#include "platform/core/engine.h"
#include "platform/log.h"

void AnalyticsBootstrap::Start() { InitializeAnalytics(); }

void AnalyticsBootstrap::InitializeAnalytics() {
    engine::AnalyticsService& service = engine().service<engine::AnalyticsService>();
    {
        std::lock_guard lock(m_link->mutex);
        m_link->owner = this;
    }
    // Runs on the worker thread: only the two fields, the service and the log. The service
    // outlives its workers (its end joins them); the component may not, hence the link.
    service.checkDependenciesAsync([link = m_link, &service](engine::DependencyStatus status) {
        if (status == engine::DependencyStatus::Available) {
            {
                std::lock_guard lock(link->mutex);
                if (AnalyticsBootstrap* owner = link->owner) {
                    owner->app = service.defaultApp();
                    owner->isAnalyticsInitialized = true;
                }
            }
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
    // Waits at most for a handler that is writing the two fields this very moment.
    std::lock_guard lock(m_link->mutex);
    m_link->owner = nullptr;
}
