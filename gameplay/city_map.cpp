#include "gameplay/city_map.h"

#include <algorithm>
#include <cmath>

#include "gameplay/dummy_car.h"
#include "gameplay/game_manager.h"
#include "missions/jump_missions.h"
#include "missions/mission_handling.h"
#include "missions/speed_camera.h"
#include "missions/street_pickups.h"
#include "platform/traffic/road_network.h"
#include "platform/ui/text.h"

using engine::GameObject;
using engine::Vec3;

namespace {

// The lanes of the city's streets are this wide; the network keeps only their middles.
constexpr float kLaneWidth = 3.5f;

template <class F>
void walk(GameObject& go, F&& visit) {
    visit(go);
    for (engine::Transform* child : go.transform().children()) walk(child->gameObject(), visit);
}

float headingOf(const GameObject& go) { return engine::mathf::headingOf(go.transform().forward(), 0.f); }

bool shown(const GameObject* go) { return go && go->activeInHierarchy() && !go->destroyPending(); }

}  // namespace

void CityMap::update(engine::Engine& engine) {
    GameManager* gm = GameManager::instance.get();
    if (!gm) {
        m_scene = nullptr;
        m_streets.clear();
        m_markers.clear();
        m_objective.clear();
        return;
    }
    if (gm != m_scene || ++m_sinceGather >= kGatherEvery) gather(engine);
    place(engine);
}

void CityMap::gather(engine::Engine& engine) {
    const bool newScene = GameManager::instance.get() != m_scene;
    m_scene = GameManager::instance.get();
    m_sinceGather = 0;
    if (newScene) {
        m_streets.clear();
        if (const engine::RoadNetwork* roads = engine.findObjectOfType<engine::RoadNetwork>()) {
            // The open road's lanes side by side make the streets; each junction is a square
            // that joins them.
            for (std::size_t i = 0; i < roads->lanes.size(); ++i) {
                if (roads->lanes[i].junction >= 0) continue;
                const int lane = static_cast<int>(i);
                m_streets.push_back({roads->laneStart(lane), roads->laneEnd(lane), kLaneWidth});
            }
            for (const engine::RoadJunction& j : roads->junctions)
                m_streets.push_back(
                    {j.centre - Vec3{j.radius, 0, 0}, j.centre + Vec3{j.radius, 0, 0}, 2 * j.radius});
            closedStreets(*roads);
        }
        if (!m_streets.empty()) {
            m_min = m_max = m_streets.front().from;
            for (const MapStreet& s : m_streets)
                for (const Vec3 p : {s.from, s.to}) {
                    m_min = {std::min(m_min.x, p.x - s.width), 0, std::min(m_min.z, p.z - s.width)};
                    m_max = {std::max(m_max.x, p.x + s.width), 0, std::max(m_max.z, p.z + s.width)};
                }
        }
    }
    m_parked.clear();
    m_cameras.clear();
    m_cash.clear();
    for (GameObject* root : engine.roots()) {
        walk(*root, [&](GameObject& go) {
            if (auto* c = go.getComponent<DummyCar>()) m_parked.emplace_back(c);
            if (auto* c = go.getComponent<Tessel::RacingGame::SpeedCamera>()) m_cameras.emplace_back(c);
            if (auto* c = go.getComponent<MoneyCollection>()) m_cash.emplace_back(c);
        });
    }
}

