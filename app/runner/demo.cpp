// The built-in demo: what `citydrive --headless` plays without a script. A fixed list of script
// lines, so that it is the same run every time and every line is checked like a script's.
#include <fmt/format.h>

#include "app/runner/runner.h"
#include "app/runner/session.h"
#include "platform/log.h"

namespace citydrive {

namespace {

// A lap of the test ground's road loop in the player's car, with the traffic about.
void appendLap(std::vector<std::string>& lines) {
    // The lines go at the end of whatever the caller has put in the list, so the caller's opening
    // scene check still runs first. The speed is checked only after five more seconds, so the car
    // need not be slow at the moment the lap ends.
    lines.insert(lines.end(), {
                                  "# a lap of the road loop in the player's car, among the traffic",
                                  "frames 30",
                                  "lap max 150",
                                  "seconds 5",
                                  "expect speed below 5",
                              });
}

// The city tour: on foot to the car park's first bay, in, out onto the avenue west of the car park
// among the traffic with a nitro burst past a speed camera, a speed mission rung in and won further
// up the avenue, a jump off the stunt area's platform, back to the car park to switch into the car
// in the last bay, a drift on the drift ground, and out. Each step reports where the player stands
// and what the screen says of the mission, the jump and the drift; each reward's 50 coins are
// checked in the wallet once its coin animation has paid them.
void appendCityTour(std::vector<std::string>& lines) {
    // The coin checks form a chain, each counting on the one before. The tour expects to start
    // with the 500 coins left after the showroom, then 550 after the speed camera, 650 after the
    // mission and the cash bundle, 700 after the jump and 750 after the drift. Adding, dropping or
    // moving a rewarded step therefore shifts every later figure. The seconds lines before most of
    // these checks matter too, since the wallet is compared with an exact amount.
    lines.insert(
        lines.end(),
        {
            "# the city tour",
            "frames 30",
            "report \"in the city, on foot at the car park\"",
            "walk 0 1",
            "seconds 1.5",
            "walk 0 0",
            "report \"walked towards the bays\"",
            "enter nearest",
            "expect shown HUD/CarData/ExitBtn",
            "report \"got into the chosen car\"",
            "teleport @car -166.5 0.6 -300 0",
            "drive 1 0",
            "seconds 3",
            "report \"up the avenue among the traffic\"",
            "press HUD/CarData/Nitro",
            "seconds 4",
            "report \"nitro burst\"",
            "until HUD/SpeedPanel shown max 10",
            "expect timescale 0.05",
            "report \"a speed camera captured the car above its limit\"",
            "press HUD/SpeedPanel/Close",
            "frames 2",
            "drive 0 0 1",
            "seconds 3",
            "drive 0 0",
            "report \"braked\"",
            "expect pref int Bucks 550",
            "# the offer timer rings every 150 s; the tour has it ring now, with the 80 km/h mission",
            "mission offer 0",
            "expect shown Missions/MissionUI/Mission0",
            "expect timescale 0.05",
            "report \"the phone rings with a speed mission\"",
            "mission accept",
            "expect shown Missions/BlackScreen",
            "seconds 2.1",
            "expect hidden Missions/BlackScreen",
            "expect text HUD/ObjectivePannel/ObjectiveText \"Reach 80 km/h within 30 seconds\"",
            "drive 1 0",
            "seconds 2",
            "report \"accepted: on the straight against the clock\"",
            "until Missions/WinPannel/SpeedWinPopup shown max 25",
            "expect speed above 79",
            "report \"80 km/h reached in time\"",
            "mission close",
            "expect event vmtq_speedmissionsuccess count 1",
            "expect timescale 1",
            "drive 0 0 1",
            "seconds 3",
            "drive 0 0",
            "# the mission's coins, and a cash bundle's picked up in the lane on the way",
            "expect pref int Bucks 650",
            "# the stunt area's platform stands 6 m high; off its west edge the car flies",
            "teleport @car -368 6.6 -207 270",
            "frames 30",
            "expect text HUD/TextJumpHeight \"\"",
            "expect hidden HUD/MoneyAnim",
            "report \"on the stunt platform\"",
            "drive 1 0",
            "press HUD/CarData/Nitro",
            "until HUD/MoneyAnim shown max 8",
            "report \"off the edge and landed\"",
            "drive 0 0 1 1",
            "seconds 3",
            "drive 0 0",
            "expect text HUD/TextJumpHeight \"\"",
            "expect pref int Bucks 700",
            "teleport @car -71.2 0.6 -321 0",
            "frames 3",
            "expect shown HUD/CarData/CarSwitch",
            "press HUD/CarData/CarSwitch",
            "frames 2",
            "report \"switched into the car in the last bay\"",
            "# the drift ground in the Drift mode: a flying start, a flick of the handbrake at full",
            "# lock, then the throttle held with a little lock through a long sliding arc",
            "press HUD/CarData/ModeDrift",
            "teleport @car -485 0.6 146 90",
            "seconds 1",
            "velocity @car 28 0 0",
            "drive 1 0",
            "seconds 0.5",
            "drive 1 1 0 1",
            "seconds 0.3",
            "drive 1 0.5",
            "until HUD/DriftPointBG shown max 4",
            "seconds 4.5",
            "report \"drifting on the drift ground\"",
            "drive 0 0 1",
            "until HUD/DriftPointBGAnimated shown max 6",
            "expect shown HUD/MoneyAnim",
            "report \"the drift ended\"",
            "seconds 3",
            "drive 0 0",
            "expect pref int Bucks 750",
            "leave car",
            "expect shown Character",
            "report \"got out\"",
        });
}

}  // namespace

// Picks one of three scripts by the start scene: the lap for TestGround, the full tour for Launch
// or an empty name, and a ten-second run for any other. The runner passes an empty name when
// --scene is absent. It parses the lines against the command table and the scene list before it
// touches the data folder, so a bad line here stops the demo before anything has changed.
std::vector<std::string> demoScript(const std::string& startScene) {
    if (startScene == "TestGround") {
        // Unlike the other two scripts, this one has no allow error line.
        std::vector<std::string> lines = {"expect scene TestGround"};
        appendLap(lines);
        // The error check stands last so that it is asked after every step of the lap has run.
        lines.push_back("expect errors 0");
        return lines;
    }
    // The runner has already refused names that are not in its scene list, so what arrives here
    // from the command line is a real scene without a script of its own. Naming Launch outright
    // gives the same run as naming nothing.
    if (!startScene.empty() && startScene != "Launch") {
        return {"# a started scene of its own: let it run", "seconds 10", "allow error \"[error] Ads: 2\"",
                "expect errors 0"};
    }
    // This part needs an empty preference store: the first-run windows must appear and the daily
    // reward must bring the wallet to exactly 100. The runner sees to that by emptying the demo's
    // own folder before each run. The pref line then replaces the 100 with 2000, and the 500
    // expected after the purchase means that the car cost 1500. The second pass through the menus
    // skips the privacy notice, the profile and the purchase, because the first pass has dealt
    // with them.
    std::vector<std::string> lines = {
        "# boot: the launch scene is active before the first frame",
        "expect scene Launch",
        "# the advert handler writes \"2\" at error level when the advert SDK is ready, by design",
        "allow error \"[error] Ads: 2\"",
        "frames 1",
        "# the launch screen counts up, the splash tyre rolls, then the menus and gameplay by their buttons",
        "until Canvas/Privacy shown max 10",
        "expect scene MainMenu",
        "# a first run: the privacy notice, then the daily reward, claimed, then the profile",
        "press Canvas/Privacy/Panel/Accept",
        "until Canvas/DailyRewards/Window/Panel/Day1/Claim shown max 2",
        "press Canvas/DailyRewards/Window/Panel/Day1/Claim",
        "expect pref int Bucks 100",
        "press Canvas/DailyRewards/Window/Prize/Collect",
        "press Canvas/DailyRewards/Window/Panel/Close",
        "type Canvas/Profile/Panel/Name \"Demo Driver\"",
        "press Canvas/Profile/Panel/Close",
        "# the showroom: a car bought with coins, painted, then driven into the city",
        "pref int Bucks 2000",
        "press Canvas/MainMenu/Play",
        "press Canvas/Showroom/Next",
        "press Canvas/Showroom/BuyCoins",
        "expect pref int Car1 1",
        "expect pref int Bucks 500",
        "press Canvas/Showroom/Paint",
        "frames 1",
        "pick Canvas/Paint/ColorPicker 0 1 1",
        "expect pref string SavedColor1 FF0000FF",
        "press Canvas/Paint/Done",
        "press Canvas/Showroom/Drive",
        "until Canvas/Start shown max 4",
        "expect scene ModeSelection",
        "press Canvas/Start",
        "until HUD/Pause shown max 4",
        "expect scene GamePlay",
        "frames 1",
        "# a first look at the city, then home through the pause menu and back by the menus",
        "press HUD/Pause",
        "press PauseMenu/PausePanel/PausePopup/Home",
        "until Canvas/DailyRewards/Window/Panel/CloseWindow shown max 4",
        "expect scene MainMenu",
        "press Canvas/DailyRewards/Window/Panel/CloseWindow",
        "press Canvas/MainMenu/Play",
        "press Canvas/Showroom/Drive",
        "until Canvas/Start shown max 4",
        "press Canvas/Start",
        "until HUD/Pause shown max 4",
        "expect scene GamePlay",
    };
    // The tour has to follow the menu lines, since it begins on foot in the GamePlay scene with
    // the wallet they leave behind.
    appendCityTour(lines);
    lines.push_back("expect errors 0");
    return lines;
}

// Tells the user what demoScript will play for the same start scene; the runner prints it before
// the session boots. The cases must match those in demoScript, and the wording repeats its steps,
// so a change to a script, such as the length of the ten-second run, needs a change here as well.
std::string demoHeadline(const std::string& startScene) {
    // An empty name and Launch share the first text. Another scene is named in the last one, so
    // MainMenu gives "ten seconds of the scene MainMenu".
    const std::string what =
        startScene.empty() || startScene == "Launch"
            ? "through the launch screen and the menus into the city, then a tour of it: on foot to a car, "
              "up an avenue among the traffic with nitro past a speed camera, a speed mission won, a jump "
              "off the stunt platform, a drift, into another car, and out"
        : startScene == "TestGround" ? "a lap of the test ground's road loop among the traffic"
                                     : "ten seconds of the scene " + startScene;
    return "citydrive demo, played without a window: " + what +
           " (--script FILE plays your own; with a display the game opens its window)";
}

// The runner prints this after a run without a script, once session.run has returned its exit
// code.
std::string runSummary(const Session& s, int exitCode) {
    // Counts every error-level line in the log's list, expected or not. The runner clears that
    // list before it sets up the log, so the count belongs to this run.
    int all = 0;
    for (const engine::log::Line& l : engine::log::lines())
        if (l.level == engine::log::Level::Error) ++all;
    const int unexpected = static_cast<int>(s.unexpectedErrors().size());
    std::string visited;
    // The comma goes before each name except the first, giving for example "Launch, MainMenu".
    for (const std::string& name : s.scenesVisited()) visited += (visited.empty() ? "" : ", ") + name;
    std::string errors = std::to_string(unexpected);
    // With three error lines of which one is unexpected, this reads "1 (and 2 that the game writes
    // by design)". When every error line is unexpected, the bracket is left out.
    if (all > unexpected) errors += fmt::format(" (and {} that the game writes by design)", all - unexpected);
    // Time comes from the frame count and the fixed frame time, not from a real clock: 600 frames
    // at 1/60 s make 10.0 s. Stretches that the game plays at time scale 0.05 count in full.
    const double seconds = static_cast<double>(s.framesRun()) * s.frameTime();
    // Each exit code other than kExitOk is worded as a failed check, and "the line above" relies
    // on the run having reported the failure before this text is printed. The text ends with its
    // own line break, so the caller adds none.
    return fmt::format(
        "demo finished: {}\nframes: {} ({:.1f} s of game time)\nfinal scene: {}\nscenes visited: {}\n"
        "error lines: {}\n",
        exitCode == kExitOk ? "every check held" : "a check failed (the line above says which)",
        s.framesRun(), seconds, s.engine().activeSceneName(), visited, errors);
}

}  // namespace citydrive
