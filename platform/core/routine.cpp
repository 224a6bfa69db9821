#include "platform/core/routine.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/routine_scheduler.h"

namespace engine {

namespace {
Routine::promise_type& promiseOf(Routine::Handle h) { return h.promise(); }

// Free routine frames by size, in steps of 64 bytes up to 4 KiB; larger ones go to the heap each
// time. A free frame holds the next free one of its size. Kept for the whole run (what a scene's
// routines used, the next scene's use again).
constexpr std::size_t kFrameStep = 64, kPooledSizes = 64;
struct FreeFrame {
    FreeFrame* next;
};
FreeFrame* g_freeFrames[kPooledSizes] = {};

// Under AddressSanitizer every frame goes to the heap, so that a frame used after its routine
// ended is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolFrames = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPoolFrames = false;
#else
constexpr bool kPoolFrames = true;
#endif
#else
constexpr bool kPoolFrames = true;
#endif

std::size_t sizeClass(std::size_t size) {
    return kPoolFrames ? (size + kFrameStep - 1) / kFrameStep : kPooledSizes;
}
}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
    const std::size_t k = sizeClass(size);
    if (k >= kPooledSizes) return ::operator new(size);
    if (FreeFrame* f = g_freeFrames[k]) {
        g_freeFrames[k] = f->next;
        return f;
    }
    return ::operator new(k* kFrameStep);
}

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
    const std::size_t k = sizeClass(size);
    if (k >= kPooledSizes) {
        ::operator delete(frame, size);
        return;
    }
    auto* f = static_cast<FreeFrame*>(frame);
    f->next = g_freeFrames[k];
    g_freeFrames[k] = f;
}

void wait::Seconds::await_suspend(Routine::Handle h) const {
    const TimeState& t = Engine::current().time();
    auto& p = promiseOf(h);
    p.kind = WaitKind::Scaled;
    p.until = t.time + seconds;
    p.afterFrame = t.frameCount;
}

void wait::Realtime::await_suspend(Routine::Handle h) const {
    const TimeState& t = Engine::current().time();
    auto& p = promiseOf(h);
    p.kind = WaitKind::Realtime;
    p.until = t.unscaledTime + seconds;
    p.afterFrame = t.frameCount;
}

void wait::Frame::await_suspend(Routine::Handle h) const {
    auto& p = promiseOf(h);
    p.kind = WaitKind::Frame;
    p.afterFrame = Engine::current().time().frameCount;
}

void wait::Until::await_suspend(Routine::Handle h) const {
    auto& p = promiseOf(h);
    p.kind = WaitKind::Until;
    p.predicate = &predicate;
    p.afterFrame = Engine::current().time().frameCount;
}

bool Routine::ChildAwaiter::await_suspend(Handle parent) {
    RoutineScheduler& s = Engine::current().routines();
    auto& pp = parent.promise();
    pp.childDone = false;
    pp.kind = WaitKind::Child;
    // The scheduler knows the parent's owner through the parent's own slot.
    std::uint64_t id = s.start(nullptr, child, &pp);
    child = {};
    if (pp.childDone) {
        pp.kind = WaitKind::None;
        return false;  // the child ended without waiting: go straight on
    }
    pp.childId = id;
    return true;
}

// ---- scheduler -----------------------------------------------------------------------------------

RoutineScheduler::~RoutineScheduler() {
    for (Slot& s : m_slots)
        if (s.handle) s.handle.destroy();
}

RoutineScheduler::Slot* RoutineScheduler::slot(std::uint64_t id) {
    for (Slot& s : m_slots)
        if (s.id == id) return &s;
    return nullptr;
}

bool RoutineScheduler::isRunning(std::uint64_t id) const {
    for (const Slot& s : m_slots)
        if (s.id == id) return !s.stopped;
    return false;
}

std::size_t RoutineScheduler::running() const {
    return static_cast<std::size_t>(
        std::count_if(m_slots.begin(), m_slots.end(), [](const Slot& s) { return !s.stopped; }));
}

