// Running scripts in-process against a small scene: what each command does to the game, what a
// failed expect or a failed command prints and returns, and that a run repeats exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>

#include "app/runner/command_table.h"
#include "app/runner/session.h"
#include "platform/analytics_service.h"
#include "platform/clock.h"
#include "platform/core/input.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/ui/pointer_control.h"
#include "platform/ui/ui.h"

using citydrive::RunResult;
using citydrive::Session;
using citydrive::SessionConfig;
namespace script = citydrive::script;

namespace {

// What the test scene's components saw, frame by frame.
struct Seen {
    std::vector<std::string> input;  // "frame:what"
    std::vector<bool> pauses;
    int clicks = 0;
    std::vector<float> sliderValues;
    std::vector<std::string> endEdits;
    std::vector<std::string> pointer;
};
// Scene builders are plain functions and captureless lambdas, so they can't be handed a test
// object; components report through this global instead. SetUp clears it once per test, while
// run() leaves it alone, so a test that calls run() twice finds the records of both runs here.
Seen g_seen;

// Each entry starts with the frame count read during that Update, which lets a test check when an
// input arrived as well as that it did. The first frame a script runs is recorded as 1.
class InputRecorder : public engine::Component {
  public:
    void Update() override {
        engine::Input& in = engine().input();
        const auto f = std::to_string(engine().time().frameCount);
        if (in.getKeyDown(engine::Key::Escape)) g_seen.input.push_back(f + ":escape down");
        if (in.getKeyUp(engine::Key::Escape)) g_seen.input.push_back(f + ":escape up");
        if (in.getKey(engine::Key::Space)) g_seen.input.push_back(f + ":space held");
        // A zero axis leaves no entry, so a frame without movement is silent and the drag test can
        // compare the whole list. The cast to int keeps the text short and suits the whole-number
        // drags used here.
        if (float dx = in.getAxis("Mouse X"); dx != 0)
            g_seen.input.push_back(f + ":drag " + std::to_string(int(dx)));
    }
    void OnApplicationPause(bool paused) override { g_seen.pauses.push_back(paused); }
};

// Shows its target after `frames` Updates.
class ShowLater : public engine::Component {
  public:
    engine::Ref<engine::GameObject> target;
    int frames = 0;
    void Update() override {
        // Counts down before comparing, so frames = 5 shows the target in the fifth Update. The
        // count then goes negative and the call isn't repeated. The default of 0 goes straight to
        // -1 and shows nothing, so frames and target must both be set when the scene is built.
        if (--frames == 0) target->setActive(true);
    }
};

// Raises from Update to produce engine error lines. The run is expected to survive this: scripts
// on the Broken scene carry on to their expect step, and two frames are expected to count as one
// error line.
class Thrower : public engine::Component {
  public:
    void Update() override { engine::raise("the wheel fell off"); }
};

// Draws from the seeded generator every frame, so a run's dump depends on the seed.
class Dice : public engine::Component {
  public:
    // Storing the draw as a preference makes it visible in two places, the prefs part of a dump
    // and session->prefs(), and the repeatability test reads both. Each frame overwrites the last
    // roll, so the value depends on how many frames ran as well as on the seed.
    void Update() override { engine::Prefs::setInt("roll", engine::Random::range(0, 1000000)); }
};

class Quitter : public engine::Component {
  public:
    int frames = 3;
    void Update() override {
        // With frames = 3 the request comes in the third Update, so "frames 10" on the Quit scene
        // is expected to stop at frame 3.
        if (--frames == 0) engine::Application::quit();
    }
};

// A held control of the kind the vehicle package brings (a pedal).
class Pedal : public engine::PointerControl {
  public:
    // A press is refused, with nothing recorded and m_held unchanged, while the control is not
    // shown. Returning false is how the control reports that it didn't take the press; the
    // disabled pedal on Brake exercises this path.
    bool pointerDown(engine::Vec2) override {
        if (!shown()) return false;
        m_held = true;
        g_seen.pointer.push_back(gameObject().name + " down");
        return true;
    }
    void pointerUp() override {
        m_held = false;
        g_seen.pointer.push_back(gameObject().name + " up");
    }
    bool held() const override { return m_held; }