void CityMap::closedStreets(const engine::RoadNetwork& roads) {
    // A street the traffic does not use (the jump road, and the ends of the streets that meet it)
    // has no lanes, but it is a street all the same: two neighbouring junctions of the grid with
    // no lane between them are joined, as wide as the city's streets of two lanes each way.
    const auto& js = roads.junctions;
    float spacing = 0;
    for (std::size_t a = 0; a < js.size(); ++a)
        for (std::size_t b = a + 1; b < js.size(); ++b) {
            const float d = Vec3::distance(js[a].centre, js[b].centre);
            if (d > 1 && (spacing == 0 || d < spacing)) spacing = d;
        }
    if (spacing == 0) return;
    std::vector<Vec3> laneMiddles;
    for (std::size_t i = 0; i < roads.lanes.size(); ++i)
        if (roads.lanes[i].junction < 0)
            laneMiddles.push_back(
                (roads.laneStart(static_cast<int>(i)) + roads.laneEnd(static_cast<int>(i))) * 0.5f);
    for (const engine::RoadJunction& a : js)
        for (const engine::RoadJunction& b : js) {
            const Vec3 d = b.centre - a.centre;
            const bool east = std::fabs(d.x - spacing) < 1 && std::fabs(d.z) < 1;
            const bool north = std::fabs(d.z - spacing) < 1 && std::fabs(d.x) < 1;
            if (!east && !north) continue;
            const Vec3 mid = (a.centre + b.centre) * 0.5f;
            const bool hasLanes = std::any_of(laneMiddles.begin(), laneMiddles.end(),
                                              [&](const Vec3& m) { return Vec3::distance(m, mid) < 10; });
            if (hasLanes) continue;
            const Vec3 along = d * (1.f / spacing);
            m_streets.push_back({a.centre + along * a.radius, b.centre - along * b.radius, 4 * kLaneWidth});
        }
}

void CityMap::place(engine::Engine&) {
    m_markers.clear();
    m_objective.clear();
    GameManager& gm = *GameManager::instance;
    auto mark = [&](MapMarkerKind kind, const GameObject& go) {
        m_markers.push_back({kind, go.transform().position(), headingOf(go)});
    };
    // The player: the driven car, else the walking character.
    GameObject* player = gm.CarScript ? gm.PlayerCar.get() : nullptr;
    if (!shown(player)) player = gm.Character.get();
    if (shown(player)) mark(MapMarkerKind::Player, *player);

    const GameObject* called = gm.SpawnCar.get();
    for (const engine::Ref<DummyCar>& car : m_parked) {
        const DummyCar* c = car.get();
        // The parked twin of the driven car is hidden while it is driven.
        if (!c || !shown(&c->gameObject())) continue;
        mark(&c->gameObject() == called ? MapMarkerKind::CalledCar : MapMarkerKind::ParkedCar,
             c->gameObject());
    }
    for (const auto& cam : m_cameras)
        if (cam && shown(&cam->gameObject())) mark(MapMarkerKind::SpeedCamera, cam->gameObject());
    for (const auto& cash : m_cash)
        if (cash && shown(&cash->gameObject()) && !cash->taken())
            mark(MapMarkerKind::Cash, cash->gameObject());

    const MissionHandling* missions = MissionHandling::Instance.get();
    const bool missionRuns = missions && missions->StartMission;
    if (missionRuns && gm.ObjectiveText) m_objective = gm.ObjectiveText->text;
    const bool jumpMission = gm.JumpMissionRunning || (missionRuns && missions->Jump);
    const JumpMissions* jumps = JumpMissions::Instance.get();
    if (!jumpMission || !jumps) return;
    // The ramps, and the one to make for: the nearest ahead of the player (within a quarter turn
    // either side), else the nearest.
    const Vec3 at = hasPlayer() ? m_markers.front().position : Vec3{};
    const Vec3 facing = shown(player) ? player->transform().forward() : Vec3::forward();
    std::size_t target = 0;  // the index of its marker
    bool chosen = false;
    float best = 0;
    bool bestAhead = false;
    for (const engine::Ref<GameObject>& ramp : jumps->Ramps) {
        const GameObject* r = ramp.get();
        if (!shown(r)) continue;
        mark(MapMarkerKind::Ramp, *r);
        const Vec3 to = r->transform().position() - at;
        const float d = std::hypot(to.x, to.z);
        const bool ahead = to.x * facing.x + to.z * facing.z > 0.7071f * d * std::hypot(facing.x, facing.z);
        if (!chosen || (ahead && !bestAhead) || (ahead == bestAhead && d < best)) {
            chosen = true;
            target = m_markers.size() - 1;
            best = d;
            bestAhead = ahead;
        }
    }
    if (chosen) {
        const MapMarker t{MapMarkerKind::Target, m_markers[target].position, m_markers[target].heading};
        m_markers.push_back(t);
    }
}
