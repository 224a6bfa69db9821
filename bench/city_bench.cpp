// What the city's static geometry costs a headless frame: ten traffic cars driving the city's
// streets (and a drivable car on the spot), with every building, lamp post, tree trunk, ramp and
// wall of the city around them, against the same cars on the same road network over a bare
// ground. The city's thousand-odd static colliders are grouped per cell by the physics world and
// never move, so the ratio should stay near 1.
//
// Counters: city_us and bare_us (median frame of the run), ratio = city_us / bare_us, and
// traffic_cars (in both worlds together, 20 when both are full).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/log.h"
#include "platform/physics/physics.h"
#include "platform/traffic/road_network.h"
#include "platform/traffic/traffic_spawner.h"
#include "platform/vehicle/vehicle_system.h"
#include "scenes/cars/car_models.h"
#include "scenes/city/city.h"
#include "scenes/city/city_layout.h"
#include "state/tags_and_layers.h"

namespace {

namespace city = citydrive::city;
namespace cars = citydrive::cars;

// A world of ten traffic cars round the car park and the player's car, on the whole city or on
// its road network alone over one ground collider.
std::unique_ptr<engine::Engine> makeWorld(bool wholeCity) {
    auto e = std::make_unique<engine::Engine>();
    engine::Engine::BuildScope scope(*e);
    engine::RoadNetwork* roads = nullptr;
    engine::Vec3 spawn;
    if (wholeCity) {
        const city::CityPlaces places = city::buildCity(*e);
        roads = places.roads;
        spawn = places.parkedCars.front().position;
    } else {
        const city::CityLayout& layout = city::cityLayout();
        engine::GameObject& ground = e->createObject("Ground");
        auto& mesh = ground.addComponent<engine::MeshCollider>();
        const float h = 1600;
        mesh.vertices = {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
        mesh.indices = {0, 2, 1, 0, 3, 2};
        engine::RoadGrid g;
        g.origin = layout.origin;
        g.columns = layout.columns + 1;
        g.rows = layout.rows + 1;
        g.spacingX = g.spacingZ = layout.spacing;
        g.junctionRadius = layout.junctionRadius;
        roads = &e->createObject("Roads").addComponent<engine::RoadNetwork>();
        roads->addGrid(g);
        spawn = layout.places.parkedCars.front().position;
    }
    engine::GameObject& go = e->createObject("TrafficSpawner");
    go.transform().setPosition(spawn);
    auto& spawner = go.addComponent<engine::TrafficSpawner>();
    spawner.roads = roads;
    spawner.vehicles = cars::trafficTemplates();
    spawner.vehicleLayer = layers::kTraffic;
    spawner.maxActiveVehicles = 10;
    spawner.spawnRadius = 300;
    spawner.seed = 3;
    engine::Vehicles::spawn(cars::carTemplate(0, cars::CarBuild::Drivable), spawn, engine::Quat::identity(),
                            true, true, true);
    return e;
}

double medianFrameUs(engine::Engine& e, int frames) {
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        e.frame(1.0 / 60.0);
        us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    std::nth_element(us.begin(), us.begin() + frames / 2, us.end());
    return us[static_cast<std::size_t>(frames / 2)];
}

void BM_CityFrame(benchmark::State& state) {
    engine::log::setup({}, false);
    auto cityWorld = makeWorld(true);
    auto bareWorld = makeWorld(false);
    // Let the traffic fill and the cars settle before measuring.
    for (int i = 0; i < 120; ++i) {
        cityWorld->frame(1.0 / 60.0);
        bareWorld->frame(1.0 / 60.0);
    }
    double cityUs = 0, bareUs = 0;
    for (auto _ : state) {
        // Interleaved, so a busy machine slows both alike.
        cityUs = medianFrameUs(*cityWorld, 120);
        bareUs = medianFrameUs(*bareWorld, 120);
    }
    state.counters["city_us"] = cityUs;
    state.counters["bare_us"] = bareUs;
    state.counters["ratio"] = bareUs > 0 ? cityUs / bareUs : 0;
    int traffic = 0;
    for (engine::Engine* w : {cityWorld.get(), bareWorld.get()})
        if (engine::GameObject* go = w->findAny("TrafficSpawner"))
            traffic += go->getComponent<engine::TrafficSpawner>()->activeCount();
    state.counters["traffic_cars"] = traffic;
}
BENCHMARK(BM_CityFrame)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