  private:
    bool m_held = false;
};

// The order of the createObject calls is part of what is tested: the dump lists shown objects in
// creation order, and DumpShowsTheGameAsOneJsonLine spells out that list in full. Adding, renaming
// or reordering an object here means updating that list, and possibly the paths in the two case
// tables.
void buildTestScene(engine::Engine& e) {
    engine::GameObject& canvas = e.createObject("Canvas");
    canvas.addComponent<engine::Canvas>();
    engine::GameObject& title = e.createObject("Title", &canvas.transform());
    title.addComponent<engine::Text>().text = "City Drive";
    engine::GameObject& play = e.createObject("Play", &canvas.transform());
    play.addComponent<engine::Button>().onClick.addListener([] { ++g_seen.clicks; });
    engine::GameObject& locked = e.createObject("Locked", &canvas.transform());
    locked.addComponent<engine::Button>().interactable = false;
    engine::GameObject& volume = e.createObject("Volume", &canvas.transform());
    volume.addComponent<engine::Slider>().onValueChanged.addListener(
        [](float v) { g_seen.sliderValues.push_back(v); });
    engine::GameObject& name = e.createObject("Name", &canvas.transform());
    auto& field = name.addComponent<engine::InputField>();
    field.onEndEdit.addListener([](std::string s) { g_seen.endEdits.push_back(s); });
    engine::GameObject& panel = e.createObject("Panel", &canvas.transform());
    // Only the panel itself is inactive; Resume below it keeps its own active state. That is why
    // the messages for Resume blame Canvas/Panel, while those for the panel say "it is inactive".
    panel.setActive(false);
    engine::GameObject& resume = e.createObject("Resume", &panel.transform());
    resume.addComponent<engine::Button>();
    resume.addComponent<engine::Text>().text = "Resume";
    engine::GameObject& offCanvas = e.createObject("OffCanvas");
    // Disables the Canvas component and leaves the object active. Ghost therefore still appears in
    // the dump's shown list, yet its text is left out of texts, and both pressing it and expecting
    // its text fail.
    offCanvas.addComponent<engine::Canvas>().setEnabled(false);
    engine::GameObject& ghost = e.createObject("Ghost", &offCanvas.transform());
    ghost.addComponent<engine::Button>();
    ghost.addComponent<engine::Text>().text = "unseen";
    e.createObject("Gas").addComponent<Pedal>();
    // The object is active and just its Pedal is disabled, so Brake is listed as shown in a dump
    // while "down Brake" fails.
    e.createObject("Brake").addComponent<Pedal>().setEnabled(false);

    engine::GameObject& systems = e.createObject("Systems");
    systems.addComponent<InputRecorder>();
    auto& later = systems.addComponent<ShowLater>();
    later.target = &panel;
    // Five frames sits between the limits other tests use: "until ... max 0.05" gives up after 3
    // frames with the panel still hidden, and a dump after 6 frames already lists it.
    later.frames = 5;
}

void registerTestScenes(engine::Engine& e) {
    // Test must stay first: the dump and the scene log line both expect it at index 0.
    e.registerScene({"Test", &buildTestScene});
    e.registerScene({"Broken", [](engine::Engine& en) { en.createObject("Bad").addComponent<Thrower>(); }});
    e.registerScene({"Dice", [](engine::Engine& en) { en.createObject("Dice").addComponent<Dice>(); }});
    e.registerScene({"Quit", [](engine::Engine& en) { en.createObject("Q").addComponent<Quitter>(); }});
}

// Starts from the built-in commands and adds a "pedal" section to this table alone. The
// function-local static is built once and outlives the sessions, which are given its address
// through SessionConfig.
const script::CommandTable& testTable() {
    static const script::CommandTable t = [] {
        script::CommandTable table = script::CommandTable::builtIn();
        table.addDumpSection("pedal", [](Session& s) {
            engine::GameObject* gas = s.engine().find("Gas");
            // The Dice and Quit scenes also dump with this table and have no Gas object, so the
            // section must return a null value there rather than reach through a null pointer.
            if (!gas) return nlohmann::json();
            return nlohmann::json{{"held", gas->getComponent<Pedal>()->held()}};
        });
        return table;
    }();
    return t;
}

class ScriptRun : public testing::Test {
  protected:
    void SetUp() override {
        // The log is shared by the whole process, so lines from an earlier test would still be
        // there. Cases such as "none of the 1 log lines" and the dump's exact log array depend on
        // starting empty.
        engine::log::setup({}, false);
        engine::log::clearLines();
        g_seen = {};
    }

