#include "gameplay/first_visit_hints.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "gameplay/game_manager.h"
#include "missions/mission_handling.h"
#include "platform/core/engine.h"
#include "platform/ui/text.h"
#include "state/action_table.h"
#include "state/pref_keys.h"
#include "state/scene_refs.h"

namespace {

using Hint = FirstVisitHints::Hint;

const prefkeys::Pref<int>& keyOf(Hint h) {
    switch (h) {
        case Hint::Walk:
            return prefkeys::HintWalk;
        case Hint::GetIn:
            return prefkeys::HintGetIn;
        case Hint::Drive:
            return prefkeys::HintDrive;
        case Hint::Controls:
            return prefkeys::HintControls;
        case Hint::Mission:
            return prefkeys::HintMission;
        default:
            return prefkeys::HintPhone;
    }
}

}  // namespace

std::string FirstVisitHints::text(Hint h, const gameactions::ActionTable& keys, bool pad) {
    using gameactions::Action;
    auto key = [&keys, pad](Action a) { return gameactions::keyLabel(pad ? keys.pad(a) : keys.key(a)); };
    switch (h) {
        case Hint::Walk:
            if (pad && keys.pad(Action::WalkForward) == engine::Key::PadStickUp &&
                keys.pad(Action::WalkBack) == engine::Key::PadStickDown &&
                keys.pad(Action::WalkLeft) == engine::Key::PadStickLeft &&
                keys.pad(Action::WalkRight) == engine::Key::PadStickRight)
                return "Walk with the left stick";
            return "Walk with " + key(Action::WalkForward) + " " + key(Action::WalkLeft) + " " +
                   key(Action::WalkBack) + " " + key(Action::WalkRight) + (pad ? "" : ", or drag the stick");
        case Hint::GetIn:
            return "Walk up to a parked car and press " + key(Action::GetInOut) + " to get in";
        case Hint::Drive: {
            const bool stick = pad && keys.pad(Action::SteerLeft) == engine::Key::PadStickLeft &&
                               keys.pad(Action::SteerRight) == engine::Key::PadStickRight;
            return "Drive with " + key(Action::Throttle) + ", brake and reverse with " + key(Action::Brake) +
                   ", steer with " +
                   (stick ? std::string("the left stick")
                          : key(Action::SteerLeft) + " " + key(Action::SteerRight));
        }
        case Hint::Controls:
            // F1 is the window's own key, which no remapping moves. A pad has no F1: the pause
            // menu's settings lead to the same list ("Controls...").
            if (pad) return "Press " + key(Action::Pause) + ", Settings, Controls... to see every button";
            return "Press F1 to see every control and its key";
        case Hint::Phone:
            return "The Phone (" + key(Action::Phone) + ") calls a parked car to where you stand";
        case Hint::Mission:
            return missionText(MissionHandling::Instance ? MissionHandling::Instance->MissionShowTime : 0);
        default:
            return "";
    }
}

namespace {

// The mission hint's words written into `out`, which they always fit; their length. Written into
// a buffer of the caller's, since the hint changes every second of a long drive, in which a frame
// makes no heap allocation.
std::size_t writeMissionText(std::array<char, 64>& out, float secondsLeft) {
    // Whole seconds, rounded up: the last second reads 0:01, never 0:00 before the call.
    const int s = static_cast<int>(std::ceil(std::clamp(secondsLeft, 0.f, 5999.f)));
    return fmt::format_to_n(out.data(), out.size(), "Keep driving: a mission call comes in {}:{:02}", s / 60,
                            s % 60)
        .size;
}

}  // namespace

std::string FirstVisitHints::missionText(float secondsLeft) {
    std::array<char, 64> buffer{};
    return std::string(buffer.data(), std::min(writeMissionText(buffer, secondsLeft), buffer.size()));
}

void FirstVisitHints::Start() {
    for (Hint h : {Hint::Walk, Hint::GetIn, Hint::Drive, Hint::Controls, Hint::Mission, Hint::Phone})
        m_done[static_cast<std::size_t>(h)] = keyOf(h).get() != 0;
    show(Hint::None);
}

void FirstVisitHints::finish(Hint h) {
    if (done(h)) return;
    m_done[static_cast<std::size_t>(h)] = true;
    keyOf(h).set(1);
}

