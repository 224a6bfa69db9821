/*
 * Simulates an advert SDK inside the engine: loads, impressions, rewards and consent answers come
 * from a configurable behaviour and a seeded random generator. Calls are recorded and their
 * delayed effects queued in `m_pending`; `endOfFrame` runs what is due, and `emit` hands the
 * resulting events to the registered handlers. Banners and mrecs live as views that load on
 * creation and refresh themselves. Full-screen formats keep a readiness slot per advert unit and
 * share `m_shown`, the one advert on screen. Initialisation must have finished before a view can
 * be created or a full-screen advert loaded.
 */
#include "platform/ads_sdk.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/device.h"
#include "platform/log.h"

namespace engine {

namespace {

// Indexed by the numeric value of `AdFormat`, so the order here must follow the enum; the same
// names are parsed back by `adFormatFromName`.
constexpr const char* kFormatNames[kAdFormatCount] = {"banner", "mrec", "interstitial", "rewarded",
                                                      "app_open"};
// Indexed by the numeric value of `ScreenAnchor`, in the same way.
constexpr const char* kAnchorNames[] = {"top-left",    "top-center",    "top-right",
                                        "centered",    "center-left",   "center-right",
                                        "bottom-left", "bottom-center", "bottom-right"};

}  // namespace

const char* adFormatName(AdFormat format) { return kFormatNames[static_cast<int>(format)]; }

// The match is exact and case-sensitive; an unknown name gives an empty optional rather than a
// default format.
std::optional<AdFormat> adFormatFromName(std::string_view name) {
    for (int i = 0; i < kAdFormatCount; ++i)
        if (name == kFormatNames[i]) return static_cast<AdFormat>(i);
    return std::nullopt;
}

const char* screenAnchorName(ScreenAnchor anchor) { return kAnchorNames[static_cast<int>(anchor)]; }

std::optional<ScreenAnchor> screenAnchorFromName(std::string_view name) {
    for (int i = 0; i < static_cast<int>(std::size(kAnchorNames)); ++i)
        if (name == kAnchorNames[i]) return static_cast<ScreenAnchor>(i);
    return std::nullopt;
}

const char* adEventName(AdEventKind kind) {
    switch (kind) {
        case AdEventKind::Loaded:
            return "loaded";
        case AdEventKind::LoadFailed:
            return "load failed";
        case AdEventKind::Displayed:
            return "displayed";
        case AdEventKind::DisplayFailed:
            return "display failed";
        case AdEventKind::Clicked:
            return "clicked";
        case AdEventKind::Hidden:
            return "hidden";
        case AdEventKind::Expanded:
            return "expanded";
        case AdEventKind::Collapsed:
            return "collapsed";
        case AdEventKind::RewardReceived:
            return "reward received";
        case AdEventKind::RevenuePaid:
            return "revenue paid";
    }
    // Reached for a value without a case above, so that records and error reports still get a
    // printable name.
    return "?";
}

// Returns false when no engine is running. Otherwise the result says whether the SDK knows the
// class and method, not what the user answered.
bool NativePluginClass::callStatic(std::string_view method) const {
    Engine* e = Engine::currentOrNull();
    if (!e) return false;
    return e->service<AdsSdk>().callPluginStatic(m_className, method);
}

// ---- AdsSdk ----------------------------------------------------------------------------------------

AdsSdk::AdsSdk(Engine& engine) : m_engine(engine) {
    setBehaviour(AdsSdkBehaviour{});
    m_pending.reserve(32);
    m_due.reserve(32);
}

AdsSdk::~AdsSdk() = default;

void AdsSdk::setBehaviour(AdsSdkBehaviour behaviour) {
    m_behaviour = std::move(behaviour);
    // Reseeding restarts the random sequence, so setting the same behaviour again repeats the same
    // network picks.
    m_rng.seed(m_behaviour.seed);
    // Once initialisation has started, a new behaviour leaves the current consent as it stands.
    if (!m_initStarted) m_consent = m_behaviour.userConsent;
}

void AdsSdk::setFill(AdFormat format, bool fill) { m_behaviour.format(format).fill = fill; }

// Unscaled time, so loads, refreshes and watch times keep their pace while the game runs in slow
// motion or is stopped.
double AdsSdk::now() const { return m_engine.time().unscaledTime; }

void AdsSdk::record(AdsRecord::Kind kind, std::string name, std::optional<AdFormat> format,
                    std::string adUnitId, std::string details) {
    m_records.push_back(AdsRecord{now(), kind, std::move(name), format ? adFormatName(*format) : "",
                                  std::move(adUnitId), std::move(details)});
}

// A negative delay counts as 0. Even a zero delay does not run inside the caller: the action waits
// for an `endOfFrame` pass. `m_seq` numbers the actions, so that those due at the same moment run
// in the order they were asked for.
void AdsSdk::schedule(double delay, std::function<void()> action) {
    m_pending.push_back(Pending{now() + std::max(0.0, delay), ++m_seq, std::move(action)});
}

// Records the event first, so it is logged even when nobody listens, then calls the matching
// handlers synchronously in the order they were added. A handler whose owner has gone is skipped.
// A standard exception from one handler is reported and the next one still runs.
void AdsSdk::emit(AdEvent event) {
    std::string details;
    switch (event.kind) {
        case AdEventKind::LoadFailed:
        case AdEventKind::DisplayFailed:
            details = fmt::format("error {}: {}", event.error.code, event.error.message);
            break;
        case AdEventKind::RevenuePaid:
            details =
                fmt::format("network {}, {} USD", event.impression.networkName, event.impression.revenue);
            break;
        case AdEventKind::RewardReceived:
            details = fmt::format("{} {}", event.reward.amount, event.reward.label);
            break;
        default:
            break;
    }
    record(AdsRecord::Kind::Event, adEventName(event.kind), event.format, event.adUnitId, std::move(details));
    // Handlers added by a handler wait for the next event.
    const std::size_t n = m_handlers.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (m_handlers[i].format != event.format || m_handlers[i].kind != event.kind) continue;
        Ref<Component> owner = m_handlers[i].owner;
        if (!owner) continue;
        AdEventHandler fn = m_handlers[i].fn;  // the handler may add handlers and move the list
        try {
            fn(event);
        } catch (const std::exception& e) {
            m_engine.reportError(owner.get(), adEventName(event.kind), e.what());
        }
    }
}

