// Private to platform/prefs: the background writer.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/prefs.h"

namespace engine {

// Commits what is staged, on its own thread, and folds the log into the database now and then.
class PrefsStore::Writer {
  public:
    static std::unique_ptr<Writer> start(PrefsStore& store, std::string& error);

    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // From the game's thread when the ring is more than half full; once until the writer looks.
    void nudge() {
        if (!m_nudged.exchange(true, std::memory_order_relaxed)) m_wake.notify_one();
    }

    void hold(bool held);

  private:
    explicit Writer(PrefsStore& store) : m_store(store) {}

    void run();
    void step();
    // Keeps a copy of the store once `copyEvery` has passed since the last, if anything was
    // committed meanwhile.
    void copyIfDue();

    PrefsStore& m_store;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_nudged{false};
    std::atomic<bool> m_held{false};
    // The writer's own thread only.
    bool m_failing = false;
    bool m_foldWarned = false;
    bool m_copyFailing = false;
    std::chrono::steady_clock::time_point m_lastCopy = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_lastCommit = std::chrono::steady_clock::now();
};

}  // namespace engine
