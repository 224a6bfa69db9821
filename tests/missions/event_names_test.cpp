// The analytics events of the city, played through in one scripted session of the real game: every
// event that driving and the missions log arrives under its exact name at its moment, and nothing
// the game logs carries a name the analytics dashboards do not know. A misspelt name fails no
// behaviour test, but it silently empties a dashboard.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/played_session.h"

namespace {

// Every event name the game may send; two carry a car index.
const std::set<std::string> kCatalogue = {
    "vmtq_garage",
    "Velmo_SettingOpen",
    "Velmo_SettingClose",
    "vmtq_storeopen",
    "vmtq_storeclose",
    "Velmo_StoreOpen_Vip",
    "Velmo_ExitPanelOpen",
    "Velmo_ExitPanelClose",
    "Velmo_GameExitDone",
    "vmtq_storerewardgiven",
    "vmtq_dailyrewardopen",
    "vmtq_carselection",
    "vmtq_speedcamera_checked",
    "vmtq_mission_popup_on",
    "vmtq_speedmissionstart",
    "vmtq_jumpmissionstart",
    "vmtq_mission_deny",
    "vmtq_speedmissionsuccess",
    "vmtq_jumpmissionsuccess",
    "vmtq_speedmissionfailed",
    "vmtq_jumpmissionfailed",
    "impressionCall",
    "ad_impression",
};

bool inCatalogue(const std::string& name) {
    static const std::regex indexed("(Velmo_TestDriveSelectedCar_|Velmo_eSelectedCar_)(0|[1-9][0-9]*)");
    return kCatalogue.count(name) > 0 || std::regex_match(name, indexed);
}

// One session: a jump mission lost on its clock, a speed mission won, an offer refused, a jump
// mission won on three drops, a speed mission lost on its clock, a speed camera passed. Each step
// checks the count it must have raised, so an event sent at the wrong moment fails where it happens.
constexpr const char* kSession = R"(allow error "[error] Ads: 2"
frames 1
load GamePlay
frames 2
enter nearest
mission offer 3
expect event vmtq_mission_popup_on count 1
mission accept
until Missions/LostPanel shown max 130
expect event vmtq_jumpmissionfailed count 0
mission close
expect event vmtq_jumpmissionfailed count 1
teleport @car -166.5 0.6 -330 0
mission offer 0
expect event vmtq_mission_popup_on count 2
mission accept
expect event vmtq_speedmissionstart count 1
seconds 2.1
drive 1 0
until Missions/WinPannel/SpeedWinPopup shown max 25
expect event vmtq_speedmissionsuccess count 0
mission close
expect event vmtq_speedmissionsuccess count 1
drive 0 0 1
seconds 3
mission offer 4
expect event vmtq_mission_popup_on count 3
mission refuse
expect event vmtq_mission_deny count 1
mission offer 3
mission accept
expect event vmtq_jumpmissionstart count 2
seconds 2.2
teleport @car -166.5 15 -300 0
seconds 3
teleport @car -166.5 15 -300 0
seconds 4
teleport @car -166.5 15 -300 0
until Missions/WinPannel/JumpWinPopup shown max 10
mission close
expect event vmtq_jumpmissionsuccess count 1
drive 0 0 1
seconds 3
mission offer 0
mission accept
until Missions/LostPanel shown max 40
expect event vmtq_speedmissionfailed count 0
mission close
expect event vmtq_speedmissionfailed count 1
teleport @car -166.5 0.6 -300 0
drive 1 0
press HUD/CarData/Nitro
until HUD/SpeedCheck shown max 15
expect event vmtq_speedcamera_checked
dump
)";

TEST(EventNames, TheCitysEventsArriveUnderTheirNamesAndNoOtherNameIsSent) {
    PlayedSession game;
    ASSERT_TRUE(game.boot());
    game.play(kSession, "events.txt");
    if (HasFatalFailure()) return;

    const std::string text = game.out.str();
    const std::size_t end = text.find_last_not_of('\n');
    const std::size_t start = text.rfind('\n', end);
    const nlohmann::json dump =
        nlohmann::json::parse(text.substr(start == std::string::npos ? 0 : start + 1, end + 1));
    std::map<std::string, int> seen;
    for (const auto& ev : dump.at("events")) ++seen[ev.at("name").get<std::string>()];

    for (const char* name : {"vmtq_speedcamera_checked", "vmtq_mission_popup_on", "vmtq_speedmissionstart",
                             "vmtq_jumpmissionstart", "vmtq_mission_deny", "vmtq_speedmissionsuccess",
                             "vmtq_jumpmissionsuccess", "vmtq_speedmissionfailed", "vmtq_jumpmissionfailed"})
        EXPECT_GE(seen[name], 1) << name << " never sent";
    for (const auto& [name, count] : seen) EXPECT_TRUE(inCatalogue(name)) << "unknown event name " << name;
}

TEST(EventNames, TheCatalogueCheckKnowsTheIndexedNames) {
    EXPECT_TRUE(inCatalogue("Velmo_eSelectedCar_0"));
    EXPECT_TRUE(inCatalogue("Velmo_TestDriveSelectedCar_4"));
    EXPECT_FALSE(inCatalogue("Velmo_eSelectedCar_"));
    EXPECT_FALSE(inCatalogue("Velmo_eSelectedCar_04"));
    EXPECT_FALSE(inCatalogue("vmtq_speedmissionsucces"));
}

}  // namespace
