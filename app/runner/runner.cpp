#include "app/runner/runner.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <variant>

#include "app/runner/data_folder.h"
#include "app/runner/options.h"
#include "app/runner/replay.h"
#include "app/runner/session.h"
#include "platform/analytics_service.h"
#include "platform/config.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "scenes/scene_list.h"

namespace citydrive {
namespace {

// A script is a list of commands typed by hand: sixteen megabytes is far beyond any, and keeps a
// name such as /dev/zero from being read until memory runs out.
constexpr std::size_t kLargestScriptBytes = std::size_t{16} << 20;

// Messages carry outside words (file names, option values): their control bytes are written as
// escapes, as log lines are, so that none can repaint the terminal.
int badInput(const std::string& message) {
    std::cerr << "citydrive: " << engine::log::escaped(message) << std::endl;
    return kExitBadInput;
}

std::string commandHelp() {
    std::string out = "Script commands (one a line; see docs/scripting.md):\n";
    for (const script::CommandSpec& c : script::CommandTable::standard().commands())
        out += "  " + c.usage() + "\n      " + c.help + "\n";
    return out;
}

bool displayPresent() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// The scene names, known before the data folder is touched, so that a bad --scene or a script
// naming an unknown scene is refused while nothing has changed yet.
script::ParseContext gameParseContext() {
    engine::Engine probe;
    scenes::registerGameScenes(probe);
    script::ParseContext c;
    for (const engine::SceneInfo& s : probe.sceneList()) c.sceneNames.push_back(s.name);
    return c;
}

int runChecked(int argc, char** argv, const WindowHost& window) {
    OptionsResult parsed = parseOptions(argc, argv, commandHelp());
    if (!parsed.options) {
        if (parsed.exitCode == kExitOk) {
            std::cout << parsed.output << std::endl;  // the help text
        } else {
            std::cerr << engine::log::escaped(parsed.output) << std::endl;
        }
        return parsed.exitCode;
    }
    const Options& opt = *parsed.options;

    bool useWindow = false;
    if (!opt.headless && window.built && displayPresent()) {
        if (window.run) {
            useWindow = true;
        } else {
            std::cerr << "citydrive: the window is not ready yet; running headless" << std::endl;
        }
    }
    if (opt.record && (!useWindow || opt.script))
        return badInput(std::string("--record writes down a played window run, and this run ") +
                        (opt.script     ? "plays a script (the script is its own record)"
                         : opt.headless ? "has no window (--headless)"
                                        : "has no window (no display, or built without one)"));
    if ((opt.screenshot || opt.frames) && !useWindow)
        return badInput(std::string(opt.screenshot ? "--screenshot" : "--frames") +
                        " counts window frames, and this run has no window" +
                        (opt.headless ? " (--headless)" : " (no display, or built without one)"));

    // ---- everything that can be refused is checked before the data folder is touched ----------
    const script::ParseContext context = gameParseContext();
    if (opt.scene && std::find(context.sceneNames.begin(), context.sceneNames.end(), *opt.scene) ==
                         context.sceneNames.end()) {
        std::string list;
        for (const std::string& n : context.sceneNames) list += (list.empty() ? "" : ", ") + n;
        return badInput("--scene '" + *opt.scene + "': no scene bears that name (scenes: " + list + ")");
    }
    script::Script script;
    if (opt.script) {
        engine::files::ReadResult text = engine::files::readRegularFile(*opt.script, kLargestScriptBytes);
        if (!text.text)
            return badInput("--script " + opt.script->string() + ": cannot read the file: " + text.error);
        script = script::parse(*text.text, opt.script->string(), script::CommandTable::standard(), context);
    } else if (!useWindow) {
        script = script::parseLines(demoScript(opt.scene.value_or("")), "demo",
                                    script::CommandTable::standard(), context);
    }
    if (!script.ok()) {
        for (const std::string& e : script.errors) std::cerr << e << std::endl;
        return kExitBadInput;
    }
    std::optional<script::ReplaySetup> replay;
    if (opt.script) {
        std::string why;
        replay = script::replaySetup(script, why);
        if (!why.empty()) {
            std::cerr << engine::log::escaped(why) << std::endl;
            return kExitBadInput;
        }
    }
    if (opt.record) {
        // Found out now, not when the player presses F9 after an hour of play.
        std::string why;
        if (!engine::files::replacePrivateFile(*opt.record, "# citydrive replay: the run is being recorded\n",
                                               why))
            return badInput("--record " + opt.record->string() + ": cannot write the file: " + why);
    }
    // The game does not start on a half-read configuration.
    engine::Config::resetCurrent();
    if (opt.config) {
        engine::ConfigLoadResult loaded = engine::Config::loadFile(*opt.config);
        if (!loaded) return badInput(loaded.error);
        engine::Config::setCurrent(std::move(*loaded.config));
    }
    if (const std::string& id = engine::Config::current().app.applicationId; !id.empty())
        engine::Application::setIdentifier(id);

    // ---- data folder, log, preference store ------------------------------------------------------
    std::string error;
    std::optional<std::filesystem::path> dataDir = resolveDataDir(opt.dataDir, error);
    if (!dataDir) return badInput(error);
    if (opt.freshData) {
        switch (emptyDataDir(*dataDir, error)) {
            case EmptyResult::Emptied:
                break;
            case EmptyResult::Locked:
                return badInput(error);
            case EmptyResult::Refused:
                return badInput(error);
        }
    }
    // The demo plays a first run: it accepts the privacy notice, claims the daily prize, sets the
    // coins and buys a car. It plays on a folder of its own inside the data folder, emptied before
    // every run, so that it always meets a first run and never touches the player's progress.
    if (!opt.script && !useWindow) {
        if (!prepareDataDir(*dataDir, error)) return badInput(error);
        dataDir = *dataDir / kDemoDataFolder;
        if (emptyDataDir(*dataDir, error) != EmptyResult::Emptied) return badInput(error);
    }
    if (!prepareDataDir(*dataDir, error)) return badInput(error);

    engine::log::clearLines();
    engine::log::setup(*dataDir / "citydrive.log", true);
    reportWideDataDir(*dataDir);

    engine::setAnalyticsRecordFolder(*dataDir);

    engine::PrefsStore::OpenResult store = engine::PrefsStore::open(*dataDir);
    switch (store.status) {
        case engine::PrefsStore::Status::Ok:
            break;
        case engine::PrefsStore::Status::Recovered:
            break;  // the store has logged what it moved aside
        case engine::PrefsStore::Status::Locked:
            return badInput(store.message);
        case engine::PrefsStore::Status::Failed:
            return badInput(store.message);
    }

    SessionConfig config;
    config.frameTime = opt.frameTime;
    config.seed = opt.seed;
    config.prefs = store.store.get();
    config.headless = !useWindow;
    if (useWindow) {
        // A played game reads the machine's clock and memory unless told otherwise.
        config.clock.clear();
        config.deviceMemoryMB = 0;
    }
    if (opt.clock) config.clock = *opt.clock;
    if (opt.deviceMemoryMb) config.deviceMemoryMB = *opt.deviceMemoryMb;
    // A replay starts where the recorded run started, on a store of its own holding what the
    // recorded run found stored: the player's own progress is neither read nor changed.
    std::unique_ptr<engine::PrefsStore> replayPrefs;
    std::string firstScene = opt.scene.value_or("");
    if (replay) {
        config.seed = replay->seed;
        config.clock = replay->clock;
        config.deviceMemoryMB = replay->memoryMB;
        firstScene = replay->scene;
        replayPrefs = engine::PrefsStore::openInMemory();
        for (const engine::PrefsStore::Entry& e : replay->prefs) {
            std::visit(
                [&](const auto& v) {
                    using V = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<V, int>)
                        replayPrefs->setInt(e.key, v);
                    else if constexpr (std::is_same_v<V, float>)
                        replayPrefs->setFloat(e.key, v);
                    else
                        replayPrefs->setString(e.key, v);
                },
                e.value);
        }
        config.prefs = replayPrefs.get();
    }

    if (!useWindow && !opt.script) std::cout << demoHeadline(opt.scene.value_or("")) << std::endl;
    Session session(config);
    if (!session.boot(firstScene)) return badInput("the first scene could not be loaded");
    if (useWindow) return window.run(session, opt, opt.script ? &script : nullptr);

    RunResult result = session.run(script);
    if (!opt.script) std::cout << runSummary(session, result.exitCode);
    return result.exitCode;
}

}  // namespace

int runMain(int argc, char** argv, const WindowHost& window) {
    try {
        return runChecked(argc, argv, window);
    } catch (const std::exception& e) {
        // A mistake in the program rather than in its input: two commands of one name, a scene
        // list that cannot be built...
        std::cerr << "citydrive: internal error: " << e.what() << std::endl;
        return kExitInternalError;
    }
}

}  // namespace citydrive
