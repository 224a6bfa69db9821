#include "scenes/missions_content.h"

#include <fmt/format.h>

#include <string>

#include "gameplay/game_manager.h"
#include "gameplay/gauge_readout.h"
#include "missions/drift_point_system.h"
#include "missions/jump_missions.h"
#include "missions/mission_handling.h"
#include "missions/money_anim_off.h"
#include "missions/speed_camera.h"
#include "missions/street_pickups.h"
#include "platform/graphics/material.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/physics/physics.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/sprite.h"
#include "platform/ui/text.h"
#include "scenes/city/city.h"
#include "scenes/scene_kit.h"

namespace scenes {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

constexpr Color kPanel{0.08f, 0.09f, 0.12f, 0.92f};
constexpr Color kAccent{1.f, 0.78f, 0.2f, 1.f};
constexpr Color kWin{0.35f, 0.9f, 0.4f, 1.f};
constexpr Color kLose{1.f, 0.5f, 0.45f, 1.f};

// The missions' values: three speeds to reach, each within its time, and three jump counts.
constexpr int kSpeeds[3] = {80, 110, 140};
constexpr float kSpeedSeconds[3] = {30, 45, 60};
constexpr int kJumpCounts[3] = {3, 5, 8};
constexpr float kMissionShowTime = 150;

GameObject& panel(GameObject& parent, const std::string& name, Vec2 pos, Vec2 size, Color c = kPanel) {
    return kit::image(parent, name, c, pos, size).gameObject();
}

GameObject& hidden(GameObject& go) {
    go.setActive(false);
    return go;
}

std::string missionText(int i) {
    if (i < 3)
        return fmt::format("Reach {} km/h within {} seconds", kSpeeds[i], static_cast<int>(kSpeedSeconds[i]));
    return fmt::format("Make {} jumps within {} minutes", kJumpCounts[i - 3],
                       static_cast<int>(MissionHandling::kJumpMissionSeconds[i - 3] / 60));
}

engine::MeshRenderer& box(engine::Engine& e, GameObject& parent, const std::string& name, Vec3 at, Vec3 size,
                          const engine::MaterialPtr& m) {
    GameObject& go = e.createObject(name, &parent.transform());
    go.transform().setLocalPosition(at);
    auto& r = go.addComponent<engine::MeshRenderer>();
    r.mesh = engine::MeshKind::Box;
    r.size = size;
    r.setSharedMaterial(m);
    return r;
}

// A number in lit segments on the face of a sign, read from behind the sign's local -z, left to
// right along its local x, centred on `centre`.
void segmentNumber(engine::Engine& e, GameObject& sign, int number, Vec3 centre,
                   const engine::MaterialPtr& lit) {
    // Segments a..g: top, top right, bottom right, bottom, bottom left, top left, middle.
    static constexpr unsigned char kDigits[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};
    const std::string digits = std::to_string(number);
    const float w = 0.42f, h = 0.8f, t = 0.09f, gap = 0.2f;
    const float total = static_cast<float>(digits.size()) * (w + gap) - gap;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const unsigned char on = kDigits[digits[i] - '0'];
        const float x = centre.x - total / 2 + w / 2 + static_cast<float>(i) * (w + gap);
        const Vec3 seg[7][2] = {{{0, h / 2, 0}, {w, t, t}},
                                {{w / 2, h / 4, 0}, {t, h / 2, t}},
                                {{w / 2, -h / 4, 0}, {t, h / 2, t}},
                                {{0, -h / 2, 0}, {w, t, t}},
                                {{-w / 2, -h / 4, 0}, {t, h / 2, t}},
                                {{-w / 2, h / 4, 0}, {t, h / 2, t}},
                                {{0, 0, 0}, {w, t, t}}};
        for (int k = 0; k < 7; ++k)
            if (on & (1u << k))
                box(e, sign, "Segment", Vec3{x, centre.y, centre.z} + seg[k][0], seg[k][1], lit).castShadows =
                    false;
    }
}