std::uint64_t RoutineScheduler::start(Component* owner, Routine::Handle h, Routine::promise_type* parent) {
    if (parent) {
        // A child routine belongs to its parent's owner.
        owner = nullptr;
        for (const Slot& s : m_slots)
            if (s.handle && &s.handle.promise() == parent) owner = s.owner;
    }
    const std::uint64_t id = m_nextId++;
    h.promise().parent = parent;
    m_slots.push_back(Slot{h, owner, id, false});
    // Runs at once, up to its first wait, as the caller expects.
    Slot& s = m_slots.back();
    if (step(s)) {
        if (Slot* again = slot(id)) markStopped(*again);
    }
    return id;
}

bool RoutineScheduler::step(Slot& s) {
    Routine::Handle h = s.handle;
    const std::uint64_t id = s.id;
    Component* owner = s.owner;
    ++m_depth;
    h.promise().kind = WaitKind::None;
    h.resume();
    --m_depth;
    // `s` may have moved if the routine started others; look the slot up again by id.
    if (h.done()) {
        if (h.promise().error) {
            try {
                std::rethrow_exception(h.promise().error);
            } catch (const std::exception& e) {
                m_engine.reportError(owner, "routine", e.what());
            } catch (...) {
                m_engine.reportError(owner, "routine", "unknown error");
            }
            h.promise().error = nullptr;
        }
        if (Slot* again = slot(id)) markStopped(*again);
        return true;
    }
    return false;
}

bool RoutineScheduler::due(const Routine::promise_type& p) const {
    const TimeState& t = m_engine.time();
    if (t.frameCount <= p.afterFrame && p.kind != WaitKind::Child) return false;
    switch (p.kind) {
        case WaitKind::None:
            return true;
        // The tolerance keeps "wait 0.3 s" at 0.1 s frames from costing a fourth frame to rounding.
        case WaitKind::Scaled:
            return t.time + 1e-6 >= p.until;
        case WaitKind::Realtime:
            return t.unscaledTime + 1e-6 >= p.until;
        case WaitKind::Frame:
            return true;
        case WaitKind::Until:
            return p.predicate && (*p.predicate)();
        case WaitKind::Child:
            return p.childDone;
    }
    return false;
}

void RoutineScheduler::resumeDue() {
    // Most routines wait for a frame or a time; those are decided here without a call, and the
    // frame count cannot change while routines run.
    const std::uint64_t frame = m_engine.time().frameCount;
    const std::size_t n = m_slots.size();
    for (std::size_t i = 0; i < n; ++i) {
        // By index: a routine that starts others may move the list.
        if (m_slots[i].stopped) continue;
        const Routine::promise_type& p = m_slots[i].handle.promise();
        bool isDue = false;
        if (p.kind == WaitKind::Frame || p.kind == WaitKind::None) {
            isDue = frame > p.afterFrame;
        } else {
            try {
                isDue = due(p);
            } catch (const std::exception& e) {
                m_engine.reportError(m_slots[i].owner, "routine wait", e.what());
                markStopped(m_slots[i]);
                continue;
            }
        }
        if (isDue) step(m_slots[i]);
    }
    compact();
}

void RoutineScheduler::stop(std::uint64_t id) {
    Slot* s = slot(id);
    if (!s || s->stopped) return;
    markStopped(*s);
    // A parent waiting on a child takes the child down with it.
    if (s->handle.promise().kind == WaitKind::Child) stop(s->handle.promise().childId);
}

void RoutineScheduler::stopAllOf(const Component& owner) {
    for (Slot& s : m_slots)
        if (s.owner == &owner) markStopped(s);
}

void RoutineScheduler::compact() {
    if (m_depth > 0 || !m_anyStopped) return;
    m_anyStopped = false;
    // First unhook the children of every parent that goes, while every frame is still alive, so
    // no child later writes into a freed parent frame.
    for (Slot& s : m_slots) {
        if (!s.stopped || s.handle.promise().kind != WaitKind::Child) continue;
        for (Slot& c : m_slots) {
            if (c.id == s.handle.promise().childId) {
                c.handle.promise().parent = nullptr;
                c.stopped = true;  // swept below, in this same pass
            }
        }
    }
    std::size_t w = 0;
    for (std::size_t r = 0; r < m_slots.size(); ++r) {
        Slot s = m_slots[r];
        if (!s.stopped) {
            m_slots[w++] = s;
            continue;
        }
        // A child stopped early lets its parent go on rather than wait for ever.
        if (auto* parent = s.handle.promise().parent) parent->childDone = true;
        s.handle.destroy();
    }
    m_slots.resize(w);
}

}  // namespace engine