    // Runs the lines in a fresh session on `scene`; the session stays for the test to look at.
    RunResult run(const std::string& source, const std::string& scene = "Test", std::uint32_t seed = 1) {
        SessionConfig cfg;
        cfg.registerScenes = &registerTestScenes;
        cfg.commands = &testTable();
        cfg.out = &out;
        cfg.err = &err;
        cfg.seed = seed;
        // Destroys the old session before the new one is built; assigning make_unique alone would
        // construct the second while the first still lives. The streams are emptied after this, so
        // they hold output from the new run alone.
        session.reset();
        out.str("");
        err.str("");
        session = std::make_unique<Session>(cfg);
        // These checks are EXPECT and not ASSERT because gtest's ASSERT macros return without a
        // value, which a function returning RunResult can't do. A failed boot or parse is reported
        // and the run still goes ahead.
        EXPECT_TRUE(session->boot(scene));
        script::Script parsed = session->parse(source, "t.txt");
        EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.errors[0]);
        return session->run(parsed);
    }

    // Reads the last line written to out. For "A\nB\n" the last character that isn't a newline is
    // at 2 and the newline before it at 1, so the text starts at 2. The second argument of substr
    // is a length that may reach past the end; it is clamped, and the parser accepts the trailing
    // newline. With a single line there is no earlier newline and the text starts at 0. Empty
    // output fails the check, and then parse throws.
    nlohmann::json lastDump() const {
        std::string text = out.str();
        EXPECT_FALSE(text.empty());
        std::size_t end = text.find_last_not_of('\n');
        std::size_t start = text.rfind('\n', end);
        return nlohmann::json::parse(text.substr(start == std::string::npos ? 0 : start + 1, end + 1));
    }

    std::unique_ptr<Session> session;
    std::ostringstream out, err;
};

// ---- expect failures -------------------------------------------------------------------------------

struct FailCase {
    const char* name;
    const char* script;  // the failing line is the last one before "pref int after 1"
    const char* found;   // what the message must say was found
    const char* scene = "Test";
};

class ExpectFails : public ScriptRun, public testing::WithParamInterface<FailCase> {};

// Appends a step that sets the preference "after" to every case, then checks that it was not set,
// which proves the run stopped at the failure. The message must begin with file, line and the
// failing text, and that same prefix must also reach the err stream.
TEST_P(ExpectFails, ExitsOneWithTheLineAndWhatWasFound) {
    const FailCase& c = GetParam();
    const std::string source = std::string(c.script) + "\npref int after 1\n";
    const int failingLine =
        static_cast<int>(std::count(c.script, c.script + std::strlen(c.script), '\n')) + 1;
    std::string lastLine = c.script;
    lastLine = lastLine.substr(lastLine.rfind('\n') == std::string::npos ? 0 : lastLine.rfind('\n') + 1);

    RunResult r = run(source, c.scene);
    EXPECT_EQ(r.exitCode, citydrive::kExitExpectFailed);
    EXPECT_EQ(r.stepsRun, failingLine - 1);
    const std::string prefix = "t.txt:" + std::to_string(failingLine) + ": expect failed: " + lastLine;
    EXPECT_TRUE(r.message.starts_with(prefix)) << r.message << "\n-- wanted the prefix: " << prefix;
    EXPECT_NE(r.message.find(c.found), std::string::npos) << r.message;
    EXPECT_NE(err.str().find(prefix), std::string::npos) << err.str();
    EXPECT_FALSE(session->prefs().hasKey("after")) << "a step after the failure ran";
}

