/*
 * Answers preference reads from a memory cache and carries changes on to SQLite. A setter updates
 * the cache, then pushes the change into the staging ring; if the ring does not take it, the
 * calling thread commits it at once. commitLocked moves staged records into the database in order,
 * and both of its callers here hold m_dbMutex. The cache has no lock of its own, so its users must
 * not overlap. The static Prefs calls forward to one current store; without one, reads give
 * defaults and writes are dropped with a warning.
 */
#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <mutex>

#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/prefs/detail/common.h"
#include "platform/prefs/detail/opener.h"
#include "platform/prefs/detail/staging.h"
#include "platform/prefs/detail/writer.h"

namespace engine {

using namespace prefs_detail;

namespace {

PrefsStore* g_current = nullptr;

void dropped(const char* call, const std::string& key) {
    log::warningf(kTag, "{}(\"{}\") was dropped: no preference store is open", call, key);
}

}  // namespace

PrefsStore::PrefsStore() = default;

// detach runs while the lock descriptor is still open, so the lock outlasts that work. g_current
// is cleared only if it is this store, so destroying an old store leaves a newer current one in
// place.
PrefsStore::~PrefsStore() {
    PrefsOpener::detach(*this, true);
    if (m_lockFd >= 0) ::close(m_lockFd);
    if (g_current == this) g_current = nullptr;
}

int PrefsStore::getInt(const std::string& key, int def) const {
    auto it = m_cache.find(key);
    if (it == m_cache.end()) return def;
    // No conversion between types: after setFloat("a", 3.0f), getInt("a", 7) gives 7, although
    // hasKey("a") is true.
    const int* v = std::get_if<int>(&it->second);
    return v ? *v : def;
}

float PrefsStore::getFloat(const std::string& key, float def) const {
    auto it = m_cache.find(key);
    if (it == m_cache.end()) return def;
    const float* v = std::get_if<float>(&it->second);
    return v ? *v : def;
}

std::string PrefsStore::getString(const std::string& key, std::string def) const {
    auto it = m_cache.find(key);
    if (it == m_cache.end()) return def;
    const std::string* v = std::get_if<std::string>(&it->second);
    return v ? *v : def;
}

bool PrefsStore::hasKey(const std::string& key) const { return m_cache.contains(key); }

// The frame's path: a copy into mapped memory and one release store, no system call. It must be
// inlined into each setter, and the compiler, seeing five callers, kept it as one function of its
// own: a call per write through a Change built in memory, and code on another page than the
// setter's. The write timed 0.71-0.79 of its bare form (map and ring) that way, and 0.88-0.89
// inlined, at the same load. Everything that is not the frame's path stays out of its way.
[[gnu::always_inline]] inline bool PrefsStore::submit(const Change& change) {
    if (Staging::push(m_ring, change)) [[likely]] {
        if (Staging::pressing(m_ring)) [[unlikely]]
            m_ring.writer->nudge();
        return true;
    }
    // commitNow commits what is staged before this change, so an older staged write of the same
    // key cannot land on top of it later.
    return commitNow(change);
}

bool PrefsStore::setInt(const std::string& key, int value) {
    // The cache changes first and is not rolled back: when the commit fails and this returns
    // false, readers still get the new value. An entry of another type under the key is replaced.
    m_cache.insert_or_assign(key, value);
    return submit({Change::Op::SetInt, key, value, {}});
}

bool PrefsStore::setFloat(const std::string& key, float value) {
    m_cache.insert_or_assign(key, value);
    // The float travels as its bit pattern in the integer field, 1.0f as 1065353216, and
    // applyLocked turns it back without rounding.
    return submit({Change::Op::SetFloat, key, std::bit_cast<std::uint32_t>(value), {}});
}

bool PrefsStore::setString(const std::string& key, const std::string& value) {
    m_cache.insert_or_assign(key, value);
    return submit({Change::Op::SetString, key, 0, value});
}

bool PrefsStore::deleteKey(const std::string& key) {
    m_cache.erase(key);
    return submit({Change::Op::Delete, key, 0, {}});
}

bool PrefsStore::deleteAll() {
    m_cache.clear();
    // One record, kept in order with the writes around it: set a, deleteAll, set b leaves only b
    // in the database.
    return submit({Change::Op::DeleteAll, {}, 0, {}});
}

// Returns false too when the staged changes ahead of this one fail, and then this one is not
// tried. The lock ends before the logging, so log output does not keep others from the database.
bool PrefsStore::commitNow(const Change& change) {
    std::string error;
    {
        std::lock_guard lock(m_dbMutex);
        if (commitLocked(&change, error)) return true;
    }
    const std::string where = m_file.empty() ? std::string("memory") : m_file.string();
    switch (change.op) {
        case Change::Op::DeleteAll:
            log::errorf(kTag, "could not delete all keys in {}: {}", where, error);
            break;
        case Change::Op::Delete:
            log::errorf(kTag, "could not delete \"{}\" in {}: {}", change.key, where, error);
            break;
        default:
            log::errorf(kTag, "could not save \"{}\" in {}: {}; the game goes on with the value in memory",
                        change.key, where, error);
            break;
    }
    return false;
}

// Runs one change through its prepared statement, with the key as parameter 1 and the value as
// parameter 2. The statements are shared, hence the need for m_dbMutex.
bool PrefsStore::applyLocked(const Change& change, std::string& error) {
    sqlite3_stmt* stmt = nullptr;
    switch (change.op) {
        case Change::Op::SetInt:
            stmt = m_upsertInt;
            sqlite3_bind_int(stmt, 2, static_cast<int>(change.number));
            break;
        case Change::Op::SetFloat:
            stmt = m_upsertFloat;
            sqlite3_bind_double(
                stmt, 2,
                static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(change.number))));
            break;
        case Change::Op::SetString:
            stmt = m_upsertString;
            // SQLITE_STATIC makes SQLite use these bytes in place, so they must live until the
            // step is done. The old pointers stay bound after the reset, but the next use binds
            // anew before it steps.
            sqlite3_bind_text(stmt, 2, change.text.data(), static_cast<int>(change.text.size()),
                              SQLITE_STATIC);
            break;
        case Change::Op::Delete:
            stmt = m_delete;
            break;
        case Change::Op::DeleteAll:
            stmt = m_deleteAll;
            break;
    }
    if (change.op != Change::Op::DeleteAll)
        sqlite3_bind_text(stmt, 1, change.key.data(), static_cast<int>(change.key.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) error = sqlite3_errmsg(m_db);
    // Needed after a failure too, since a stepped statement refuses new bindings until it is
    // reset. The message is read first, before another call on the connection can change it.
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE;
}

