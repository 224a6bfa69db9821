// The `missions` dump section in the real gameplay scene: during a drift it carries the drift's
// points and multiplier, the same the drift boxes show.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "support/main_run.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(MissionsDump, CarriesTheDriftsPointsAndMultiplierAsTheScreenShowsThem) {
    const fs::path root = scratch_dir::make("citydrive-missions-dump");
    // Before the drift, then two and six seconds into a scoring one (the drift ground's kick and
    // full lock, as tests/scripts/drift_above_100.txt drives it).
    std::ofstream(root / "s.txt")
        << "allow error \"[error] Ads: 2\"\nframes 1\nload GamePlay\nframes 2\n"
           "enter nearest\npress HUD/CarData/ModeDrift\n"
           "teleport @car -480 0.6 40 90\nseconds 1\ndump\n"
           "velocity @car 25 0 0\ndrive 1 0\nseconds 1\ndrive 1 1 0 1\nseconds 0.4\n"
           "drive 1 1 0 0.3\nseconds 2.5\ndump\nseconds 4.5\ndump\n";
    const main_run::Ran r = main_run::run({"--headless", "--script", (root / "s.txt").string(), "--data-dir",
                                           (root / "data").string(), "--fresh-data"});
    fs::remove_all(root);
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<nlohmann::json> dumps;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.front() == '{') dumps.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(dumps.size(), 3u) << r.out;

    const nlohmann::json& idle = dumps[0]["missions"];
    EXPECT_EQ(idle["driftPoints"], 0.0) << idle;
    EXPECT_EQ(idle["driftMultiplier"], 1.0) << idle;
    double lastPoints = 0;
    for (std::size_t i = 1; i < dumps.size(); ++i) {
        const nlohmann::json& m = dumps[i]["missions"];
        const nlohmann::json& texts = dumps[i]["texts"];
        ASSERT_TRUE(m.contains("driftPoints") && m["driftPoints"].is_number()) << m;
        const double points = m["driftPoints"].get<double>(), multiplier = m["driftMultiplier"].get<double>();
        EXPECT_GT(points, lastPoints) << "the points grow during the drift";
        EXPECT_GT(multiplier, 1.0);
        lastPoints = points;
        // The live boxes show them: the points without decimals, the multiplier with one.
        ASSERT_TRUE(texts.contains("HUD/DriftPointBG/Points")) << texts;
        EXPECT_NEAR(std::stod(texts["HUD/DriftPointBG/Points"].get<std::string>()), points, 1.0);
        const std::string shownMultiplier = texts["HUD/MultiplierBG/Multiplier"].get<std::string>();
        EXPECT_NEAR(std::stod(shownMultiplier.substr(1)), multiplier, 0.051) << shownMultiplier;
    }
}

}  // namespace