// The case name becomes part of the gtest name, so it must be unique and use only letters, digits
// and underscores. In the until case, 0.05 s at 60 frames a second is 3 frames, too few for the
// panel that appears in frame 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpectFails,
    testing::Values(
        FailCase{"scene", "frames 1\nexpect scene Dice", "the active scene is 'Test'"},
        FailCase{"shown_but_hidden", "expect shown Canvas/Panel/Resume", "hidden (Canvas/Panel is inactive)"},
        FailCase{"shown_but_absent", "expect shown Canvas/Nothing", "absent (no object at Canvas/Nothing)"},
        FailCase{"hidden_but_shown", "expect hidden Canvas/Play", "is shown"},
        FailCase{"hidden_but_absent", "expect hidden Canvas/Nothing", "absent"},
        FailCase{"absent_but_hidden", "expect absent Canvas/Panel", "hidden (it is inactive)"},
        FailCase{"text", "expect text Canvas/Title \"City Driver\"", "Canvas/Title reads \"City Drive\""},
        FailCase{"text_on_disabled_canvas", "expect text OffCanvas/Ghost unseen", "its Text is not shown"},
        FailCase{"pref_value", "pref int coins 4\nexpect pref int coins 5", "holds int 4, not int 5"},
        FailCase{"pref_type", "pref string coins 5\nexpect pref int coins 5",
                 "holds string \"5\", not int 5"},
        FailCase{"pref_missing", "expect pref float volume 1", "the preference volume is not set"},
        FailCase{"nopref", "pref float volume 0.25\nexpect nopref volume", "holds float 0.25"},
        FailCase{"timescale", "timescale 0.5\nexpect timescale 1", "the time scale is 0.5"},
        FailCase{"log", "expect log \"no such line\"", "none of the 1 log lines contains \"no such line\""},
        FailCase{"nolog", "expect nolog \"is active\"", "a log line contains it: [info] Scene: scene 'Test'"},
        FailCase{"errors", "frames 2\nexpect errors 0",
                 "1 error lines so far:\n    [error] Engine: error in Bad", "Broken"},
        FailCase{"until", "until Canvas/Panel shown max 0.05", "not shown within 0.05 s (3 frames)"},
        FailCase{"quit", "frames 1\nexpect quit", "the game has not asked to quit"}),
    [](const testing::TestParamInfo<FailCase>& i) { return std::string(i.param.name); });

// ---- command errors ----------------------------------------------------------------------------------

struct ErrorCase {
    const char* name;
    const char* line;
    const char* message;
};

class CommandFails : public ScriptRun, public testing::WithParamInterface<ErrorCase> {};