bool PrefsStore::commitLocked(const Change* extra, std::string& error) {
    // The end is read once, so records pushed during this commit wait for the next one.
    const std::uint64_t upTo = m_staging ? m_staging->published() : 0;
    std::uint64_t pos = m_staging ? m_staging->applied() : 0;
    if (pos < upTo) {
        // IMMEDIATE asks for the write lock now, so a busy database fails here, before any record
        // is applied.
        if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            error = sqlite3_errmsg(m_db);
            return false;
        }
        bool ok = true;
        Staging::Record record;
        while (ok && pos < upTo) {
            std::uint64_t next = 0;
            if (!m_staging->read(pos, upTo, record, next)) {
                // Only something other than this store writes such bytes; what follows them cannot
                // be trusted either.
                log::errorf(kTag, "dropped {} staged bytes in {} that are not a write", upTo - pos,
                            m_staging->file().string());
                // ok stays true, so the good records before this one are committed and the rest is
                // skipped for good: with applied 64, published 160 and a bad record at 128, 32
                // bytes are dropped and the mark still moves to 160.
                break;
            }
            ok = applyLocked(record.change, error);
            pos = next;
        }
        if (ok) ok = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!ok) {
            // Keeps the message of a failed record, or else takes that of the failed BEGIN's
            // counterpart, COMMIT, before ROLLBACK can replace it. The applied mark has not moved,
            // so the same records are tried again next time.
            if (error.empty()) error = sqlite3_errmsg(m_db);
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
        m_staging->markApplied(upTo);
        m_changedSinceCopy.store(true, std::memory_order_relaxed);
    }
    // The extra change gets a transaction of its own, begun only once the staged ones are marked
    // applied: a kill between a commit and its mark makes the next open commit those records once
    // more, which is harmless for them alone, but would put them back over a newer change that
    // shared their transaction.
    if (!extra) return true;
    const bool applied = applyLocked(*extra, error);
    if (applied) m_changedSinceCopy.store(true, std::memory_order_relaxed);
    return applied;
}

