// A frame that starts nothing new makes no heap allocation: components update, routines wait on
// every clock, objects are shown and hidden. Every way to the heap is counted: new and aligned new, and
// malloc, calloc and realloc themselves (Bullet and SQLite allocate that way), replaced here for the whole
// process.
#include <atomic>
#include <cerrno>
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

// glibc's own entry points, under the names it exports for code that replaces the public ones.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) {
    if (g_counting) ++g_allocations;
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
    if (g_counting) ++g_allocations;
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
    if (g_counting) ++g_allocations;
    return __libc_realloc(p, n);
}
void* memalign(std::size_t align, std::size_t n) {
    if (g_counting) ++g_allocations;
    return __libc_memalign(align, n);
}
void* aligned_alloc(std::size_t align, std::size_t n) { return memalign(align, n); }
int posix_memalign(void** out, std::size_t align, std::size_t n) {
    void* p = memalign(align, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void free(void* p) { __libc_free(p); }
}

// new goes through the counted malloc above.
void* operator new(std::size_t n) {
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, std::align_val_t a) {
    if (void* p = memalign(static_cast<std::size_t>(a), n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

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
    for (int i = 0; i < 600; ++i) e.frame(1.0 / 60);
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
    std::printf(
        "ok: 600 steady frames made no heap allocation (new, aligned new, malloc, calloc, realloc)\n");
    return 0;
}
