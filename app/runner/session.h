// One headless run of the game: the engine with the game's scenes, the preference store, a fixed
// frame time, and the script that drives it. Frames advance only when a command asks, so every
// run of the same script with the same seed is the same run.
//
// runMain makes one for the executable; tests make their own, with their own scenes and streams.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/runner/command_table.h"
#include "app/runner/script.h"
#include "platform/core/engine.h"
#include "platform/prefs.h"
#include "platform/random.h"

namespace citydrive {

// Exit codes of the executable (docs/scripting.md lists them).
constexpr int kExitOk = 0;
constexpr int kExitExpectFailed = 1;   // an expect (or an until) did not hold
constexpr int kExitBadInput = 2;       // bad option, missing or broken script, data folder locked or unusable
constexpr int kExitCommandFailed = 3;  // a command could not do its work (a missing object, a hidden button)
constexpr int kExitInternalError = 4;  // the program itself is at fault (two script commands of one name...)

inline constexpr const char* kHeadlessClock = "2024-01-01T12:00:00+00:00";
// The memory size a headless run reports unless told otherwise: the traffic density and view
// distance follow it, and a run must not change with the machine it runs on.
inline constexpr int kHeadlessMemoryMB = 4096;

struct SessionConfig {
    double frameTime = 1.0 / 60.0;  // seconds of unscaled time per frame
    std::uint32_t seed = engine::Random::kDefaultSeed;
    // Where the device clock starts; empty: the machine's clock (the window). Headless runs start
    // at a fixed time so that the daily rewards see the same dates on every run.
    std::string clock = kHeadlessClock;
    // The device memory the game sees; 0: the machine's (the window).
    int deviceMemoryMB = kHeadlessMemoryMB;
    bool headless = true;
    // Fills the scene list; the game's by default, tests bring small ones.
    std::function<void(engine::Engine&)> registerScenes;
    // The store the run reads and writes, owned by the caller; nullptr: the session makes an
    // in-memory one.
    engine::PrefsStore* prefs = nullptr;
    std::ostream* out = nullptr;                     // dump lines; std::cout when null
    std::ostream* err = nullptr;                     // failure messages; std::cerr when null
    const script::CommandTable* commands = nullptr;  // CommandTable::standard() when null
};

struct RunResult {
    int exitCode = kExitOk;
    int stepsRun = 0;
    std::string message;  // the failure, as printed; empty on success
};

class Session {
  public:
    explicit Session(SessionConfig config = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Loads the first scene of the list, or the one named, at once. False when no scene bears
    // the name (the engine has logged it).
    bool boot(const std::string& sceneName = {});

    // What parse functions may check against.
    script::ParseContext parseContext() const;
    script::Script parse(std::string_view source, std::string fileName) const;
    script::Script parseLines(const std::vector<std::string>& lines, std::string fileName) const;
    // Runs every step in order; stops at the first failure, prints it to err and returns its code.
    RunResult run(const script::Script& script);

    // ---- what commands use -----------------------------------------------------------------------
    engine::Engine& engine() { return *m_engine; }
    const engine::Engine& engine() const { return *m_engine; }
    engine::PrefsStore& prefs() { return *m_prefs; }
    const script::CommandTable& commands() const { return *m_commands; }
    std::ostream& out() { return *m_out; }

    double frameTime() const { return m_frameTime; }
    // The length of the frames from here on (a replay carries the window's measured frame times).
    void setFrameTime(double seconds);
    // How the run began, for a recording of it: the seed, the first scene and every preference
    // as the store held it before that scene was loaded.
    std::uint32_t seed() const { return m_seed; }
    const std::string& firstScene() const { return m_firstScene; }
    const std::vector<engine::PrefsStore::Entry>& startingPrefs() const { return m_startingPrefs; }
    // Whole frames that cover `seconds` of unscaled time.
    int framesFor(double seconds) const;
    // Stops early once the game has asked to quit; a later call raises CommandError.
    void runFrames(int n);
    // Runs each frame in place of the engine's own frame call: the window pumps its events, runs
    // the frame and shows it, so a script can be watched. False when the window has closed.
    void setFrameDriver(std::function<bool(double)> driver) { m_frameDriver = std::move(driver); }
    // Runs once, right after the next frame (a key let go one frame after it was pressed).
    void afterNextFrame(std::function<void()> f);

    // The shown object at the path. CommandError naming the path (and, when it is hidden, the
    // object that hides it) otherwise.
    engine::GameObject& shownObject(const std::string& path) const;
    // "shown", "hidden (Canvas/Panel is inactive)" or "absent": for failure messages.
    std::string describe(const std::string& path) const;

    // Error-level log lines that a script declares part of the game's design (`allow error`):
    // `expect errors` does not count a line that contains one of these.
    void allowError(std::string needle) { m_allowedErrors.push_back(std::move(needle)); }
    // The error-level log lines so far, formatted, less the allowed ones.
    std::vector<std::string> unexpectedErrors() const;

    // Every scene made active during the run, the first one included, in order.
    const std::vector<std::string>& scenesVisited() const { return m_scenesVisited; }
    std::uint64_t framesRun() const { return m_framesRun; }
    // The game called Application::quit: no frame runs after the one in which it did.
    bool quit() const { return m_quit; }

    // The `dump` line: the engine's state, then every registered section.
    nlohmann::ordered_json dump();

  private:
    std::unique_ptr<engine::PrefsStore> m_ownPrefs;
    engine::PrefsStore* m_prefs = nullptr;
    engine::PrefsStore* m_previousPrefs = nullptr;
    std::unique_ptr<engine::Engine> m_engine;
    const script::CommandTable* m_commands = nullptr;
    std::ostream* m_out = nullptr;
    std::ostream* m_err = nullptr;
    double m_frameTime;
    std::uint32_t m_seed;
    std::string m_firstScene;
    std::vector<engine::PrefsStore::Entry> m_startingPrefs;
    std::uint64_t m_framesRun = 0;
    bool m_quit = false;
    std::vector<std::function<void()>> m_afterNextFrame;
    std::function<bool(double)> m_frameDriver;
    std::vector<std::string> m_scenesVisited;
    std::vector<std::string> m_allowedErrors;
};

}  // namespace citydrive
