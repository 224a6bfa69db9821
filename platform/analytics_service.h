// The analytics service and the attribution service, as local stand-ins: nothing leaves the
// machine. Each keeps what it receives in memory (tests, the script `dump`) and appends it to a
// file of JSON lines in the data folder, one object per line with a time stamp:
//   analytics.jsonl    {"time":"2024-05-01T10:00:00.125Z","run_seconds":3.5,"event":"vmtq_garage"}
//                      (+ "params":{...} in the order given, for events with parameters)
//   attribution.jsonl  {"time":...,"run_seconds":...,"record":"ad_impression","ad_platform":...}
//
// Game code logs events through the static entry points, which need no instance:
//   engine::AnalyticsService::logEvent("vmtq_garage");
//   engine::AnalyticsService::logEvent("ad_impression", {{"value", 0.002}, {"currency", "USD"}});
// They go to the running engine's service; with no engine running they are dropped.
//
// Threads: the analytics dependency check completes on a worker thread (as the phone service's
// does), and its completion handler may call this service from there, so the analytics service
// serialises its own state. Everything else, and the whole attribution service, is main thread.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/ref.h"
#include "platform/files.h"

namespace engine {

// Where both services write their files: set once by the runner to the data folder, before the
// first event. Empty (the default, and in tests) keeps records in memory only.
void setAnalyticsRecordFolder(const std::filesystem::path& folder);
std::filesystem::path analyticsRecordFolder();

// 16 lowercase hexadecimal digits, the form of every advert unit identifier and application key:
// the attribution service checks its key with it, the configuration every identifier.
bool isHexIdentifier(std::string_view s);

// ---- analytics -----------------------------------------------------------------------------------

// The result of the dependency check; the first means the service can run.
enum class DependencyStatus { Available, Missing, Disabled, UpdateRequired, Failed };
const char* dependencyStatusName(DependencyStatus status);  // "Available", "Missing", ...
std::optional<DependencyStatus> dependencyStatusFromName(std::string_view name);

struct AnalyticsBehaviour {
    DependencyStatus dependencyStatus = DependencyStatus::Available;
    double dependencyCheckSeconds = 0.05;  // real seconds the worker thread takes
    bool operator==(const AnalyticsBehaviour&) const = default;
};

struct AnalyticsParameter {
    std::string name;
    std::variant<std::string, double> value;
    AnalyticsParameter(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}
    AnalyticsParameter(std::string n, const char* v) : name(std::move(n)), value(std::string(v)) {}
    AnalyticsParameter(std::string n, double v) : name(std::move(n)), value(v) {}
};

struct AnalyticsEvent {
    double runSeconds = 0;  // unscaled engine time when logged
    std::string name;
    std::vector<AnalyticsParameter> parameters;
};

// The service's default application object, handed out once the dependencies are available. It
// lives as long as the service.
struct AnalyticsApp {
    std::string name;
};

class AnalyticsService final : public Subsystem {
  public:
    explicit AnalyticsService(Engine& engine);
    ~AnalyticsService() override;

    // The service's name as it gives it in messages.
    static constexpr std::string_view kName = "Local Analytics";

    // To the running engine's service; dropped when no engine runs.
    static void logEvent(std::string_view name);
    static void logEvent(std::string_view name, std::vector<AnalyticsParameter> parameters);

    void log(std::string_view name, std::vector<AnalyticsParameter> parameters = {});

    void setBehaviour(AnalyticsBehaviour behaviour);
    // Starts the dependency check on a worker thread; `onComplete` runs on that thread with the
    // status. The future is ready once `onComplete` has returned. The service's destructor waits
    // for checks still running.
    std::shared_future<void> checkDependenciesAsync(std::function<void(DependencyStatus)> onComplete);
    // Waits for every check started so far to finish. The headless runner calls it after each
    // frame, so a check's completion always falls in the frame that started it and a script's run
    // does not depend on how fast the machine is.
    void waitForChecks();
    // The default application object; nullptr until a check has found the dependencies available.
    const AnalyticsApp* defaultApp() const;
    void setCollectionEnabled(bool enabled);
    bool collectionEnabled() const;
    // The thread on which the last completion handler ran (tests).
    std::optional<std::thread::id> lastCheckThread() const;

