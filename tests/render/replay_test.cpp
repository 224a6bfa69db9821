// Replays: a window run played by real key events (the X test extension, under xvfb-run) and
// written down with --record, then played headless from the recording: both ends must be the
// same state. And the recording's own text: the head, frames run-length encoded, what the window
// queued and stored between frames.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/runner/command_table.h"
#include "app/runner/script.h"
#include "platform/core/engine.h"
#include "platform/device.h"
#include "platform/prefs.h"
#include "platform/vehicle/drive_button.h"
#include "render/game_window.h"
#include "render/input_recorder.h"
#include "support/test_world.h"
#include "tests/render/render_fixtures.h"
#include "tests/render/virtual_pad.h"
#include "tests/support/xvfb.h"

using render_test::attachVirtualPad;
using render_test::VirtualPad;

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The last dump line a run printed.
nlohmann::json lastDump(const fs::path& out) {
    std::istringstream in(readFile(out));
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty() && line.front() == '{') last = line;
    return last.empty() ? nlohmann::json() : nlohmann::json::parse(last);
}

// The log less the window's own lines (its GL and sound, the saves), which a replay has none of.
nlohmann::json gameLog(const nlohmann::json& log) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& l : log) {
        const std::string s = l.get<std::string>();
        if (s.find("] Window: ") == std::string::npos && s.find("] Replay: ") == std::string::npos)
            out.push_back(l);
    }
    return out;
}

struct Played {
    const char* name;
    const char* scene;
    // Stored before the window run, in a headless run of its own (empty: a fresh folder).
    const char* stored;
    std::vector<std::string> steps;  // record_run.sh's steps
    const char* recordedLine;        // a line the recording must hold
};

void PrintTo(const Played& p, std::ostream* os) { *os << p.name; }

class Replay : public testing::TestWithParam<Played> {};

