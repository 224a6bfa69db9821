// Commands for the gameplay scene: walk to the nearest parked car and get in, get out of the
// driven car, and the `gameplay` dump section (GameManager's flags, the phone's page, the parked
// cars with their fuel and condition). The `car` section's game fields come from here too.
#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "app/runner/command_table.h"
#include "app/runner/session.h"
#include "gameplay/dummy_car.h"
#include "gameplay/game_manager.h"
#include "gameplay/gameplay_ui.h"
#include "missions/drift_point_system.h"
#include "missions/jump_missions.h"
#include "missions/mission_handling.h"
#include "platform/character/walking_character.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "platform/traffic/traffic_spawner.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "platform/vehicle/car_controller.h"

namespace citydrive::script {
namespace {

// For the commands that cannot work without the gameplay scene. Each run fetches the manager anew,
// as the reference is good only while that instance lives. The dump section and gameplayCarFields
// test the instance themselves, because for them a missing scene is an ordinary answer, null.
GameManager& manager() {
    GameManager* gm = GameManager::instance.get();
    if (!gm) throw CommandError("no gameplay scene: GameManager has no live instance");
    return *gm;
}

// The float is widened before rounding, so the result is the double nearest to the three-place
// decimal: 0.12345f gives 123.45, then 123, then 0.123 without a float's trailing digits.
double rounded(float v) { return std::round(static_cast<double>(v) * 1000.0) / 1000.0; }

bool shownObject(const engine::Ref<engine::GameObject>& go) { return go && go->activeInHierarchy(); }

std::string shownText(const engine::Ref<engine::Text>& t) {
    return t && t->gameObject().activeInHierarchy() ? t->text : std::string();
}

// What the screen says of missions, jumps and drifts right now: the objective with its countdown,
// the last jump's air time and distance, the drift's points or its final score.
std::string scoring(const GameManager& gm) {
    std::vector<std::string> parts;
    if (shownObject(gm.ObjectivePannel)) {
        std::string mission = "mission \"" + shownText(gm.ObjectiveText) + "\"";
        // Only one of the two clocks is read: CountDown while its background is shown,
        // JumpMissionTime otherwise. When the chosen one is not shown its text is empty, and the
        // mission is named without a time.
        const std::string left =
            shownObject(gm.CountDownBG) ? shownText(gm.CountDown) : shownText(gm.JumpMissionTime);
        if (!left.empty()) mission += ", " + left + " left";
        parts.push_back(mission);
    }
    if (const MissionHandling* mh = MissionHandling::Instance.get()) {
        if (shownObject(mh->WinPannel)) parts.emplace_back("mission won");
        if (shownObject(mh->LostPanel)) parts.emplace_back("mission lost");
    }
    if (const JumpMissions* jumps = JumpMissions::Instance.get()) {
        const std::string air = shownText(jumps->TextJumpHeight), far = shownText(jumps->TextJumpDistance);
        // The distance is added only to an air time: both shown give "air, distance", an air time
        // alone stands by itself, and a distance without one is left out.
        if (!air.empty()) parts.push_back(far.empty() ? air : air + ", " + far);
    }
    if (const DriftPointSystem* drift = DriftPointSystem::Instance.get()) {
        if (shownObject(drift->DriftPointBG))
            parts.push_back(fmt::format("drifting: {} points {}", shownText(drift->driftPointsText),
                                        shownText(drift->multiplierText)));
        else if (shownObject(drift->DriftPointBGAnimated))
            parts.push_back("drift score " + shownText(drift->driftPointsTextAnimated));
    }
    // The separator goes in front of each part but the first, so one part stands bare and none
    // gives an empty string, which `report` tests before adding its own "; ".
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "; ") + p;
    return out;
}

nlohmann::json vec(engine::Vec3 v) {
    return nlohmann::json::array({rounded(v.x), rounded(v.y), rounded(v.z)});
}

// Returns nullptr when no car is found. A later car must be strictly nearer to replace the best so
// far: at distances 12, 5 and 5 the second is kept. Height counts in the distance as well as the
// ground plan.
DummyCar* nearestParked(engine::Engine& e, engine::Vec3 from) {
    DummyCar* best = nullptr;
    float bestDistance = std::numeric_limits<float>::max();
    for (engine::GameObject* root : e.roots()) {
        for (DummyCar* car : root->getComponentsInChildren<DummyCar>()) {
            const float d = engine::Vec3::distance(car->transform().position(), from);
            if (d < bestDistance) bestDistance = d, best = car;
        }
    }
    return best;
}

// The walking character's input toward `target`, read against its camera's heading as the stick is.
engine::Vec2 inputToward(const engine::WalkingCharacter& w, engine::Vec3 target) {
    engine::Vec3 to = target - w.transform().position();
    // Height is dropped, since the input steers on the ground only. A target straight above or
    // below then has no direction, and the check that follows returns no input before a division
    // by nearly zero.
    to.y = 0;
    if (to.magnitude() < 1e-3f) return {};
    to = to * (1.f / to.magnitude());
    engine::Vec3 fwd{0, 0, 1}, right{1, 0, 0};
    if (const engine::GameObject* view = w.viewFrom.get()) {
        fwd = view->transform().forward();
        fwd.y = 0;
        // A tilted camera's flattened forward is shorter than 1, which would weaken the input. It
        // is brought back to length 1 unless the camera looks almost straight up or down and
        // hardly any heading is left.
        if (fwd.magnitude() > 1e-3f) fwd = fwd * (1.f / fwd.magnitude());
        // The order of the factors matters: up crossed with forward (0, 0, 1) gives (1, 0, 0), the
        // right-hand side; swapped, sideways input would be reversed.
        right = engine::Vec3::cross(engine::Vec3::up(), fwd);
    }
    return {engine::Vec3::dot(to, right), engine::Vec3::dot(to, fwd)};
}

void addGameplayCommands(CommandTable& t) {
    t.add(command(
        "enter nearest", "[max S]",
        "walks the character to the nearest parked car until the get-in control shows, then presses it; "
        "fails "
        "after S seconds (20 by default)",
        [](const Args& a) { return a.has("S") ? a.seconds("S") : 20.0; },
        [](Session& s, double maxSeconds) {
            GameManager& gm = manager();
            if (gm.CarScript) throw CommandError("enter nearest: a car is driven already (get out first)");
            auto* walker = gm.Character ? gm.Character->getComponent<engine::WalkingCharacter>() : nullptr;
            if (!walker || !gm.Character->activeInHierarchy())
                throw CommandError("enter nearest: the walking character is not shown");
            DummyCar* car = nearestParked(s.engine(), walker->transform().position());
            if (!car) throw CommandError("enter nearest: no parked car stands in the scene");
            // The car may be destroyed in one of the frames run below. The Ref then tests false
            // and ends the walk, where the raw pointer would dangle. The goal is chosen once, so
            // another car that becomes nearer on the way does not change it.
            const engine::Ref<DummyCar> target = car;
            const int limit = s.framesFor(maxSeconds);
            int ran = 0;
            // The walk ends when the get-in control shows, not at a set distance, and whichever
            // car brought it up. If it shows already, the loop is skipped and the press follows at
            // once.
            while (!(gm.CarEnter && gm.CarEnter->activeInHierarchy())) {
                if (ran >= limit || !target) {
                    // The input is cleared on this way out too, so that a failed walk does not
                    // leave the last direction set.
                    walker->setMoveInput({});
                    throw ExpectFailure(
                        fmt::format("enter nearest: no get-in offer within {} s", maxSeconds));
                }
                // Worked out again for each frame, because the character's place and the camera's
                // heading can change as it walks.
                walker->setMoveInput(inputToward(*walker, target->transform().position()));
                s.runFrames(1);
                ++ran;
            }
            walker->setMoveInput({});
            auto* button = gm.CarEnter->getComponent<engine::Button>();
            if (!button || !button->click())
                throw CommandError("enter nearest: the get-in control takes no press");
            s.runFrames(1);
        }));

    t.add(command(
        "leave car", "", "presses the get-out control of the driven car (it must be shown)",
        [](const Args&) {},
        [](Session& s) {
            GameManager& gm = manager();
            if (!gm.CarScript) throw CommandError("leave car: no car is driven");
            auto* button = gm.ExitBtn ? gm.ExitBtn->getComponent<engine::Button>() : nullptr;
            if (!button || !button->click())
                throw CommandError(
                    "leave car: the get-out control is not shown (a parked car's switch offer, or "
                    "both doors blocked)");
            s.runFrames(1);
        }));

    struct Gauge {
        std::string which;
        float value;
        float within;
    };
    t.add(command(
        "expect gauge", "fuel|condition|nitro V [within D]",
        "holds when the driven car's fuel, condition or nitro gauge reads V (0..1), within D (0.01 by "
        "default)",
        [](const Args& a) {
            // A gauge reads 0..1: a value outside, or a negative margin, could never hold.
            const double v = a.number("V");
            if (v < 0 || v > 1) throw ParseError("gauge reading " + a.text("V") + " is outside 0..1");
            const double within = a.has("D") ? a.number("D") : 0.01;
            if (within < 0) throw ParseError("margin " + a.text("D") + " for D is below 0");
            return Gauge{a.text("fuel|condition|nitro"), static_cast<float>(v), static_cast<float>(within)};
        },
        [](Session&, const Gauge& g) {
            GameManager& gm = manager();
            if (!gm.CarScript) throw ExpectFailure("expect gauge: no car is driven");
            // The pattern admits only three words, so the last branch can only be nitro.
            const engine::Ref<engine::Image>& img = g.which == "fuel"        ? gm.FuelbarPng
                                                    : g.which == "condition" ? gm.DamagebarPng
                                                                             : gm.NosFill;
            // A gauge without an image reads as 0. With V 0.5 and the default margin, a reading of
            // 0.495 holds and one of 0.52 fails.
            const float v = img ? img->fillAmount() : 0.f;
            if (std::abs(v - g.value) > g.within)
                throw ExpectFailure(fmt::format("the {} gauge reads {:.4f}, not {} within {}", g.which, v,
                                                g.value, g.within));
        }));

    t.add(command(
        "report", "TEXT",
        "prints TEXT and where the player stands (on foot, or which car at what speed with its fuel and "
        "nitro; the running mission, the jump and the drift as the screen shows them; the traffic about) as "
        "one line on stdout",
        [](const Args& a) { return a.text("TEXT"); },
        [](Session&, const std::string& text) {
            GameManager& gm = manager();
            std::string where;
            if (engine::CarController* car = gm.CarScript.get()) {
                const engine::Vec3 p = car->transform().position();
                where = fmt::format(
                    "driving car {} at {:.0f} km/h at ({:.0f}, {:.0f}), fuel {:.3f}, condition {:.1f}, "
                    "nitro {:.2f}",
                    gm.CarId, car->speed, p.x, p.z, gm.FuelbarPng ? gm.FuelbarPng->fillAmount() : 0.f,
                    gm.DamagebarPng ? gm.DamagebarPng->fillAmount() : 0.f,
                    gm.NosFill ? gm.NosFill->fillAmount() : 0.f);
            } else if (gm.Character) {
                const engine::Vec3 p = gm.Character->transform().position();
                where = fmt::format("on foot at ({:.0f}, {:.0f})", p.x, p.z);
            }
            const std::string scores = scoring(gm);
            if (!scores.empty()) where += "; " + scores;
            const int traffic = gm.TrafficSpawner ? gm.TrafficSpawner->activeCount() : 0;
            fmt::print("{}: {}; {} traffic cars about\n", engine::log::escaped(text), where, traffic);
            // stdout is usually buffered in blocks when it goes to a file or a pipe; the flush
            // puts the line out at once, even if the run ends badly later.
            std::fflush(stdout);
        }));

    t.addDumpSection("gameplay", [](Session&) -> nlohmann::json {
        GameManager* gm = GameManager::instance.get();
        // Null instead of manager()'s error, so that a dump taken in another scene still gets an
        // answer from this section.
        if (!gm) return nullptr;
        nlohmann::json j;
        j["state"] = gm->CarScript ? "driving" : "walking";
        j["PopupOn"] = gm->PopupOn;
        j["CartoCar"] = gm->CartoCar;
        j["CarId"] = gm->CarId;
        j["AllowReset"] = gm->AllowReset;
        j["ResetCounter"] = gm->ResetCounter;
        j["canSpawn"] = gm->canSpawn;
        j["paused"] = GameplayUI::Instance && GameplayUI::Instance->PauseActive;
        const char* page = "closed";
        auto shown = [](const engine::Ref<engine::GameObject>& go) { return go && go->activeInHierarchy(); };
        // The pages are tested in order and the first one shown wins. A shown phone with none of
        // the three is on "home"; a hidden phone stays "closed" whatever its pages say.
        if (shown(gm->MobilePannel)) {
            page = shown(gm->CarPickMobile)        ? "cars"
                   : shown(gm->AdPopupMobile)      ? "advert"
                   : shown(gm->RewardPannelMobile) ? "reward"
                                                   : "home";
        }
        j["phone"] = page;
        nlohmann::json parked = nlohmann::json::array();
        for (engine::GameObject* root : gm->engine().roots()) {
            auto* car = root->getComponent<DummyCar>();
            // Unlike nearestParked, this looks at the root objects only, not at their children. A
            // car already marked for destruction can still be among the roots and is passed over;
            // a hidden one is listed, with "shown" false.
            if (!car || root->destroyPending()) continue;
            parked.push_back({{"id", car->id},
                              {"fuel", rounded(car->FuelAmount)},
                              {"condition", rounded(car->DamageAmount)},
                              {"shown", root->activeInHierarchy()},
                              {"position", vec(root->transform().position())}});
        }
        j["parked"] = parked;
        return j;
    });
}

// The name is not in kCoreExtensions, so these commands join the standard table after the core
// ones and are left out of builtIn().
const Extension gameplayCommands("gameplay", &addGameplayCommands);

}  // namespace

// The game's fields of the `car` section (commands_driving.cpp): the gauges of the driven car.
nlohmann::json gameplayCarFields() {
    GameManager* gm = GameManager::instance.get();
    // The second test reads through gm, so the order matters. Null covers both cases, no gameplay
    // scene and no driven car.
    if (!gm || !gm->CarScript) return nullptr;
    nlohmann::json j;
    j["carId"] = gm->CarId;
    j["fuel"] = gm->FuelbarPng ? rounded(gm->FuelbarPng->fillAmount()) : 0.0;
    j["condition"] = gm->DamagebarPng ? rounded(gm->DamagebarPng->fillAmount()) : 0.0;
    j["nitroFill"] = gm->NosFill ? rounded(gm->NosFill->fillAmount()) : 0.0;
    return j;
}

}  // namespace citydrive::script