    // Every event so far, oldest first (a copy: the worker may log meanwhile).
    std::vector<AnalyticsEvent> events() const;
    std::vector<std::string> eventNames() const;
    void clearEvents();

  private:
    double now() const;

    Engine& m_engine;
    std::thread::id m_mainThread;
    mutable std::mutex m_mutex;
    AnalyticsBehaviour m_behaviour;
    std::vector<AnalyticsEvent> m_events;
    files::AppendFile m_file;
    bool m_fileTried = false;
    AnalyticsApp m_app{std::string(kName)};
    bool m_appReady = false;
    bool m_collection = false;
    std::optional<std::thread::id> m_lastCheckThread;
    std::vector<std::thread> m_workers;
};

// ---- attribution ---------------------------------------------------------------------------------

using AttributionData = std::map<std::string, std::string>;
// The data's text form, {"key":"value",...}; empty text for no data.
std::string attributionDataText(const AttributionData& data);

struct AttributionBehaviour {
    double callbackSeconds = 0.3;  // unscaled seconds from init to the two callbacks
    int initCode = 0;              // the code the init-completed callback reports
    int attributionErrorCode = 0;  // 0: the attribution callback brings data; otherwise this error
    bool operator==(const AttributionBehaviour&) const = default;
};

struct AttributionConfig {
    bool debugMode = false;
    bool logging = true;
    bool gdprArea = false;
    bool adPersonalisation = false;
    bool adUserData = false;
    bool reportOn2G = false;
    bool coppaMode = false;
    bool kidsApp = false;
    bool delayedDeepLink = false;
    double trackingAuthorisationWaitSeconds = 0;
    std::optional<std::string> socialAppId;
    // Both run on the main thread; skipped once `callbackOwner` has been destroyed.
    Ref<Component> callbackOwner;
    std::function<void(int errorCode, const AttributionData& attribution)> attributionCallback;
    std::function<void(int code)> initCallback;
};

struct RemoteConfigSettings {
    enum class MergeMode { Default, Replace, Keep };
    bool enabled = false;
    MergeMode mergeMode = MergeMode::Default;
    std::vector<std::string> customIdProperties;
};

struct AdImpressionRecord {
    std::string adPlatform;         // the network that served the advert
    std::string mediationPlatform;  // the mediation SDK's short name
    std::optional<std::string> adAppId;
    std::string adId;  // the advert unit identifier
    int adType = 0;
    double adEcpm = 0;  // US dollars per thousand impressions
    std::string currencyType;
    bool isRendered = false;
    std::map<std::string, std::string> customProperties;
    std::optional<std::string> checkId;
};

// One thing the attribution service received or reported. The application key is never part
// of it.
struct AttributionEntry {
    double runSeconds = 0;
    std::string kind;     // "pre-init", "init", "ad_impression", "init callback", "attribution callback"
    std::string details;  // the JSON object written to attribution.jsonl, without the time stamps
};

class AttributionService final : public Subsystem {
  public:
    explicit AttributionService(Engine& engine);

    void setBehaviour(AttributionBehaviour behaviour);

    // An application key that is not 16 lowercase hexadecimal digits is refused (one error line,
    // without the key); init then brings no callbacks.
    void preInit(std::string_view appKey);
    void init(std::string_view appKey, AttributionConfig config, RemoteConfigSettings remote);
    bool initialized() const { return m_initialized; }
    void recordAdImpression(const AdImpressionRecord& record);

    const std::vector<AttributionEntry>& entries() const { return m_entries; }
    std::vector<AttributionEntry> impressions() const;
    void clearEntries() { m_entries.clear(); }

    void endOfFrame() override;

  private:
    void add(std::string kind, std::string detailsJson);

    Engine& m_engine;
    AttributionBehaviour m_behaviour;
    std::vector<AttributionEntry> m_entries;
    files::AppendFile m_file;
    bool m_fileTried = false;
    bool m_keyAccepted = false;
    bool m_initialized = false;
    std::optional<AttributionConfig> m_config;
    double m_callbacksDue = -1;
};

}  // namespace engine