TEST_P(CommandFails, ExitsThreeNamingThePath) {
    RunResult r = run(std::string("frames 1\n") + GetParam().line + "\npref int after 1\n");
    EXPECT_EQ(r.exitCode, citydrive::kExitCommandFailed);
    EXPECT_TRUE(r.message.starts_with(std::string("t.txt:2: ") + GetParam().line)) << r.message;
    EXPECT_NE(r.message.find(GetParam().message), std::string::npos) << r.message;
    EXPECT_FALSE(session->prefs().hasKey("after"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandFails,
    testing::Values(ErrorCase{"press_missing", "press Canvas/Nope", "Canvas/Nope is not shown: absent"},
                    ErrorCase{"press_hidden", "press Canvas/Panel/Resume",
                              "Canvas/Panel/Resume is not shown: hidden (Canvas/Panel is inactive)"},
                    ErrorCase{"press_not_interactable", "press Canvas/Locked",
                              "Canvas/Locked: the Button is not interactable"},
                    ErrorCase{"press_disabled_canvas", "press OffCanvas/Ghost",
                              "the canvas on OffCanvas is disabled"},
                    ErrorCase{"press_no_button", "press Canvas/Title", "Canvas/Title has no Button"},
                    ErrorCase{"slider_no_slider", "slider Canvas/Play 0.5", "Canvas/Play has no Slider"},
                    ErrorCase{"type_no_field", "type Canvas/Play hello", "Canvas/Play has no InputField"},
                    ErrorCase{"down_no_control", "down Canvas/Play",
                              "Canvas/Play carries no control that takes a held press"},
                    ErrorCase{"down_disabled_control", "down Brake", "Brake: the control is not shown"},
                    ErrorCase{"up_hidden", "up Canvas/Panel", "Canvas/Panel is not shown"}),
    [](const testing::TestParamInfo<ErrorCase>& i) { return std::string(i.param.name); });

// ---- what the commands do ------------------------------------------------------------------------------

TEST_F(ScriptRun, AllowedErrorLinesAreLeftOutOfTheCount) {
    // Both runs meet the same error. The first allows text that the error line contains, so the
    // count is 0; the second allows unrelated text, so the line still counts and is quoted in the
    // failure.
    EXPECT_EQ(run("allow error \"wheel fell off\"\nframes 2\nexpect errors 0\n", "Broken").exitCode, 0)
        << err.str();
    RunResult other = run("allow error \"the horn\"\nframes 2\nexpect errors 0\n", "Broken");
    EXPECT_EQ(other.exitCode, citydrive::kExitExpectFailed);
    EXPECT_NE(other.message.find("the wheel fell off"), std::string::npos) << other.message;
}

TEST_F(ScriptRun, FramesAndSecondsAdvanceWholeFrames) {
    // The four steps add 3, 60, 1 and 0 frames: "seconds 0" runs none, while 0.01 s, though
    // shorter than a frame, is rounded up to one.
    ASSERT_EQ(run("frames 3\nseconds 1\nseconds 0.01\nseconds 0\n").exitCode, 0);
    // 1 s at 1/60 s a frame is 60 frames, not 61; a sliver of a frame is one frame.
    EXPECT_EQ(session->engine().time().frameCount, 3u + 60u + 1u);
    EXPECT_EQ(session->framesRun(), 64u);
}

TEST_F(ScriptRun, KeyIsDownForOneFrameAndUpOnTheNext) {
    // The key is queued after frame 1, so it goes down in frame 2 and up in frame 3. Running on to
    // frame 4 shows that nothing is repeated. The script's Back reaches the game as Escape.
    ASSERT_EQ(run("frames 1\nkey Back\nframes 3\n").exitCode, 0);
    EXPECT_EQ(g_seen.input, (std::vector<std::string>{"2:escape down", "3:escape up"}));
}

TEST_F(ScriptRun, DragMovesTheAxisOnTheNextFrameOnly) {
    // Drags given before the same frame add up: -3 and -2 arrive as one -5 in frame 3. Frame 2 has
    // no entry, so the 7 from frame 1 did not linger.
    ASSERT_EQ(run("drag 7\nframes 2\ndrag -3\ndrag -2\nframes 1\n").exitCode, 0);
    EXPECT_EQ(g_seen.input, (std::vector<std::string>{"1:drag 7", "3:drag -5"}));
}

TEST_F(ScriptRun, WidgetsReactAsToThePlayersHand) {
    // Name has an InputField and is given no Text in the scene, so this also checks that "expect
    // text" can read what was typed into a field.
    ASSERT_EQ(run("press Canvas/Play\npress Canvas/Play\nslider Canvas/Volume 0.75\nslider Canvas/Volume 9\n"
                  "type Canvas/Name \"Ana Lima\"\nexpect text Canvas/Name \"Ana Lima\"\n")
                  .exitCode,
              0)
        << err.str();
    EXPECT_EQ(g_seen.clicks, 2);
    EXPECT_EQ(g_seen.sliderValues, (std::vector<float>{0.75f, 1.f}));  // kept within the range
    EXPECT_EQ(g_seen.endEdits, (std::vector<std::string>{"Ana Lima"}));
}

TEST_F(ScriptRun, UntilRunsJustTheFramesNeeded) {
    // The second until is already satisfied when it starts and must add no frame, otherwise the
    // count would pass 5.
    ASSERT_EQ(run("until Canvas/Panel/Resume shown\nuntil Canvas/Panel shown\n").exitCode, 0) << err.str();
    // ShowLater shows the panel in the fifth frame's Update.
    EXPECT_EQ(session->engine().time().frameCount, 5u);
}

TEST_F(ScriptRun, PointerDownAndUpReachTheHeldControl) {
    ASSERT_EQ(run("down Gas\nframes 2\ndump\nup Gas\ndump\n").exitCode, 0) << err.str();
    EXPECT_EQ(g_seen.pointer, (std::vector<std::string>{"Gas down", "Gas up"}));
    EXPECT_EQ(lastDump()["pedal"]["held"], false);
}

TEST_F(ScriptRun, AppPauseAndResumeReachEveryComponentOncePerChange) {
    // The second pause changes nothing and must not be delivered again, so the recorder sees one
    // true followed by one false.
    ASSERT_EQ(run("app pause\napp pause\nframes 1\napp resume\n").exitCode, 0);
    EXPECT_EQ(g_seen.pauses, (std::vector<bool>{true, false}));
}

TEST_F(ScriptRun, ClockStartsFixedAndMovesByHours) {
    // The start is noon on 1 January 2024 UTC: 36.5 hours later is 00:30 on 3 January, crossing
    // two midnights.
    ASSERT_EQ(run("dump\nclock +36.5\ndump\n").exitCode, 0);
    EXPECT_EQ(lastDump()["clock"], "2024-01-03T00:30:00.0000000+00:00");
}

TEST_F(ScriptRun, NoFrameRunsAfterTheGameQuits) {
    RunResult r = run("frames 10\nexpect quit\ndump\nframes 1\n", "Quit");
    EXPECT_EQ(r.exitCode, citydrive::kExitCommandFailed);
    EXPECT_NE(r.message.find("t.txt:4: frames 1\n  the game quit at frame 3"), std::string::npos)
        << r.message;
    EXPECT_EQ(session->engine().time().frameCount, 3u);
    EXPECT_EQ(lastDump()["quit"], true);
}

// ---- dump -------------------------------------------------------------------------------------------------

TEST_F(ScriptRun, DumpShowsTheGameAsOneJsonLine) {
    // Six frames of 1/60 s make 0.1 s unscaled, and the time scale of 0.5 halves that to 0.05 s of
    // game time.
    ASSERT_EQ(
        run("pref float volume 0.3\npref int coins 7\npref string name Ana\ntimescale 0.5\nframes 6\ndump\n")
            .exitCode,
        0);
    const std::string text = out.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    // Plain nlohmann::json sorts object keys, which would hide the written order; ordered_json
    // keeps it, so the key list and the prefs and texts strings can be compared exactly.
    nlohmann::ordered_json d = nlohmann::ordered_json::parse(text);

    std::vector<std::string> keys;
    for (auto& [k, v] : d.items()) keys.push_back(k);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"frame", "time", "unscaledTime", "timeScale", "scene", "sceneIndex",
                                        "prefs", "shown", "texts", "clock", "quit", "urls", "log", "pedal"}));
    EXPECT_EQ(d["frame"], 6);
    EXPECT_NEAR(d["unscaledTime"].get<double>(), 0.1, 1e-6);
    EXPECT_NEAR(d["time"].get<double>(), 0.05, 1e-6);
    EXPECT_EQ(d["timeScale"], 0.5);
    EXPECT_EQ(d["scene"], "Test");
    EXPECT_EQ(d["sceneIndex"], 0);
    // Floats read as they were set, not as their nearest double.
    EXPECT_EQ(d["prefs"].dump(), R"({"coins":7,"name":"Ana","volume":0.3})");
    // Creation order; the panel was shown in frame 5, but it was made before the Gas pedal.
    EXPECT_EQ(d["shown"],
              nlohmann::ordered_json::parse(R"(["Canvas","Canvas/Title","Canvas/Play","Canvas/Locked",
        "Canvas/Volume","Canvas/Name","Canvas/Panel","Canvas/Panel/Resume","OffCanvas","OffCanvas/Ghost","Gas","Brake","Systems"])"));
    // Only texts the player can see: not the one on the disabled canvas.
    EXPECT_EQ(d["texts"].dump(), R"({"Canvas/Title":"City Drive","Canvas/Panel/Resume":"Resume"})");
    EXPECT_EQ(d["log"],
              nlohmann::ordered_json::parse(R"(["[info] Scene: scene 'Test' (index 0) is active"])"));
}