void PrefsStore::noteLogFrames(int frames) {
    m_logFrames = frames;
    m_logDirty = true;
}

bool PrefsStore::foldLocked(int mode, std::string& error) {
    int logged = 0;
    int copied = 0;
    if (sqlite3_wal_checkpoint_v2(m_db, nullptr, mode, &logged, &copied) != SQLITE_OK) {
        error = sqlite3_errmsg(m_db);
        return false;
    }
    // Frames not yet copied keep the log dirty: 12 logged and 9 copied leaves it set, 12 and 12
    // clears it. A failed checkpoint leaves the flag as it was.
    m_logDirty = copied < logged;
    return true;
}

std::vector<PrefsStore::Entry> PrefsStore::entries() const {
    std::vector<Entry> out;
    out.reserve(m_cache.size());
    for (const auto& [key, value] : m_cache) out.push_back({key, value});
    // Sorted by key, so the result does not depend on the cache's own order.
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    return out;
}

// Commits the staged changes first, so that the fold takes them along; if that fails, the fold is
// skipped. A store without a file has no log to fold and reports success.
bool PrefsStore::checkpoint() {
    if (m_file.empty()) return true;
    std::string error;
    {
        std::lock_guard lock(m_dbMutex);
        // TRUNCATE also empties the log file, so a clean exit leaves no large -wal behind.
        if (commitLocked(nullptr, error) && foldLocked(SQLITE_CHECKPOINT_TRUNCATE, error)) return true;
    }
    log::warningf(kTag, "checkpoint of {} failed: {}", m_file.string(), error);
    return false;
}

void PrefsStore::holdWriter(bool held) {
    if (m_writer) m_writer->hold(held);
}

// Keeps a plain pointer and takes no ownership; null is allowed and means no store is open.
void Prefs::setCurrent(PrefsStore* store) { g_current = store; }
PrefsStore* Prefs::current() { return g_current; }

int Prefs::getInt(const std::string& key, int def) { return g_current ? g_current->getInt(key, def) : def; }
float Prefs::getFloat(const std::string& key, float def) {
    return g_current ? g_current->getFloat(key, def) : def;
}
std::string Prefs::getString(const std::string& key, std::string def) {
    return g_current ? g_current->getString(key, std::move(def)) : def;
}
bool Prefs::hasKey(const std::string& key) { return g_current && g_current->hasKey(key); }

void Prefs::setInt(const std::string& key, int value) {
    if (g_current) {
        // The result is not passed on; commitNow has already logged a failed save.
        g_current->setInt(key, value);
    } else {
        dropped("setInt", key);
    }
}

void Prefs::setFloat(const std::string& key, float value) {
    if (g_current) {
        g_current->setFloat(key, value);
    } else {
        dropped("setFloat", key);
    }
}

void Prefs::setString(const std::string& key, const std::string& value) {
    if (g_current) {
        g_current->setString(key, value);
    } else {
        dropped("setString", key);
    }
}

void Prefs::deleteKey(const std::string& key) {
    if (g_current) {
        g_current->deleteKey(key);
    } else {
        dropped("deleteKey", key);
    }
}

void Prefs::deleteAll() {
    if (g_current) {
        g_current->deleteAll();
    } else {
        log::warning(kTag, "deleteAll() was dropped: no preference store is open");
    }
}

}  // namespace engine