void FirstVisitHints::show(Hint h) {
    m_shown = h;
    refs::show(Panel, h != Hint::None);
    // The bindings as the player has them now (the window's remap screen may have moved them), of
    // the device played with last: written again every frame a hint shows, so the words follow
    // the player from the keys to the pad and back.
    if (h == Hint::None) return refs::setText(HintText, "");
    if (h == Hint::Mission) {
        const MissionHandling* missions = MissionHandling::Instance.get();
        engine::Text* t = HintText.get();
        if (!missions || !t) return;
        std::array<char, 64> buffer{};
        const std::size_t n = std::min(
            writeMissionText(buffer, missions->MissionShowTime - missions->ElapsedTime), buffer.size());
        const std::string_view words(buffer.data(), n);
        if (t->text != words) t->text.assign(words);
        return;
    }
    const std::string words = text(h, gameactions::ActionTable::load(), engine().input().padUsedLast());
    if (!HintText || HintText->text != words) refs::setText(HintText, words);
}

void FirstVisitHints::Update() {
    GameManager* gm = GameManager::instance.get();
    if (!gm) return show(Hint::None);
    const bool driving = static_cast<bool>(gm->CarScript);

    // What the player has done since the last frame.
    if (driving) {
        finish(Hint::Walk);
        finish(Hint::GetIn);
    } else if (m_walkStartKnown) {
        if (engine::GameObject* c = gm->Character.get()) {
            const engine::Vec3 d = c->transform().position() - m_walkStart;
            if (d.x * d.x + d.z * d.z >= WalkMetres * WalkMetres) finish(Hint::Walk);
        }
    }
    engine::GameObject* car = driving ? gm->PlayerCar.get() : nullptr;
    if (car && m_driveStartKnown) {
        const engine::Vec3 d = car->transform().position() - m_driveStart;
        if (d.x * d.x + d.z * d.z >= DriveMetres * DriveMetres) finish(Hint::Drive);
    }
    if (refs::isShown(gm->MobilePannel)) finish(Hint::Phone);
    // The first offer has come: the player has seen what the wait was for.
    if (gm->EnableMissions) finish(Hint::Mission);
    if (m_shown == Hint::Controls) {
        m_controlsShownFor += engine::Time::unscaledDeltaTime();
        if (m_controlsShownFor >= ControlsSeconds) finish(Hint::Controls);
    }
    if (m_shown == Hint::Phone) {
        m_phoneShownFor += engine::Time::unscaledDeltaTime();
        if (m_phoneShownFor >= PhoneSeconds) finish(Hint::Phone);
    }

    // The first hint not yet done that applies here; none over a pop-up, the pause menu or the
    // phone.
    Hint next = Hint::None;
    if (!gm->PopupOn && engine::Time::timeScale() > 0 && !refs::isShown(gm->MobilePannel)) {
        if (!driving && !done(Hint::Walk)) {
            next = Hint::Walk;
        } else if (!driving && !done(Hint::GetIn)) {
            if (!refs::isShown(gm->CarEnter)) next = Hint::GetIn;
        } else if (driving && !done(Hint::Drive)) {
            next = Hint::Drive;
        } else if (driving && !done(Hint::Controls)) {
            next = Hint::Controls;
        } else if (driving && !done(Hint::Mission)) {
            if (MissionHandling::Instance && !gm->EnableMissions) next = Hint::Mission;
        } else if (!driving && done(Hint::GetIn) && !done(Hint::Phone)) {
            next = Hint::Phone;
        }
    }
    if (next == Hint::Walk && !m_walkStartKnown) {
        if (engine::GameObject* c = gm->Character.get()) {
            m_walkStart = c->transform().position();
            m_walkStartKnown = true;
        }
    }
    // Where the car stood when the driving hint first showed (a car called or switched to later
    // starts the count afresh from where the player then sits).
    if (next == Hint::Drive && car && (!m_driveStartKnown || m_driveCar != car)) {
        m_driveStart = car->transform().position();
        m_driveCar = car;
        m_driveStartKnown = true;
    }
    if (next != m_shown || next != Hint::None) show(next);
}