AdImpression AdsSdk::nextImpression(AdFormat format, const std::string& adUnitId,
                                    const std::string& placement) {
    AdImpression imp;
    imp.adUnitId = adUnitId;
    imp.formatName = adFormatName(format);
    imp.placement = placement;
    // An impression set through `setNextImpression` is used up here and takes no random draw, so
    // the sequence of later picks is not shifted by it.
    if (m_nextImpression) {
        imp.networkName = m_nextImpression->first;
        imp.revenue = m_nextImpression->second;
        m_nextImpression.reset();
        return imp;
    }
    imp.revenue = m_behaviour.format(format).revenueUsd;
    const auto& nets = m_behaviour.networks;
    double total = 0;
    for (const auto& n : nets) total += std::max(0.0, n.weight);
    // Without a positive weight there is no range to draw from; the impression still carries the
    // format's revenue.
    if (nets.empty() || total <= 0) {
        imp.networkName = "unknown";
        return imp;
    }
    // Weighted draw by subtraction. With weights 3 and 1 the total is 4: a pick of 2.5 falls to
    // -0.5 at the first network, which wins; a pick of 3.5 falls to 0.5 and then to -0.5, so the
    // second wins. Negative weights count as 0 and cannot win.
    double pick = std::uniform_real_distribution<double>(0, total)(m_rng);
    // Covers rounding that leaves `pick` at 0 or just above after the last subtraction.
    imp.networkName = nets.back().name;
    for (const auto& n : nets) {
        pick -= std::max(0.0, n.weight);
        if (pick < 0) {
            imp.networkName = n.name;
            break;
        }
    }
    return imp;
}

// ---- initialisation and consent ----------------------------------------------------------------------

void AdsSdk::setInitializedCallback(Component* owner,
                                    std::function<void(const AdsSdkConfiguration&)> callback) {
    record(AdsRecord::Kind::Call, "set initialized callback", std::nullopt, {});
    // One callback is kept, and a later call replaces it. It is read when initialisation
    // completes, so one set after that moment is not called.
    m_initOwner = owner;
    m_initCallback = std::move(callback);
}