// A watcher reads the dump lines through a pipe while the run goes on: each line is flushed when
// it is written, not when a buffer fills or the run ends.
class FlushWatch : public std::stringbuf {
  public:
    std::vector<std::string> flushed;  // what had been written at each flush

  protected:
    // Flushing an ostream calls sync on its buffer. Each snapshot holds everything written so far,
    // not just the new part, so the last one should equal the full output.
    int sync() override {
        flushed.push_back(str());
        return 0;
    }
};

TEST_F(ScriptRun, EachDumpLineIsFlushedAsItIsWritten) {
    // The buffer, the stream over it and the session are declared in this order so that they are
    // destroyed in reverse, leaving the stream alive for as long as the session points to it.
    // run() is not used because it writes to the fixture's own string stream.
    FlushWatch watch;
    std::ostream watched(&watch);
    SessionConfig cfg;
    cfg.registerScenes = &registerTestScenes;
    cfg.commands = &testTable();
    cfg.out = &watched;
    cfg.err = &err;
    Session s(cfg);
    ASSERT_TRUE(s.boot("Test"));
    const script::Script parsed = s.parse("frames 1\ndump\nframes 2\ndump\nframes 3\n", "t.txt");
    ASSERT_TRUE(parsed.ok());
    ASSERT_EQ(s.run(parsed).exitCode, 0);
    const std::string all = watch.str();
    const std::size_t firstEnd = all.find('\n') + 1;
    ASSERT_EQ(std::count(all.begin(), all.end(), '\n'), 2) << all;
    ASSERT_GE(watch.flushed.size(), 2u);
    // The first snapshot must be exactly the first line with its newline. Had the flush waited, it
    // would already contain the second dump too.
    EXPECT_EQ(watch.flushed.front(), all.substr(0, firstEnd)) << "the first line waited for a later flush";
    EXPECT_EQ(watch.flushed.back(), all);
}

