// The game's configuration: what changes between builds and test runs rather than a rule of the
// game. Advert unit identifiers (a live and a test set), the app-open load identifier, the two
// advert anchors, the attribution service's application key, the privacy-policy address, the
// application identifier, and how the simulated advert network and the analytics stand-ins behave.
//
// Every value has a built-in default (config/citydrive.toml spells them all out); a TOML file given
// with --config overrides any of them. Loading is all or nothing: the first bad line (a syntax
// error, a value of the wrong type, a bad value, a key this table does not know) gives one message
// naming the file, the line and the key, and nothing of that file is used. The runner loads the
// file before anything starts and installs the result with Config::setCurrent; game code reads
// Config::current(). The advert SDK and the analytics services never read it: they know nothing
// of this file, and the session hands each its part with handToServices(). Main thread only.
//
// Keys and identifiers are never written to the log: messages about a bad identifier name the key
// and never repeat the value, and the attribution key is held in a Secret that cannot be
// formatted by accident.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ads_sdk.h"
#include "platform/analytics_service.h"

namespace engine {

// A value that must never reach the log, a record or a dump. It has no stream or fmt operator on
// purpose; reveal() is spelt out at the one place that hands it to the service that needs it.
class Secret {
  public:
    Secret() = default;
    explicit Secret(std::string value) : m_value(std::move(value)) {}
    const std::string& reveal() const { return m_value; }
    bool empty() const { return m_value.empty(); }
    bool operator==(const Secret&) const = default;

  private:
    std::string m_value;
};

// One set of the five advert unit identifiers.
struct AdUnitIdSet {
    std::string banner;
    std::string mrec;
    std::string interstitial;
    std::string rewarded;
    std::string appOpen;
    bool operator==(const AdUnitIdSet&) const = default;
};

struct ConfigLoadResult;

struct Config {
    struct Ads {
        bool testAD = true;  // true: the test set of unit identifiers is used
        ScreenAnchor bannerPosition = ScreenAnchor::TopCenter;
        ScreenAnchor mediumRectanglePosition = ScreenAnchor::BottomCenter;
        AdUnitIdSet live;
        AdUnitIdSet test;
        std::string appOpenLoadId;
        // The names reported with every paid impression: the mediation product ("ad_platform" of
        // the analytics event) and its short name (the attribution record's mediation_platform).
        std::string mediationName;
        std::string mediationShortName;
        bool operator==(const Ads&) const = default;
    };
    struct App {
        std::string applicationId;
        std::string privacyPolicyUrl;  // http or https only
        bool operator==(const App&) const = default;
    };
    struct Analytics {
        Secret attributionAppKey;
        AnalyticsBehaviour service;
        AttributionBehaviour attribution;
        bool operator==(const Analytics&) const = default;
    };

    Ads ads;
    AdsSdkBehaviour adsSdk;
    App app;
    Analytics analytics;
    // The file the values came from; empty for the built-in defaults.
    std::filesystem::path source;

    bool operator==(const Config&) const = default;

    static Config defaults();

    // The built-in defaults overridden by the file. Nothing is installed; see setCurrent.
    static ConfigLoadResult loadFile(const std::filesystem::path& file);
    // The same for TOML text; `sourceName` stands for the file in messages.
    static ConfigLoadResult loadText(std::string_view text, std::string_view sourceName);

    // The configuration of this run: the built-in defaults until the runner installs a loaded one.
    static const Config& current();
    static void setCurrent(Config config);
    static void resetCurrent();

    // Gives the advert SDK and the analytics and attribution services of `engine` their settings.
    void handToServices(Engine& engine) const;
};

struct ConfigLoadResult {
    std::optional<Config> config;  // empty when the file was refused
    std::string error;             // "FILE:LINE: key 'a.b': what is wrong", or why the file cannot be read
    explicit operator bool() const { return config.has_value(); }
};

}  // namespace engine
