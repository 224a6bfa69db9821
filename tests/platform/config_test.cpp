// The configuration file: the shipped example is the built-in defaults, a good file overrides
// what it names, and every kind of bad file is refused whole with one message naming the file,
// the line and the key.
#include "platform/config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace engine;

namespace {

// From the source tree's root as the build names it: __FILE__ is relative to the build folder, so
// a path made from it would hold only where CTest runs the program.
const std::filesystem::path kExampleFile =
    std::filesystem::path(CITYDRIVE_SOURCE_DIR) / "config" / "citydrive.toml";

// Runs the loader's own form check, isHexIdentifier, over the values from Config::defaults().
// These come from code rather than a parsed file, so a mistyped built-in identifier shows up here.
// An identifier added to the configuration needs adding to these checks by hand.
TEST(Config, BuiltInIdentifiersHaveTheFormTheLoaderDemands) {
    const Config c = Config::defaults();
    // Both sets are checked whichever one testAD selects, since a file can switch to the other
    // with a single key.
    for (const AdUnitIdSet* set : {&c.ads.live, &c.ads.test})
        for (const std::string* id :
             {&set->banner, &set->mrec, &set->interstitial, &set->rewarded, &set->appOpen})
            EXPECT_TRUE(isHexIdentifier(*id)) << *id;
    EXPECT_TRUE(isHexIdentifier(c.ads.appOpenLoadId));
    // The attribution key is held in a wrapper rather than a plain string, so its text has to be
    // asked for with reveal().
    EXPECT_TRUE(isHexIdentifier(c.analytics.attributionAppKey.reveal()));
    EXPECT_EQ(c.ads.appOpenLoadId, c.ads.test.appOpen)
        << "with testAD the app-open load and show name one unit";
    // Looks for the name anywhere in the list, so reordering the built-in networks or adding more
    // does not break the test.
    bool admob = false;
    for (const AdNetwork& n : c.adsSdk.networks) admob = admob || n.name == "AdMob";
    EXPECT_TRUE(admob);
}

// Compares whole configurations with operator==, so changing a default in code means changing the
// example file in the same step, and the other way round.
TEST(Config, ExampleFileSpellsOutExactlyTheBuiltInDefaults) {
    ConfigLoadResult r = Config::loadFile(kExampleFile);
    ASSERT_TRUE(r) << r.error;
    Config expected = Config::defaults();
    // The source path is part of the comparison. A loaded configuration records the file it came
    // from, so the expected one must name the same path or the two would differ even with equal
    // settings.
    expected.source = kExampleFile;
    EXPECT_TRUE(*r.config == expected) << "config/citydrive.toml and Config::defaults() have drifted apart";
}

// Each override is paired with a neighbour the text leaves out, such as live.banner with
// live.mrec. That shows a table named in the file is merged key by key over the defaults instead
// of replacing them.
TEST(Config, GoodFileOverridesWhatItNamesAndKeepsTheRest) {
    ConfigLoadResult r = Config::loadText(R"(
# a test run: live units, adverts that never fill
[ads]
test_ad = false
banner_position = "bottom-right"
[ads.live]
banner = "00000000000000aa"
[ads.sdk]
init_seconds = 2        # an integer where seconds are read is fine
seed = 42
[ads.sdk.interstitial]
fill = false
revenue_usd = 0.5
[[ads.sdk.networks]]
name = "AdMob"
[[ads.sdk.networks]]
name = "Lumen Exchange"
weight = 2.5
[app]
privacy_policy_url = "http://example.org/privacy"
[analytics]
dependency_status = "Missing"
[analytics.attribution]
error_code = 7
)",
                                          "run.toml");
    // Stops the test here on failure, because the next line dereferences r.config.
    ASSERT_TRUE(r) << r.error;
    const Config& c = *r.config;
    const Config d = Config::defaults();
    EXPECT_FALSE(c.ads.testAD);
    // The text sets test_ad to false and gives no app_open_load_id, so the loader derives it from
    // the live set. [ads.live] overrides only the banner, so the expected value is still the
    // built-in live app-open unit.
    EXPECT_EQ(c.ads.appOpenLoadId, d.ads.live.appOpen) << "left out, the load unit follows the set in use";
    EXPECT_EQ(c.ads.bannerPosition, ScreenAnchor::BottomRight);
    EXPECT_EQ(c.ads.mediumRectanglePosition, d.ads.mediumRectanglePosition);
    EXPECT_EQ(c.ads.live.banner, "00000000000000aa");
    EXPECT_EQ(c.ads.live.mrec, d.ads.live.mrec);
    EXPECT_EQ(c.ads.test, d.ads.test);
    EXPECT_DOUBLE_EQ(c.adsSdk.initSeconds, 2.0);
    EXPECT_EQ(c.adsSdk.seed, 42u);
    EXPECT_FALSE(c.adsSdk.format(AdFormat::Interstitial).fill);
    EXPECT_DOUBLE_EQ(c.adsSdk.format(AdFormat::Interstitial).revenueUsd, 0.5);
    EXPECT_EQ(c.adsSdk.format(AdFormat::Interstitial).loadSeconds,
              d.adsSdk.format(AdFormat::Interstitial).loadSeconds);
    // Only the interstitial table turned fill off; the formats do not share the setting.
    EXPECT_TRUE(c.adsSdk.format(AdFormat::Rewarded).fill);
    ASSERT_EQ(c.adsSdk.networks.size(), 2u) << "a network list replaces the built-in one";
    // The first network gives no weight and gets 1, while the second keeps its stated 2.5.
    EXPECT_EQ(c.adsSdk.networks[0], (AdNetwork{"AdMob", 1}));
    EXPECT_EQ(c.adsSdk.networks[1], (AdNetwork{"Lumen Exchange", 2.5}));
    EXPECT_EQ(c.app.privacyPolicyUrl, "http://example.org/privacy");
    EXPECT_EQ(c.app.applicationId, d.app.applicationId);
    EXPECT_EQ(c.analytics.service.dependencyStatus, DependencyStatus::Missing);
    EXPECT_EQ(c.analytics.attribution.attributionErrorCode, 7);
    EXPECT_EQ(c.analytics.attributionAppKey, d.analytics.attributionAppKey);
    // For text loaded from memory, the source is the name given as the second argument to
    // loadText.
    EXPECT_EQ(c.source, std::filesystem::path("run.toml"));
}