TEST_F(ScriptRun, DumpKeepsCreationOrderWhenAnObjectMovesToAnotherParent) {
    ASSERT_EQ(run("frames 1\n").exitCode, 0);
    engine::Engine& e = session->engine();
    // Title was the second object created and Systems the last. After the move the path becomes
    // Systems/Title, but its place in the list stays at index 1; a walk down the hierarchy would
    // put it near the end.
    e.find("Canvas/Title")->transform().setParent(&e.find("Systems")->transform());
    nlohmann::ordered_json d = session->dump();
    std::vector<std::string> shown = d["shown"].get<std::vector<std::string>>();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[1], "Systems/Title");
}

// A file of the program adds commands and sections by constructing an Extension.
void addProbeCommands(script::CommandTable& t) {
    // The command is built from two functions: the first turns the parsed arguments into an int,
    // and the second receives that int as n and acts on the session. The "N" in the argument text
    // and the one passed to count must match.
    t.add(script::command(
        "probe", "N", "test extension", [](const script::Args& a) { return a.count("N"); },
        [](Session& s, int n) { s.prefs().setInt("probe", n); }));
    t.addDumpSection("probe", [](Session& s) {
        return nlohmann::json{{"value", s.prefs().getInt("probe")}};
    });
}
// Constructed during static initialization, so it is in place before any test runs. The tables
// from testTable() don't pick it up: the fixture's dump has no "probe" key.
const script::Extension probeExtension("zz-probe", &addProbeCommands);

