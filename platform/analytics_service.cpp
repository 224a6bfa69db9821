/*
 * Keeps analytics events and attribution records both in memory and as one JSON object per line in
 * a file, which is opened at the first record. Analytics may be logged from several threads, so a
 * mutex guards its state, and its dependency check sleeps on a worker thread that marks the app
 * ready, calls the handler and then completes a future. Attribution takes no lock and works on the
 * engine's clock: an accepted init sets a deadline, and the first endOfFrame at or past it
 * delivers the init callback, then the attribution callback. The record folder has to be set
 * before the first record, as each file is tried once.
 */
#include "platform/analytics_service.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "platform/log.h"

namespace engine {

namespace {

std::mutex g_folderMutex;
std::filesystem::path g_folder;

// UTC, milliseconds: "2024-05-01T10:00:00.125Z".
std::string wallClockStamp() {
    using namespace std::chrono;
    const auto t = system_clock::now();
    // The remainder is the part of the second that strftime cannot print: 1714557600125 ms leaves
    // 125, and a remainder of 7 is padded to 007.
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000;
    const std::time_t secs = system_clock::to_time_t(t);
    std::tm tm{};
    // gmtime_r fills the caller's own tm; log() calls this before taking its lock, so a shared
    // static buffer could be overwritten by another thread.
    gmtime_r(&secs, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return fmt::format("{}.{:03}Z", buf, ms);
}

// Opens folder/name for appending the first time it is needed; a folder that cannot be written
// costs the file only (one warning), never the run.
// The records are the player's: private, and never appended through a link planted in their place.
void openRecordFile(files::AppendFile& file, bool& tried, const char* name, const char* tag) {
    if (tried) return;
    // Set before the outcome is known, so an empty folder or a failed open is not tried again for
    // each record.
    tried = true;
    const std::filesystem::path folder = analyticsRecordFolder();
    if (folder.empty()) return;
    // With an error code, create_directories reports failure without throwing; the open below then
    // gives the reason for the warning.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::string why;
    if (!file.open(folder / name, why))
        log::warningf(tag, "cannot append to {}: {}; records stay in memory", (folder / name).string(), why);
}

// Indexed by the numeric value of DependencyStatus, so the order here must follow the enum's.
const char* kStatusNames[] = {"Available", "Missing", "Disabled", "UpdateRequired", "Failed"};

}  // namespace

void setAnalyticsRecordFolder(const std::filesystem::path& folder) {
    std::lock_guard lock(g_folderMutex);
    g_folder = folder;
}

std::filesystem::path analyticsRecordFolder() {
    std::lock_guard lock(g_folderMutex);
    return g_folder;
}

const char* dependencyStatusName(DependencyStatus status) { return kStatusNames[static_cast<int>(status)]; }

// The match is exact, including case: "Missing" is found, "missing" gives nullopt.
std::optional<DependencyStatus> dependencyStatusFromName(std::string_view name) {
    for (int i = 0; i < static_cast<int>(std::size(kStatusNames)); ++i)
        if (name == kStatusNames[i]) return static_cast<DependencyStatus>(i);
    return std::nullopt;
}

// Checks form only: exactly 16 characters, digits or a to f. Capital A to F is refused.
bool isHexIdentifier(std::string_view s) {
    if (s.size() != 16) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// ---- AnalyticsService --------------------------------------------------------------------------------

AnalyticsService::AnalyticsService(Engine& engine)
    : m_engine(engine), m_mainThread(std::this_thread::get_id()) {}

// Workers use this object's mutex and flags, so they must end before the members go. Destroying a
// thread that is still joinable would also terminate the process.
AnalyticsService::~AnalyticsService() {
    for (auto& w : m_workers)
        if (w.joinable()) w.join();
}

// Waits for the checks started before the call; one started meanwhile lands in the emptied
// m_workers and is left for the next call or the destructor. Not to be called from a completion
// handler, whose thread would then be joining itself.
void AnalyticsService::waitForChecks() {
    std::vector<std::thread> started;
    {
        std::lock_guard lock(m_mutex);
        started.swap(m_workers);
    }
    // Joined outside the lock: a finishing check takes it.
    for (auto& w : started)
        if (w.joinable()) w.join();
}

void AnalyticsService::logEvent(std::string_view name) { logEvent(name, {}); }

void AnalyticsService::logEvent(std::string_view name, std::vector<AnalyticsParameter> parameters) {
    // Without a running engine the event is dropped, neither written nor kept.
    if (Engine* e = Engine::currentOrNull()) e->service<AnalyticsService>().log(name, std::move(parameters));
}

double AnalyticsService::now() const {
    // The engine's clock belongs to the main thread; an event from the worker carries no run time.
    return std::this_thread::get_id() == m_mainThread ? m_engine.time().unscaledTime : -1;
}

void AnalyticsService::log(std::string_view name, std::vector<AnalyticsParameter> parameters) {
    // The time is read before the lock is taken, so two threads logging at once may be stored in a
    // slightly different order from their stamps.
    AnalyticsEvent ev{now(), std::string(name), std::move(parameters)};
    nlohmann::ordered_json line;
    line["time"] = wallClockStamp();
    // A time of -1 marks an event from another thread; the field is left out so that readers don't
    // take it for a real time.
    if (ev.runSeconds >= 0) line["run_seconds"] = ev.runSeconds;
    line["event"] = ev.name;
    if (!ev.parameters.empty()) {
        nlohmann::ordered_json params = nlohmann::ordered_json::object();
        // Visiting writes the value in its stored type. If two parameters share a name, the later
        // one wins in the file, while the event in memory keeps both.
        for (const auto& p : ev.parameters) std::visit([&](const auto& v) { params[p.name] = v; }, p.value);
        line["params"] = std::move(params);
    }
    // Held over the open, the append and the push, so that the file opens once and has its lines
    // in the same order as m_events.
    std::lock_guard lock(m_mutex);
    openRecordFile(m_file, m_fileTried, "analytics.jsonl", "Analytics");
    m_file.append(line.dump() + '\n');
    m_events.push_back(std::move(ev));
}

void AnalyticsService::setBehaviour(AnalyticsBehaviour behaviour) {
    std::lock_guard lock(m_mutex);
    m_behaviour = behaviour;
}

std::shared_future<void> AnalyticsService::checkDependenciesAsync(
    std::function<void(DependencyStatus)> onComplete) {
    // A copy taken at the start: a setBehaviour call during the wait does not alter a check
    // already running.
    AnalyticsBehaviour b;
    {
        std::lock_guard lock(m_mutex);
        b = m_behaviour;
    }
    // Shared with the worker, because the promise must outlive this function, which returns at
    // once.
    auto done = std::make_shared<std::promise<void>>();
    std::shared_future<void> future = done->get_future().share();
    std::lock_guard lock(m_mutex);
    m_workers.emplace_back([this, b, done, onComplete = std::move(onComplete)] {
        std::this_thread::sleep_for(std::chrono::duration<double>(b.dependencyCheckSeconds));
        {
            // The lock ends with this block, before the handler runs, because a handler may call
            // log() or defaultApp(), which take the same mutex. The app is marked ready first, so
            // the handler of a successful check already gets a non-null defaultApp().
            std::lock_guard inner(m_mutex);
            if (b.dependencyStatus == DependencyStatus::Available) m_appReady = true;
            m_lastCheckThread = std::this_thread::get_id();
        }
        // The handler runs on the worker thread, where an exception that escaped would terminate
        // the process.
        try {
            if (onComplete) onComplete(b.dependencyStatus);
        } catch (const std::exception& e) {
            log::errorf("Analytics", "the dependency check's completion handler failed: {}", e.what());
        }
        // Set last, so whoever waits on the future knows the handler has finished, even when it
        // failed with a logged exception.
        done->set_value();
    });
    return future;
}

const AnalyticsApp* AnalyticsService::defaultApp() const {
    std::lock_guard lock(m_mutex);
    // Null until a check has found everything available; a later check with another status does
    // not take the app away again. The pointer refers to a member, so it is valid only as long as
    // this service.
    return m_appReady ? &m_app : nullptr;
}

void AnalyticsService::setCollectionEnabled(bool enabled) {
    std::lock_guard lock(m_mutex);
    m_collection = enabled;
}

bool AnalyticsService::collectionEnabled() const {
    std::lock_guard lock(m_mutex);
    return m_collection;
}

std::optional<std::thread::id> AnalyticsService::lastCheckThread() const {
    std::lock_guard lock(m_mutex);
    return m_lastCheckThread;
}

std::vector<AnalyticsEvent> AnalyticsService::events() const {
    std::lock_guard lock(m_mutex);
    // Returns a copy, so the caller can go through it while other threads keep logging.
    return m_events;
}

std::vector<std::string> AnalyticsService::eventNames() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> out;
    out.reserve(m_events.size());
    for (const auto& e : m_events) out.push_back(e.name);
    return out;
}

void AnalyticsService::clearEvents() {
    std::lock_guard lock(m_mutex);
    // Empties the memory only; lines already in the file stay.
    m_events.clear();
}

// ---- AttributionService ------------------------------------------------------------------------------

std::string attributionDataText(const AttributionData& data) {
    // No data gives an empty string, not an empty JSON value.
    if (data.empty()) return {};
    return nlohmann::json(data).dump();
}

AttributionService::AttributionService(Engine& engine) : m_engine(engine) {}

void AttributionService::setBehaviour(AttributionBehaviour behaviour) { m_behaviour = behaviour; }

// detailsJson must be a valid JSON object, since parse throws on malformed text. Its fields follow
// the three fixed ones, and a detail named "time", "run_seconds" or "record" would replace that
// value.
void AttributionService::add(std::string kind, std::string detailsJson) {
    const double t = m_engine.time().unscaledTime;
    nlohmann::ordered_json line;
    line["time"] = wallClockStamp();
    line["run_seconds"] = t;
    line["record"] = kind;
    // Needs a name of its own: items() refers to the object it is called on, and a temporary would
    // be gone before the loop body ran.
    const nlohmann::ordered_json details = nlohmann::ordered_json::parse(detailsJson);
    for (const auto& [k, v] : details.items()) line[k] = v;
    openRecordFile(m_file, m_fileTried, "attribution.jsonl", "Attribution");
    m_file.append(line.dump() + '\n');
    m_entries.push_back(AttributionEntry{t, std::move(kind), std::move(detailsJson)});
}

void AttributionService::preInit(std::string_view appKey) {
    m_keyAccepted = isHexIdentifier(appKey);
    if (!m_keyAccepted)
        log::error("Attribution", "the application key is not 16 lowercase hexadecimal digits");
    // Records only whether the key was accepted, not the key itself.
    add("pre-init", nlohmann::json{{"key_accepted", m_keyAccepted}}.dump());
}

void AttributionService::init(std::string_view appKey, AttributionConfig config,
                              RemoteConfigSettings remote) {
    const bool ok = isHexIdentifier(appKey);
    if (!ok) log::error("Attribution", "the application key is not 16 lowercase hexadecimal digits");
    nlohmann::ordered_json d;
    d["key_accepted"] = ok;
    d["debug"] = config.debugMode;
    d["logging"] = config.logging;
    d["gdpr_area"] = config.gdprArea;
    d["ad_personalisation"] = config.adPersonalisation;
    d["ad_user_data"] = config.adUserData;
    d["report_on_2g"] = config.reportOn2G;
    d["coppa"] = config.coppaMode;
    d["kids_app"] = config.kidsApp;
    d["delayed_deep_link"] = config.delayedDeepLink;
    d["tracking_wait_seconds"] = config.trackingAuthorisationWaitSeconds;
    // Both branches must have the same type; a missing identifier is written as null, so the field
    // is present in every init record.
    d["social_app_id"] =
        config.socialAppId ? nlohmann::ordered_json(*config.socialAppId) : nlohmann::ordered_json();
    d["remote_config"] = remote.enabled;
    d["remote_merge_mode"] = remote.mergeMode == RemoteConfigSettings::MergeMode::Default   ? "default"
                             : remote.mergeMode == RemoteConfigSettings::MergeMode::Replace ? "replace"
                                                                                            : "keep";
    d["remote_custom_ids"] = remote.customIdProperties;
    // Recorded before the test below, so a refused or repeated init leaves its record too.
    add("init", d.dump());
    // Only the first init with an accepted key takes effect; a later one changes neither the
    // configuration nor the deadline.
    if (!ok || m_initialized) return;
    m_initialized = true;
    m_config = std::move(config);
    // A negative deadline means nothing is due, so the delay is held at 0 or more: at time 0 a
    // delay of -0.5 would otherwise give -0.5 and the callbacks would never come. At 12.0 s a
    // delay of 0.5 gives 12.5.
    m_callbacksDue = m_engine.time().unscaledTime + std::max(0.0, m_behaviour.callbackSeconds);
}

void AttributionService::recordAdImpression(const AdImpressionRecord& r) {
    nlohmann::ordered_json d;
    d["ad_platform"] = r.adPlatform;
    d["mediation_platform"] = r.mediationPlatform;
    // Unlike the null in init, an absent optional value here leaves its field out altogether.
    if (r.adAppId) d["ad_appid"] = *r.adAppId;
    d["ad_id"] = r.adId;
    d["ad_type"] = r.adType;
    d["ad_ecpm"] = r.adEcpm;
    d["currency_type"] = r.currencyType;
    d["is_rendered"] = r.isRendered;
    if (!r.customProperties.empty()) d["custom_properties"] = r.customProperties;
    if (r.checkId) d["check_id"] = *r.checkId;
    add("ad_impression", d.dump());
}

std::vector<AttributionEntry> AttributionService::impressions() const {
    std::vector<AttributionEntry> out;
    for (const auto& e : m_entries)
        if (e.kind == "ad_impression") out.push_back(e);
    return out;
}

void AttributionService::endOfFrame() {
    // The small tolerance absorbs floating-point error: with 12.5 due, a clock at 12.4999999999
    // counts as arrived instead of costing another frame.
    if (m_callbacksDue < 0 || m_engine.time().unscaledTime + 1e-9 < m_callbacksDue) return;
    // Cleared before anything is called, so the delivery happens once even if a callback fails.
    m_callbacksDue = -1;
    // Set whenever a deadline is, because init stores the configuration just before it.
    AttributionConfig& c = *m_config;
    // An owner that was given and has gone since takes its callbacks with it.
    const bool owned = !c.callbackOwner.token() || static_cast<bool>(c.callbackOwner);
    const int code = m_behaviour.initCode;
    // Both records are written even when the owner has gone and the callbacks themselves are
    // skipped.
    add("init callback", nlohmann::json{{"code", code}}.dump());
    // Each callback is guarded separately, so an exception in the first is reported and the second
    // still runs.
    auto guarded = [&](const char* what, auto&& call) {
        if (!owned) return;
        try {
            call();
        } catch (const std::exception& e) {
            m_engine.reportError(c.callbackOwner.get(), what, e.what());
        }
    };
    if (c.initCallback) guarded("initCallback", [&] { c.initCallback(code); });
    const int err = m_behaviour.attributionErrorCode;
    AttributionData data;
    // Install data accompanies only error code 0; with another code the callback receives it
    // empty.
    if (err == 0) data = {{"install_type", "organic"}, {"media_source", "none"}};
    add("attribution callback", nlohmann::json{{"error_code", err}, {"data", data}}.dump());
    if (c.attributionCallback) guarded("attributionCallback", [&] { c.attributionCallback(err, data); });
}

}  // namespace engine
