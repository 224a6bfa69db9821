// The `dump` sections of the outside services' stand-ins: what the advert SDK was asked and
// answered (`ads`), the analytics events (`events`) and the attribution records (`attribution`).
// A service that no one has used yet in the run shows as an empty list.
#include <variant>

#include "app/runner/command_table.h"
#include "app/runner/session.h"
#include "platform/ads_sdk.h"
#include "platform/analytics_service.h"

namespace citydrive::script {
namespace {

nlohmann::json adsSection(Session& s) {
    nlohmann::json out = nlohmann::json::array();
    const auto* sdk = s.engine().findService<engine::AdsSdk>();
    if (!sdk) return out;
    for (const engine::AdsRecord& r : sdk->records()) {
        out.push_back({{"time", r.time},
                       {"kind", r.kind == engine::AdsRecord::Kind::Call ? "call" : "event"},
                       {"name", r.name},
                       {"format", r.format},
                       {"adUnitId", r.adUnitId},
                       {"details", r.details}});
    }
    return out;
}

// Each event's parameters in the order they were sent, as the analytics file has them.
nlohmann::ordered_json eventsSection(Session& s) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    const auto* analytics = s.engine().findService<engine::AnalyticsService>();
    if (!analytics) return out;
    for (const engine::AnalyticsEvent& e : analytics->events()) {
        nlohmann::ordered_json params = nlohmann::ordered_json::object();
        for (const engine::AnalyticsParameter& p : e.parameters)
            std::visit([&](const auto& v) { params[p.name] = v; }, p.value);
        out.push_back({{"time", e.runSeconds}, {"name", e.name}, {"params", std::move(params)}});
    }
    return out;
}

nlohmann::json attributionSection(Session& s) {
    nlohmann::json out = nlohmann::json::array();
    const auto* attribution = s.engine().findService<engine::AttributionService>();
    if (!attribution) return out;
    for (const engine::AttributionEntry& e : attribution->entries()) {
        nlohmann::json details = nlohmann::json::parse(e.details, nullptr, false);
        if (details.is_discarded()) details = e.details;
        out.push_back({{"time", e.runSeconds}, {"kind", e.kind}, {"details", std::move(details)}});
    }
    return out;
}

void addServiceSections(CommandTable& t) {
    t.addDumpSection("ads", &adsSection);
    t.addDumpSection("events", &eventsSection);
    t.addDumpSection("attribution", &attributionSection);
}

const Extension services("services", &addServiceSections);

}  // namespace
}  // namespace citydrive::script
