#include "platform/traffic/traffic_spawner.h"

#include <algorithm>
#include <cmath>

#include "platform/core/error.h"
#include "platform/graphics/camera.h"
#include "platform/physics/physics.h"
#include "platform/random.h"
#include "platform/traffic/road_network.h"
#include "platform/traffic/traffic_car.h"

namespace engine {
namespace {

// New cars appear a little inside the radius, so one does not vanish again as it moves off.
constexpr float kSpawnShare = 0.95f;
// Places within this angle (degrees) outside the camera's horizontal view count as seen too: a
// car's body is wider than a point.
constexpr float kViewMargin = 10.f;
// The camera's picture is taken as a phone's landscape screen.
constexpr float kAspect = 16.f / 9.f;

void setLayerDeep(GameObject& go, int layer) {
    go.setLayer(layer);
    for (Transform* ch : go.transform().children()) setLayerDeep(ch->gameObject(), layer);
}

}  // namespace

void TrafficSpawner::Awake() { m_rng.seed(seed ? seed : Random::seed()); }

int TrafficSpawner::randomBelow(int n) {
    if (n <= 1) return 0;
    // Draws past the largest multiple of n are thrown back, so no choice is favoured.
    const std::uint64_t span = static_cast<std::uint64_t>(n);
    const std::uint64_t limit = (std::uint64_t{1} << 32) / span * span;
    std::uint64_t x;
    do {
        x = m_rng();
    } while (x >= limit);
    return static_cast<int>(x % span);
}

int TrafficSpawner::pick(const std::vector<int>& options) {
    ENGINE_CHECK(!options.empty(), "a traffic choice among no options");
    return options[static_cast<std::size_t>(randomBelow(static_cast<int>(options.size())))];
}

Camera* TrafficSpawner::viewCamera() const {
    if (Camera* c = mainCamera.get()) return c;
    return Camera::main();
}

RoadNetwork* TrafficSpawner::network() const {
    if (RoadNetwork* r = roads.get()) return r;
    return engine().findObjectOfType<RoadNetwork>();
}

Vec3 TrafficSpawner::centre() const {
    if (const Camera* c = viewCamera()) return c->transform().position();
    return transform().position();
}

int TrafficSpawner::activeCount() const {
    int n = 0;
    for (const Ref<TrafficCar>& r : m_cars)
        if (const TrafficCar* c = r.get(); c && !c->gameObject().destroyPending()) ++n;
    return n;
}

std::vector<TrafficCar*> TrafficSpawner::activeVehicles() const {
    std::vector<TrafficCar*> out;
    for (const Ref<TrafficCar>& r : m_cars)
        if (TrafficCar* c = r.get(); c && !c->gameObject().destroyPending()) out.push_back(c);
    return out;
}

TrafficCar& TrafficSpawner::spawnOnLane(int lane, float distance, int templateIndex) {
    RoadNetwork* net = network();
    ENGINE_CHECK(net,
                 "the traffic spawner has no road network: set `roads` or add a RoadNetwork to the scene");
    ENGINE_CHECK(!vehicles.empty(),
                 "the traffic spawner has no vehicle templates: set `vehicles` on the scene object");
    const int index = templateIndex < 0 ? randomBelow(static_cast<int>(vehicles.size())) : templateIndex;
    const TemplatePtr& tmpl = at(vehicles, index, "the traffic vehicle templates");
    ENGINE_CHECK(tmpl, "an empty traffic vehicle template: set every entry of `vehicles`");
    const Vec3 p = net->pointOnLane(lane, distance);
    GameObject& go = engine().instantiate(tmpl, p, Quat::lookRotation(net->laneDirection(lane)));
    if (vehicleLayer >= 0) setLayerDeep(go, vehicleLayer);
    TrafficCar* car = go.getComponent<TrafficCar>();
    if (!car) car = &go.addComponent<TrafficCar>();
    car->roads = net;
    car->spawner = this;
    car->placeOnLane(lane, distance);
    m_cars.emplace_back(car);
    return *car;
}

bool TrafficSpawner::isClear(Vec3 p) const {
    for (const Ref<TrafficCar>& r : m_cars)
        if (const TrafficCar* c = r.get(); c && Vec3::distance(c->transform().position(), p) < clearance)
            return false;
    // Any other body standing there: the player's car, a parked one, the walking character.
    for (Collider* c : Physics::overlapSphere(p + Vec3::up(), clearance * 0.5f, kAllLayers, false))
        if (c->attachedRigidbody()) return false;
    return true;
}

bool TrafficSpawner::inView(const Camera& cam, Vec3 p) const {
    const Transform& t = cam.transform();
    const Vec3 to = p - t.position();
    const float d = to.magnitude();
    if (d < 1e-3f) return true;
    const float halfV = 0.5f * cam.fieldOfView * kDeg2Rad;
    const float halfH = std::atan(std::tan(halfV) * kAspect) * kRad2Deg + kViewMargin;
    const float angle = std::acos(std::clamp(Vec3::dot(to / d, t.forward()), -1.f, 1.f)) * kRad2Deg;
    return angle <= halfH;
}

bool TrafficSpawner::spawnOne() {
    RoadNetwork* net = network();
    if (!net || vehicles.empty()) return false;
    const Vec3 c = centre();
    const Camera* cam = viewCamera();
    const float outer = spawnRadius * kSpawnShare;
    const float inner = std::min(minSpawnDistance, spawnRadius * 0.5f);
    const float step = std::max(candidateSpacing, 1.f);
    std::vector<Place> hidden, seen;
    for (int lane = 0; lane < static_cast<int>(net->lanes.size()); ++lane) {
        const float len = net->laneLength(lane);
        for (float d = 0.5f * std::min(step, len); d < len; d += step) {
            const Vec3 p = net->pointOnLane(lane, d);
            const float dist = Vec3::distance(p, c);
            if (dist > outer || dist < inner || !isClear(p)) continue;
            (cam && inView(*cam, p) ? seen : hidden).push_back({lane, d});
        }
    }
    const std::vector<Place>& from = hidden.empty() ? seen : hidden;
    if (from.empty()) return false;
    const Place& place = from[static_cast<std::size_t>(randomBelow(static_cast<int>(from.size())))];
    spawnOnLane(place.lane, place.distance);
    return true;
}

void TrafficSpawner::Update() {
    const Vec3 c = centre();
    for (const Ref<TrafficCar>& r : m_cars)
        if (TrafficCar* car = r.get(); car && Vec3::distance(car->transform().position(), c) > spawnRadius)
            engine().destroy(car->gameObject());
    std::erase_if(m_cars, [](const Ref<TrafficCar>& r) { return !r || r->gameObject().destroyPending(); });

    // A count lowered while cars drive: the farthest go first.
    const int limit = std::max(0, maxActiveVehicles);
    if (static_cast<int>(m_cars.size()) > limit) {
        std::vector<TrafficCar*> live = activeVehicles();
        std::sort(live.begin(), live.end(), [&c](const TrafficCar* a, const TrafficCar* b) {
            return Vec3::distance(a->transform().position(), c) >
                   Vec3::distance(b->transform().position(), c);
        });
        for (std::size_t i = 0; i < live.size() - static_cast<std::size_t>(limit); ++i)
            engine().destroy(live[i]->gameObject());
        std::erase_if(m_cars,
                      [](const Ref<TrafficCar>& r) { return !r || r->gameObject().destroyPending(); });
    }

    m_timer -= Time::deltaTime();
    if (limit == 0 || (m_filled && m_timer > 0)) return;
    m_timer = spawnInterval;
    // The first frame fills the count; later frames add one at a time.
    int wanted = m_filled ? 1 : limit;
    m_filled = true;
    while (wanted-- > 0 && activeCount() < limit)
        if (!spawnOne()) break;
}

}  // namespace engine