// Two flags mark two moments: `m_initStarted` is set at once and makes repeated calls harmless,
// while `m_initialized` follows after `initSeconds`. Loads asked for in between still fail as not
// initialised.
void AdsSdk::initialize() {
    if (m_initStarted) {
        record(AdsRecord::Kind::Call, "initialize", std::nullopt, {}, "already initialised");
        return;
    }
    record(AdsRecord::Kind::Call, "initialize", std::nullopt, {});
    m_initStarted = true;
    schedule(m_behaviour.initSeconds, [this] {
        m_initialized = true;
        record(AdsRecord::Kind::Event, "initialized", std::nullopt, {},
               m_consent ? "consent given" : "no consent");
        log::info("Ads", "advert SDK initialised");
        // With no callback, or with its owner gone, the SDK is initialised all the same; only the
        // notification is dropped.
        if (!m_initCallback || !m_initOwner) return;
        // A copy, so the callback may install another one without destroying the function that is
        // running.
        auto cb = m_initCallback;
        Ref<Component> owner = m_initOwner;
        try {
            cb(AdsSdkConfiguration{m_consent});
        } catch (const std::exception& e) {
            m_engine.reportError(owner.get(), "SDK initialised", e.what());
        }
    });
}

bool AdsSdk::hasUserConsent() const { return m_consent; }

// Accepts one class and method pair, the one that opens the consent dialog. True means that the
// dialog was shown; the answer reaches `m_consent` later, so a caller that reads `hasUserConsent`
// straight away still sees the old value.
bool AdsSdk::callPluginStatic(std::string_view className, std::string_view method) {
    record(AdsRecord::Kind::Call, "plugin static call", std::nullopt, {},
           fmt::format("{}.{}", className, method));
    if (className != kPluginClassName || method != kConsentMethod) {
        log::warningf("Ads", "the advert SDK's plugin class {} has no static method {}", className, method);
        return false;
    }
    ++m_consentDialogs;
    record(AdsRecord::Kind::Event, "consent dialog shown", std::nullopt, {});
    // The user answers on a later frame; the SDK keeps the answer.
    schedule(0, [this] {
        // Read when the answer is delivered, so a behaviour set while the dialog is open still
        // decides it.
        m_consent = m_behaviour.consentDialogAnswer;
        record(AdsRecord::Kind::Event, "consent dialog answered", std::nullopt, {},
               m_consent ? "consent given" : "consent refused");
    });
    return true;
}

// Duplicates are not filtered: a handler added twice is called twice per event. The owner is
// required because its reference is how `emit` learns that a handler has outlived its component.
void AdsSdk::addHandler(AdFormat format, AdEventKind kind, Component* owner, AdEventHandler handler) {
    ENGINE_CHECK(owner, "an advert event handler needs the component that owns it");
    m_handlers.push_back(Handler{format, kind, Ref<Component>(owner), std::move(handler)});
}

// ---- views -------------------------------------------------------------------------------------------

AdsSdk::View* AdsSdk::view(AdFormat format, const std::string& adUnitId) {
    // Format and unit id together identify a view. Delayed work keeps these two values instead of
    // a pointer and searches again, since the view can be destroyed in the meantime.
    for (auto& v : m_views)
        if (v.format == format && v.adUnitId == adUnitId) return &v;
    return nullptr;
}

const AdsSdk::View* AdsSdk::view(AdFormat format, const std::string& adUnitId) const {
    return const_cast<AdsSdk*>(this)->view(format, adUnitId);
}

// Needs a finished initialisation; before that the call is recorded and no view is made. Creating
// a view that exists only moves its anchor and starts no second load. A new view starts loading at
// once, without waiting for `showView`.
void AdsSdk::createView(AdFormat format, const std::string& adUnitId, ScreenAnchor anchor) {
    ENGINE_CHECK(isViewFormat(format),
                 std::string("createView takes a banner or an mrec, not ") + adFormatName(format));
    record(AdsRecord::Kind::Call, "create", format, adUnitId, screenAnchorName(anchor));
    if (!m_initialized) {
        log::warningf("Ads", "a {} view was created before the advert SDK was initialised",
                      adFormatName(format));
        return;
    }
    if (View* v = view(format, adUnitId)) {
        v->anchor = anchor;
        return;
    }
    View v;
    v.format = format;
    v.adUnitId = adUnitId;
    v.anchor = anchor;
    m_views.push_back(std::move(v));
    startViewLoad(m_views.back());
}