// A speed camera on the pavement: a pole with the camera head and a sign with its limit, facing the
// drivers who come toward it; its trigger volume spans the road on its left.
void speedCamera(engine::Engine& e, const citydrive::city::SpeedCameraSpot& spot, int index) {
    static const engine::MaterialPtr pole =
        std::make_shared<engine::Material>("CameraPole", Color{0.35f, 0.37f, 0.4f, 1});
    static const engine::MaterialPtr head =
        std::make_shared<engine::Material>("CameraHead", Color{0.95f, 0.75f, 0.1f, 1});
    static const engine::MaterialPtr board =
        std::make_shared<engine::Material>("SignBoard", Color{0.96f, 0.96f, 0.96f, 1});
    static const engine::MaterialPtr ring =
        std::make_shared<engine::Material>("SignRing", Color{0.85f, 0.1f, 0.1f, 1});
    static const engine::MaterialPtr digit =
        std::make_shared<engine::Material>("SignDigit", Color{0.05f, 0.05f, 0.05f, 1});
    GameObject& root = e.createObject("SpeedCamera" + std::to_string(index));
    root.transform().setPositionAndRotation(spot.place.position, spot.place.rotation);
    auto& cam = root.addComponent<Tessel::RacingGame::SpeedCamera>();
    cam.speed = spot.limitKmh;
    cam.colors = {{0.95f, 0.75f, 0.1f, 1}, {0.85f, 0.1f, 0.1f, 1}};
    auto& volume = root.addComponent<engine::BoxCollider>();
    volume.isTrigger = true;
    volume.center = {-8, 1.5f, 0};
    volume.size = {16, 3, 2};
    box(e, root, "Pole", {0, 2.2f, 0}, {0.18f, 4.4f, 0.18f}, pole);
    box(e, root, "Head", {-0.3f, 4.3f, 0}, {0.8f, 0.45f, 0.5f}, head);
    box(e, root, "Lens", {-0.3f, 4.3f, -0.28f}, {0.3f, 0.3f, 0.06f}, digit);
    GameObject& sign = e.createObject("Sign", &root.transform());
    sign.transform().setLocalPosition({0, 3.0f, 0});
    box(e, sign, "Ring", {0, 0, 0}, {1.9f, 1.5f, 0.06f}, ring);
    box(e, sign, "Board", {0, 0, -0.04f}, {1.6f, 1.2f, 0.05f}, board);
    segmentNumber(e, sign, spot.limitKmh, {0, 0, -0.1f}, digit);
}

// A cash bundle floating over a lane: a stack of notes in a trigger volume.
void cashBundle(engine::Engine& e, const citydrive::city::Place& at, int index) {
    static const engine::MaterialPtr notes =
        std::make_shared<engine::Material>("Cash", Color{0.2f, 0.7f, 0.3f, 1});
    static const engine::MaterialPtr band =
        std::make_shared<engine::Material>("CashBand", Color{0.95f, 0.85f, 0.3f, 1});
    GameObject& root = e.createObject("Cash" + std::to_string(index));
    root.transform().setPositionAndRotation(at.position, at.rotation);
    auto& volume = root.addComponent<engine::BoxCollider>();
    volume.isTrigger = true;
    volume.size = {2.4f, 2.f, 2.4f};
    auto& cash = root.addComponent<MoneyCollection>();
    cash.ChildMeshes.push_back(&box(e, root, "Notes", {0, 0, 0}, {0.9f, 0.35f, 0.5f}, notes));
    cash.ChildMeshes.push_back(&box(e, root, "Band", {0, 0, 0}, {0.2f, 0.38f, 0.52f}, band));
}

// A traffic cone or a barrier that falls over when the car hits it and stands up again.
void prop(engine::Engine& e, Vec3 at, int index) {
    static const engine::MaterialPtr cone =
        std::make_shared<engine::Material>("Cone", Color{1.f, 0.45f, 0.05f, 1});
    GameObject& go = e.createObject("Prop" + std::to_string(index));
    go.transform().setPosition(at + Vec3{0, 0.4f, 0});
    auto& body = go.addComponent<engine::Rigidbody>();
    body.mass = 8;
    auto& c = go.addComponent<engine::BoxCollider>();
    c.size = {0.45f, 0.8f, 0.45f};
    auto& r = go.addComponent<engine::MeshRenderer>();
    r.mesh = engine::MeshKind::Cylinder;
    r.size = {0.45f, 0.8f, 0.45f};
    r.setSharedMaterial(cone);
    go.addComponent<Prop>();
}

}  // namespace

