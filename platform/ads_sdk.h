// The advert mediation SDK as the game sees it, simulated: there is no advert network behind it,
// only behaviour taken from the configuration (which formats fill, how long loads take, which
// networks pay for impressions and how much, how long a rewarded advert must be watched).
//
// What it keeps true, because the game's advert handler depends on it as on the phone SDK:
//  - Nothing it reports arrives inside the call that caused it. Every callback (SDK ready, loaded,
//    load failed, displayed, hidden, reward, revenue...) is delivered on the main thread at the
//    end of a later frame, when the engine steps this service.
//  - Its clock is the engine's unscaled clock: loads finish and adverts run while the game's time
//    scale is 0, as they would on a phone.
//  - A full-screen advert (interstitial, rewarded, app-open) sends the application to the
//    background while it is shown and brings it back when it closes.
//  - Every call into it and every event out of it is recorded, in order, for tests and `dump`.
//    Records name formats and unit identifiers; the log lines it writes name neither.
//
// It is an engine service: `engine.service<AdsSdk>()` makes it on first use with the default
// behaviour, which the session replaces with the configuration's before any scene starts. Handlers and
// callbacks are registered with the component that owns them and are skipped once that component has been
// destroyed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/ref.h"

namespace engine {

enum class AdFormat { Banner, MRec, Interstitial, Rewarded, AppOpen };
inline constexpr int kAdFormatCount = 5;
// The format's name as the SDK gives it in impressions, records and script commands:
// "banner", "mrec", "interstitial", "rewarded", "app_open".
const char* adFormatName(AdFormat format);
std::optional<AdFormat> adFormatFromName(std::string_view name);
inline bool isViewFormat(AdFormat f) { return f == AdFormat::Banner || f == AdFormat::MRec; }

// Where a banner or medium-rectangle view sits on the screen. The order is the SDK's; the first
// is the default of a new field.
enum class ScreenAnchor {
    TopLeft,
    TopCenter,
    TopRight,
    Centered,
    CenterLeft,
    CenterRight,
    BottomLeft,
    BottomCenter,
    BottomRight
};
// "top-left", "top-center", "top-right", "centered", "center-left", "center-right", "bottom-left",
// "bottom-center", "bottom-right".
const char* screenAnchorName(ScreenAnchor anchor);
std::optional<ScreenAnchor> screenAnchorFromName(std::string_view name);

enum class AdEventKind {
    Loaded,
    LoadFailed,
    Displayed,
    DisplayFailed,
    Clicked,
    Hidden,
    Expanded,
    Collapsed,
    RewardReceived,
    RevenuePaid,
};
// "loaded", "load failed", "displayed", "display failed", "clicked", "hidden", "expanded",
// "collapsed", "reward received", "revenue paid".
const char* adEventName(AdEventKind kind);

// ---- behaviour (from the configuration) ----------------------------------------------------------

struct AdFormatBehaviour {
    bool fill = true;           // false: every load of this format fails with "no fill"
    double loadSeconds = 0.5;   // unscaled seconds from a load request to loaded / load failed
    double revenueUsd = 0.001;  // paid per impression, US dollars
    bool operator==(const AdFormatBehaviour&) const = default;
};

struct AdNetwork {
    std::string name;
    double weight = 1;  // share of impressions, relative to the other networks' weights
    bool operator==(const AdNetwork&) const = default;
};

struct AdsSdkBehaviour {
    double initSeconds = 0.5;         // unscaled seconds from initialize() to the ready callback
    bool userConsent = false;         // whether the user has consented when the run starts
    bool consentDialogAnswer = true;  // what the user answers in the consent dialog
    // By AdFormat: banner, medium rectangle, interstitial, rewarded, app-open.
    std::array<AdFormatBehaviour, kAdFormatCount> formats{{{true, 0.5, 0.0004},
                                                           {true, 0.5, 0.0008},
                                                           {true, 1.0, 0.004},
                                                           {true, 1.0, 0.012},
                                                           {true, 1.0, 0.006}}};
    // Impressions are drawn from these; never empty. "AdMob" is among them on purpose: the game
    // reports its impressions to attribution only.
    std::vector<AdNetwork> networks{
        {"Harbor Ads", 4}, {"AdMob", 3}, {"Kestrel Media", 2}, {"Lumen Exchange", 1}};
    double rewardedWatchSeconds = 5;  // how long a rewarded advert must run before the reward is earned
    // A full-screen advert nobody closes ends by itself after this long, watched to its end;
    // 0 keeps it up until finishShown() or closeShown().
    double fullscreenSeconds = 5;
    double bannerRefreshSeconds = 30;  // a shown view loads a new advert (a new impression) this often
    std::uint32_t seed = 1;            // network draws; the same seed gives the same run

