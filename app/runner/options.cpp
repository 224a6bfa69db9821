/*
 * Turns the command line into an Options value, or into an exit code and a text to print. CLI11
 * first converts the words into variables; the checks it is not asked to make follow one by one,
 * and the first that fails ends the parse. The options are handed over only after the last check,
 * so a caller that finds `options` empty must stop with `exitCode`.
 */
#include "app/runner/options.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <cmath>

#include "app/runner/session.h"
#include "platform/clock.h"

namespace citydrive {

OptionsResult parseOptions(int argc, const char* const* argv, const std::string& commandHelp) {
    Options o;
    // CLI11 keeps references to these variables and fills them during app.parse, so they must
    // outlive `app` and mean nothing before that call. They are kept apart from `o` so that
    // app.count can tell an option given with an empty or zero value from one not given at all.
    std::string script, dataDir, config, clock, scene, screenshot, record;
    int memory = 0, frames = 0;

    CLI::App app{"citydrive: drive, walk and earn coins in an open city.", "citydrive"};
    app.add_flag("--headless", o.headless,
                 "Run without a window, at a fixed frame time (the default with no display)");
    app.add_option("--script", script, "Run the scripted session in FILE (see docs/scripting.md)")
        ->type_name("FILE");
    app.add_option("--data-dir", dataDir,
                   "Keep preferences, records and the log in DIR (default $XDG_DATA_HOME/citydrive, else "
                   "~/.local/share/citydrive)")
        ->type_name("DIR");
    app.add_flag("--fresh-data", o.freshData,
                 "Empty the --data-dir folder before starting (needs --data-dir)");
    app.add_option("--config", config, "Read the configuration from the TOML FILE")->type_name("FILE");
    // Written straight into `o`, so the default member value stands when the option is absent. The
    // number in the help text is typed by hand and must follow Random::kDefaultSeed.
    app.add_option("--seed", o.seed, "Seed the game's random numbers (default 5489)")->type_name("N");
    // The range is checked after the parse with negated comparisons: 0.5 passes and 2 is refused,
    // and so is a NaN, which compares false with both bounds.
    app.add_option("--frame-time", o.frameTime, "Seconds per frame in headless runs (default 1/60)")
        ->type_name("S");
    app.add_option("--device-memory-mb", memory, "Report N megabytes of device memory to the game")
        ->type_name("N");
    app.add_option(
           "--clock", clock,
           "Start the device clock at this local time, as 2024-05-01T10:00:00+02:00 (headless default "
           "2024-01-01T12:00:00+00:00)")
        ->type_name("TIME");
    app.add_option("--scene", scene, "Start in the scene NAME instead of the first one")->type_name("NAME");
    // The 60 is not filled in here: without the option `frames` stays empty, and whoever reads the
    // options has to apply the default.
    app.add_option(
           "--frames", frames,
           "Window only: stop after N frames of --frame-time seconds each (default 60 with --screenshot)")
        ->type_name("N");
    app.add_option("--screenshot", screenshot, "Window only: write the last frame's picture to the PNG FILE")
        ->type_name("FILE");
    app.add_option("--record", record,
                   "Window only: write the run's input down in FILE as a script that replays it (F9 saves "
                   "the run so far)")
        ->type_name("FILE");
    // CITYDRIVE_VERSION is the project's one version, handed in by the build (cmake/install.cmake).
    app.set_version_flag("--version", std::string("citydrive ") + CITYDRIVE_VERSION,
                         "Print the name and the version and exit");
    if (!commandHelp.empty()) app.footer(commandHelp);

    OptionsResult r;
    // Every refusal goes through here, so they share one exit code and one message form, and
    // `options` is empty in all of them.
    auto bad = [&](const std::string& msg) {
        r.options.reset();
        r.exitCode = kExitBadInput;
        r.output = "citydrive: " + msg;
        return r;
    };
    try {
        // CLI11 reports help and version as exceptions derived from ParseError. Their handlers
        // must come before the general one, or --help would end as bad input.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // The exit code keeps its 0 and `options` stays empty: the caller prints the text and
        // stops successfully.
        r.output = app.help();
        return r;
    } catch (const CLI::CallForVersion& e) {
        r.output = e.what();
        return r;
    } catch (const CLI::ParseError& e) {
        return bad(std::string(e.what()) + " (see --help)");
    }

    if (!script.empty() || app.count("--script")) {
        if (script.empty()) return bad("--script needs a file name");
        o.script = script;
    }
    if (app.count("--data-dir")) {
        if (dataDir.empty()) return bad("--data-dir needs a folder name");
        o.dataDir = dataDir;
    }
    // Emptying a folder is only safe where the caller named it; the default folder holds a player's progress.
    if (o.freshData && !o.dataDir) return bad("--fresh-data empties only a folder named with --data-dir");
    if (app.count("--config")) o.config = config;
    // A thousandth of a second is finer than any display's frame; below it, `seconds 1` alone would
    // run for millions of frames. Above a second, a frame would be a jump through the world.
    if (!(o.frameTime >= kShortestFrameTime) || !(o.frameTime <= kLongestFrameTime))
        return bad(fmt::format("--frame-time {}: a number of seconds from {} to {}", o.frameTime,
                               kShortestFrameTime, kLongestFrameTime));
    if (app.count("--device-memory-mb")) {
        if (memory <= 0)
            return bad(fmt::format("--device-memory-mb {}: a positive number of megabytes", memory));
        o.deviceMemoryMb = memory;
    }
    if (app.count("--clock")) {
        std::string why;
        // Parsed only to check it. The text itself is kept, so whoever starts the clock parses it
        // again.
        if (!engine::DateTime::parse(clock, &why)) return bad("--clock '" + clock + "': " + why);
        o.clock = clock;
    }
    if (app.count("--scene")) {
        if (scene.empty()) return bad("--scene needs a scene name");
        o.scene = scene;
    }
    if (app.count("--frames")) {
        if (frames <= 0) return bad(fmt::format("--frames {}: a positive number of frames", frames));
        o.frames = frames;
    }
    if (app.count("--screenshot")) {
        if (screenshot.empty()) return bad("--screenshot needs a file name");
        // Found out before the run, not after a minute of it.
        const std::filesystem::path shot(screenshot);
        // Compared in lower case, so shot.PNG passes, while shot.jpg and a bare `shot` are
        // refused. The cast to unsigned char is needed because std::tolower is undefined for
        // negative values, which a plain char may hold.
        std::string ext = shot.extension().string();
        for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (ext != ".png")
            return bad("--screenshot " + screenshot +
                       ": the picture is written as PNG only; name a .png file");
        std::error_code ec;
        // Empty for a bare name such as shot.png, which means the current folder, so there is
        // nothing to check. With `ec`, a folder that can't be examined counts as missing instead
        // of throwing.
        const std::filesystem::path folder = shot.parent_path();
        if (!folder.empty() && !std::filesystem::is_directory(folder, ec))
            return bad("--screenshot " + screenshot + ": the folder " + folder.string() + " does not exist");
        o.screenshot = screenshot;
    }
    if (app.count("--record")) {
        if (record.empty()) return bad("--record needs a file name");
        o.record = record;
    }
    r.options = std::move(o);
    return r;
}

}  // namespace citydrive