TEST_P(Replay, AWindowRunPlayedByKeysIsReplayedHeadlessToTheSameEnd) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run or xdotool is not installed";
    const Played& p = GetParam();
    const fs::path dir =
        fs::temp_directory_path() / ("citydrive-replay-" + std::to_string(::getpid()) + p.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path data = dir / "data", rec = dir / "run.txt";
#if defined(__SANITIZE_ADDRESS__)
    const std::string leaks =
        "ASAN_OPTIONS=detect_leaks=0 ";  // the X and GL libraries' (see gameplay_picture_test)
#else
    const std::string leaks;
#endif
    const std::string exe = std::string("'") + CITYDRIVE_EXE + "'";
    std::string prep = "frames 1\n";
    if (*p.stored) prep = std::string(p.stored) + prep;
    std::ofstream(dir / "prep.txt") << prep;
    ASSERT_EQ(std::system((exe + " --headless --script '" + (dir / "prep.txt").string() + "' --data-dir '" +
                           data.string() + "' --fresh-data >/dev/null 2>&1")
                              .c_str()),
              0);

    // The other window tests of this program draw offscreen; this one needs the X window.
    std::string cmd = leaks + "env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy " + testsupport::xvfbRun() +
                      " '" + CITYDRIVE_TEST_DATA + "/record_run.sh' " + exe + " '" + data.string() + "' " +
                      p.scene + " '" + rec.string() + "'";
    for (const std::string& s : p.steps) cmd += " " + s;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "the window run failed: " << readFile(rec.string() + ".err");

    struct stat st {};
    ASSERT_EQ(::lstat(rec.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a recording is its player's own";
    const std::string script = readFile(rec);
    EXPECT_NE(script.find(p.recordedLine), std::string::npos) << script;

    const fs::path replayed = dir / "replay.out";
    ASSERT_EQ(std::system((leaks + exe + " --headless --script '" + rec.string() + "' --data-dir '" +
                           (dir / "replay-data").string() + "' >'" + replayed.string() + "' 2>'" +
                           (dir / "replay.err").string() + "'")
                              .c_str()),
              0)
        << readFile(dir / "replay.err");

    nlohmann::json window = lastDump(rec.string() + ".out"), replay = lastDump(replayed);
    ASSERT_FALSE(window.is_null()) << "the window printed no dump at its last save";
    ASSERT_FALSE(replay.is_null()) << "the replay printed no dump";
    // On a loaded machine a software-drawn window may run only some twenty frames a second.
    EXPECT_GT(window["frame"].get<int>(), 10) << "the window ran";
    EXPECT_EQ(window["scene"], replay["scene"]);
    EXPECT_EQ(window["prefs"], replay["prefs"]) << "the stored keys, coins among them";
    if (!window["car"].is_null()) {
        ASSERT_FALSE(replay["car"].is_null());
        const auto& a = window["car"]["position"];
        const auto& b = replay["car"]["position"];
        const double d =
            std::hypot(a[0].get<double>() - b[0].get<double>(), a[1].get<double>() - b[1].get<double>(),
                       a[2].get<double>() - b[2].get<double>());
        EXPECT_LT(d, 0.01) << "the car ends within a centimetre: " << a << " against " << b;
    }
    EXPECT_EQ(gameLog(window["log"]), gameLog(replay["log"]));
    // Everything else the dump holds is the same too: time, clock, what is shown and written...
    window.erase("log");
    replay.erase("log");
    EXPECT_EQ(window, replay) << "the window ended in\n"
                              << window.dump() << "\nthe replay in\n"
                              << replay.dump();
    if (!HasFailure()) fs::remove_all(dir);  // else kept, for a look at both runs
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Replay,
    testing::Values(
        // Driving on the test ground: held keys over the window's measured frames, F3's stored
        // counter, and F9 saving the run so far before the window's close saves it whole.
        Played{"drive", "TestGround", "", {"w:2", "a:0.6", "tap:F3", "s:1", "tap:F9", "w:0.5"}, "hold W"},
        // The remap screen (F2) gives the throttle to I (twelve rows down), and I drives: the
        // recording puts the new bindings in force where the window did.
        Played{"remap",
               "TestGround",
               "",
               {"tap:F2", "tap:Down", "tap:Down", "tap:Down", "tap:Down", "tap:Down", "tap:Down", "tap:Down",
                "tap:Down", "tap:Down", "tap:Down", "tap:Down", "tap:Down", "tap:Return", "tap:i",
                "tap:Escape", "i:2", "d:0.5"},
               "actions reload"},
        // On foot in the city on a folder an earlier run left coins in: Tab and Enter press the
        // focused control, which the recording holds as the press it became.
        Played{"walk",
               "GamePlay",
               "pref int Bucks 777\npref string PlayerName \"Ana \\\"Lima\\\" #1\"\n",
               {"w:1.2", "d:0.5", "tap:Tab", "tap:Return", "wait:0.4"},
               "\npress "}),
    [](const testing::TestParamInfo<Played>& i) { return std::string(i.param.name); });

TEST(ReplayText, HeadFramesAndWhatTheWindowQueuedAndStoredBetweenThem) {
    auto store = engine::PrefsStore::openInMemory();
    engine::PrefsStore* before = engine::Prefs::current();
    engine::Prefs::setCurrent(store.get());
    store->setInt("Bucks", 5);
    {
        engine::Engine e;
        citydrive::render::RecordingStart start{
            7, "2024-01-01T12:00:00.0000000+00:00", "Test Ground", 2048, store->entries(), {}};
        start.prefs.push_back({"Name", std::string("a \"b\"")});
        start.prefs.push_back({"Note", std::string("two\nlines")});
        start.notes.push_back("Recorded with --config c.toml: play it again with the same --config.");
        citydrive::render::InputRecorder r(e, "/nonexistent/x", start);
        auto frame = [&](double s) {
            r.beforeFrame(s);
            e.frame(s);
            r.afterFrame();
        };
        frame(0.017);
        frame(0.017);
        e.input().queueKeyDown(engine::Key::W);
        e.input().queuePointerMove({1, 2});
        e.input().queuePointerMove({3, 4.5f});
        e.input().queueDrag(0.25f);
        e.input().queuePointerDown({3, 4.5f});
        e.input().queueDrag(0.5f);
        frame(0.017);
        frame(0.017);
        frame(0.009);
        store->setInt("ShowFrameTime", 1);  // F3, between frames
        store->deleteKey("Bucks");
        e.input().setPadAxis(engine::PadAxis::RightTrigger, 0.5f);  // set by the window, not queued
        frame(0.009);
        e.input().queueKeyUp(engine::Key::W);  // pending when the text is taken
        EXPECT_EQ(
            r.text(),
            "# A citydrive run recorded in the window: citydrive --headless --script FILE plays it again.\n"
            "# It starts from the seed, clock, scene and stored preferences below, on a store of its own.\n"
            "# Recorded with --config c.toml: play it again with the same --config.\n"
            "replay seed 7 clock 2024-01-01T12:00:00.0000000+00:00 scene \"Test Ground\" memory 2048\n"
            "replay pref int Bucks 5\n"
            "replay pref string Name \"a \\\"b\\\"\"\n"
            "# left out, its text holds a line break: replay pref string Note\n"
            "frametime 0.017 frames 2\n"
            "hold W\n"
            "pointer move 3 4.5\n"
            "pointer down 3 4.5\n"
            "drag 0.75\n"
            "frames 2\n"
            "frametime 0.009 frames 1\n"
            "pref delete Bucks\n"
            "pref int ShowFrameTime 1\n"
            "pad RightTrigger 0.5\n"
            "frames 1\n"
            "release W\n"
            "dump\n");
        // Every line of it is a script line the runner reads.
        const citydrive::script::Script parsed = citydrive::script::parse(
            r.text(), "recorded", citydrive::script::CommandTable::standard(), {{"Test Ground"}});
        EXPECT_TRUE(parsed.ok()) << (parsed.errors.empty() ? "" : parsed.errors.front());
    }
    engine::Prefs::setCurrent(before);
}

// The window's own path: SDL's events as the window handles them (a click on a button, a finger
// on a held pedal, a key, the focus lost and back, a pad) come out as the lines that redo them.
TEST(ReplayWindow, TheWindowsClicksHeldControlsKeysPadAndFocusLossAreWrittenAsTheirCommands) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto store = engine::PrefsStore::openInMemory();
    engine::Prefs::setCurrent(store.get());
    {
        TestWorld world;
        engine::Engine& e = world.engine();
        render_test::camera(e, {0, 0, -5}, {0.1f, 0.2f, 0.3f, 1});
        engine::GameObject& c = render_test::canvas(e);
        int pauses = 0;
        render_test::button(c, "Pause", {1, 1, 1, 1}, {1200, 660}, {80, 80}, &pauses);
        engine::GameObject& pedal = render_test::widget(c, "Gas", {1100, 150}, {160, 160});
        pedal.addComponent<engine::Image>();
        pedal.addComponent<engine::DriveButton>();
        citydrive::render::WindowConfig config;
        config.width = 640;  // the canvas at half scale: reference (x, y) is window (x / 2, 360 - y / 2)
        config.height = 360;
        config.vsync = false;
        config.sound = false;
        citydrive::render::GameWindow window(e, config);
        std::string error;
        if (!window.open(error))
            GTEST_SKIP() << "no OpenGL 3.3 context on SDL's offscreen driver here: " << error;
        citydrive::render::InputRecorder recorder(e, "/nonexistent/x", {});
        window.setRecorder(&recorder);
        auto frame = [&] {
            window.pumpEvents();
            recorder.beforeFrame(1.0 / 60.0);
            window.frame(1.0 / 60.0);
            recorder.afterFrame();
        };
        auto mouse = [&](Uint32 type, int x, int y) {
            SDL_Event ev{};
            ev.type = type;
            ev.button.button = SDL_BUTTON_LEFT;
            ev.button.x = x;
            ev.button.y = y;
            window.handleEvent(ev);
        };
        auto windowEvent = [&](SDL_WindowEventID id) {
            SDL_Event ev{};
            ev.type = SDL_WINDOWEVENT;
            ev.window.event = static_cast<Uint8>(id);
            window.handleEvent(ev);
        };
        frame();  // presses find the widgets where the last frame drew them
        mouse(SDL_MOUSEBUTTONDOWN, 600, 30);
        mouse(SDL_MOUSEBUTTONUP, 600, 30);
        frame();
        ASSERT_EQ(pauses, 1);
        mouse(SDL_MOUSEBUTTONDOWN, 550, 285);
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.keysym.sym = SDLK_w;
        key.key.keysym.scancode = SDL_SCANCODE_W;
        window.handleEvent(key);
        frame();
        mouse(SDL_MOUSEBUTTONUP, 550, 285);
        frame();
        mouse(SDL_MOUSEBUTTONDOWN, 550, 285);
        frame();
        windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
        frame();
        windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
        frame();
        EXPECT_EQ(pauses, 2) << "losing focus pressed the pause control";

        // A pad (SDL's virtual controller): its buttons are keys, its triggers axes the window sets.
        const VirtualPad pad = attachVirtualPad([&] { frame(); }, "test pad");
        const int index = pad.index;
        SDL_Joystick* joy = pad.joy;
        if (joy) {
            SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
            SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
            frame();
            SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 1);
            SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 3277);  // half pulled
            frame();
            frame();
            EXPECT_TRUE(e.input().getKey(engine::Key::PadA));
            SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 0);
            SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
            frame();
            frame();
            SDL_JoystickDetachVirtual(index);
            frame();
        }

        // The lines in the order the window made them, frames between them.
        std::vector<std::string> lines;
        std::istringstream in(recorder.text());
        for (std::string l; std::getline(in, l);)
            if (l.rfind("frame", 0) != 0 && l.rfind("#", 0) != 0 && l.rfind("replay", 0) != 0 &&
                l.rfind("pointer move", 0) != 0)
                lines.push_back(l);
        std::vector<std::string> expected{"press Canvas/Pause", "down Canvas/Gas",    "hold W",
                                          "up Canvas/Gas",      "down Canvas/Gas",    "cancel held",
                                          "app pause",          "press Canvas/Pause", "release W",
                                          "app resume"};
        if (joy) {
            // A as a key; the trigger where it stood before each frame (a half pull is 0.55 of its
            // travel as SDL maps a virtual axis), and back at rest.
            for (const char* l :
                 {"hold PadA", "pad LeftTrigger 0.5500046", "release PadA", "pad LeftTrigger 0"})
                expected.push_back(l);
        } else {
            std::cout << "[ note ] no virtual pad in this SDL: the pad's part is not run\n";
        }
        expected.push_back("dump");
        EXPECT_EQ(lines, expected) << recorder.text();
        window.setRecorder(nullptr);
    }
    engine::Prefs::setCurrent(nullptr);
}