// One refused text and the message expected for it. The name becomes part of the test's name, so
// it must be unique and made only of letters, digits and underscores.
struct BadCase {
    const char* name;
    const char* text;
    int line;
    // The full dotted path including the table, so fil under [ads.sdk] is ads.sdk.fil. Entries of
    // the network list carry no index.
    const char* key;
    const char* why;  // a piece of the message
};

class ConfigBadFile : public ::testing::TestWithParam<BadCase> {};

TEST_P(ConfigBadFile, IsRefusedWithOneMessageNamingFileLineAndKey) {
    const BadCase& c = GetParam();
    ConfigLoadResult r = Config::loadText(c.text, "bad.toml");
    ASSERT_FALSE(r) << "loaded a half-read configuration";
    const std::string prefix = "bad.toml:" + std::to_string(c.line) + ": key '" + c.key + "': ";
    // rfind with position 0 can match only at the very start, so this means "begins with". For
    // unknown_key the prefix is "bad.toml:3: key 'ads.sdk.fil': ".
    EXPECT_EQ(r.error.rfind(prefix, 0), 0u) << r.error;
    EXPECT_NE(r.error.find(c.why), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << "one line";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigBadFile,
    ::testing::Values(
        BadCase{"syntax", "[ads]\ntest_ad = true\nbanner_position = \"top-left\n", 3, "ads.banner_position",
                "syntax error"},
        BadCase{"syntax_header", "[ads]\ntest_ad = true\n[ads.live\nbanner = \"00000000000000aa\"\n", 3,
                "ads.live", "syntax error"},
        // Found by fuzzing: the parser's description quotes what it met, here a line break.
        BadCase{"cut_boolean", "[ads]\ntest_ad = t\n", 2, "ads.test_ad", "syntax error"},
        BadCase{"duplicate", "[app]\napplication_id = \"com.a.b\"\napplication_id = \"com.a.c\"\n", 3,
                "app.application_id", "syntax error"},
        BadCase{"short_hex", "[ads.live]\nbanner = \"3f9a1c7e5b2d408\"\n", 2, "ads.live.banner",
                "16 lowercase hexadecimal"},
        BadCase{"upper_hex", "[ads.test]\n\nrewarded = \"3F9A1C7E5B2D4086\"\n", 3, "ads.test.rewarded",
                "16 lowercase hexadecimal"},
        BadCase{"not_hex", "[ads]\napp_open_load_id = \"3f9a1c7e5b2d408g\"\n", 2, "ads.app_open_load_id",
                "16 lowercase hexadecimal"},
        BadCase{"app_open_of_the_test_set_with_the_live_set",
                "[ads]\ntest_ad = false\napp_open_load_id = \"4e5f60718293a4b5\"\n", 3,
                "ads.app_open_load_id", "'ads.live.app_open'"},
        BadCase{
            "app_open_other_than_the_test_sets",
            "[ads]\napp_open_load_id = \"e4a7093b6f1c2d58\"\n[ads.test]\napp_open = \"4e5f60718293a4b5\"\n",
            2, "ads.app_open_load_id", "'ads.test.app_open'"},
        BadCase{"empty_id", "[ads.live]\ninterstitial = \"\"\n", 2, "ads.live.interstitial",
                "16 lowercase hexadecimal"},
        BadCase{"attribution_key", "[analytics]\nattribution_app_key = \"9d3e6f1a2b8c405\"\n", 2,
                "analytics.attribution_app_key", "16 lowercase hexadecimal"},
        BadCase{"url_scheme", "[app]\nprivacy_policy_url = \"ftp://example.org/privacy\"\n", 2,
                "app.privacy_policy_url", "http:// or https://"},
        BadCase{"url_script", "[app]\nprivacy_policy_url = \"javascript:alert(1)\"\n", 2,
                "app.privacy_policy_url", "http:// or https://"},
        BadCase{"url_no_host", "[app]\nprivacy_policy_url = \"https:///privacy\"\n", 2,
                "app.privacy_policy_url", "http:// or https://"},
        BadCase{"unknown_key", "[ads.sdk]\ninit_seconds = 1\nfil = true\n", 3, "ads.sdk.fil", "unknown key"},
        BadCase{"unknown_table", "[ads.sdk.video]\nfill = true\n", 1, "ads.sdk.video", "unknown key"},
        BadCase{"unknown_top", "colour = \"red\"\n", 1, "colour", "unknown key"},
        BadCase{"wrong_type_bool", "[ads]\ntest_ad = \"yes\"\n", 2, "ads.test_ad", "expected a boolean"},
        BadCase{"wrong_type_seconds", "[ads.sdk.rewarded]\nload_seconds = \"1\"\n", 2,
                "ads.sdk.rewarded.load_seconds", "expected a number"},
        BadCase{"wrong_type_id", "[ads.live]\nbanner = 1234567890123456\n", 2, "ads.live.banner",
                "expected a string"},
        BadCase{"wrong_type_table", "ads = 3\n", 1, "ads", "expected a table"},
        BadCase{"negative_seconds", "[ads.sdk]\nrewarded_watch_seconds = -1\n", 2,
                "ads.sdk.rewarded_watch_seconds", "from 0 to 3600"},
        BadCase{"bad_anchor", "[ads]\nmrec_position = \"middle\"\n", 2, "ads.mrec_position",
                "one of top-left"},
        BadCase{"bad_status", "[analytics]\ndependency_status = \"available\"\n", 2,
                "analytics.dependency_status", "one of Available"},
        BadCase{"bad_app_id", "[app]\napplication_id = \"citydrive\"\n", 2, "app.application_id",
                "reverse-domain"},
        BadCase{"network_without_name", "[[ads.sdk.networks]]\nweight = 2\n", 1, "ads.sdk.networks.name",
                "needs a name"},
        BadCase{"network_unknown_key", "[[ads.sdk.networks]]\nname = \"A\"\nshare = 2\n", 3,
                "ads.sdk.networks.share", "unknown key"},
        BadCase{"networks_all_zero", "[[ads.sdk.networks]]\nname = \"A\"\nweight = 0\n", 1,
                "ads.sdk.networks.weight", "above 0"}),
    [](const ::testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });

// The two texts fail at different stages: the first parses but has capital digits, the second
// lacks its closing quote and is a syntax error. Neither message may quote the value, though both
// must still name the key.
TEST(Config, MessagesAboutIdentifiersNeverRepeatTheValue) {
    for (const char* text : {"[analytics]\nattribution_app_key = \"9D27FD5ED70E60FD\"\n",
                             "[analytics]\nattribution_app_key = \"9D27FD5ED70E60FD\n"}) {
        ConfigLoadResult r = Config::loadText(text, "bad.toml");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error.find("9D27FD5ED70E60FD"), std::string::npos) << r.error;
        EXPECT_NE(r.error.find("analytics.attribution_app_key"), std::string::npos) << r.error;
    }
}

