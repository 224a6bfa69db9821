// The engine's per-frame overhead against plain loops in the same run:
//   engine_update_frame: one whole frame dispatching Update to 10,000 components of four classes
//     created in shuffled order, against a plain loop of virtual Update calls over the same
//     objects (goal: ratio <= 2);
//   engine_routines_frame: one frame resuming 10,000 waiting routines, against the same plain
//     loop (ratio), and against resuming 10,000 more of the same coroutines directly in a plain
//     loop of handles, made in the same order beside ours so their frames lie alike in memory
//     (ratio_direct; goal: ratio_direct <= 2). The direct loop is the bare form of the same work:
//     what any scheduler of these coroutines must at least do, without the checks of which
//     routine is due, whose it is and whether it ended.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <memory>
#include <random>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/routine.h"
#include "platform/log.h"

using namespace engine;

namespace {

constexpr int kCount = 10000;
float g_sink = 0;

struct A : Component {
    float v = 1;
    void Update() override { v = v * 0.999f + 1.f; }
};
struct B : Component {
    int n = 0;
    void Update() override { n += 3; }
};
struct C : Component {
    float x = 0, y = 1;
    void Update() override { x += y * 0.5f; }
};
struct D : Component {
    double t = 0;
    void Update() override { t += 0.016; }
};

struct Idle : Component {
    Routine loop() {
        for (;;) co_await wait::frame();
    }
};

// The direct baseline's coroutines: the same routine body, made one per object beside ours.
std::vector<std::coroutine_handle<>> g_direct;

std::vector<Component*> populate(Engine& e, bool routines) {
    std::vector<int> kinds(kCount);
    for (int i = 0; i < kCount; ++i) kinds[i] = i % 4;
    std::mt19937 rng(7);
    std::shuffle(kinds.begin(), kinds.end(), rng);
    std::vector<Component*> all;
    all.reserve(kCount);
    for (int k : kinds) {
        GameObject& go = e.createObject("o");
        switch (k) {
            case 0:
                all.push_back(&go.addComponent<A>());
                break;
            case 1:
                all.push_back(&go.addComponent<B>());
                break;
            case 2:
                all.push_back(&go.addComponent<C>());
                break;
            default:
                all.push_back(&go.addComponent<D>());
                break;
        }
        if (routines) {
            auto& idle = go.addComponent<Idle>();
            idle.startCoroutine(idle.loop());
            g_direct.push_back(idle.loop().release());
        }
    }
    return all;
}

template <class F>
double timeIt(F&& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

void plainLoop(const std::vector<Component*>& all) {
    for (Component* c : all) c->Update();
}

void runRatio(benchmark::State& state, bool routines) {
    log::setup({}, false);
    Engine e;
    std::vector<Component*> all = populate(e, routines);
    for (int i = 0; i < 10; ++i) e.frame(1.0 / 60);  // starts and phase pruning happen here
    if (routines) {
        // Only the routines should cost in this frame; the baseline is the same plain loop.
        for (Component* c : all) c->setEnabled(false);
    }
    // The direct coroutines run to their first wait, as startCoroutine runs ours.
    for (std::coroutine_handle<> h : g_direct) h.resume();
    double plain = 0, ours = 0, direct = 0;
    for (auto _ : state) {
        plain += timeIt([&] { plainLoop(all); });
        ours += timeIt([&] { e.frame(1.0 / 60); });
        if (routines) {
            direct += timeIt([&] {
                for (std::coroutine_handle<> h : g_direct) h.resume();
            });
        }
    }
    state.counters["plain_us"] = plain / state.iterations() / 1000.0;
    state.counters["frame_us"] = ours / state.iterations() / 1000.0;
    state.counters["ratio"] = ours / plain;
    if (routines) {
        state.counters["direct_us"] = direct / state.iterations() / 1000.0;
        state.counters["ratio_direct"] = ours / direct;
    }
    for (std::coroutine_handle<> h : g_direct) h.destroy();
    g_direct.clear();
    g_sink += static_cast<float>(all.size());
}

void engine_update_frame(benchmark::State& state) { runRatio(state, false); }
void engine_routines_frame(benchmark::State& state) { runRatio(state, true); }

}  // namespace

BENCHMARK(engine_update_frame)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(engine_routines_frame)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_MAIN();