TEST(Extension, ItsCommandsAndSectionsJoinTheStandardTable) {
    engine::log::setup({}, false);
    std::ostringstream out, err;
    // Leaves commands and registerScenes unset, so the session uses the standard table and scenes,
    // unlike the ScriptRun fixture, which supplies its own.
    SessionConfig cfg;
    cfg.out = &out;
    cfg.err = &err;
    Session s(cfg);
    ASSERT_TRUE(s.boot());
    script::Script parsed = s.parse("probe 42\ndump\n", "ext.txt");
    ASSERT_TRUE(parsed.ok()) << parsed.errors[0];
    ASSERT_EQ(s.run(parsed).exitCode, 0) << err.str();
    nlohmann::json d = nlohmann::json::parse(out.str());
    EXPECT_EQ(d["probe"]["value"], 42);
    // The runner's own service sections come through the same door.
    EXPECT_TRUE(d.contains("ads") && d.contains("events") && d.contains("attribution")) << d.dump();
}

TEST(DumpEvents, KeepEachEventsParametersInTheOrderTheyWereSent) {
    engine::log::setup({}, false);
    std::ostringstream out, err;
    SessionConfig cfg;
    cfg.out = &out;
    cfg.err = &err;
    Session s(cfg);
    ASSERT_TRUE(s.boot());
    // Logged after boot and before the script runs, so the dump step finds it. The parameters are
    // deliberately not alphabetical: a sorted container would give ad_format first, where value is
    // expected.
    engine::AnalyticsService::logEvent(
        "ad_impression",
        {{"value", 0.002}, {"currency", "USD"}, {"ad_platform", "sim"}, {"ad_format", "BANNER"}});
    script::Script parsed = s.parse("frames 1\ndump\n", "events.txt");
    ASSERT_TRUE(parsed.ok()) << parsed.errors[0];
    ASSERT_EQ(s.run(parsed).exitCode, 0) << err.str();
    const nlohmann::ordered_json d = nlohmann::ordered_json::parse(out.str());
    nlohmann::ordered_json event;
    for (const auto& e : d["events"])
        if (e["name"] == "ad_impression") event = e;
    // A default-constructed JSON value is null, so if no event matched the test stops here instead
    // of reading params from nothing.
    ASSERT_TRUE(event.is_object()) << d["events"].dump();
    std::vector<std::string> names;
    for (const auto& [k, v] : event["params"].items()) names.push_back(k);
    EXPECT_EQ(names, (std::vector<std::string>{"value", "currency", "ad_platform", "ad_format"}));
}

// ---- repeatability --------------------------------------------------------------------------------------

TEST_F(ScriptRun, TheSameScriptAndSeedGiveTheSameDump) {
    const std::string source = "frames 30\ndump\nseconds 2.5\nclock +1\ndump\n";
    ASSERT_EQ(run(source, "Dice", 7).exitCode, 0);
    // Copied now because the next run() empties out and replaces the session; the roll below is
    // saved for the same reason.
    const std::string first = out.str();
    const int firstRoll = session->prefs().getInt("roll", -1);
    // The dump includes the log, which outlives a session. Without this, the second dump would
    // also carry the first run's lines and differ even though the game repeated exactly.
    engine::log::clearLines();
    ASSERT_EQ(run(source, "Dice", 7).exitCode, 0);
    EXPECT_EQ(out.str(), first);
    engine::log::clearLines();
    ASSERT_EQ(run(source, "Dice", 8).exitCode, 0);
    EXPECT_NE(out.str(), first) << "the seed does not reach the game";
    // The fallback of -1 lies outside the range Dice draws from. If the roll were missing from
    // both runs, the two values would be equal and this check would fail.
    EXPECT_NE(session->prefs().getInt("roll", -1), firstRoll);
}

}  // namespace
