#include "platform/traffic/traffic_spawner.h"

#include <algorithm>
#include <cmath>

#include "platform/core/error.h"
#include "platform/graphics/camera.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/physics/physics.h"
#include "platform/random.h"
#include "platform/traffic/road_network.h"
#include "platform/traffic/traffic_car.h"

namespace engine {
namespace {

// New cars appear a little inside the radius, so one does not go again as soon as it moves off.
constexpr float kSpawnShare = 0.95f;
// The camera's picture is taken as a phone's landscape screen.
constexpr float kAspect = 16.f / 9.f;
// Frames between looks for the watched objects (they are found by tag).
constexpr int kWatchEvery = 15;
// A spawn place is checked this many times against the bodies standing there before it waits.
constexpr int kPlaceTries = 8;
// Metres beyond the view's margin within which a full body counts as seen, so that a car at the
// picture's edge does not turn from body to lane motion and back as the camera sways.
constexpr float kFarViewMargin = 10.f;

// Goes down the whole subtree, so colliders and meshes on child objects end up on the same layer
// as the root.
void setLayerDeep(GameObject& go, int layer) {
    go.setLayer(layer);
    for (Transform* ch : go.transform().children()) setLayerDeep(ch->gameObject(), layer);
}

}  // namespace

void TrafficSpawner::Awake() {
    m_rng.seed(seed ? seed : Random::seed());
    m_clock = &engine().time();
}

// With one choice or none it returns 0 without drawing, so the random sequence does not advance.
int TrafficSpawner::randomBelow(int n) {
    if (n <= 1) return 0;
    // Draws past the largest multiple of n are thrown back, so no choice is favoured.
    const std::uint64_t span = static_cast<std::uint64_t>(n);
    // For n = 3 this is 4294967295, so a draw of exactly that value is repeated. For a power of
    // two it is the full 2^32, which is why the sum is done in 64 bits.
    const std::uint64_t limit = (std::uint64_t{1} << 32) / span * span;
    std::uint64_t x;
    do {
        x = m_rng();
    } while (x >= limit);
    return static_cast<int>(x % span);
}

int TrafficSpawner::pick(const std::vector<int>& options) { return pick(std::span<const int>(options)); }

int TrafficSpawner::pick(std::span<const int> options) {
    // randomBelow gives 0 for an empty list too, which would index past its end, so emptiness is
    // stopped here.
    ENGINE_CHECK(!options.empty(), "a traffic choice among no options");
    return options[static_cast<std::size_t>(randomBelow(static_cast<int>(options.size())))];
}

// The camera set on the spawner wins over the scene's main one. The result can be null, and
// callers test for it.
Camera* TrafficSpawner::viewCamera() const {
    if (Camera* c = mainCamera.get()) return c;
    return Camera::main();
}

RoadNetwork* TrafficSpawner::network() const {
    if (RoadNetwork* r = roads.get()) return r;
    return engine().findObjectOfType<RoadNetwork>();
}

// Distances for spawning and parking are measured from here; with no camera the spawner's own
// position takes over.
Vec3 TrafficSpawner::centre() const {
    if (const Camera* c = viewCamera()) return c->transform().position();
    return transform().position();
}

// A car waiting to be destroyed still has a live reference, so it is left out by hand; otherwise
// it would hold up its replacement.
int TrafficSpawner::activeCount() const {
    int n = 0;
    for (const Ref<TrafficCar>& r : m_cars)
        if (const TrafficCar* c = r.get(); c && !c->gameObject().destroyPending()) ++n;
    return n;
}

int TrafficSpawner::pooledCount() const {
    int n = 0;
    for (const Slot& s : m_slots)
        if (!s.active && s.car) ++n;
    return n;
}

void TrafficSpawner::gatherStep() const {
    // Within a fixed step nothing moves until its physics step; outside the fixed steps (where
    // game code may move the watched objects, and their objects show poses between steps) it is
    // gathered afresh.
    const TimeState& t = m_clock ? *m_clock : engine().time();
    if (t.inFixedStep && m_gatheredAt == t.physicsTime) return;
    m_gatheredAt = t.inFixedStep ? t.physicsTime : -1;
    // The same cars as last time: only those that can have moved since are read again (a body's
    // moves every step, a far car's only on the steps it is stepped, when it says so).
    bool same = m_posesMatch && m_poses.size() == m_cars.size();
    m_reread.clear();
    for (std::size_t i = 0; same && i < m_cars.size(); ++i) {
        TrafficCar* c = m_cars[i].get();
        if (!c || m_poses[i].car != c) {
            same = false;
        } else if (!m_poses[i].far || m_poses[i].stepped) {
            m_poses[i] = poseOf(*c);
            m_reread.push_back(static_cast<int>(i));
        }
    }
    if (!same) {
        m_poses.clear();
        for (const Ref<TrafficCar>& r : m_cars)
            if (TrafficCar* c = r.get()) {
                c->m_poseIndex = static_cast<int>(m_poses.size());
                m_poses.push_back(poseOf(*c));
            }
        m_posesMatch = true;
        if (m_reread.capacity() < m_poses.capacity()) m_reread.reserve(m_poses.capacity());
    }
    if (!same || !moveInGrid()) buildGrid();
    m_view = viewNow();
    m_lookers.clear();
    m_lookers.push_back(centre());
    m_shapes.clear();
    for (const Watched& w : m_watched) {
        const GameObject* go = w.object.get();
        if (!go || !go->activeInHierarchy() || go->destroyPending()) continue;
        WatchedShape& sh = m_shapes.emplace_back();
        sh.object = go;
        const Collider* col = w.collider.get();
        if (col && col->enabled()) {
            col->bounds(sh.lo, sh.hi);
        } else {
            const Vec3 p = go->transform().position();
            sh.lo = p - Vec3{0.4f, 0, 0.4f};
            sh.hi = p + Vec3{0.4f, 1.8f, 0.4f};
        }
        sh.mid = (sh.lo + sh.hi) * 0.5f;
        m_lookers.push_back(sh.mid);
        sh.velocity = {};
        if (const Rigidbody* rb = w.body.get()) {
            const Vec3 v = rb->velocity();
            sh.velocity = {v.x, 0, v.z};
        }
        // A car turned across the road has a bounding box far larger than itself.
        if (const BoxCollider* box = w.box.get(); box && col && col->enabled()) {
            const Transform& bt = box->transform();
            const Vec3 c = bt.position() + bt.rotation() * Vec3::scale(box->center, bt.lossyScale());
            const Vec3 ax = bt.right() * (0.5f * box->size.value().x * bt.lossyScale().x);
            const Vec3 az = bt.forward() * (0.5f * box->size.value().z * bt.lossyScale().z);
            for (float i : {-1.f, 0.f, 1.f})
                for (float k : {-1.f, 0.f, 1.f})
                    if (i != 0 || k != 0)
                        sh.outline[static_cast<std::size_t>(sh.outlineCount++)] = c + ax * i + az * k;
        } else {
            for (float x : {sh.lo.x, sh.hi.x})
                for (float z : {sh.lo.z, sh.hi.z})
                    sh.outline[static_cast<std::size_t>(sh.outlineCount++)] = {x, sh.mid.y, z};
        }
    }
}

namespace {
int junctionOf(const RoadNetwork* net, int movement) {
    if (!net || movement < 0 || static_cast<std::size_t>(movement) >= net->movements.size())
        return TrafficSpawner::kNoJunction;
    return net->movements[static_cast<std::size_t>(movement)].junction;
}
}  // namespace

TrafficSpawner::CarPose TrafficSpawner::poseOf(TrafficCar& c) {
    const RoadNetwork* net = c.roads.get();
    return {&c,
            c.position(),
            c.forward(),
            std::fabs(c.halfLength) + c.halfWidth,
            c.m_body.get(),
            c.lane,
            c.junctionMovement,
            c.waitingForMovement,
            junctionOf(net, c.junctionMovement),
            junctionOf(net, c.waitingForMovement),
            c.halfLength,
            c.halfWidth,
            c.m_far && !c.m_placed,
            false};
}

void TrafficSpawner::keepState(const TrafficCar& car) const {
    const std::size_t i = static_cast<std::size_t>(car.m_poseIndex);
    if (car.m_poseIndex < 0 || i >= m_poses.size() || m_poses[i].car != &car) return;
    CarPose& p = m_poses[i];
    p.stepped = true;
    p.lane = car.lane;
    if (p.junctionMovement != car.junctionMovement || p.waitingForMovement != car.waitingForMovement) {
        const RoadNetwork* net = car.roads.get();
        p.junctionMovement = car.junctionMovement;
        p.waitingForMovement = car.waitingForMovement;
        p.holdsAt = junctionOf(net, car.junctionMovement);
        p.waitsAt = junctionOf(net, car.waitingForMovement);
    }
}

// Positions outside the grid are clamped to its edge cells. With origin -100 and cells of 48 m,
// position 20 gives 120 / 48 = 2.5, so cell 2.
int TrafficSpawner::cellIndex(float v, float origin, int cells) const {
    const float c = (v - origin) / m_cellSize;
    // Written so that a position that is not a number lands in a cell, never in a bad index.
    if (!(c >= 0.f) || cells <= 1) return 0;
    // Compared as a float before the cast, because converting a huge or infinite value to int is
    // undefined.
    if (c >= static_cast<float>(cells - 1)) return cells - 1;
    return static_cast<int>(c);
}

bool TrafficSpawner::moveInGrid() const {
    // The grid only finds the cars near a point (what is found is then measured exactly and put in
    // the gathered order), so any grid that holds every car will do: the cars read again move to
    // their new cells in the one they are in, while they stay within its bounds.
    if (!m_allFinite || m_cellOf.size() != m_poses.size()) return false;
    const float xEnd = m_gridX + m_cellSize * static_cast<float>(m_cellsX);
    const float zEnd = m_gridZ + m_cellSize * static_cast<float>(m_cellsZ);
    bool moved = false;
    for (const int i : m_reread) {
        const CarPose& p = m_poses[static_cast<std::size_t>(i)];
        if (!(p.position.x >= m_gridX && p.position.x < xEnd && p.position.z >= m_gridZ &&
              p.position.z < zEnd && std::isfinite(p.reach)))
            return false;
        // A reach that shrank leaves the largest a little large: the looks only widen.
        m_mostReach = std::max(m_mostReach, p.reach);
        const int cell = cellIndex(p.position.z, m_gridZ, m_cellsZ) * m_cellsX +
                         cellIndex(p.position.x, m_gridX, m_cellsX);
        if (cell != m_cellOf[static_cast<std::size_t>(i)]) {
            m_cellOf[static_cast<std::size_t>(i)] = cell;
            moved = true;
        }
    }
    if (moved) fillCells();
    return true;
}

void TrafficSpawner::fillCells() const {
    const std::size_t cells = static_cast<std::size_t>(m_cellsX * m_cellsZ);
    m_cellStart.assign(cells + 1, 0);
    for (const int cell : m_cellOf) ++m_cellStart[static_cast<std::size_t>(cell) + 1];
    for (std::size_t k = 0; k < cells; ++k) m_cellStart[k + 1] += m_cellStart[k];
    // Filled in the gathered order, so each cell lists its cars in that order.
    m_cellFill.assign(m_cellStart.begin(), m_cellStart.end() - 1);
    m_cellCars.resize(m_poses.size());
    for (std::size_t i = 0; i < m_poses.size(); ++i)
        m_cellCars[static_cast<std::size_t>(m_cellFill[static_cast<std::size_t>(m_cellOf[i])]++)] =
            static_cast<int>(i);
}

void TrafficSpawner::buildGrid() const {
    // Cells about as wide as a car looks ahead, so a car's look touches few of them.
    constexpr float kCell = 48.f;
    constexpr int kMostCells = 64;  // along each side
    float x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    bool any = false;
    m_mostReach = 0;
    m_allFinite = true;
    for (const CarPose& p : m_poses) {
        m_mostReach = std::max(m_mostReach, p.reach);
        if (!std::isfinite(p.position.x) || !std::isfinite(p.position.z) || !std::isfinite(p.reach)) {
            m_allFinite = false;
            continue;
        }
        x0 = any ? std::min(x0, p.position.x) : p.position.x;
        x1 = any ? std::max(x1, p.position.x) : p.position.x;
        z0 = any ? std::min(z0, p.position.z) : p.position.z;
        z1 = any ? std::max(z1, p.position.z) : p.position.z;
        any = true;
    }
    m_gridX = x0;
    m_gridZ = z0;
    m_cellSize = std::max({kCell, (x1 - x0) / (kMostCells - 1), (z1 - z0) / (kMostCells - 1)});
    m_cellsX = static_cast<int>((x1 - x0) / m_cellSize) + 1;
    m_cellsZ = static_cast<int>((z1 - z0) / m_cellSize) + 1;
    // The most cells there can be, once: a grid that grows as traffic spreads out would
    // otherwise allocate in the middle of play.
    if (m_cellStart.capacity() == 0) {
        m_cellStart.reserve(kMostCells * kMostCells + 1);
        m_cellFill.reserve(kMostCells * kMostCells + 1);
    }
    m_cellOf.resize(m_poses.size());
    for (std::size_t i = 0; i < m_poses.size(); ++i) {
        const Vec3 p = m_poses[i].position;
        m_cellOf[i] = cellIndex(p.z, m_gridZ, m_cellsZ) * m_cellsX + cellIndex(p.x, m_gridX, m_cellsX);
    }
    fillCells();
}

// The span points into m_poses, which a later call outside a fixed step refills, so fetch it anew
// rather than keep it.
std::span<const TrafficSpawner::CarPose> TrafficSpawner::carPoses() const {
    gatherStep();
    return m_poses;
}

std::span<const TrafficSpawner::WatchedShape> TrafficSpawner::watchedShapes() const {
    gatherStep();
    return m_shapes;
}

std::vector<TrafficCar*> TrafficSpawner::activeVehicles() const {
    std::vector<TrafficCar*> out;
    for (const Ref<TrafficCar>& r : m_cars)
        if (TrafficCar* c = r.get(); c && !c->gameObject().destroyPending()) out.push_back(c);
    return out;
}

bool TrafficSpawner::inView(Vec3 p) const { return seen(viewNow(), p, viewMargin); }

bool TrafficSpawner::wantsBody(Vec3 p, bool hasBody) const {
    if (farDistance <= 0) return true;
    gatherStep();
    const float reach = hasBody ? farDistance : std::clamp(nearDistance, 0.f, farDistance);
    for (const Vec3& q : m_lookers)
        if ((q - p).sqrMagnitude() <= reach * reach) return true;
    return seen(m_view, p, viewMargin + (hasBody ? kFarViewMargin : 0.f));
}

TrafficSpawner::View TrafficSpawner::viewNow() const {
    View v;
    const Camera* cam = viewCamera();
    if (!cam || !cam->isActiveAndEnabled()) return v;
    const Transform& t = cam->transform();
    v.on = true;
    v.position = t.position();
    v.forward = t.forward();
    v.right = t.right();
    v.up = t.up();
    v.range = vehicleLayer >= 0 ? cam->drawDistance(vehicleLayer) : cam->farClipPlane;
    const float halfV = 0.5f * cam->fieldOfView * kDeg2Rad;
    const float halfH = viewAngle > 0 ? 0.5f * viewAngle * kDeg2Rad : std::atan(std::tan(halfV) * kAspect);
    v.cosH = std::cos(halfH);
    v.sinH = std::sin(halfH);
    v.cosV = std::cos(halfV);
    v.sinV = std::sin(halfV);
    return v;
}

bool TrafficSpawner::seen(const View& v, Vec3 p, float margin) {
    if (!v.on) return false;
    const Vec3 to = p - v.position;
    if (to.magnitude() > v.range + margin) return false;
    const float z = Vec3::dot(to, v.forward);
    if (z < -margin) return false;
    // A sphere of the margin against each side of the view's pyramid.
    const float x = Vec3::dot(to, v.right), y = Vec3::dot(to, v.up);
    return std::fabs(x) * v.cosH - z * v.sinH <= margin && std::fabs(y) * v.cosV - z * v.sinV <= margin;
}

// The pointer goes into m_slots, so it holds only until a slot is added or erased.
TrafficSpawner::Slot* TrafficSpawner::slotOf(const TrafficCar* car) {
    for (Slot& s : m_slots)
        if (s.car.get() == car) return &s;
    return nullptr;
}

TrafficCar& TrafficSpawner::spawnOnLane(int lane, float distance, int templateIndex) {
    RoadNetwork* net = network();
    ENGINE_CHECK(net,
                 "the traffic spawner has no road network: set `roads` or add a RoadNetwork to the scene");
    ENGINE_CHECK(!vehicles.empty(),
                 "the traffic spawner has no vehicle templates: set `vehicles` on the scene object");
    net->laneLength(lane);
    const int index = templateIndex < 0 ? randomBelow(static_cast<int>(vehicles.size())) : templateIndex;
    const TemplatePtr& tmpl = at(vehicles, index, "the traffic vehicle templates");
    ENGINE_CHECK(tmpl, "an empty traffic vehicle template: set every entry of `vehicles`");

    // A parked car of that template, else (the pool being full) of any, else a new one.
    std::erase_if(m_slots, [](const Slot& s) { return !s.car; });
    Slot* slot = nullptr;
    for (Slot& s : m_slots)
        if (!s.active && s.templateIndex == index) slot = &s;
    const int made = static_cast<int>(m_slots.size());
    if (!slot && made >= std::max(1, maxActiveVehicles))
        for (Slot& s : m_slots)
            if (!s.active) slot = &s;
    const Vec3 p = net->pointOnLane(lane, distance);
    TrafficCar* car = nullptr;
    if (slot) {
        car = slot->car.get();
        for (const Ref<MeshRenderer>& r : slot->renderers)
            if (MeshRenderer* mr = r.get()) mr->setEnabled(true);
    } else {
        GameObject& go = engine().instantiate(*tmpl, p, Quat::lookRotation(net->laneDirection(lane)));
        if (vehicleLayer >= 0) setLayerDeep(go, vehicleLayer);
        car = go.getComponent<TrafficCar>();
        if (!car) car = &go.addComponent<TrafficCar>();
        Slot s;
        s.car = car;
        s.templateIndex = index;
        for (MeshRenderer* mr : go.getComponentsInChildren<MeshRenderer>(true)) s.renderers.emplace_back(mr);
        m_slots.push_back(std::move(s));
        slot = &m_slots.back();
    }
    slot->active = true;
    car->roads = net;
    car->spawner = this;
    car->placeOnLane(lane, distance);
    m_cars.emplace_back(car);
    m_posesMatch = false;
    return *car;
}

void TrafficSpawner::park(Slot& slot) {
    TrafficCar* car = slot.car.get();
    slot.active = false;
    std::erase_if(m_cars, [car](const Ref<TrafficCar>& r) { return r.get() == car || !r; });
    m_posesMatch = false;
    if (!car) return;
    for (const Ref<MeshRenderer>& r : slot.renderers)
        if (MeshRenderer* mr = r.get()) mr->setEnabled(false);
    car->lane = -1;
    car->nextLane = -1;
    car->speed = 0;
    car->junctionMovement = -1;
    car->waitingForMovement = -1;
    car->passing = false;
    keepState(*car);
    // Each pooled car has its own spot, so the waiting ones never touch.
    const std::size_t index = static_cast<std::size_t>(&slot - m_slots.data());
    car->transform().setPositionAndRotation(garage + Vec3{12.f * static_cast<float>(index), 0, 0},
                                            Quat::identity());
    if (Rigidbody* rb = car->gameObject().getComponent<Rigidbody>()) {
        rb->setVelocity({});
        rb->setAngularVelocity({});
    }
}

// Update passes the spare places as keep: with a limit of 10, 7 cars driving and 5 parked, it
// keeps 3 and destroys 2.
void TrafficSpawner::trimPool(int keep) {
    int pooled = pooledCount();
    for (Slot& s : m_slots) {
        if (pooled <= keep) break;
        if (s.active || !s.car) continue;
        engine().destroy(s.car->gameObject());
        // Cleared at once, so the erase below drops the slot without waiting for the object to go.
        s.car.reset();
        --pooled;
    }
    std::erase_if(m_slots, [](const Slot& s) { return !s.car; });
}

void TrafficSpawner::refreshPlaces(const RoadNetwork& net) {
    // Places are rebuilt when the network object or its number of lanes changes, not on each
    // spawn.
    if (m_placesFor == &net && m_placesLanes == net.lanes.size()) return;
    m_places.clear();
    // The floor of 1 m keeps a spacing of zero from making the loop below endless.
    const float step = std::max(candidateSpacing, 1.f);
    for (int lane = 0; lane < static_cast<int>(net.lanes.size()); ++lane) {
        // Never inside a junction: a car there would hold up the crossing traffic at once.
        if (net.lanes[static_cast<std::size_t>(lane)].junction >= 0) continue;
        const float len = net.laneLength(lane);
        // Starts half a step in: a 32 m lane with a step of 10 gets places at 5, 15 and 25. A 4 m
        // lane gets one, in its middle.
        for (float d = 0.5f * std::min(step, len); d < len; d += step)
            m_places.push_back({lane, d, net.pointOnLane(lane, d)});
    }
    m_placesFor = &net;
    m_placesLanes = net.lanes.size();
}

void TrafficSpawner::refreshWatched() {
    m_watched.clear();
    if (watchTag.empty()) return;
    engine().findAllWithTag(watchTag, m_found);
    for (GameObject* go : m_found) {
        Collider* col = go->getComponent<Collider>();
        Rigidbody* rb = go->getComponent<Rigidbody>();
        if (!rb && col) rb = col->attachedRigidbody();
        m_watched.push_back({go, rb, col, dynamic_cast<BoxCollider*>(col)});
    }
}

bool TrafficSpawner::isClear(Vec3 p, Vec3 along) const {
    for (const Ref<TrafficCar>& r : m_cars)
        if (const TrafficCar* c = r.get(); c && Vec3::distance(c->position(), p) < clearance) return false;
    for (const Watched& w : m_watched)
        if (const GameObject* go = w.object.get();
            go && go->activeInHierarchy() && Vec3::distance(go->transform().position(), p) < clearance)
            return false;
    // Any other body standing on the lane there: a parked car, a crate.
    for (float s = -4.f; s <= 4.f; s += 2.f) {
        // Five rays, 2 m apart along the lane, look down from 4 m above to half a metre below it.
        // A hit counts only if it has a rigidbody, so the road surface does not block the place.
        RaycastHit hit;
        if (Physics::raycast(p + along * s + Vec3::up() * 4.f, -Vec3::up(), 4.5f, hit, kAllLayers) &&
            hit.rigidbody)
            return false;
    }
    return true;
}

bool TrafficSpawner::spawnOne() {
    RoadNetwork* net = network();
    if (!net || vehicles.empty()) return false;
    refreshPlaces(*net);
    const Vec3 c = centre();
    const float outer = spawnRadius * kSpawnShare;
    const float inner = std::min(minSpawnDistance, spawnRadius * 0.5f);
    const View view = viewNow();
    m_candidates.clear();
    for (int i = 0; i < static_cast<int>(m_places.size()); ++i) {
        const Vec3 p = m_places[static_cast<std::size_t>(i)].position;
        const float d2 = (p - c).sqrMagnitude();
        if (d2 > outer * outer || d2 < inner * inner || seen(view, p, viewMargin)) continue;
        m_candidates.push_back(i);
    }
    for (int tries = 0; tries < kPlaceTries && !m_candidates.empty(); ++tries) {
        const std::size_t k = static_cast<std::size_t>(randomBelow(static_cast<int>(m_candidates.size())));
        const Place place = m_places[static_cast<std::size_t>(m_candidates[k])];
        m_candidates[k] = m_candidates.back();
        m_candidates.pop_back();
        if (!isClear(place.position, net->laneDirection(place.lane))) continue;
        spawnOnLane(place.lane, place.distance);
        return true;
    }
    return false;
}

void TrafficSpawner::Update() {
    if (--m_watchCountdown <= 0) {
        refreshWatched();
        m_watchCountdown = kWatchEvery;
    }
    const Vec3 c = centre();
    if (std::erase_if(m_cars,
                      [](const Ref<TrafficCar>& r) { return !r || r->gameObject().destroyPending(); }))
        m_posesMatch = false;
    // Out of the radius and out of sight: back to the pool.
    for (Slot& s : m_slots) {
        const TrafficCar* car = s.car.get();
        if (!s.active || !car) continue;
        const Vec3 p = car->position();
        if ((p - c).sqrMagnitude() > spawnRadius * spawnRadius && !inView(p)) park(s);
    }

    // A count lowered while cars drive: the farthest unseen ones go first. (Every car still on
    // the list is active now: the gone ones were dropped above and parking takes a car off it.)
    const int limit = std::max(0, maxActiveVehicles);
    if (static_cast<int>(m_cars.size()) > limit) {
        m_order.clear();
        for (const Ref<TrafficCar>& r : m_cars)
            if (TrafficCar* car = r.get();
                car && !inView(car->position()) && Vec3::distance(car->position(), c) >= minSpawnDistance)
                m_order.push_back(car);
        std::sort(m_order.begin(), m_order.end(), [&c](const TrafficCar* a, const TrafficCar* b) {
            return Vec3::distance(a->position(), c) > Vec3::distance(b->position(), c);
        });
        for (TrafficCar* car : m_order) {
            if (activeCount() <= limit) break;
            if (Slot* s = slotOf(car)) park(*s);
        }
    }
    // The pool never holds more than the count could use; no traffic at all frees it. (Asked in
    // the order of what it costs: with the pool at the count, as in steady play, at once.)
    if (static_cast<int>(m_slots.size()) > limit && static_cast<int>(m_slots.size()) > activeCount() &&
        pooledCount() > 0)
        trimPool(std::max(0, limit - activeCount()));

    m_timer -= Time::deltaTime();
    if (limit == 0 || (m_filled && m_timer > 0)) return;
    m_timer = spawnInterval;
    // The first frame fills the count; later frames add one at a time.
    int wanted = m_filled ? 1 : limit;
    m_filled = true;
    if (m_cars.capacity() < static_cast<std::size_t>(limit)) m_cars.reserve(static_cast<std::size_t>(limit));
    while (wanted-- > 0 && activeCount() < limit)
        if (!spawnOne()) break;
}

}  // namespace engine
