// The runner's driving commands played on the test ground, as a script plays them: the inputs a
// drive line holds, placing objects and pushing bodies, the @car and @player aliases, the two
// assertions on the driven car, and the runner's own lap driver.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/runner/runner.h"
#include "platform/log.h"
#include "support/main_run.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

struct Played {
    int code;
    std::string out;
    std::string err;
    std::vector<nlohmann::json> dumps;
};

class DrivingCommands : public testing::Test {
  protected:
    void SetUp() override { root = scratch_dir::make("citydrive-driving"); }
    void TearDown() override { fs::remove_all(root); }

    Played play(const std::string& text, const std::string& scene = "TestGround") {
        const fs::path script = root / "s.txt";
        std::ofstream(script) << text;
        main_run::Ran r = main_run::run({"--headless", "--script", script.string(), "--data-dir",
                                         (root / "data").string(), "--fresh-data", "--scene", scene});
        Played p{r.code, std::move(r.out), std::move(r.err), {}};
        std::istringstream lines(p.out);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line.front() == '{') p.dumps.push_back(nlohmann::json::parse(line));
        return p;
    }

    fs::path root;
};

float at(const nlohmann::json& v, int i) { return v.at(i).get<float>(); }

// Metres from the test ground's inner road ring (the square of half-size 80), for a point beside
// one of its sides.
float offInnerRing(const nlohmann::json& pos) {
    return std::fabs(std::max(std::fabs(at(pos, 0)), std::fabs(at(pos, 2))) - 80.f);
}

TEST_F(DrivingCommands, DriveHoldsItsInputsUntilTheNextDriveLine) {
    const Played p = play(
        "frames 1\n"
        "drive 1 0\n"
        "seconds 3\n"
        "dump\n"
        "seconds 1\n"
        "dump\n"
        "drive 1 -1\n"
        "seconds 1\n"
        "dump\n"
        "drive 0 0 1\n"
        "seconds 1.5\n"
        "dump\n"
        "seconds 3.5\n"
        "dump\n"
        "drive 0 0 0 1\n"
        "seconds 3\n"
        "drive 1 0 0 0 1\n"
        "seconds 1\n"
        "dump\n"
        "drive 1 0\n"
        "seconds 0.5\n"
        "dump\n");
    ASSERT_EQ(p.code, 0) << p.err;
    ASSERT_EQ(p.dumps.size(), 7u);
    const nlohmann::json &pulled = p.dumps[0]["car"], &later = p.dumps[1]["car"], &turned = p.dumps[2]["car"],
                         &braking = p.dumps[3]["car"], &reversing = p.dumps[4]["car"],
                         &boosted = p.dumps[5]["car"], &still = p.dumps[6]["car"];

    // Full throttle, straight: north up the field, faster with every line that leaves it held.
    EXPECT_GT(pulled["speed"].get<float>(), 30.f);
    EXPECT_GT(at(pulled["position"], 2), 10.f);
    EXPECT_NEAR(at(pulled["position"], 0), 0.f, 0.5f);
    EXPECT_GT(later["speed"].get<float>(), pulled["speed"].get<float>());
    // Steer -1 is left: the heading turns anticlockwise from north, and the car goes west.
    EXPECT_GT(turned["heading"].get<float>(), 270.f);
    EXPECT_LT(turned["heading"].get<float>(), 355.f);
    EXPECT_LT(at(turned["position"], 0), at(later["position"], 0) - 1.f);
    // The brake slows it; held at a standstill it selects reverse and backs away.
    EXPECT_LT(braking["speed"].get<float>(), turned["speed"].get<float>() - 20.f);
    EXPECT_EQ(braking["direction"], 1);
    EXPECT_EQ(reversing["direction"], -1);
    EXPECT_EQ(reversing["gear"], -1);
    EXPECT_GT(reversing["speed"].get<float>(), 3.f);
    // BOOST with full throttle burns nitro; a later drive line without BOOST keeps it held.
    EXPECT_LT(boosted["nitro"].get<float>(), 90.f);
    EXPECT_LT(still["nitro"].get<float>(), boosted["nitro"].get<float>() - 5.f);
}

TEST_F(DrivingCommands, TeleportPlacesAndStopsTheBodyAndVelocitySetsIt) {
    const Played p = play(
        "frames 1\n"
        "drive 1 0\n"
        "seconds 3\n"
        "drive 0 0\n"
        "teleport @car 10 0.9 -20 90\n"
        "dump\n"
        "frames 1\n"
        "dump\n"
        "velocity @car 0 0 20\n"
        "frames 1\n"
        "dump\n"
        "velocity TestCar/WheelFrontLeft 0 0 -10\n"
        "frames 1\n"
        "dump\n"
        "teleport @player 5 0.05 5 180\n"
        "teleport Wall 40 1.5 70\n"
        "frames 2\n"
        "dump\n"
        "expect near Wall 40 1.5 70 within 0.001\n");
    ASSERT_EQ(p.code, 0) << p.err;
    ASSERT_EQ(p.dumps.size(), 5u);
    const nlohmann::json& placed = p.dumps[0]["car"];
    EXPECT_EQ(placed["position"], nlohmann::json::array({10.0, 0.9, -20.0}))
        << "placed before any frame runs";
    EXPECT_NEAR(placed["heading"].get<float>(), 90.f, 0.01f);
    EXPECT_LT(p.dumps[1]["car"]["speed"].get<float>(), 2.f) << "the body stopped dead where it was put";
    EXPECT_NEAR(p.dumps[2]["car"]["speed"].get<float>(), 72.f, 2.f) << "20 m/s";
    EXPECT_GT(at(p.dumps[2]["car"]["position"], 2), -20.f + 0.1f) << "and it moves";
    EXPECT_NEAR(p.dumps[3]["car"]["speed"].get<float>(), 36.f, 2.f)
        << "a wheel's path pushes the body above it";
    const nlohmann::json& walker = p.dumps[4]["player"];
    EXPECT_NEAR(at(walker["position"], 0), 5.f, 0.05f);
    EXPECT_NEAR(at(walker["position"], 2), 5.f, 0.05f);
    EXPECT_NEAR(walker["heading"].get<float>(), 180.f, 0.5f);
}

