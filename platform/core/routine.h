// Waiting routines: C++20 coroutines that a component starts and the engine resumes between
// frames, in the routine phase of the frame (after every Update).
//
//   engine::Routine Blink() {
//       co_await engine::wait::seconds(2);     // scaled game time: stops while the game is paused
//       co_await engine::wait::realtime(0.5f); // unscaled: runs on at time scale 0
//       co_await engine::wait::frame();        // the next frame
//       co_await OtherRoutine();                // runs another routine to its end
//   }
//   startCoroutine(Blink());
//
// Every wait resumes on a later frame than the one it began in, so a 0-second wait is "the next
// frame" on either clock. A routine ends when its object is hidden or destroyed, or when stopped
// by its handle; disabling only its component leaves it running, and one started in Awake runs.
// An error escaping it is logged and ends only that routine.
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

class Component;
class RoutineScheduler;

enum class WaitKind { None, Scaled, Realtime, Frame, Until, Child };

class Routine {
  public:
    struct promise_type {
        WaitKind kind = WaitKind::None;
        double until = 0;              // Scaled: game time; Realtime: unscaled time
        std::uint64_t afterFrame = 0;  // never resume in this frame or earlier
        const std::function<bool()>* predicate = nullptr;
        bool childDone = false;
        promise_type* parent = nullptr;  // set while this routine runs as another's child
        std::uint64_t childId = 0;       // the child this routine waits for
        std::exception_ptr error;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            void await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                // A finished child never speaks to its parent again, whose frame may go first.
                if (promise_type* p = h.promise().parent) {
                    p->childDone = true;
                    h.promise().parent = nullptr;
                }
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
        // Frames come from a pool that keeps what finished routines give back, so that starting
        // a routine in play (a pick-up's wait, a pop-up's fade) makes no heap allocation once a
        // routine of that size has run before. Routines run on the main thread only.
        static void* operator new(std::size_t size);
        static void operator delete(void* frame, std::size_t size) noexcept;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : m_h(h) {}
    Routine(Routine&& o) noexcept : m_h(std::exchange(o.m_h, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (m_h) m_h.destroy();
            m_h = std::exchange(o.m_h, {});
        }
        return *this;
    }
    ~Routine() {
        if (m_h) m_h.destroy();
    }
    Handle release() { return std::exchange(m_h, {}); }
    bool valid() const { return static_cast<bool>(m_h); }

    // `co_await child()` inside a routine: the child runs as a routine of the same owner and the
    // parent goes on when it has ended.
    struct ChildAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child; }
        bool await_suspend(Handle parent);
        void await_resume() const noexcept {}
    };
    ChildAwaiter operator co_await() && { return ChildAwaiter{release()}; }

  private:
    Handle m_h;
};

namespace wait {

struct Seconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};
struct Realtime {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};
struct Frame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};
// Resumes on the first routine phase (from the next frame on) in which the predicate holds.
struct Until {
    std::function<bool()> predicate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

inline Seconds seconds(float s) { return {s}; }
inline Realtime realtime(float s) { return {s}; }
inline Frame frame() { return {}; }
inline Until until(std::function<bool()> p) { return {std::move(p)}; }

}  // namespace wait
}  // namespace engine