void buildMissions(engine::Engine& e, GameManager& gm, GameObject& hud,
                   const citydrive::city::CityPlaces& places) {
    GameObject& mhGo = e.createObject("MissionHandling");
    auto& mh = mhGo.addComponent<MissionHandling>();
    mh.Manager = &gm;
    mh.MissionShowTime = kMissionShowTime;
    gm.MissionSpeed.assign(std::begin(kSpeeds), std::end(kSpeeds));
    gm.MissionTimes.assign(std::begin(kSpeedSeconds), std::end(kSpeedSeconds));
    gm.Jumps.assign(std::begin(kJumpCounts), std::end(kJumpCounts));

    const citydrive::city::Place start = places.jumpStart;
    GameObject& jumpSpawn = e.createObject("CarJumpSpawnPos");
    jumpSpawn.transform().setPositionAndRotation(start.position, start.rotation);
    gm.CarJumpSpawnPos = &jumpSpawn;

    for (std::size_t i = 0; i < places.speedCameras.size(); ++i)
        speedCamera(e, places.speedCameras[i], static_cast<int>(i));
    for (std::size_t i = 0; i < places.cashBundles.size(); ++i)
        cashBundle(e, places.cashBundles[i], static_cast<int>(i));
    // Cones along the drift ground's edge.
    int props = 0;
    for (int k = 0; k < 8; ++k) {
        const float x = places.driftCentre.x - places.driftHalfSize.x * 0.8f +
                        places.driftHalfSize.x * 1.6f * static_cast<float>(k) / 7.f;
        prop(e, {x, places.driftCentre.y, places.driftCentre.z + places.driftHalfSize.z * 0.85f}, props++);
    }

    // Under the pop-ups: the banner and the countdowns, on the interface's own canvas, below the
    // gauges and the speedometer (a speed mission is run against them) and between the driving-mode
    // buttons and the get-out control.
    GameObject& objective = hidden(panel(hud, "ObjectivePannel", {640, 574}, {460, 44}));
    gm.ObjectivePannel = &objective;
    gm.ObjectiveText = &kit::text(objective, "ObjectiveText", "", {230, 22}, {450, 40}, 26, kAccent);
    GameObject& countBox = hidden(panel(hud, "CountDownBG", {640, 524}, {170, 50}));
    gm.CountDownBG = &countBox;
    gm.CountDown = &kit::text(countBox, "CountDown", "", {85, 25}, {160, 46}, 36);
    GameObject& jumpTimeBox = hidden(panel(hud, "JumpMissionTimeBG", {565, 524}, {170, 50}));
    gm.JumpMissionTimeBG = &jumpTimeBox;
    gm.JumpMissionTime = &kit::text(jumpTimeBox, "JumpMissionTime", "", {85, 25}, {160, 46}, 36);
    GameObject& jumpCountBox = hidden(panel(hud, "JumpCountBG", {725, 524}, {130, 50}));
    gm.JumpCountBG = &jumpCountBox;
    kit::text(jumpCountBox, "Label", "Jumps", {42, 25}, {76, 36}, 20);
    gm.JumpCount = &kit::text(jumpCountBox, "JumpCount", "", {98, 25}, {56, 46}, 36, kAccent);

    // The jump measurement, its live texts over the car while it flies.
    auto& jumps = e.createObject("JumpMissions").addComponent<JumpMissions>();
    for (GameObject* ramp : places.jumpRampObjects) jumps.Ramps.push_back(ramp);
    // A dark strip behind them while they say something, so they read over the sky as over a wall.
    GameObject& jumpBack = hidden(panel(hud, "JumpReadout", {640, 447}, {520, 100}));
    jumpBack.getComponent<engine::Image>()->raycastTarget = false;
    jumps.TextJumpHeight = &kit::text(hud, "TextJumpHeight", "", {640, 470}, {600, 50}, 38, kAccent);
    jumps.TextJumpDistance = &kit::text(hud, "TextJumpDistance", "", {640, 425}, {600, 50}, 38, kAccent);
    auto& jumpBackShow = e.createObject("JumpReadoutBackdrop").addComponent<TextBackdrop>();
    jumpBackShow.texts = {jumps.TextJumpHeight, jumps.TextJumpDistance};
    jumpBackShow.backdrop = &jumpBack;

    // Drift points: the live points and multiplier with the bar (on the left, clear of the driving
    // mode buttons above and the steering below), and the final score's box.
    GameObject& driftGo = e.createObject("DriftPointSystem");
    auto& drift = driftGo.addComponent<DriftPointSystem>();
    driftGo.addComponent<DriftDetector>();
    GameObject& pointsBox = hidden(panel(hud, "DriftPointBG", {160, 470}, {220, 64}));
    drift.DriftPointBG = &pointsBox;
    kit::text(pointsBox, "Label", "DRIFT", {110, 54}, {200, 20}, 18, kAccent);
    drift.driftPointsText = &kit::text(pointsBox, "Points", "0", {110, 26}, {200, 44}, 40);
    GameObject& multBox = hidden(panel(hud, "MultiplierBG", {160, 400}, {120, 44}));
    drift.MultiplierBG = &multBox;
    drift.multiplierText = &kit::text(multBox, "Multiplier", "x1.0", {60, 22}, {110, 40}, 32, kAccent);
    engine::Image& barBack = kit::image(pointsBox, "BarBack", {0, 0, 0, 0.6f}, {110, -8}, {216, 10});
    engine::Image& bar = kit::image(barBack.gameObject(), "DriftBar", kAccent, {108, 5}, {216, 10});
    bar.fillMethod = engine::FillMethod::Horizontal;
    bar.setFillAmount(0);
    drift.DriftBar = &bar;
    // The final score shows over the car, clear of a running mission's banner and countdown.
    GameObject& scoreBox = hidden(panel(hud, "DriftPointBGAnimated", {640, 400}, {360, 90}));
    drift.DriftPointBGAnimated = &scoreBox;
    kit::text(scoreBox, "Label", "Drift score", {180, 70}, {340, 30}, 24, kAccent);
    drift.driftPointsTextAnimated = &kit::text(scoreBox, "Points", "", {180, 32}, {340, 50}, 44);
    scoreBox.addComponent<SpawnTextOff>();

    // The coin icon that pops when a reward is paid, and the end of the coin animation.
    engine::Sprites::define("ui/Coin", {engine::SpriteShape::Circle, kAccent});
    GameObject& coin =
        hidden(kit::image(hud, "MoneyPng", kAccent, kCoinRewardAt, {56, 56}, "ui/Coin").gameObject());
    if (GameObject* anim = gm.MoneyAnim.get()) anim->addComponent<MoneyAnimOff>().MoneyPng = &coin;

    // The capture pop-up fades with its capture.
    if (GameObject* capture = gm.speedCheckObject.get()) {
        auto& fade = capture->addComponent<Tessel::RacingGame::EffectFadout>();
        fade.objectTMP = capture->getComponent<engine::Image>();
    }

    // The pop-ups, above the interface.
    GameObject& top = kit::canvas(e, "Missions", 5);
    GameObject& black = hidden(panel(top, "BlackScreen", kit::kCentre, {1280, 720}, {0, 0, 0, 1}));
    gm.BlackScreen = &black;

    // The offer: a ringing phone with the offered mission's text, accept and refuse.
    GameObject& offer = hidden(panel(top, "MissionUI", kit::kCentre, {620, 420}));
    gm.MissionUI = &offer;
    // While the phone rings the offer is a menu to answer: an unseen catcher over the whole window
    // keeps the driving controls out of reach, so the keyboard's Tab and the pad's d-pad and A (the
    // car's while the pedals show) go to Accept and Refuse. The keys of the game's actions still
    // act, so getting out still refuses.
    kit::modal(offer, {620, 420});
    engine::Sprites::define(
        "ui/Phone", {engine::SpriteShape::Rectangle, {0.2f, 0.75f, 0.35f, 1}, {0.1f, 0.45f, 0.2f, 1}});
    GameObject& phone =
        kit::image(offer, "Phone", {0.2f, 0.75f, 0.35f, 1}, {310, 330}, {70, 110}, "ui/Phone").gameObject();
    kit::image(phone, "Screen", {0.05f, 0.07f, 0.1f, 1}, {35, 60}, {56, 76});
    engine::Sprites::define(
        "ui/Ring", {engine::SpriteShape::Ring, {0.2f, 0.75f, 0.35f, 0.8f}, engine::Color::clear(), 0.12f});
    kit::image(offer, "Ringing", {0.2f, 0.75f, 0.35f, 0.8f}, {310, 330}, {150, 150}, "ui/Ring");
    kit::text(offer, "Title", "Incoming mission", {310, 250}, {560, 50}, 36, kAccent);
    for (int i = 0; i < MissionHandling::kMissionCount; ++i) {
        engine::Text& t =
            kit::text(offer, "Mission" + std::to_string(i), missionText(i), {310, 185}, {580, 60}, 32);
        t.gameObject().setActive(false);
        gm.Missions.push_back(&t);
    }
    gm.MissionAcceptTime = &kit::text(offer, "MissionAcceptTime", "", {310, 140}, {300, 40}, 26);
    kit::button(
        offer, "Accept", "Accept", {170, 70}, [&mh] { mh.AcceptMission(); }, {240, 80}, "icon/Done");
    kit::button(
        offer, "Deny", "Refuse", {450, 70}, [&mh] { mh.DenyMission(); }, {240, 80}, "icon/Close");

    // Getting out of the car while the phone rings answers the offer silently; a get-out that the
    // doors refuse leaves it standing.
    if (GameObject* exitGo = gm.ExitBtn.get())
        if (auto* exit = exitGo->getComponent<engine::Button>())
            exit->onClick.addListener([&mh, &gm] {
                if (mh.offerOpen() && !gm.CarScript) mh.DenyCarExit();
            });

    // The win panel: its frame with the content of either kind, closed by Continue.
    // The result panels are menus too: the pad's A on Continue was the car's handbrake, since the
    // driving controls round the panel stood in reach.
    GameObject& win = hidden(panel(top, "WinPannel", kit::kCentre, {560, 340}));
    kit::modal(win, {560, 340});
    mh.WinPannel = &win;
    kit::text(win, "Title", "Mission passed", {280, 280}, {520, 60}, 46, kWin);
    GameObject& speedWin = hidden(kit::widgetObject(win, "SpeedWinPopup", {280, 180}, {520, 100}));
    kit::text(speedWin, "Text", "Target speed reached\n+50 coins", {260, 50}, {500, 100}, 30);
    mh.SpeedWinPopup = &speedWin;
    GameObject& jumpWin = hidden(kit::widgetObject(win, "JumpWinPopup", {280, 180}, {520, 100}));
    kit::text(jumpWin, "Text", "Every jump made", {260, 50}, {500, 100}, 30);
    mh.JumpWinPopup = &jumpWin;
    kit::button(
        win, "Continue", "Continue", {280, 60}, [&mh] { mh.MissionSuccess(); }, {260, 76}, "icon/Forward");

    GameObject& lost = hidden(panel(top, "LostPanel", kit::kCentre, {560, 300}));
    kit::modal(lost, {560, 300});
    mh.LostPanel = &lost;
    kit::text(lost, "Title", "Mission failed", {280, 230}, {520, 60}, 46, kLose);
    kit::text(lost, "Text", "Time is up", {280, 150}, {500, 50}, 30);
    kit::button(
        lost, "Continue", "Continue", {280, 60}, [&mh] { mh.MissionFailed(); }, {260, 76}, "icon/Forward");
}

}  // namespace scenes