void AdsSdk::setViewPlacement(AdFormat format, const std::string& adUnitId, const std::string& placement) {
    record(AdsRecord::Kind::Call, "set placement", format, adUnitId, placement);
    // Takes effect with the next impression, which reads the placement when it is paid.
    if (View* v = view(format, adUnitId)) v->placement = placement;
}

// Showing and loading may come in either order. If the advert is already loaded, its impression is
// scheduled here; if not, `finishViewLoad` pays it when the load succeeds. Showing a visible view
// again changes nothing.
void AdsSdk::showView(AdFormat format, const std::string& adUnitId) {
    record(AdsRecord::Kind::Call, "show", format, adUnitId);
    View* v = view(format, adUnitId);
    if (!v || v->shown) return;
    v->shown = true;
    if (v->loaded && !v->impressionPaid) {
        const std::string id = v->adUnitId;
        schedule(0, [this, format, id] {
            // Checked again at delivery, because the view may have been hidden, destroyed or
            // already paid since the call.
            if (View* w = view(format, id); w && w->shown && w->loaded && !w->impressionPaid)
                payViewImpression(*w);
        });
    }
}

// The loaded advert and its paid mark stay, so hiding and showing the same advert again does not
// earn a second impression.
void AdsSdk::hideView(AdFormat format, const std::string& adUnitId) {
    record(AdsRecord::Kind::Call, "hide", format, adUnitId);
    if (View* v = view(format, adUnitId)) v->shown = false;
}

void AdsSdk::destroyView(AdFormat format, const std::string& adUnitId) {
    record(AdsRecord::Kind::Call, "destroy", format, adUnitId);
    std::erase_if(m_views, [&](const View& v) { return v.format == format && v.adUnitId == adUnitId; });
}

bool AdsSdk::viewShown(AdFormat format, const std::string& adUnitId) const {
    const View* v = view(format, adUnitId);
    return v && v->shown;
}

std::optional<ScreenAnchor> AdsSdk::viewAnchor(AdFormat format, const std::string& adUnitId) const {
    const View* v = view(format, adUnitId);
    if (!v) return std::nullopt;
    return v->anchor;
}

// Used for the first load and for each refresh. The action captures copies of the key, not the
// reference, which may no longer be valid when the load ends.
void AdsSdk::startViewLoad(View& v) {
    v.loading = true;
    const AdFormat format = v.format;
    const std::string id = v.adUnitId;
    schedule(m_behaviour.format(format).loadSeconds, [this, format, id] { finishViewLoad(format, id); });
}

void AdsSdk::finishViewLoad(AdFormat format, const std::string& adUnitId) {
    View* v = view(format, adUnitId);
    if (!v) return;  // destroyed meanwhile
    v->loading = false;
    // The refresh interval runs from the end of a load and is set after a failure too, which is
    // what makes an unfilled view try again. Zero switches refreshing off.
    v->nextRefresh = m_behaviour.bannerRefreshSeconds > 0 ? now() + m_behaviour.bannerRefreshSeconds : 0;
    if (!m_behaviour.format(format).fill) {
        v->loaded = false;
        emit(AdEvent{format, AdEventKind::LoadFailed, adUnitId, {}, {kAdErrorNoFill, "no fill"}, {}});
        return;
    }
    v->loaded = true;
    // Each successful load is a new advert, so a view that stays visible pays once per refresh.
    v->impressionPaid = false;
    emit(AdEvent{format, AdEventKind::Loaded, adUnitId, {}, {}, {}});
    // Looked up again because a handler of the loaded event may have destroyed or hidden the view.
    // If that handler called `showView` instead, the impression is paid here and the action it
    // scheduled finds it already paid.
    if (View* w = view(format, adUnitId); w && w->shown) payViewImpression(*w);
}

// The mark is set before the event goes out, so a handler that shows the view again cannot cause a
// second payment.
void AdsSdk::payViewImpression(View& v) {
    v.impressionPaid = true;
    AdEvent e{v.format,   AdEventKind::RevenuePaid,
              v.adUnitId, nextImpression(v.format, v.adUnitId, v.placement),
              {},         {}};
    emit(std::move(e));
}

// ---- full-screen adverts -----------------------------------------------------------------------------

