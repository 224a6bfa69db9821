// The executable's entry, run in-process: options, the data folder, the preference store's lock,
// bad input refused before anything is touched, the demo, and exit codes.
#include "app/runner/runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>

#include "app/runner/data_folder.h"
#include "app/runner/options.h"
#include "app/runner/session.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "support/main_run.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

using main_run::Ran;

// Tests that give no window pass a default WindowHost; the window tests fill in `built` and `run`
// on one of their own.
Ran runMain(std::vector<std::string> args, const citydrive::WindowHost& window = {}) {
    return main_run::run(std::move(args), window);
}

// Sets an environment variable for the life of the object.
class EnvVar {
  public:
    // The old value is copied into m_old before setenv or unsetenv runs, because the pointer
    // getenv returns may not outlive the change. A null `value` removes the variable for the life
    // of the object, which is how a test plays a machine without HOME.
    EnvVar(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // Puts the environment back as it was found: a variable that did not exist before is removed
    // again, not left as an empty string. The environment belongs to the whole process, so without
    // this one test's folders would leak into the next.
    ~EnvVar() {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* m_name;
    // Empty when the variable was not set at all, which differs from a variable set to an empty
    // text.
    std::optional<std::string> m_old;
};

// Gives each test a scratch folder. Scripts, configurations and link targets lie in `root`, beside
// the data folder and not in it, so a run with --fresh-data cannot empty away its own input.
class Runner : public testing::Test {
  protected:
    void SetUp() override {
        root = scratch_dir::make("citydrive-runner");
        // Only named here, not created: a test starts without a data folder unless it makes one,
        // calls seedData or lets a run create it.
        data = root / "data";
    }
    void TearDown() override { fs::remove_all(root); }

    // The stream is a temporary that closes at the end of its statement, so the text is on disk
    // before the path is handed to a run. A file of the same name is overwritten.
    std::string write(const std::string& name, const std::string& text) {
        fs::path p = root / name;
        std::ofstream(p) << text;
        return p.string();
    }
    // A file of `bytes` bytes (spaces, which parse as blank lines and an empty configuration).
    std::string sized(const std::string& name, std::size_t bytes) {
        // The first write only creates the file and yields its path; the second opens it again and
        // fills it to the exact size.
        const std::string p = write(name, "");
        std::ofstream(p, std::ios::binary) << std::string(bytes, ' ');
        return p;
    }

    // A data folder as an earlier run leaves it: the mark, a stored preference, another file.
    void seedData() {
        // The order matters: the folder and its mark are made first, then the store is opened in
        // it. A failed ASSERT here leaves only this helper, not the calling test. The store is
        // local, so it is let go on return and a following run can take its lock.
        std::string error;
        ASSERT_TRUE(citydrive::prepareDataDir(data, error)) << error;
        auto opened = engine::PrefsStore::open(data);
        ASSERT_TRUE(opened.store) << opened.message;
        opened.store->setInt("coins", 900);
        std::ofstream(data / "analytics.jsonl") << "{}\n";
    }
    // Checks both ways of losing data: a folder that was emptied lacks the extra file, and a store
    // that was replaced gives the default -1 instead of 900. It opens the store itself, so call it
    // only when the test holds no store on the folder.
    void expectDataKept() {
        EXPECT_TRUE(fs::exists(data / "analytics.jsonl"));
        auto opened = engine::PrefsStore::open(data);
        ASSERT_TRUE(opened.store) << opened.message;
        EXPECT_EQ(opened.store->getInt("coins", -1), 900);
    }

    // `data` lies inside `root`, so removing `root` in TearDown clears both.
    fs::path root, data;
};

// ---- bad input ---------------------------------------------------------------------------------------

struct BadInput {
    // Becomes the end of the test's name, so it must be unique in the table and consist of
    // letters, digits and underscores.
    const char* name;
    // Placeholders are needed because the table is built before any fixture has a scratch folder;
    // the test swaps each one for a real path.
    std::vector<std::string> args;  // {script} and {config} stand for files the test writes
    // A part of the expected stderr text. "{bad-script}:2:" and "{config}" are replaced by text
    // with the real path before the search.
    const char* message;
};

class RunnerBadInput : public Runner, public testing::WithParamInterface<BadInput> {};

// Runs one row of the table against a folder that already holds progress, and demands the
// bad-input code, the message on stderr, an empty stdout and unchanged data.
TEST_P(RunnerBadInput, IsRefusedWithOneMessageAndTheDataFolderStaysAsItWas) {
    seedData();
    const std::string goodScript = write("ok.txt", "frames 1\n");
    const std::string badScript = write("bad.txt", "frames 1\nframes x\n");
    const std::string badConfig = write("bad.toml", "[ads]\ntest_ad = \"yes\"\n");
    // --fresh-data is part of every case on purpose: if the input were checked only after the
    // folder had been emptied, expectDataKept would find the loss.
    std::vector<std::string> args = {"--headless", "--data-dir", data.string(), "--fresh-data"};
    // Takes a copy of each argument, since a placeholder is overwritten in place. Arguments that
    // are no placeholder pass through unchanged, and files for special cases are made only when a
    // row asks for them.
    for (std::string a : GetParam().args) {
        if (a == "{script}") a = goodScript;
        if (a == "{bad-script}") a = badScript;
        // At the default 1/60 s a frame, 1e12 seconds would be 6e13 frames.
        if (a == "{huge-script}") a = write("huge.txt", "frames 1\nseconds 1e12\n");
        if (a == "{config}") a = badConfig;
        // 16 << 20 is 16,777,216 bytes, so this file is one byte over the 16 MB limit: the
        // smallest size that must be refused.
        if (a == "{large-script}") a = sized("large.txt", (std::size_t{16} << 20) + 1);
        // The same edge for the configuration: 1 << 20 is 1,048,576 bytes, and one more is too
        // many.
        if (a == "{large-config}") a = sized("large.toml", (std::size_t{1} << 20) + 1);
        if (a == "{pipe}") {
            // Nothing ever writes to this pipe, so an ordinary blocking open for reading would
            // hang the test. The case passes only if the kind of file is looked at first.
            a = (root / "pipe").string();
            ::mkfifo(a.c_str(), 0600);
        }
        // The missions run from 0 to 5, so 6 is the first number past the end.
        if (a == "{offer-out-of-range}") a = write("offer.txt", "frames 1\nmission offer 6\n");
        if (a == "{late-replay-head}")
            a = write("late.txt",
                      "frames 1\nreplay seed 1 clock 2024-01-01T12:00:00+00:00 scene Launch memory 64\n");
        args.push_back(a);
    }
    Ran r = runMain(args);
    EXPECT_EQ(r.code, citydrive::kExitBadInput);
    std::string message = GetParam().message;
    // The fault stands on the second line of bad.txt, hence ":2:". The full text can only be put
    // together here, where the scratch path is known.
    if (message == "{bad-script}:2:") message = badScript + ":2: bad number 'x' for N";
    if (message == "{config}") message = badConfig;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    expectDataKept();
}

// Each row is added after --headless, --data-dir and --fresh-data, so --record meets a run without
// a window. A row should hold one fault only: the unknown option comes with a good script, so that
// --turbo alone can be the cause. The message for 1e-9 shows 1e-09 because it prints the parsed
// number, not the typed text.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerBadInput,
    testing::Values(
        BadInput{"missing_script",
                 {"--script", "/nonexistent/x.txt"},
                 "--script /nonexistent/x.txt: cannot read the file"},
        BadInput{"script_folder", {"--script", "/tmp"}, "--script /tmp: cannot read the file"},
        BadInput{"broken_script", {"--script", "{bad-script}"}, "{bad-script}:2:"},
        BadInput{"unknown_option", {"--script", "{script}", "--turbo"}, "--turbo"},
        BadInput{"bad_seed", {"--seed", "-4"}, "--seed"},
        BadInput{"bad_frame_time", {"--frame-time", "0"}, "--frame-time"},
        BadInput{"bad_memory", {"--device-memory-mb", "0"}, "--device-memory-mb"},
        BadInput{"bad_clock_text", {"--clock", "yesterday"}, "--clock 'yesterday'"},
        BadInput{"bad_clock_date",
                 {"--clock", "2024-02-30T10:00:00+00:00"},
                 "--clock '2024-02-30T10:00:00+00:00'"},
        BadInput{"unknown_scene", {"--scene", "Moon"}, "--scene 'Moon': no scene bears that name"},
        BadInput{"bad_config", {"--config", "{config}"}, "{config}"},
        BadInput{"missing_config", {"--config", "/nonexistent/c.toml"}, "/nonexistent/c.toml"},
        BadInput{"config_folder",
                 {"--config", "/tmp"},
                 "/tmp: cannot read the configuration file: it is a folder"},
        BadInput{"screenshot_into_a_missing_folder",
                 {"--screenshot", "/nonexistent/shot.png"},
                 "--screenshot /nonexistent/shot.png: the folder /nonexistent does not exist"},
        BadInput{"screenshot_in_a_format_not_written",
                 {"--screenshot", "/tmp/shot.jpg"},
                 "--screenshot /tmp/shot.jpg: the picture is written as PNG only"},
        BadInput{"seconds_beyond_a_frame_count", {"--script", "{huge-script}"}, "bad number '1e12' for S"},
        // Endless or huge input is refused before it is read whole.
        BadInput{"script_endless_device",
                 {"--script", "/dev/zero"},
                 "--script /dev/zero: cannot read the file: it is a device, not a regular file"},
        BadInput{
            "script_pipe", {"--script", "{pipe}"}, "cannot read the file: it is a pipe, not a regular file"},
        BadInput{"script_larger_than_its_limit",
                 {"--script", "{large-script}"},
                 "cannot read the file: it is larger than 16 MB"},
        BadInput{"config_endless_device",
                 {"--config", "/dev/zero"},
                 "/dev/zero: cannot read the configuration file: it is a device, not a regular file"},
        BadInput{"config_larger_than_its_limit",
                 {"--config", "{large-config}"},
                 "cannot read the configuration file: it is larger than 1 MB"},
        // A frame time that would make `seconds 1` a billion frames, or a frame a leap.
        BadInput{"frame_time_too_short",
                 {"--frame-time", "1e-9"},
                 "--frame-time 1e-09: a number of seconds from 0.001 to 1"},
        BadInput{"frame_time_just_short", {"--frame-time", "0.0009"}, "--frame-time 0.0009"},
        BadInput{"frame_time_too_long", {"--frame-time", "1.5"}, "--frame-time 1.5"},
        BadInput{"record_without_a_window",
                 {"--record", "/tmp/run.txt"},
                 "--record writes down a played window run, and this run has no window (--headless)"},
        BadInput{"replay_head_after_the_run_began",
                 {"--script", "{late-replay-head}"},
                 ":2: a replay line belongs to the script's head, before every other command"},
        // Refused at parse time, before the first line runs.
        BadInput{"mission_out_of_range",
                 {"--script", "{offer-out-of-range}"},
                 ":2: mission 6 is not one of the game's missions 0..5"}),
    [](const testing::TestParamInfo<BadInput>& i) { return std::string(i.param.name); });

TEST_F(Runner, FreshDataWithoutDataDirIsRefusedAndTouchesNothing) {
    // Points the default data folder into the scratch folder, so that even a run that wrongly
    // emptied it could not reach the real one of whoever runs the tests. setenv copies the text,
    // so the temporary path may go at once.
    EnvVar xdg("XDG_DATA_HOME", (root / "xdg").c_str());
    fs::create_directories(root / "xdg" / "citydrive");
    std::ofstream(root / "xdg" / "citydrive" / "keep") << "x";
    Ran r = runMain({"--headless", "--fresh-data"});
    EXPECT_EQ(r.code, citydrive::kExitBadInput);
    EXPECT_NE(r.err.find("--fresh-data empties only a folder named with --data-dir"), std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::exists(root / "xdg" / "citydrive" / "keep"));
}

TEST_F(Runner, FreshDataRefusesAFolderThatIsNotADataFolder) {
    fs::create_directories(data);
    // The folder exists and holds a foreign file but no mark, so nothing shows that the game made
    // it and --fresh-data must not empty it.
    std::ofstream(data / "thesis.odt") << "years of work";
    Ran r = runMain({"--headless", "--data-dir", data.string(), "--fresh-data"});
    EXPECT_EQ(r.code, citydrive::kExitBadInput);
    EXPECT_NE(r.err.find("is not a citydrive data folder"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(data / "thesis.odt"));
}

// The lock is held by this very process, as the run is in-process too; it must therefore also shut
// out a second open from the same process.
TEST_F(Runner, ALockedDataFolderStopsTheRunWithExitTwo) {
    seedData();
    auto held = engine::PrefsStore::open(data);
    ASSERT_TRUE(held.store);
    // A script's run: the demo plays on a folder of its own inside the data folder.
    const std::string script = write("one.txt", "frames 1\n");
    // The second round shows that the lock is taken before --fresh-data empties anything:
    // otherwise the run would be refused but analytics.jsonl would already be gone.
    for (bool fresh : {false, true}) {
        std::vector<std::string> args = {"--headless", "--script", script, "--data-dir", data.string()};
        if (fresh) args.push_back("--fresh-data");
        Ran r = runMain(args);
        EXPECT_EQ(r.code, citydrive::kExitBadInput) << "fresh " << fresh;
        EXPECT_NE(r.err.find("another citydrive is already running"), std::string::npos) << r.err;
    }
    // Read through the store still held; expectDataKept would try to open a second one and be
    // stopped by the same lock.
    EXPECT_EQ(held.store->getInt("coins", -1), 900);
    EXPECT_TRUE(fs::exists(data / "analytics.jsonl"));
}

// ---- runs --------------------------------------------------------------------------------------------

TEST_F(Runner, PreferencesLastFromRunToRunUntilFreshData) {
    // Three runs share one folder: the first stores the value, the second finds it without
    // --fresh-data, the third finds it gone with it.
    const std::string set = write("set.txt", "pref int coins 5\n");
    const std::string kept = write("kept.txt", "expect pref int coins 5\n");
    const std::string gone = write("gone.txt", "expect nopref coins\n");
    EXPECT_EQ(runMain({"--headless", "--script", set, "--data-dir", data.string()}).code, 0);
    EXPECT_TRUE(fs::exists(data / "citydrive.log"));
    EXPECT_EQ(runMain({"--headless", "--script", kept, "--data-dir", data.string()}).code, 0);
    // A file that no preference call touches, so its absence later shows that the folder itself
    // was emptied and not just the store.
    std::ofstream(data / "attribution.jsonl") << "{}\n";
    Ran r = runMain({"--headless", "--script", gone, "--data-dir", data.string(), "--fresh-data"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(fs::exists(data / "attribution.jsonl"));
    // The mark must be there after the emptying, or the next --fresh-data would refuse the folder
    // as foreign.
    EXPECT_TRUE(fs::exists(data / citydrive::kDataFolderMark));
}

TEST_F(Runner, AFailedExpectExitsOneAndSaysWhere) {
    const std::string s = write("fail.txt", "frames 2\nexpect scene MainMenu\nframes 1\n");
    Ran r = runMain({"--headless", "--script", s, "--data-dir", data.string()});
    EXPECT_EQ(r.code, citydrive::kExitExpectFailed);
    EXPECT_NE(r.err.find(s + ":2: expect failed: expect scene MainMenu\n  the active scene is 'Launch'"),
              std::string::npos)
        << r.err;
}

// Both runs begin with an empty store and the same seed. No --clock is given, yet the dumps carry
// the clock, so equal output also demands that a script's starting time does not come from the
// machine.
TEST_F(Runner, TheSameScriptGivesTheSameOutputEveryRun) {
    const std::string s =
        write("twice.txt", "frames 5\npref int coins 3\ndump\nseconds 9\nclock +30\ndump\n");
    const std::vector<std::string> args = {"--headless",  "--script",     s,        "--data-dir",
                                           data.string(), "--fresh-data", "--seed", "99"};
    Ran first = runMain(args);
    Ran second = runMain(args);
    ASSERT_EQ(first.code, 0) << first.err;
    ASSERT_EQ(second.code, 0) << second.err;
    // Each dump is one line. The count keeps the comparison below from passing on two equally
    // empty outputs.
    EXPECT_EQ(std::count(first.out.begin(), first.out.end(), '\n'), 2);
    EXPECT_EQ(first.out, second.out);
}

TEST_F(Runner, TheOptionsReachTheGame) {
    const std::string s = write("opts.txt", "frames 2\ndump\n");
    Ran r = runMain({"--headless", "--script", s, "--data-dir", data.string(), "--clock",
                     "2025-07-04T08:30:00-04:00", "--frame-time", "0.25", "--scene", "MainMenu"});
    ASSERT_EQ(r.code, 0) << r.err;
    nlohmann::json d = nlohmann::json::parse(r.out);
    EXPECT_EQ(d["scene"], "MainMenu");
    // Two frames of 0.25 s make 0.5 s, and the clock moves by the same amount, from 08:30:00 to
    // 08:30:00.5. These lengths are exact in binary, so plain equality works here.
    EXPECT_EQ(d["unscaledTime"], 0.5);
    EXPECT_EQ(d["clock"], "2025-07-04T08:30:00.5000000-04:00");
}

TEST_F(Runner, TheAnalyticsCheckOnItsWorkerEndsInTheFrameThatStartedIt) {
    // The check takes real time on its thread; a script's frames take next to none. Whatever the
    // machine, the dump after the launch scene's first frame already shows the check's result.
    const std::string s = write("check.txt", "allow error \"[error] Ads: 2\"\nframes 1\ndump\n");
    Ran r = runMain({"--headless", "--script", s, "--data-dir", data.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    nlohmann::json d = nlohmann::json::parse(r.out);
    bool initialised = false;
    // The dump's log is a list of lines; a match inside any one of them is enough, whatever stands
    // before or after the text.
    for (const auto& line : d["log"])
        initialised |= line.get<std::string>().find("Analytics initialized") != std::string::npos;
    EXPECT_TRUE(initialised) << r.out;
}

TEST_F(Runner, WithoutAScriptTheDemoRunsAndSumsUp) {
    Ran r = runMain({"--headless", "--data-dir", data.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // The whole route is compared as one text, so a missing, extra or swapped scene fails. It
    // passes through GamePlay twice, with a return to MainMenu between.
    EXPECT_NE(
        r.out.find(
            "scenes visited: Launch, Splash, MainMenu, LoadingScreen, ModeSelection, LoadingScreen, "
            "GamePlay, LoadingScreen, MainMenu, LoadingScreen, ModeSelection, LoadingScreen, GamePlay\n"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("final scene: GamePlay"), std::string::npos) << r.out;
    // The city tour says what it did, step by step.
    for (const char* step : {"got into the chosen car: driving car", "nitro burst: driving car",
                             "mission \"Reach 80 km/h within 30 seconds\"", "mission won",
                             "Jump Air Time: ", "Jump Distance: ", "drift score ",
                             "switched into the car in the last bay: driving car", "got out: on foot"})
        EXPECT_NE(r.out.find(step), std::string::npos) << step << "\n" << r.out;
    EXPECT_NE(r.out.find("error lines: 0"), std::string::npos) << r.out;
}

// The demo buys a car and sets the coins: it plays on a folder of its own, a first run every time,
// and the player's progress in the data folder stays as it was.
TEST_F(Runner, TheDemoPlaysAFirstRunEveryTimeAndLeavesThePlayersProgressAlone) {
    // Stores the player's 7 Bucks with a script, because a script plays on the data folder itself
    // while the demo does not.
    ASSERT_EQ(runMain({"--headless", "--script", write("mine.txt", "frames 1\npref int Bucks 7\n"),
                       "--data-dir", data.string()})
                  .code,
              0);
    // The second round would go wrong if the demo's folder kept the purchases of the first.
    for (int run = 0; run < 2; ++run) {
        Ran r = runMain({"--headless", "--data-dir", data.string()});
        ASSERT_EQ(r.code, 0) << "run " << run << "\n" << r.err;
        EXPECT_NE(r.out.find("demo finished: every check held"), std::string::npos) << r.out;
    }
    // Again a script run, so it reads the player's own store: Bucks must still be 7 and Car1 must
    // not have appeared.
    Ran mine = runMain({"--headless", "--script",
                        write("check.txt", "expect pref int Bucks 7\nexpect nopref Car1\n"), "--data-dir",
                        data.string()});
    EXPECT_EQ(mine.code, 0) << mine.err;
}

TEST_F(Runner, TheDemoOfTheTestGroundDrivesALap) {
    Ran r = runMain({"--headless", "--data-dir", data.string(), "--scene", "TestGround"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("scenes visited: TestGround\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("demo finished: every check held\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("final scene: TestGround\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("error lines: 0"), std::string::npos) << r.out;
    // The lap reports its progress every 5 s, then that it went round and where it stopped.
    EXPECT_NE(r.err.find("[info] Lap: 5 s: "), std::string::npos) << r.err;
    // The loop is the square of half-size 80 m: four sides of 160 m make 640 m. The search for the
    // stopping place starts at this match, so that text must come after the finish and cannot be
    // taken from an earlier line.
    const std::size_t done = r.err.find("[info] Lap: finished: round the 640 m loop in ");
    ASSERT_NE(done, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(", stopped on its lane at (", done), std::string::npos) << r.err.substr(done);
}

TEST_F(Runner, ABuiltWindowThatIsNotReadyFallsBackToHeadless) {
    // Names a display even on a machine that has none, so the run gets as far as asking for the
    // window.
    EnvVar display("DISPLAY", ":0");
    const std::string s = write("w.txt", "frames 1\n");
    citydrive::WindowHost window;
    // Built but with `run` left empty: this is the state that counts as not ready and falls back
    // to headless.
    window.built = true;
    Ran r = runMain({"--script", s, "--data-dir", data.string()}, window);
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.err.find("the window is not ready yet; running headless"), std::string::npos) << r.err;

    // Set by the callback below, which captures it by reference. It turns true only if the session
    // handed over already has Launch as its active scene and the parsed script comes along with
    // steps in it.
    bool windowRan = false;
    window.run = [&](citydrive::Session& session, const citydrive::Options&,
                     const citydrive::script::Script* script) {
        // The script goes to the window, which plays it.
        windowRan = session.engine().activeSceneName() == "Launch" && script && !script->steps.empty();
        return 0;
    };
    EXPECT_EQ(runMain({"--script", s, "--data-dir", data.string()}, window).code, 0);
    EXPECT_TRUE(windowRan);
    // Must be cleared first, since the run above left it true and would hide a window opened in
    // spite of --headless.
    windowRan = false;
    EXPECT_EQ(runMain({"--headless", "--script", s, "--data-dir", data.string()}, window).code, 0);
    EXPECT_FALSE(windowRan) << "--headless must keep the window closed";
}

// A recorded cycle of frame lengths plays its frames in turn, and the frames after it are as long
// as its last one.
TEST_F(Runner, AFrameTimeCycleTakesItsLengthsInTurn) {
    // The lengths after `then` join the first one in the cycle, which repeats until the frame
    // count is reached. Seven frames of 0.017, 0.017, 0.016 are 17, 17, 16, 17, 17, 16, 17 ms:
    // five long and two short, 0.117 s in all.
    const std::string s = write("cycle.txt",
                                "frametime 0.017 then 0.017 and 0.016 frames 7\n"
                                "dump\n"
                                "frames 2\n"
                                "dump\n"
                                "frametime 0.02 then 0.01 frames 3\n"
                                "frames 1\n"
                                "dump\n");
    Ran r = runMain({"--headless", "--script", s, "--data-dir", data.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream lines(r.out);
    std::vector<nlohmann::json> dumps;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.front() == '{') dumps.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(dumps.size(), 3u) << r.out;
    EXPECT_EQ(dumps[0]["frame"], 7);
    EXPECT_NEAR(dumps[0]["unscaledTime"].get<double>(), 0.017 * 5 + 0.016 * 2, 1e-6);
    // The cycle ended on a 0.017 frame, so the two plain frames add 0.034 s and the time reaches
    // 0.151 s.
    EXPECT_NEAR(dumps[1]["unscaledTime"].get<double>(), 0.017 * 7 + 0.016 * 2, 1e-6) << "the last: 0.017";
    // The second cycle plays 0.02, 0.01, 0.02 and the single frame after it takes the last length,
    // 0.02. That adds 0.07 s, for 0.221 s in all.
    EXPECT_NEAR(dumps[2]["unscaledTime"].get<double>(), 0.017 * 7 + 0.016 * 2 + 0.02 * 2 + 0.01 + 0.02, 1e-6);
}

TEST_F(Runner, AReplayStartsFromItsHeadOnAStoreOfItsOwn) {
    seedData();  // the player's folder holds 900 coins
    // The head alone sets the seed, clock, scene and memory; no option repeats them. The key with
    // a space and the value with quotes inside check that quoting survives both the storing and
    // the expecting. In the script the value reads "say \"hi\"".
    const std::string s =
        write("replay.txt",
              "replay seed 77 clock 2024-05-01T10:00:00.5000000+02:00 scene TestGround memory 1024\n"
              "replay pref int coins 5\n"
              "replay pref string \"a key\" \"say \\\"hi\\\"\"\n"
              "frametime 0.02 frames 3\n"
              "expect pref int coins 5\n"
              "expect pref string \"a key\" \"say \\\"hi\\\"\"\n"
              "dump\n");
    Ran r = runMain({"--headless", "--script", s, "--data-dir", data.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json d = nlohmann::json::parse(r.out);
    EXPECT_EQ(d["scene"], "TestGround");
    EXPECT_EQ(d["frame"], 3);
    EXPECT_NEAR(d["unscaledTime"].get<double>(), 0.06, 1e-6);
    // Three frames of 0.02 s are 0.06 s, added to the head's 10:00:00.5.
    EXPECT_EQ(d["clock"], "2024-05-01T10:00:00.5600000+02:00");
    EXPECT_EQ(d["prefs"]["coins"], 5);
    // Device is asked after the run has ended: the value set from the head is static and outlasts
    // the session.
    EXPECT_EQ(engine::Device::memoryMB(), 1024);
    // The replay stored coins 5, so finding 900 here proves that it wrote to another store.
    expectDataKept();

    // Played by a session that did not start from its head, the replay stops at once.
    citydrive::Session session;
    // Booted directly, without reading the replay's head, so its seed, scene and clock cannot be
    // the recorded ones. The run must end as a failed command instead of playing on from the wrong
    // start.
    ASSERT_TRUE(session.boot());
    const citydrive::RunResult result = session.run(session.parse(
        "replay seed 77 clock 2024-05-01T10:00:00+02:00 scene TestGround memory 1024\nframes 1\n", "r.txt"));
    EXPECT_EQ(result.exitCode, citydrive::kExitCommandFailed);
    EXPECT_NE(result.message.find("play it with citydrive --script"), std::string::npos) << result.message;
}

TEST_F(Runner, ARecordingIsCheckedBeforeTheRunAndMadePrivate) {
    EnvVar display("DISPLAY", ":0");
    citydrive::WindowHost window;
    window.built = true;
    // Filled only when the window callback is called, so an empty value means that no window run
    // took place.
    std::optional<fs::path> handed;
    window.run = [&](citydrive::Session&, const citydrive::Options& o, const citydrive::script::Script*) {
        handed = o.record;
        return 0;
    };
    const fs::path rec = root / "run.txt";
    {
        // With a umask of 0 the system takes no permissions away, so 0600 can only come from the
        // mode the game itself asks for. The old mask is put back before the ASSERT, which could
        // leave the test early.
        const mode_t old = ::umask(0);
        Ran r = runMain({"--record", rec.string(), "--data-dir", data.string()}, window);
        ::umask(old);
        ASSERT_EQ(r.code, 0) << r.err;
    }
    ASSERT_TRUE(handed);
    EXPECT_EQ(*handed, rec);
    struct stat st {};
    // lstat looks at the path itself, so a link left there would not pass as the file it points
    // to.
    ASSERT_EQ(::lstat(rec.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A link planted where the recording goes is neither followed nor replaced; a folder is no file.
    const fs::path target = root / "target.txt";
    // Known content behind the link: if the recording were opened through it, this text would be
    // cut off or overwritten.
    std::ofstream(target) << "keep";
    fs::create_symlink(target, root / "link.txt");
    fs::create_directories(root / "folder");
    for (const auto& [name, why] : std::vector<std::pair<std::string, std::string>>{
             {"link.txt", "it is a symbolic link"}, {"folder", "it is a folder"}}) {
        // Clears what the previous run handed over, or the check that nothing runs would look at
        // an old path.
        handed.reset();
        Ran r = runMain({"--record", (root / name).string(), "--data-dir", data.string()}, window);
        EXPECT_EQ(r.code, citydrive::kExitBadInput);
        EXPECT_NE(r.err.find("--record " + (root / name).string() + ": cannot write the file: " + why),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(handed) << "nothing runs";
    }
    std::ifstream kept(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
    Ran scripted = runMain({"--record", rec.string(), "--script", write("s.txt", "frames 1\n")}, window);
    EXPECT_EQ(scripted.code, citydrive::kExitBadInput);
    // The two options exclude each other: --record is for a run played by hand.
    EXPECT_NE(scripted.err.find("plays a script"), std::string::npos) << scripted.err;
}

TEST_F(Runner, HelpListsTheOptionsAndTheScriptCommands) {
    Ran r = runMain({"--help"});
    EXPECT_EQ(r.code, 0);
    for (const char* s : {"--headless", "--data-dir", "--fresh-data", "--clock", "until PATH shown [max S]",
                          "expect errors N"})
        EXPECT_NE(r.out.find(s), std::string::npos) << s;
}

// The log, the records and the mark hold the player's doings: private under any umask, never
// written through a link planted in the folder, and a folder opened to others is told of.
TEST_F(Runner, TheDataFolderFilesArePrivateAndAPlantedLinkIsNotFollowed) {
    // Stays at 0 through both runs, so the permissions found on the files are those the game asked
    // for and not the work of the user's mask.
    const mode_t old = ::umask(0);
    const std::string s = write("one.txt", "allow error \"[error] Ads: 2\"\nseconds 3\n");
    Ran fresh = runMain({"--headless", "--script", s, "--data-dir", data.string()});
    ASSERT_EQ(fresh.code, 0) << fresh.err;
    // Checked by name first, because the loop over the folder would also pass if these files were
    // never made.
    for (const char* name : {"citydrive.log", "attribution.jsonl", citydrive::kDataFolderMark})
        EXPECT_TRUE(fs::exists(data / name)) << name;
    // The analytics record joins them with the first event: every file the run left is private.
    for (const fs::directory_entry& f : fs::directory_iterator(data)) {
        struct stat st {};
        ASSERT_EQ(::lstat(f.path().c_str(), &st), 0) << f.path();
        EXPECT_EQ(st.st_mode & 0777, 0600u) << f.path();
    }

    const fs::path outside = root / "outside.txt";
    std::ofstream(outside) << "not the game's\n";
    // The second run goes without --fresh-data, so the folder is not emptied and the planted link
    // is still there when the log is opened.
    fs::remove(data / "citydrive.log");
    fs::create_symlink(outside, data / "citydrive.log");
    // Owner all, group and others read and enter: this is 755, the number the warning must show.
    fs::permissions(data, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    Ran planted = runMain({"--headless", "--script", s, "--data-dir", data.string()});
    ::umask(old);
    // A log that cannot be opened is reported but does not stop the game.
    EXPECT_EQ(planted.code, 0) << planted.err;
    std::ifstream in(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not the game's\n");
    EXPECT_NE(planted.err.find("cannot open log file " + (data / "citydrive.log").string() +
                               ": it is a symbolic link"),
              std::string::npos)
        << planted.err;
    EXPECT_NE(planted.err.find("[warning] Data: the data folder " + data.string() +
                               " lets other users in (permissions 755)"),
              std::string::npos)
        << planted.err;
}

// --version answers before anything else is looked at: even beside a bad option and a data
// folder that cannot be made, it prints the one line and touches nothing.
TEST_F(Runner, VersionPrintsTheNameAndTheVersionOnly) {
    const fs::path blocked = root / "a-file";
    std::ofstream(blocked) << "not a folder";
    // No folder can be made below a regular file. Exit code 0 with an empty stderr therefore shows
    // that the data folder was not even tried.
    Ran r = runMain({"--version", "--data-dir", (blocked / "data").string()});
    EXPECT_EQ(r.code, 0) << r.err;
    // regex_match must cover the entire output, so a second line or a missing line end fails.
    EXPECT_TRUE(std::regex_match(r.out, std::regex("citydrive [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(runMain({"--help"}).out.find("--version"), std::string::npos) << "--help must list --version";
}

// ---- the data folder's place ---------------------------------------------------------------------------

// A full disk (here: a file size limit of 0, which refuses every byte as a full disk would) must
// stop the run at the data folder's mark, not let it go on into a store that cannot save.
TEST(DataFolder, AMarkThatCannotBeWrittenIsAnError) {
    // The process id keeps test processes running side by side apart; a leftover from an earlier
    // process with the same id is removed first.
    const fs::path dir = fs::temp_directory_path() / ("citydrive-mark-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // The size limit cannot safely be put on the test process, whose own output may go to a file,
    // so a child takes it and reports by its exit code. SIGXFSZ is ignored there because by
    // default it kills the process; ignored, the write simply fails. _exit leaves without running
    // the exit handlers inherited from the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit none{0, 0};
        ::setrlimit(RLIMIT_FSIZE, &none);
        std::string error;
        const bool ok = citydrive::prepareDataDir(dir, error);
        ::_exit(!ok && error.find("cannot write in the data folder") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // WIFEXITED comes first: the exit code means something only if the child ended by itself and
    // not by a signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failed mark passed for written";
    // A size limit of 0 refuses bytes but not the creation of a file, so an empty mark can come
    // into being and has to be removed again.
    EXPECT_FALSE(fs::exists(dir / citydrive::kDataFolderMark))
        << "no empty mark is left to vouch for the folder";
    fs::remove_all(dir);
}

// Each block sets the environment for one step of the search, and its EnvVar objects undo it at
// the closing brace. A folder given by option is used as it stands, while the XDG folder gets
// citydrive added and HOME gets .local/share/citydrive.
TEST(DataFolder, FollowsTheOptionThenXdgThenHome) {
    std::string error;
    {
        EnvVar xdg("XDG_DATA_HOME", "/xdg");
        EnvVar home("HOME", "/home/ana");
        EXPECT_EQ(*citydrive::resolveDataDir(fs::path("/given"), error), fs::path("/given"));
        EXPECT_EQ(*citydrive::resolveDataDir(std::nullopt, error), fs::path("/xdg/citydrive"));
    }
    {
        EnvVar xdg("XDG_DATA_HOME", "relative/xdg");  // ignored, as the XDG rules say
        EnvVar home("HOME", "/home/ana");
        EXPECT_EQ(*citydrive::resolveDataDir(std::nullopt, error),
                  fs::path("/home/ana/.local/share/citydrive"));
    }
    {
        // With both variables gone no place can be worked out; the result is empty and the error
        // points to --data-dir as the way to name one.
        EnvVar xdg("XDG_DATA_HOME", nullptr);
        EnvVar home("HOME", nullptr);
        EXPECT_FALSE(citydrive::resolveDataDir(std::nullopt, error));
        EXPECT_NE(error.find("--data-dir"), std::string::npos);
    }
}

TEST(Options, DefaultsAndValues) {
    const char* none[] = {"citydrive"};
    citydrive::OptionsResult d = citydrive::parseOptions(1, none);
    ASSERT_TRUE(d.options);
    EXPECT_FALSE(d.options->headless);
    EXPECT_EQ(d.options->frameTime, 1.0 / 60.0);
    EXPECT_EQ(d.options->seed, engine::Random::kDefaultSeed);
    // True if any one of the four is set, so a single check covers all of them.
    EXPECT_FALSE(d.options->script || d.options->dataDir || d.options->clock || d.options->scene);

    const char* all[] = {"citydrive",
                         "--headless",
                         "--seed",
                         "4000000000",
                         "--frame-time",
                         "0.02",
                         "--device-memory-mb",
                         "2200",
                         "--clock",
                         "2024-05-01T10:00:00.5+02:00",
                         "--scene",
                         "GamePlay"};
    // The count is written by hand and must follow the array above: the program name and eleven
    // arguments.
    citydrive::OptionsResult o = citydrive::parseOptions(12, all);
    ASSERT_TRUE(o.options) << o.output;
    EXPECT_TRUE(o.options->headless);
    // Above 2,147,483,647, the largest signed 32-bit number, but within the unsigned range, so the
    // seed must not pass through a signed int.
    EXPECT_EQ(o.options->seed, 4000000000u);
    EXPECT_EQ(o.options->frameTime, 0.02);
    EXPECT_EQ(o.options->deviceMemoryMb, 2200);
    // The clock is kept as typed: .5 is not widened to the seven decimals a dump shows.
    EXPECT_EQ(o.options->clock, "2024-05-01T10:00:00.5+02:00");
    EXPECT_EQ(o.options->scene, "GamePlay");
}

}  // namespace