    AdFormatBehaviour& format(AdFormat f) { return formats[static_cast<std::size_t>(f)]; }
    const AdFormatBehaviour& format(AdFormat f) const { return formats[static_cast<std::size_t>(f)]; }
    bool operator==(const AdsSdkBehaviour&) const = default;
};

// ---- what the SDK hands to its callbacks ---------------------------------------------------------

struct AdImpression {
    std::string networkName;
    std::string adUnitId;
    std::string formatName;  // adFormatName()
    std::string placement;
    double revenue = 0;  // US dollars
};

struct AdError {
    int code = 0;  // kNoFill, kNotReady, kNotInitialized, kAlreadyShowing
    std::string message;
};
inline constexpr int kAdErrorNoFill = 204;
inline constexpr int kAdErrorNotReady = -23;
inline constexpr int kAdErrorNotInitialized = -5;
inline constexpr int kAdErrorAlreadyShowing = -24;

struct AdReward {
    std::string label;
    int amount = 0;
};

struct AdEvent {
    AdFormat format = AdFormat::Banner;
    AdEventKind kind = AdEventKind::Loaded;
    std::string adUnitId;
    AdImpression impression;  // displayed, clicked, hidden, revenue paid...
    AdError error;            // load failed, display failed
    AdReward reward;          // reward received
};
using AdEventHandler = std::function<void(const AdEvent&)>;

// Handed to the ready callback.
struct AdsSdkConfiguration {
    bool hasUserConsent = false;
};

// One call into the SDK or one event out of it.
struct AdsRecord {
    enum class Kind { Call, Event };
    double time = 0;  // unscaled engine seconds
    Kind kind = Kind::Call;
    std::string name;      // "load", "is ready", "show", "loaded", "revenue paid"...
    std::string format;    // adFormatName(), or empty for calls that concern no format
    std::string adUnitId;  // empty when the call names none
    std::string details;   // "ready", "no fill", "network AdMob, 0.002 USD"...
};

// A handle to a class of the SDK's native plugin, obtained by name, whose static methods are
// called by name (the consent dialog lives there). The handle needs no running engine; a call
// goes to the SDK of the running one.
class NativePluginClass {
  public:
    static NativePluginClass forName(std::string className) {
        return NativePluginClass(std::move(className));
    }
    const std::string& className() const { return m_className; }
    // False when no engine runs or the class has no such method (logged under "Ads").
    bool callStatic(std::string_view method) const;

  private:
    explicit NativePluginClass(std::string className) : m_className(std::move(className)) {}
    std::string m_className;
};

class AdsSdk final : public Subsystem {
  public:
    // The plugin class that holds the consent dialog, and its method.
    static constexpr std::string_view kPluginClassName = "citydrive.ads.MediationPlugin";
    static constexpr std::string_view kConsentMethod = "showConsentDialog";

    explicit AdsSdk(Engine& engine);
    ~AdsSdk() override;

    // ---- behaviour -------------------------------------------------------------------------------
    void setBehaviour(AdsSdkBehaviour behaviour);
    const AdsSdkBehaviour& behaviour() const { return m_behaviour; }
    // Applies to loads that finish from now on.
    void setFill(AdFormat format, bool fill);

    // ---- initialisation and consent --------------------------------------------------------------
    // The callback runs once, when the SDK is ready; owner's destruction cancels it.
    void setInitializedCallback(Component* owner, std::function<void(const AdsSdkConfiguration&)> callback);
    void initialize();
    bool isInitialized() const { return m_initialized; }
    bool hasUserConsent() const;
    // A static method of a native plugin class, by name. False when the class or method is unknown.
    bool callPluginStatic(std::string_view className, std::string_view method);
    int consentDialogsShown() const { return m_consentDialogs; }

    // ---- events ----------------------------------------------------------------------------------
    // Handlers of one format and kind run in the order they were added.
    void addHandler(AdFormat format, AdEventKind kind, Component* owner, AdEventHandler handler);