AdsSdk::Slot& AdsSdk::slot(AdFormat format, const std::string& adUnitId) {
    // Finds the slot or creates it on first use. `isReady` does its own search, so that merely
    // asking about a unit adds no slot.
    for (auto& s : m_slots)
        if (s.format == format && s.adUnitId == adUnitId) return s;
    m_slots.push_back(Slot{format, adUnitId});
    return m_slots.back();
}

// The outcome arrives as a loaded or load failed event, never as a return value. A second call
// during a load is recorded and dropped, and the event of the load in progress answers both. The
// failure before initialisation is scheduled as well, so no handler runs inside the caller.
void AdsSdk::load(AdFormat format, const std::string& adUnitId) {
    ENGINE_CHECK(!isViewFormat(format), std::string("load takes a full-screen format; a ") +
                                            adFormatName(format) + " view loads when it is created");
    if (!m_initialized) {
        record(AdsRecord::Kind::Call, "load", format, adUnitId, "not initialised");
        schedule(0, [this, format, adUnitId] {
            emit(AdEvent{format,
                         AdEventKind::LoadFailed,
                         adUnitId,
                         {},
                         {kAdErrorNotInitialized, "SDK not initialised"},
                         {}});
        });
        return;
    }
    Slot& s = slot(format, adUnitId);
    if (s.loading) {
        record(AdsRecord::Kind::Call, "load", format, adUnitId, "already loading");
        return;
    }
    record(AdsRecord::Kind::Call, "load", format, adUnitId);
    s.loading = true;
    schedule(m_behaviour.format(format).loadSeconds, [this, format, adUnitId] {
        // Searched again, since other units may have added slots while this load was running.
        Slot& t = slot(format, adUnitId);
        t.loading = false;
        // The fill setting is read when the load ends, so `setFill` called during the load decides
        // its result.
        if (!m_behaviour.format(format).fill) {
            t.ready = false;
            emit(AdEvent{format, AdEventKind::LoadFailed, adUnitId, {}, {kAdErrorNoFill, "no fill"}, {}});
            return;
        }
        t.ready = true;
        emit(AdEvent{format, AdEventKind::Loaded, adUnitId, {}, {}, {}});
    });
}

bool AdsSdk::isReady(AdFormat format, const std::string& adUnitId) {
    bool ready = false;
    for (const auto& s : m_slots)
        if (s.format == format && s.adUnitId == adUnitId) ready = s.ready;
    record(AdsRecord::Kind::Call, "is ready", format, adUnitId, ready ? "ready" : "not ready");
    return ready;
}

void AdsSdk::show(AdFormat format, const std::string& adUnitId, const std::string& placement) {
    ENGINE_CHECK(!isViewFormat(format),
                 std::string("show takes a full-screen format; use showView for a ") + adFormatName(format));
    record(AdsRecord::Kind::Call, "show", format, adUnitId, placement);
    // Refusals are delivered as a display failed event from a later `endOfFrame` pass, the same
    // route that a successful start takes.
    auto fail = [&](int code, const char* message) {
        schedule(0, [this, format, adUnitId, code, message] {
            emit(AdEvent{format, AdEventKind::DisplayFailed, adUnitId, {}, {code, message}, {}});
        });
    };
    if (!m_initialized) return fail(kAdErrorNotInitialized, "SDK not initialised");
    // One advert at a time across all full-screen formats: an interstitial on screen blocks a
    // rewarded advert too.
    if (m_shown) return fail(kAdErrorAlreadyShowing, "another advert is showing");
    Slot& s = slot(format, adUnitId);
    if (!s.ready) return fail(kAdErrorNotReady, "advert not ready");
    // A loaded advert is good for one showing; the next needs another completed load.
    s.ready = false;
    // Filled at once although the advert starts later, so a second `show` in the same frame is
    // refused as already showing.
    m_shown = Shown{format, adUnitId, placement};
    schedule(0, [this] {
        if (!m_shown || m_shown->started) return;
        m_shown->started = true;
        // Watch time counts from the actual start, not from the call to `show`.
        m_shown->startTime = now();
        // The game is paused before the handlers hear that the advert is displayed.
        sendToBackground(true);
        const AdFormat f = m_shown->format;
        const std::string id = m_shown->adUnitId;
        // One draw serves both events, so the displayed and revenue events name the same network
        // and amount.
        AdImpression imp = nextImpression(f, id, m_shown->placement);
        emit(AdEvent{f, AdEventKind::Displayed, id, imp, {}, {}});
        emit(AdEvent{f, AdEventKind::RevenuePaid, id, imp, {}, {}});
    });
}