// Each script's last line holds or fails; a failure names what was found.
TEST_F(DrivingCommands, AssertionsAndAliasesHoldOrFailNamingWhatWasFound) {
    struct Case {
        const char* scene;
        const char* lines;
        int code;
        const char* message;  // in stderr; empty: none expected
    };
    const Case cases[] = {
        {"TestGround", "drive 1 0\nseconds 3\nexpect speed above 30", 0, ""},
        {"TestGround", "drive 1 0\nseconds 3\nexpect speed below 30", 1, "the driven car does 4"},
        {"TestGround", "seconds 1\nexpect speed above 1", 1, "the driven car does 0.0 km/h"},
        {"TestGround", "teleport @car 10 0.9 -20\nexpect near @car 10 0.9 -20 within 0.001", 0, ""},
        {"TestGround", "teleport @car 10 0.9 -20\nexpect near @car 12 0.9 -20", 1,
         "@car stands at (10.00, 0.90, -20.00), 2.00 m away"},
        {"TestGround", "teleport @car 10 0.9 -20\nexpect near @car 12 0.9 -20 within 2.5", 0, ""},
        {"TestGround", "frames 1\nexpect near @player -12 0 -12 within 0.1", 0, ""},
        {"TestGround", "frames 1\nexpect near @player -12 0 -11", 1, "@player stands at (-12.00"},
        {"TestGround", "velocity Wall 0 0 1", 3, "Wall has no Rigidbody on it or above it"},
        // Where no car is driven and no one walks, the aliases find nothing.
        {"Launch", "teleport @car 0 0 0", 3, "@car: no car is driven"},
        {"Launch", "velocity @car 0 0 1", 3, "@car: no car is driven"},
        {"Launch", "expect near @car 0 0 0 within 1000", 1, "@car: no car is driven"},
        {"Launch", "expect speed below 1000", 1, "no car is driven"},
        {"Launch", "teleport @player 0 0 0", 3, "@player: no walking character is shown"},
        {"Launch", "lap", 3, "lap: the scene has no road network"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + ": " + c.lines);
        const Played p = play(std::string("allow error \"[error] Ads: 2\"\n") + c.lines + "\n", c.scene);
        EXPECT_EQ(p.code, c.code) << p.err;
        if (*c.message) {
            EXPECT_NE(p.err.find(c.message), std::string::npos) << p.err;
        }
    }
}

// Lap after lap from where the last one stopped: each goes round the ring the car drives on (the
// other direction's ring runs 4 m outside it), says it finished, and brings the car to rest on
// its lane, facing on round the ring, where the handbrake holds it.
TEST_F(DrivingCommands, TwentyLapsInARowEachEndOnTheLaneAndSaySo) {
    constexpr int kLaps = 20;
    std::string script = "frames 30\n";
    for (int i = 0; i < kLaps; ++i) script += "lap max 150\ndump\n";
    script += "seconds 5\ndump\n";
    const Played p = play(script);
    ASSERT_EQ(p.code, 0) << p.err.substr(p.err.size() > 3000 ? p.err.size() - 3000 : 0);
    ASSERT_EQ(p.dumps.size(), static_cast<std::size_t>(kLaps + 1));

    int finished = 0;
    for (std::size_t at = 0; (at = p.err.find("Lap: finished: round the ", at)) != std::string::npos; ++at) {
        ++finished;
        EXPECT_EQ(p.err.compare(at, 34, "Lap: finished: round the 640 m loo"), 0)
            << "the inner ring, every time: " << p.err.substr(at, 120);
    }
    EXPECT_EQ(finished, kLaps);

    for (int i = 0; i < kLaps; ++i) {
        SCOPED_TRACE("after lap " + std::to_string(i + 1));
        const nlohmann::json& car = p.dumps[static_cast<std::size_t>(i)]["car"];
        EXPECT_LT(car["speed"].get<float>(), 1.f);
        EXPECT_EQ(car["direction"], 1) << "stopped, not reversing";
        EXPECT_LT(offInnerRing(car["position"]), 1.f) << car["position"];
        // The inner ring runs clockwise seen from above: north on the west side, east on the
        // north side, and so on; the car faces on along it.
        const float x = at(car["position"], 0), z = at(car["position"], 2);
        const float along = std::fabs(x) > std::fabs(z) ? (x < 0 ? 0.f : 180.f) : (z > 0 ? 90.f : 270.f);
        const float heading = car["heading"].get<float>();
        EXPECT_LT(std::fabs(std::remainder(heading - along, 360.f)), 15.f) << "heading " << heading;
    }
    const nlohmann::json &last = p.dumps[kLaps - 1]["car"], &held = p.dumps[kLaps]["car"];
    EXPECT_LT(held["speed"].get<float>(), 0.5f);
    for (int i : {0, 2})
        EXPECT_NEAR(at(held["position"], i), at(last["position"], i), 0.2f) << "the handbrake holds it";
}

}  // namespace
