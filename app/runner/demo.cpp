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
    lines.insert(lines.end(), {
                                  "# a lap of the road loop in the player's car, among the traffic",
                                  "frames 30",
                                  "lap max 150",
                                  "seconds 5",
                                  "expect speed below 5",
                              });
}

// The city tour: on foot to the car park's first bay, in, out onto the avenue west of the car park
// among the traffic with a nitro burst, back to the car park to switch into the car in the last
// bay, and out on the drift ground. Each step reports where the player stands.
void appendCityTour(std::vector<std::string>& lines) {
    lines.insert(lines.end(), {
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
                                  "report \"a speed camera captured the car above its limit\"",
                                  "press HUD/SpeedPanel/Close",
                                  "frames 2",
                                  "drive 0 0 1",
                                  "seconds 3",
                                  "drive 0 0",
                                  "report \"braked\"",
                                  "teleport @car -71.2 0.6 -321 0",
                                  "frames 3",
                                  "expect shown HUD/CarData/CarSwitch",
                                  "press HUD/CarData/CarSwitch",
                                  "frames 2",
                                  "report \"switched into the car in the last bay\"",
                                  "teleport @car -425 0.6 85 0",
                                  "drive 1 0.5",
                                  "seconds 4",
                                  "drive 0 0 1",
                                  "seconds 3",
                                  "drive 0 0",
                                  "report \"round the drift ground\"",
                                  "leave car",
                                  "expect shown Character",
                                  "report \"got out\"",
                              });
}

}  // namespace

std::vector<std::string> demoScript(const std::string& startScene) {
    if (startScene == "TestGround") {
        std::vector<std::string> lines = {"expect scene TestGround"};
        appendLap(lines);
        lines.push_back("expect errors 0");
        return lines;
    }
    if (!startScene.empty() && startScene != "Launch") {
        return {"# a started scene of its own: let it run", "seconds 10", "allow error \"[error] Ads: 2\"",
                "expect errors 0"};
    }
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
    appendCityTour(lines);
    lines.push_back("expect errors 0");
    return lines;
}

std::string demoHeadline(const std::string& startScene) {
    const std::string what =
        startScene.empty() || startScene == "Launch"
            ? "through the launch screen and the menus into the city, then a tour of it: on foot to a car, "
              "up an avenue among the traffic with nitro, into another car, and out"
        : startScene == "TestGround" ? "a lap of the test ground's road loop among the traffic"
                                     : "ten seconds of the scene " + startScene;
    return "citydrive demo, played without a window: " + what +
           " (--script FILE plays your own; with a display the game opens its window)";
}

std::string runSummary(const Session& s, int exitCode) {
    int all = 0;
    for (const engine::log::Line& l : engine::log::lines())
        if (l.level == engine::log::Level::Error) ++all;
    const int unexpected = static_cast<int>(s.unexpectedErrors().size());
    std::string visited;
    for (const std::string& name : s.scenesVisited()) visited += (visited.empty() ? "" : ", ") + name;
    std::string errors = std::to_string(unexpected);
    if (all > unexpected) errors += fmt::format(" (and {} that the game writes by design)", all - unexpected);
    const double seconds = static_cast<double>(s.framesRun()) * s.frameTime();
    return fmt::format(
        "demo finished: {}\nframes: {} ({:.1f} s of game time)\nfinal scene: {}\nscenes visited: {}\n"
        "error lines: {}\n",
        exitCode == kExitOk ? "every check held" : "a check failed (the line above says which)",
        s.framesRun(), seconds, s.engine().activeSceneName(), visited, errors);
}

}  // namespace citydrive
