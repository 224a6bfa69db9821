// The engine's list of running waiting routines. Engine-internal; game code uses
// Component::startCoroutine and the waits of routine.h.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/routine.h"

namespace engine {

class Component;
class Engine;

class RoutineScheduler {
  public:
    explicit RoutineScheduler(Engine& e) : m_engine(e) {}
    ~RoutineScheduler();

    std::uint64_t start(Component* owner, Routine::Handle h, Routine::promise_type* parent = nullptr);
    void stop(std::uint64_t id);
    void stopAllOf(const Component& owner);
    // Phase 5 of the frame: resume every routine whose wait is over.
    void resumeDue();
    // Frees the frames of stopped routines. Never while one of them is running.
    void compact();
    std::size_t running() const;
    void reserve(std::size_t n) { m_slots.reserve(n); }
    bool isRunning(std::uint64_t id) const;

  private:
    struct Slot {
        Routine::Handle handle;
        Component* owner;
        std::uint64_t id;
        bool stopped;
    };
    bool due(const Routine::promise_type& p) const;
    // Runs a routine until its next wait; true when it has ended.
    bool step(Slot& s);
    Slot* slot(std::uint64_t id);
    // Every stop goes through here, so that a frame with none skips the sweep of the list.
    void markStopped(Slot& s) {
        s.stopped = true;
        m_anyStopped = true;
    }

    Engine& m_engine;
    std::vector<Slot> m_slots;
    std::uint64_t m_nextId = 1;
    int m_depth = 0;
    bool m_anyStopped = false;
};

}  // namespace engine