// Rounded to whole milliseconds, each as the double its shortest text reads back as; a stall of
// seconds (the machine asleep) is kept whole, up to the million seconds a script can say.
// What each frame's rounding leaves over goes into the next: the game is given the time the
// window measured, and a steady display's frames (17, 17, 16 ms at 60 Hz) are still a line or two.
TEST(ReplayText, SixtyHertzFramesGiveTheGameTheMeasuredTimeInAFewLines) {
    auto store = engine::PrefsStore::openInMemory();
    engine::PrefsStore* before = engine::Prefs::current();
    engine::Prefs::setCurrent(store.get());
    {
        engine::Engine e;
        citydrive::render::InputRecorder r(
            e, "/nonexistent/x", {7, "2024-01-01T12:00:00.0000000+00:00", "Test Ground", 2048, {}, {}});
        double given = 0;
        for (int i = 0; i < 600; ++i) {
            const double length = r.nextFrameLength(1.0 / 60);
            EXPECT_TRUE(length == 0.016 || length == 0.017) << length << " at frame " << i;
            given += length;
            r.beforeFrame(length);
            e.frame(length);
            r.afterFrame();
        }
        EXPECT_NEAR(given, 10.0, 0.001);
        EXPECT_NEAR(e.time().unscaledTime, 10.0, 0.001);
        const std::string text = r.text();
        int frameLines = 0;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            frameLines += line.starts_with("frametime ") || line.starts_with("frames ");
        EXPECT_LE(frameLines, 2) << text;
        EXPECT_NE(text.find(" then "), std::string::npos) << text;
        const citydrive::script::Script parsed = citydrive::script::parse(
            text, "recorded", citydrive::script::CommandTable::standard(), {{"Test Ground"}});
        EXPECT_TRUE(parsed.ok()) << (parsed.errors.empty() ? "" : parsed.errors.front());
    }
    engine::Prefs::setCurrent(before);
}