    // ---- banner and medium-rectangle views -------------------------------------------------------
    // A new view starts loading at once; a shown view pays an impression for each advert it loads.
    void createView(AdFormat format, const std::string& adUnitId, ScreenAnchor anchor);
    void setViewPlacement(AdFormat format, const std::string& adUnitId, const std::string& placement);
    void showView(AdFormat format, const std::string& adUnitId);
    void hideView(AdFormat format, const std::string& adUnitId);
    void destroyView(AdFormat format, const std::string& adUnitId);
    bool viewShown(AdFormat format, const std::string& adUnitId) const;
    std::optional<ScreenAnchor> viewAnchor(AdFormat format, const std::string& adUnitId) const;

    // ---- interstitial, rewarded and app-open adverts ---------------------------------------------
    void load(AdFormat format, const std::string& adUnitId);
    bool isReady(AdFormat format, const std::string& adUnitId);
    // An advert that is not ready, or a second one while one is up, fails with "display failed".
    void show(AdFormat format, const std::string& adUnitId, const std::string& placement = {});

    // ---- the simulated player and network (tests, script commands) -------------------------------
    // The full-screen advert that is up (or about to come up), if any.
    std::optional<AdFormat> shownFormat() const;
    // The advert is watched to its end (a rewarded one pays its reward) and closes. False when
    // none is up.
    bool finishShown();
    // The player closes the advert early: a rewarded one pays only if watched long enough.
    bool closeShown();
    // The player taps the shown full-screen advert or the shown view of the format: clicked (and,
    // for a view, expanded then collapsed). False when nothing of that format is shown.
    bool click(AdFormat format);
    // The next impression, of any format, comes from this network and pays this much.
    void setNextImpression(std::string networkName, double revenueUsd);
    // The network reports the last rewarded advert's reward once more.
    bool repeatLastReward();

    // ---- records ---------------------------------------------------------------------------------
    const std::vector<AdsRecord>& records() const { return m_records; }
    void clearRecords() { m_records.clear(); }

    // Delivers whatever has come due on the unscaled clock.
    void endOfFrame() override;

  private:
    struct Handler {
        AdFormat format;
        AdEventKind kind;
        Ref<Component> owner;
        AdEventHandler fn;
    };
    struct Slot {  // one full-screen unit
        AdFormat format;
        std::string adUnitId;
        bool loading = false;
        bool ready = false;
    };
    struct View {
        AdFormat format;
        std::string adUnitId;
        ScreenAnchor anchor = ScreenAnchor::TopLeft;
        std::string placement;
        bool shown = false;
        bool loaded = false;
        bool loading = false;
        bool impressionPaid = false;  // the advert loaded last has paid its impression
        double nextRefresh = 0;
    };
    struct Shown {
        AdFormat format;
        std::string adUnitId;
        std::string placement;
        bool started = false;  // displayed has been delivered
        double startTime = 0;
        bool rewardGiven = false;
        bool ending = false;
    };
    struct Pending {
        double due;
        std::uint64_t seq;
        std::function<void()> action;
    };

    double now() const;
    void record(AdsRecord::Kind kind, std::string name, std::optional<AdFormat> format, std::string adUnitId,
                std::string details = {});
    void schedule(double delay, std::function<void()> action);
    void emit(AdEvent event);
    AdImpression nextImpression(AdFormat format, const std::string& adUnitId, const std::string& placement);
    Slot& slot(AdFormat format, const std::string& adUnitId);
    View* view(AdFormat format, const std::string& adUnitId);
    const View* view(AdFormat format, const std::string& adUnitId) const;
    void startViewLoad(View& v);
    void finishViewLoad(AdFormat format, const std::string& adUnitId);
    void payViewImpression(View& v);
    void endShown(bool watchedToEnd);
    void giveReward();
    void sendToBackground(bool background);

    Engine& m_engine;
    AdsSdkBehaviour m_behaviour;
    std::mt19937 m_rng;
    std::vector<AdsRecord> m_records;
    std::vector<Handler> m_handlers;
    std::vector<Slot> m_slots;
    std::vector<View> m_views;
    std::optional<Shown> m_shown;
    std::vector<Pending> m_pending;
    std::vector<Pending> m_due;  // scratch for endOfFrame, kept to avoid a per-frame allocation
    std::uint64_t m_seq = 0;
    Ref<Component> m_initOwner;
    std::function<void(const AdsSdkConfiguration&)> m_initCallback;
    bool m_initStarted = false;
    bool m_initialized = false;
    bool m_consent = false;
    int m_consentDialogs = 0;
    std::optional<std::pair<std::string, double>> m_nextImpression;
    std::optional<AdEvent> m_lastReward;
    bool m_inBackground = false;
};

}  // namespace engine
