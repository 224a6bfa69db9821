// Commands for the missions: offer a chosen mission now, answer the offer and close the result
// panel through their on-screen controls, and the `missions` dump section (the offer, the running
// mission with its target and time left, the jumps, the drift's points and multiplier, the coin
// animation).
#include <fmt/format.h>

#include <cmath>
#include <string>

#include "app/runner/command_table.h"
#include "app/runner/session.h"
#include "gameplay/game_manager.h"
#include "missions/drift_point_system.h"
#include "missions/mission_handling.h"
#include "missions/money_anim_off.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"

namespace citydrive::script {
namespace {

// Gives the commands a controller whose Manager is known to be set, so they can use both without a
// null check. Each command calls it anew and keeps no reference from one line to the next. The
// dump section does its own check, as it must report null instead of throwing.
MissionHandling& missions() {
    MissionHandling* mh = MissionHandling::Instance.get();
    if (!mh || !mh->Manager) throw CommandError("no mission controller in this scene");
    return *mh;
}

// An empty reference counts as not shown, and so does an active panel under an inactive parent.
bool shown(const engine::Ref<engine::GameObject>& go) { return go && go->activeInHierarchy(); }

// Presses the child control `name` of `panel`, as the player would.
void press(const engine::Ref<engine::GameObject>& panel, const char* name, const char* what) {
    engine::GameObject* p = panel.get();
    if (!p || !p->activeInHierarchy()) throw CommandError(fmt::format("{}: its panel is not shown", what));
    engine::Transform* child = p->transform().find(name);
    auto* button = child ? child->gameObject().getComponent<engine::Button>() : nullptr;
    // A missing child, a child without a Button and a refused click all end in this one message.
    if (!button || !button->click()) throw CommandError(fmt::format("{}: the control takes no press", what));
}

// The order of the tests matters, as several conditions can hold at once: an open offer wins over
// everything, and a running mission over a result panel. With missions enabled, none running and
// the lose panel active, the answer is "lost" even if PopupOn is set.
const char* state(const MissionHandling& mh, const GameManager& gm) {
    if (mh.offerOpen()) return "offered";
    if (!gm.EnableMissions) return "waiting";
    if (mh.StartMission) return "running";
    // Looks at the panel's own flag, not its parents', unlike the `lost` field of the dump, which
    // goes through shown().
    if (mh.LostPanel && mh.LostPanel->activeSelf()) return "lost";
    if (gm.PopupOn) return "won";
    return "preparing";
}

// Keeps three decimals, so 1.23456 becomes 1235 / 1000 = 1.235. Widening to double before rounding
// also drops the float's tail: 0.1f is dumped as 0.1, not 0.10000000149.
double rounded(float v) { return std::round(static_cast<double>(v) * 1000.0) / 1000.0; }

// A missing label reads as empty text, so the dump needs no null check of its own.
std::string textOf(const engine::Ref<engine::Text>& t) { return t ? t->text : std::string(); }

void addMissionCommands(CommandTable& t) {
    t.add(command(
        "mission offer", "N",
        "offers mission N (0..2 speed, 3..5 jump) at once, as the offer timer would; a car must be driven",
        [](const Args& a) {
            const int n = a.integer("N");
            // Checked while the line is parsed, so a bad number is a ParseError that needs no
            // scene or mission controller.
            if (n < 0 || n >= MissionHandling::kMissionCount)
                throw ParseError(fmt::format("mission {} is not one of the game's missions 0..{}", n,
                                             MissionHandling::kMissionCount - 1));
            return n;
        },
        [](Session& s, const int& n) {
            MissionHandling& mh = missions();
            // Tested before Offer() is called, so that a missing car gets a message of its own.
            if (!mh.Manager->CarScript) throw CommandError("mission offer: no car is driven");
            mh.Offer(n);
            // Whether the offer came about is read from the controller's state after the call.
            if (!mh.offerOpen())
                throw CommandError(fmt::format("mission offer: mission {} was not offered", n));
            // One frame is run so that the next script line meets the game after it has reacted to
            // the offer.
            s.runFrames(1);
        }));

    t.add(command(
        "mission accept", "", "presses Accept on the open mission offer", [](const Args&) {},
        [](Session& s) {
            // A blank argument list parses to nothing, so the second lambda takes the session
            // alone.
            press(missions().Manager->MissionUI, "Accept", "mission accept");
            s.runFrames(1);
        }));
    t.add(command(
        "mission refuse", "", "presses Refuse on the open mission offer", [](const Args&) {},
        [](Session& s) {
            // The control's name in the scene is "Deny", though the command says refuse.
            press(missions().Manager->MissionUI, "Deny", "mission refuse");
            s.runFrames(1);
        }));
    t.add(command(
        "mission close", "", "presses Continue on the shown win or lose panel", [](const Args&) {},
        [](Session& s) {
            MissionHandling& mh = missions();
            // With neither panel shown the lose panel is passed on, and press() then fails with
            // "its panel is not shown".
            press(shown(mh.WinPannel) ? mh.WinPannel : mh.LostPanel, "Continue", "mission close");
            s.runFrames(1);
        }));

    t.addDumpSection("missions", [](Session&) -> nlohmann::json {
        MissionHandling* mh = MissionHandling::Instance.get();
        // Without a controller the whole section is null, so a dump still works in scenes that
        // have no missions.
        if (!mh || !mh->Manager) return nullptr;
        const GameManager& gm = *mh->Manager;
        nlohmann::json j;
        j["state"] = state(*mh, gm);
        j["offered"] = gm.EnableMissions ? nlohmann::json(mh->tempMissionNumber) : nlohmann::json(nullptr);
        j["kind"] = mh->Speed ? "speed" : mh->Jump ? "jump" : "none";
        j["ElapsedTime"] = rounded(mh->ElapsedTime);
        j["EnableMissions"] = gm.EnableMissions;
        j["MissionRunning"] = gm.MissionRunning;
        j["MissionPopupActive"] = gm.MissionPopupActive;
        const int i = mh->tempMissionNumber;
        // The number indexes MissionSpeed directly, and the bounds are tested before it is used.
        // If neither this branch nor the next applies, `target`, `timeLeft` and `countdown` are
        // absent from the object, not null.
        if (mh->Speed && i >= 0 && i < static_cast<int>(gm.MissionSpeed.size())) {
            j["target"] = gm.MissionSpeed[static_cast<std::size_t>(i)];
            j["timeLeft"] = rounded(mh->timer);
            j["countdown"] = textOf(gm.CountDown);
        } else if (mh->Jump && i >= 3 && i - 3 < static_cast<int>(gm.Jumps.size())) {
            // Jump missions are numbered from 3 while their list starts at 0: mission 4 reads
            // Jumps[1]. The i >= 3 test keeps the index from going negative.
            j["target"] = gm.Jumps[static_cast<std::size_t>(i - 3)];
            j["timeLeft"] = rounded(mh->JumpTime);
            j["countdown"] = textOf(gm.JumpMissionTime);
        }
        j["jumpsLeft"] = mh->JumpCount;
        // Text left in a hidden panel is dumped as an empty string.
        j["objective"] = shown(gm.ObjectivePannel) ? textOf(gm.ObjectiveText) : std::string();
        j["win"] = shown(mh->WinPannel);
        j["lost"] = shown(mh->LostPanel);
        // The drift under way: its points and multiplier (null without a drift system in the scene).
        if (const DriftPointSystem* drift = DriftPointSystem::Instance.get()) {
            j["driftPoints"] = rounded(drift->driftPoints);
            j["driftMultiplier"] = rounded(drift->driftMultiplier);
        } else {
            // The keys stay present with null values, so a reader can tell "no drift system" from
            // zero points.
            j["driftPoints"] = nullptr;
            j["driftMultiplier"] = nullptr;
        }
        // Null when the object is missing or lacks the component; either way `owed` is dumped as
        // 0.
        const MoneyAnimOff* coins = gm.MoneyAnim ? gm.MoneyAnim->getComponent<MoneyAnimOff>() : nullptr;
        j["coinAnimation"] = {{"shown", shown(gm.MoneyAnim)}, {"owed", coins ? coins->owed() : 0}};
        return j;
    });
}

}  // namespace

const Extension missionCommands("missions", &addMissionCommands);

}  // namespace citydrive::script