std::optional<AdFormat> AdsSdk::shownFormat() const {
    if (!m_shown) return std::nullopt;
    return m_shown->format;
}

// Reached from the watch clock in `endOfFrame` and from `endShown`. The flag is raised before the
// event goes out, so a showing pays one reward whichever comes first; other formats are ignored.
void AdsSdk::giveReward() {
    if (!m_shown || m_shown->format != AdFormat::Rewarded || m_shown->rewardGiven) return;
    m_shown->rewardGiven = true;
    AdEvent e{AdFormat::Rewarded, AdEventKind::RewardReceived, m_shown->adUnitId, {}, {}, {"coins", 1}};
    e.impression.adUnitId = m_shown->adUnitId;
    e.impression.formatName = adFormatName(AdFormat::Rewarded);
    e.impression.placement = m_shown->placement;
    m_lastReward = e;
    emit(std::move(e));
}

// The reward, if due, goes out before the hidden event, so a handler of the close already knows
// whether it was earned. An early close adds no reward but does not take back one that the watch
// clock has given.
void AdsSdk::endShown(bool watchedToEnd) {
    if (!m_shown) return;
    if (watchedToEnd) giveReward();
    const AdFormat f = m_shown->format;
    AdImpression imp;
    imp.adUnitId = m_shown->adUnitId;
    imp.formatName = adFormatName(f);
    imp.placement = m_shown->placement;
    // Cleared before the hidden event, so that a handler may call `show` for the next advert
    // without being refused as already showing.
    m_shown.reset();
    // Back in the foreground first, as a phone resumes the game before the SDK reports the close.
    sendToBackground(false);
    emit(AdEvent{f, AdEventKind::Hidden, imp.adUnitId, imp, {}, {}});
}

// `ending` lets one finish or close through: later calls return false, and the advert's own clock
// stops acting on it. The end itself waits for an `endOfFrame` pass.
bool AdsSdk::finishShown() {
    if (!m_shown || m_shown->ending) return false;
    record(AdsRecord::Kind::Call, "player watches to the end", m_shown->format, m_shown->adUnitId);
    m_shown->ending = true;
    schedule(0, [this] { endShown(true); });
    return true;
}

bool AdsSdk::closeShown() {
    if (!m_shown || m_shown->ending) return false;
    record(AdsRecord::Kind::Call, "player closes", m_shown->format, m_shown->adUnitId);
    m_shown->ending = true;
    schedule(0, [this] { endShown(false); });
    return true;
}

bool AdsSdk::click(AdFormat format) {
    if (isViewFormat(format)) {
        View* v = nullptr;
        // With several visible, loaded views of the format, the last one in the list takes the
        // tap.
        for (auto& w : m_views)
            if (w.format == format && w.shown && w.loaded) v = &w;
        if (!v) return false;
        record(AdsRecord::Kind::Call, "player taps", format, v->adUnitId);
        const std::string id = v->adUnitId;
        schedule(0, [this, format, id] {
            AdImpression imp;
            imp.adUnitId = id;
            imp.formatName = adFormatName(format);
            emit(AdEvent{format, AdEventKind::Clicked, id, imp, {}, {}});
            emit(AdEvent{format, AdEventKind::Expanded, id, imp, {}, {}});
        });
        // The advert's page is open for a moment, then the player comes back.
        schedule(1.0, [this, format, id] {
            AdImpression imp;
            imp.adUnitId = id;
            imp.formatName = adFormatName(format);
            emit(AdEvent{format, AdEventKind::Collapsed, id, imp, {}, {}});
        });
        return true;
    }
    if (!m_shown || m_shown->format != format) return false;
    record(AdsRecord::Kind::Call, "player taps", format, m_shown->adUnitId);
    schedule(0, [this, format] {
        // The advert may have ended before the tap is delivered; the tap is then dropped.
        if (!m_shown || m_shown->format != format) return;
        AdImpression imp;
        imp.adUnitId = m_shown->adUnitId;
        imp.formatName = adFormatName(format);
        imp.placement = m_shown->placement;
        emit(AdEvent{format, AdEventKind::Clicked, imp.adUnitId, imp, {}, {}});
    });
    return true;
}