// A frame that rounding cannot shorten enough, or a stall cut at its longest, leaves nothing over
// for the frames after.
TEST(ReplayText, WhatNoFrameCouldMakeUpForIsNotCarriedOn) {
    engine::Engine e;
    citydrive::render::InputRecorder r(e, "/nonexistent/x", {});
    EXPECT_EQ(r.nextFrameLength(0.0002), 0.001);
    EXPECT_EQ(r.nextFrameLength(0.0171), 0.017) << "half a millisecond owed at most";
    EXPECT_EQ(r.nextFrameLength(3e7), 1e6);
    EXPECT_EQ(r.nextFrameLength(0.0164), 0.017) << "half a millisecond carried at most";
}

TEST(ReplayText, MeasuredFramesAreRoundedToWholeMillisecondsThatReadBackExactly) {
    using citydrive::render::InputRecorder;
    for (const auto& [measured, recorded] : std::vector<std::pair<double, double>>{{0.0166667, 0.017},
                                                                                   {0.0164, 0.016},
                                                                                   {0.0002, 0.001},
                                                                                   {0.0695, 0.07},
                                                                                   {2.5004, 2.5},
                                                                                   {3e7, 1e6}}) {
        const double length = InputRecorder::frameLength(measured);
        EXPECT_EQ(length, recorded) << measured;
        const std::string text = fmt::format("{}", length);
        EXPECT_EQ(std::stod(text), length);
        const citydrive::script::Script line = citydrive::script::parse(
            "frametime " + text + " frames 1\n", "t", citydrive::script::CommandTable::standard(), {});
        EXPECT_TRUE(line.ok()) << (line.errors.empty() ? "" : line.errors.front());
    }
}

}  // namespace
