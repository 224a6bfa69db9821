#include "platform/prefs/detail/writer.h"

#include <pthread.h>
#include <sched.h>
#include <sqlite3.h>

#include <system_error>

#include "platform/log.h"
#include "platform/prefs/detail/backup.h"
#include "platform/prefs/detail/common.h"
#include "platform/prefs/detail/staging.h"

namespace engine {

using namespace prefs_detail;

namespace {

// The writer folds the log into the database once it holds this many frames (pages of 4 KiB),
// and otherwise a second after its last commit. A fold syncs the log and the database; it runs
// on the writer's thread, so a slow disk only delays the commits of what is staged meanwhile.
constexpr int kFoldFrames = 4096;
constexpr auto kIdleFold = std::chrono::seconds(1);
// How often the writer looks into the ring. A write never wakes it: waking a thread is a system
// call some of the time and not at others, and that unevenness is what a frame would notice.
// Only a ring more than half full calls it early.
constexpr auto kWriterPoll = std::chrono::milliseconds(5);
// How long a copy waits for the store's lock (it waits only while a fold empties the log).
constexpr int kCopyBusyMs = 2000;
// How often a writer whose commit failed (disk full...) tries again.
constexpr auto kWriterRetry = std::chrono::milliseconds(500);

}  // namespace

std::unique_ptr<PrefsStore::Writer> PrefsStore::Writer::start(PrefsStore& store, std::string& error) {
    auto w = std::unique_ptr<Writer>(new Writer(store));
    try {
        w->m_thread = std::thread([p = w.get()] { p->run(); });
    } catch (const std::system_error& e) {
        error = e.what();
        return nullptr;
    }
    return w;
}

PrefsStore::Writer::~Writer() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void PrefsStore::Writer::hold(bool held) {
    m_held.store(held);
    // A commit that began before the hold ends before this returns.
    std::lock_guard db(m_store.m_dbMutex);
}

void PrefsStore::Writer::run() {
    // SCHED_BATCH: a thread of this class never preempts the one it wakes beside, so its
    // timer never takes the game's core in the middle of a frame, while it still gets its
    // fair share of a busy machine (an idle-class thread could starve there until the ring
    // filled, and then the game would commit itself).
    sched_param none{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &none);

    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        m_wake.wait_for(lock, m_failing ? kWriterRetry : kWriterPoll,
                        [this] { return m_stop || m_nudged.load(std::memory_order_relaxed); });
        if (m_stop) break;
        m_nudged.store(false, std::memory_order_relaxed);
        lock.unlock();
        step();
        copyIfDue();
        lock.lock();
    }
}

void PrefsStore::Writer::step() {
    PrefsStore& s = m_store;
    std::lock_guard db(s.m_dbMutex);
    if (m_held.load()) return;
    const auto now = std::chrono::steady_clock::now();
    if (s.m_staging->applied() != s.m_staging->published()) {
        std::string error;
        const bool ok = s.commitLocked(nullptr, error);
        if (!ok && !m_failing) {
            log::errorf(kTag,
                        "could not commit the staged writes to {}: {}; they stay staged and the "
                        "writer tries again",
                        s.m_file.string(), error);
        } else if (ok && m_failing) {
            log::infof(kTag, "committed the staged writes to {} again", s.m_file.string());
        }
        m_failing = !ok;
        if (ok) m_lastCommit = now;
    }
    if (!m_failing && s.m_logDirty && (s.m_logFrames >= kFoldFrames || now - m_lastCommit >= kIdleFold)) {
        std::string error;
        if (!s.foldLocked(SQLITE_CHECKPOINT_PASSIVE, error) && !m_foldWarned) {
            m_foldWarned = true;
            log::warningf(kTag, "background checkpoint of {} failed: {}", s.m_file.string(), error);
        }
    }
}

void PrefsStore::Writer::copyIfDue() {
    PrefsStore& s = m_store;
    const auto now = std::chrono::steady_clock::now();
    if (m_held.load() || m_failing || now - m_lastCopy < s.m_copyEvery || !s.m_changedSinceCopy.load())
        return;
    m_lastCopy = now;
    s.m_changedSinceCopy.store(false);
    // A connection of its own, outside the store's mutex: the copy reads one moment of the file
    // while the commits go on, so a write the ring cannot take never waits for a copy.
    sqlite3* source = nullptr;
    std::string error;
    int rc = sqlite3_open_v2(s.m_file.c_str(), &source,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX, nullptr);
    bool ok = rc == SQLITE_OK;
    if (ok) {
        sqlite3_busy_timeout(source, kCopyBusyMs);
        ok = keepCopy(source, s.m_file, error);
    } else {
        error = source ? sqlite3_errmsg(source) : sqlite3_errstr(rc);
    }
    sqlite3_close(source);
    if (!ok) {
        s.m_changedSinceCopy.store(true);
        if (!m_copyFailing) {
            log::warningf(
                kTag, "could not keep a copy of {}: {}; the older copies stay, and the writer tries again",
                s.m_file.string(), error);
        }
    } else if (m_copyFailing) {
        log::infof(kTag, "kept a copy of {} again", s.m_file.string());
    }
    m_copyFailing = !ok;
}

}  // namespace engine