void AdsSdk::setNextImpression(std::string networkName, double revenueUsd) {
    record(AdsRecord::Kind::Call, "next impression", std::nullopt, {},
           fmt::format("network {}, {} USD", networkName, revenueUsd));
    // Kept until an impression of whichever format comes next takes it; a second call before that
    // replaces the first.
    m_nextImpression = std::pair{std::move(networkName), revenueUsd};
}

bool AdsSdk::repeatLastReward() {
    if (!m_lastReward) return false;
    record(AdsRecord::Kind::Call, "network repeats the reward", AdFormat::Rewarded, m_lastReward->adUnitId);
    // Sends the stored event again without a new showing, so handlers receive a duplicate. The
    // event is read when the action runs, so a newer reward given before then is the one repeated.
    schedule(0, [this] { emit(*m_lastReward); });
    return true;
}

void AdsSdk::sendToBackground(bool background) {
    // Acts on changes only, so pausing and resuming strictly alternate in the record and in
    // `Application`.
    if (background == m_inBackground) return;
    m_inBackground = background;
    record(AdsRecord::Kind::Event, background ? "application to background" : "application to foreground",
           std::nullopt, {});
    Application::setPaused(background);
}

// ---- the frame -----------------------------------------------------------------------------------------

void AdsSdk::endOfFrame() {
    // A pass first advances the advert on screen, then starts view refreshes, then runs queued
    // actions, so zero-delay work from the first two steps can still run in this pass. The time is
    // read once, and the 1e-9 slack in the comparisons keeps rounding from pushing an action one
    // frame late.
    const double t = now();
    // A shown advert's own clock: the reward once watched long enough, the end when it runs out.
    if (m_shown && m_shown->started && !m_shown->ending) {
        const double watched = t - m_shown->startTime;
        if (m_shown->format == AdFormat::Rewarded && !m_shown->rewardGiven &&
            watched + 1e-9 >= m_behaviour.rewardedWatchSeconds)
            giveReward();
        // `m_shown` is tested again because reward handlers have just run. With
        // `fullscreenSeconds` at 0 the advert stays until the player finishes or closes it.
        if (m_shown && m_behaviour.fullscreenSeconds > 0 && watched + 1e-9 >= m_behaviour.fullscreenSeconds) {
            m_shown->ending = true;
            endShown(true);
        }
    }
    for (auto& v : m_views) {
        // A hidden view that has an advert is not refreshed, while one without an advert keeps
        // retrying even when hidden. `loading` stops a second load from starting before the first
        // ends.
        if (!v.loading && v.nextRefresh > 0 && t + 1e-9 >= v.nextRefresh && (v.shown || !v.loaded))
            startViewLoad(v);
    }
    if (m_pending.empty()) return;
    // Only what was due before this pass runs now: whatever the callbacks ask for comes later.
    m_due.clear();
    // Compacts the list in place and keeps its order: from due, later, due, later, the two later
    // entries move to positions 0 and 1 and the tail is erased. Entries already in place are
    // skipped, which avoids moving an element onto itself.
    std::size_t keep = 0;
    for (std::size_t i = 0; i < m_pending.size(); ++i) {
        if (m_pending[i].due <= t + 1e-9) {
            m_due.push_back(std::move(m_pending[i]));
        } else {
            if (keep != i) m_pending[keep] = std::move(m_pending[i]);
            ++keep;
        }
    }
    m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(keep), m_pending.end());
    if (m_due.empty()) return;
    // `std::sort` does not preserve the order of equals, so the sequence number settles ties: due
    // 2.0 with number 8, 1.5 with 9 and 2.0 with 7 run as 9, 7, 8.
    std::sort(m_due.begin(), m_due.end(), [](const Pending& a, const Pending& b) {
        return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    // Walks `m_due`, not `m_pending`, because the actions may schedule more work and grow the
    // latter. A standard exception from one action is logged and the rest still run.
    for (auto& p : m_due) {
        try {
            p.action();
        } catch (const std::exception& e) {
            log::errorf("Ads", "the advert SDK failed to deliver an event: {}", e.what());
        }
    }
    m_due.clear();
}

}  // namespace engine