TEST(Config, MissingOrUnreadableFileIsNamed) {
    const std::filesystem::path missing =
        std::filesystem::temp_directory_path() / "citydrive-no-such-config.toml";
    ConfigLoadResult r = Config::loadFile(missing);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error.find(missing.string()), std::string::npos) << r.error;

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "citydrive-config-test";
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "lines.toml";
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before loadFile opens it.
    std::ofstream(file) << "[ads]\n\n\ntest_ad = 1\n";
    r = Config::loadFile(file);
    ASSERT_FALSE(r);
    // The three lines before the key, two of them blank, are counted, giving 4. The prefix holds
    // the whole path as passed in, not just the file name.
    EXPECT_EQ(r.error.rfind(file.string() + ":4: key 'ads.test_ad': ", 0), 0u) << r.error;

    // A folder, and a file whose every read fails (the kernel answers EIO at offset 0): both read
    // as empty through a stream, which would start the game on the defaults without a word.
    struct Unreadable {
        std::filesystem::path path;
        const char* why;
    };
    // Both paths exist, so a check for existence alone would let them through; the message must
    // give the reason as well as the path.
    for (const Unreadable& u :
         {Unreadable{dir, "it is a folder"}, Unreadable{"/proc/self/mem", "Input/output error"}}) {
        SCOPED_TRACE(u.path.string());
        r = Config::loadFile(u.path);
        ASSERT_FALSE(r) << "loaded the defaults from " << u.path;
        EXPECT_NE(r.error.find(u.path.string()), std::string::npos) << r.error;
        EXPECT_NE(r.error.find(u.why), std::string::npos) << r.error;
    }
    // Removed only now, because the loop above loads the folder itself as one of its cases.
    std::filesystem::remove_all(dir);
}

// The current configuration is shared by the whole process. Resetting first keeps the test
// independent of what ran before it, and the reset at the end stops the changed copy from reaching
// later tests.
TEST(Config, CurrentIsTheDefaultsUntilAnotherIsInstalled) {
    Config::resetCurrent();
    EXPECT_TRUE(Config::current() == Config::defaults());
    Config c = Config::defaults();
    // testAD is true by default, so false can be seen only if the installed copy is really the one
    // in use.
    c.ads.testAD = false;
    Config::setCurrent(c);
    EXPECT_FALSE(Config::current().ads.testAD);
    Config::resetCurrent();
    EXPECT_TRUE(Config::current().ads.testAD);
}

}  // namespace
