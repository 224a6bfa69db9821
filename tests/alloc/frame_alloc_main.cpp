// A frame that starts nothing new makes no heap allocation: components update, routines wait on
// every clock, objects are shown and hidden, and the global allocator counts every call.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/core/engine.h"
#include "platform/core/routine.h"
#include "platform/log.h"
#include "platform/tween.h"

namespace {
std::atomic<long> g_allocations{0};
bool g_counting = false;
}  // namespace

void* operator new(std::size_t n) {
    if (g_counting) ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace engine;

namespace {

class Spinner : public Component {
  public:
    float angle = 0;
    void Update() override {
        angle += 90.f * Time::deltaTime();
        transform().setLocalEulerAngles({0, angle, 0});
    }
    void FixedUpdate() override { transform().translate({0, 0, 0.01f}); }
};

class Blinker : public Component {
  public:
    Ref<GameObject> target;
    int n = 0;
    void LateUpdate() override {
        if (++n % 10 == 0) target->setActive(!target->activeSelf());
    }
};

class Waiter : public Component {
  public:
    int ticks = 0;
    Routine loop() {
        for (;;) {
            co_await wait::frame();
            co_await wait::seconds(0.05f);
            co_await wait::realtime(0.0f);
            ++ticks;
        }
    }
    void Start() override { startCoroutine(loop()); }
};

}  // namespace

int main() {
    log::setup({}, false);
    Engine e;
    for (int i = 0; i < 200; ++i) {
        GameObject& go = e.createObject("Obj");
        go.addComponent<Spinner>();
        go.addComponent<Waiter>();
        GameObject& child = e.createObject("Child", &go.transform());
        child.addComponent<Spinner>();
        go.addComponent<Blinker>().target = child;
    }
    // Tweens that run through the whole measured stretch, on both clocks.
    for (int i = 0; i < 50; ++i) {
        GameObject& t = e.createObject("Tweened");
        tween::move(t.transform(), {100, 0, 0}, 60.f).setEase(Ease::InOutSine);
        tween::scale(t.transform(), 3.f, 60.f).setUpdate(true);
    }
    // Warm up: starts, first waits, list pruning, scratch capacity.
    for (int i = 0; i < 120; ++i) e.frame(1.0 / 60);
    // The counter itself must see an allocation, or the check below proves nothing.
    g_counting = true;
    int* volatile probe = new int(1);
    delete probe;
    if (g_allocations.exchange(0) != 1) {
        std::printf("FAIL: the counting allocator is not in use\n");
        return 1;
    }
    for (int i = 0; i < 600; ++i) e.frame(1.0 / 60);
    g_counting = false;
    const long n = g_allocations.load();
    if (n != 0) {
        std::printf("FAIL: 600 steady frames made %ld heap allocations\n", n);
        return 1;
    }
    std::printf("ok: 600 steady frames made no heap allocation\n");
    return 0;
}
