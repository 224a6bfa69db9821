#include "platform/prefs/detail/opener.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include "platform/core/error.h"
#include "platform/log.h"
#include "platform/prefs/detail/backup.h"
#include "platform/prefs/detail/common.h"
#include "platform/prefs/detail/staging.h"
#include "platform/prefs/detail/statement.h"
#include "platform/prefs/detail/writer.h"

namespace engine {

using namespace prefs_detail;

namespace {

// The kind column says which getter a row answers to; the value column has no declared type, so
// SQLite keeps the integer, real or text it was given instead of converting it.
enum Kind : int { KindInt = 0, KindFloat = 1, KindString = 2 };

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) "
    "WITHOUT ROWID";
constexpr const char* kUpsertInt =
    "INSERT INTO prefs (key, kind, value) VALUES (?1, 0, ?2) "
    "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value";
constexpr const char* kUpsertFloat =
    "INSERT INTO prefs (key, kind, value) VALUES (?1, 1, ?2) "
    "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value";
constexpr const char* kUpsertString =
    "INSERT INTO prefs (key, kind, value) VALUES (?1, 2, ?2) "
    "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value";
constexpr const char* kDeleteKey = "DELETE FROM prefs WHERE key = ?1";
constexpr const char* kDeleteAll = "DELETE FROM prefs";

// How long a connection waits for a lock held by another one (a tool reading the file).
constexpr int kBusyTimeoutMs = 2000;

}  // namespace

int prefs_detail::lockSoon(int fd, bool (*passingBy)(int fd)) {
    // A tenth of a second for any holder; then, for one passing by, up to three seconds in all.
    constexpr int kMomentTries = 20, kPassingTries = 600;
    for (int attempt = 0;; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        const int err = errno;
        if (err != EWOULDBLOCK || attempt == kPassingTries) return err;
        if (attempt >= kMomentTries && !passingBy(fd)) return err;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool prefs_detail::noLivingGameNamed(int lockFd) {
    char text[32] = {};
    const ssize_t n = ::pread(lockFd, text, sizeof text - 1, 0);
    if (n <= 0) return true;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    if (end == text || pid <= 0) return true;
    // EPERM: a process that is there, another user's.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool prefs_detail::ensurePrivateFile(const std::filesystem::path& p) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFile);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno == EEXIST;
}

PrefsOpener::Attempt PrefsOpener::failSql(sqlite3* db, int rc, const std::string& what) {
    return fail(damagedCode(rc) ? Trouble::Damaged : Trouble::Fatal,
                what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

// Everything a store of either kind needs once its connection is open: the table, the cache
// and the prepared statements.
PrefsOpener::Attempt PrefsOpener::prepare(PrefsStore& s) {
    if (sqlite3_exec(s.m_db, kCreateTable, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return failSql(s.m_db, sqlite3_errcode(s.m_db), "cannot create the prefs table");
    }
    Attempt loaded = load(s);
    if (loaded.trouble != Trouble::None) return loaded;
    struct {
        sqlite3_stmt** stmt;
        const char* sql;
    } statements[] = {{&s.m_upsertInt, kUpsertInt},
                      {&s.m_upsertFloat, kUpsertFloat},
                      {&s.m_upsertString, kUpsertString},
                      {&s.m_delete, kDeleteKey},
                      {&s.m_deleteAll, kDeleteAll}};
    for (auto& st : statements) {
        const int rc = sqlite3_prepare_v3(s.m_db, st.sql, -1, SQLITE_PREPARE_PERSISTENT, st.stmt, nullptr);
        if (rc != SQLITE_OK) return failSql(s.m_db, rc, "cannot prepare the writes");
    }
    return {};
}

PrefsOpener::Attempt PrefsOpener::load(PrefsStore& s) {
    Statement rows(s.m_db, "SELECT key, kind, value FROM prefs");
    if (!rows.ok()) return failSql(s.m_db, rows.rc(), "cannot read the prefs table");
    int rc;
    while ((rc = rows.step()) == SQLITE_ROW) {
        std::string key = rows.text(0);
        const int kind = sqlite3_column_int(rows.get(), 1);
        const int type = sqlite3_column_type(rows.get(), 2);
        const sqlite3_int64 i = sqlite3_column_int64(rows.get(), 2);
        if (kind == KindInt && type == SQLITE_INTEGER && i >= std::numeric_limits<int>::min() &&
            i <= std::numeric_limits<int>::max()) {
            s.m_cache.emplace(std::move(key), static_cast<int>(i));
        } else if (kind == KindFloat && (type == SQLITE_FLOAT || type == SQLITE_NULL)) {
            // SQLite stores a NaN as NULL.
            const float f = type == SQLITE_NULL ? std::numeric_limits<float>::quiet_NaN()
                                                : static_cast<float>(sqlite3_column_double(rows.get(), 2));
            s.m_cache.emplace(std::move(key), f);
        } else if (kind == KindString && type == SQLITE_TEXT) {
            s.m_cache.emplace(std::move(key), rows.text(2));
        } else {
            // Not something this game writes (a hand edit, a newer version): losing one key
            // beats moving the player's whole progress aside.
            log::warningf(kTag, "ignoring \"{}\" in {}: kind {} with a value of SQLite type {}", key,
                          s.m_file.string(), kind, type);
        }
    }
    if (rc != SQLITE_DONE) return failSql(s.m_db, rc, "cannot read the prefs table");
    return {};
}

// Opens the file with the settings the store runs on. On trouble the connection is closed
// again and the store is left empty.
PrefsOpener::Attempt PrefsOpener::attach(PrefsStore& s) {
    Attempt a = inspect(s.m_file);
    if (a.trouble != Trouble::None) return a;
    std::error_code ec;
    const bool existed = occupied(s.m_file);
    if (!ensurePrivateFile(s.m_file))
        return fail(Trouble::Fatal, std::string("cannot create it: ") + std::strerror(errno));
    // An empty file is what a store looks like before its first write (we create it so).
    if (existed && std::filesystem::is_regular_file(s.m_file, ec) &&
        std::filesystem::file_size(s.m_file, ec) == 0)
        log::infof(kTag, "{} is empty: a new store", s.m_file.string());
    const int rc = sqlite3_open_v2(s.m_file.c_str(), &s.m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    a = rc == SQLITE_OK ? configure(s) : failSql(s.m_db, rc, "cannot open it");
    if (a.trouble != Trouble::None) detach(s);
    return a;
}

PrefsOpener::Attempt PrefsOpener::configure(PrefsStore& s) {
    sqlite3_extended_result_codes(s.m_db, 1);
    sqlite3_busy_timeout(s.m_db, kBusyTimeoutMs);

    // WAL: a commit appends to the log instead of rewriting pages in place, so a commit costs
    // one append, readers of the file never block it, and a process killed mid-commit leaves
    // the last committed value readable. At synchronous=NORMAL syncs happen only when the log
    // is folded into the database: a kill loses nothing (the OS still has the appended
    // frames); only a power cut can lose the last writes, which is an acceptable price for a
    // game setting. SQLite's own checkpoint is off: it would fold inside whichever commit
    // pushed the log past its limit; the writer folds between its commits instead.
    int rc = SQLITE_OK;
    std::optional<std::string> mode = pragmaText(s.m_db, "PRAGMA journal_mode=WAL", rc);
    if (!mode) return failSql(s.m_db, rc, "cannot switch to the write-ahead log");
    if (*mode != "wal") {
        return fail(Trouble::Fatal,
                    "the data folder does not support SQLite's write-ahead log (journal mode " + *mode + ")");
    }
    if (sqlite3_exec(s.m_db, "PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0", nullptr, nullptr,
                     nullptr) != SQLITE_OK) {
        return failSql(s.m_db, sqlite3_errcode(s.m_db), "cannot set the journal options");
    }
    sqlite3_wal_hook(
        s.m_db,
        [](void* store, sqlite3*, const char*, int frames) {
            static_cast<PrefsStore*>(store)->noteLogFrames(frames);
            return SQLITE_OK;
        },
        &s);
    return prepare(s);
}

// Maps the staging ring and commits what a killed run left in it, then starts the writer.
// Without a ring every write is committed on the caller's thread, as in an in-memory store.
void PrefsOpener::stage(PrefsStore& s, const std::filesystem::path& dataDir,
                        const PrefsStore::Options& options, const std::optional<FileIdentity>& replaced) {
    s.m_copyEvery = options.copyEvery;
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::canonical(dataDir, ec);
    if (ec) canonical = std::filesystem::absolute(dataDir, ec);
    const std::filesystem::path folder = stagingFolder(options, dataDir);
    const std::filesystem::path ring = stagingName(folder, dataDir, stableHash(canonical.string()));
    const std::optional<FileIdentity> identity = identify(s.m_file);
    const std::uint64_t capacity = std::bit_ceil(
        std::clamp<std::uint64_t>(options.stagingBytes, std::uint64_t{4096}, std::uint64_t{1} << 30));
    std::uint64_t dropped = 0;
    std::string error = identity ? std::string() : std::strerror(errno);
    if (identity)
        s.m_staging = PrefsStore::Staging::open(ring, capacity, stableHash(canonical.string()), canonical,
                                                *identity, replaced, dropped, error);
    // Rings of killed runs are 1 MiB of memory each, kept until their folder's next open takes
    // them; those no open will ever take go now.
    for (const std::filesystem::path& f : ringFolders(options))
        PrefsStore::Staging::removeStale(f, ring, canonical);
    if (!s.m_staging) {
        log::warningf(kTag, "no staging ring at {} ({}): every write waits for its commit", ring.string(),
                      error);
        return;
    }
    if (dropped > 0) {
        log::warningf(kTag, "dropped {} staged bytes in {}: they were staged for an earlier {}", dropped,
                      ring.string(), s.m_file.string());
    }

    // The cache was loaded from the file; what is staged is newer.
    PrefsStore::Staging::Record record;
    const std::uint64_t end = s.m_staging->published();
    for (std::uint64_t pos = s.m_staging->applied(), next = 0;
         pos < end && s.m_staging->read(pos, end, record, next); pos = next) {
        const PrefsStore::Change& c = record.change;
        const std::string key(c.key);
        switch (c.op) {
            case PrefsStore::Change::Op::SetInt:
                s.m_cache.insert_or_assign(key, static_cast<int>(c.number));
                break;
            case PrefsStore::Change::Op::SetFloat:
                s.m_cache.insert_or_assign(key, std::bit_cast<float>(static_cast<std::uint32_t>(c.number)));
                break;
            case PrefsStore::Change::Op::SetString:
                s.m_cache.insert_or_assign(key, std::string(c.text));
                break;
            case PrefsStore::Change::Op::Delete:
                s.m_cache.erase(key);
                break;
            case PrefsStore::Change::Op::DeleteAll:
                s.m_cache.clear();
                break;
        }
    }
    if (end != s.m_staging->applied()) {
        std::lock_guard lock(s.m_dbMutex);
        const std::uint64_t staged = end - s.m_staging->applied();
        if (!s.commitLocked(nullptr, error)) {
            log::errorf(kTag,
                        "could not commit the writes staged by the last run to {}: {}; they stay "
                        "staged in {}",
                        s.m_file.string(), error, ring.string());
        } else if (replaced) {
            log::infof(kTag, "replayed the {} bytes of writes the staging ring {} held over the new {}",
                       staged, ring.string(), s.m_file.string());
        }
    }
    s.m_stagingFile = ring;
    s.m_writer = PrefsStore::Writer::start(s, error);
    if (!s.m_writer) {
        log::warningf(kTag, "no background writer for {} ({}): every write waits for its commit",
                      s.m_file.string(), error);
        return;
    }
    // Only now does the ring take the game's writes: without a writer nothing would empty it.
    s.m_ring = s.m_staging->end();
    s.m_ring.writer = s.m_writer.get();
}

void PrefsOpener::detach(PrefsStore& s, bool closing) {
    s.m_ring = {};
    s.m_writer.reset();
    bool committed = true;
    if (s.m_staging && s.m_db) {
        std::lock_guard lock(s.m_dbMutex);
        std::string error;
        committed = s.commitLocked(nullptr, error);
        if (!committed) {
            log::errorf(kTag,
                        "could not commit the staged writes to {}: {}; they stay staged in {} for the "
                        "next start",
                        s.m_file.string(), error, s.m_staging->file().string());
        }
    }
    // A clean close leaves a good copy of what it closes, unless the newest copy is that already.
    // No other thread uses the connection any more.
    if (closing && committed && s.m_db && !s.m_file.empty() &&
        (s.m_changedSinceCopy.load() || !occupied(copyPath(s.m_file, 1)))) {
        std::string error;
        if (!keepCopy(s.m_db, s.m_file, error))
            log::warningf(kTag, "could not keep a copy of {}: {}; the older copies stay", s.m_file.string(),
                          error);
    }
    for (sqlite3_stmt** st :
         {&s.m_upsertInt, &s.m_upsertFloat, &s.m_upsertString, &s.m_delete, &s.m_deleteAll}) {
        sqlite3_finalize(*st);
        *st = nullptr;
    }
    // Closing the last connection folds the log into the database: with syncs, like any fold.
    sqlite3_close(s.m_db);
    s.m_db = nullptr;
    // Still under the data folder's lock: no other store can have opened the ring meanwhile.
    if (s.m_staging && committed) s.m_staging->removeFile();
    s.m_staging.reset();
    s.m_stagingFile.clear();
    s.m_cache.clear();
}

// A second game process on the same data folder would be a second writer: each would keep
// its own cache and overwrite the other's coins. SQLite's own locks only serialise the
// commits, so one process holds flock on a file beside the store for its whole life; the
// kernel drops it when that process dies, however it dies.
bool PrefsOpener::lock(PrefsStore& s, const std::filesystem::path& dataDir, PrefsStore::OpenResult& result) {
    const std::filesystem::path lockFile = dataDir / kLockName;
    // Not following a link: a link planted here would have us truncate its target.
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kPrivateFile);
    if (fd < 0) {
        result.message = "cannot open the lock file " + lockFile.string() + ": " + std::strerror(errno);
        return false;
    }
    if (const int err = lockSoon(fd, noLivingGameNamed); err != 0) {
        char pid[32] = {};
        const ssize_t n = ::pread(fd, pid, sizeof pid - 1, 0);
        ::close(fd);
        if (err != EWOULDBLOCK) {
            result.message = "cannot lock " + lockFile.string() + ": " + std::strerror(err);
            return false;
        }
        const std::string who =
            n > 0 ? " (process " + std::string(pid, static_cast<std::size_t>(n)) + ")" : std::string();
        result.status = PrefsStore::Status::Locked;
        result.message = "another citydrive is already running with the data folder " + dataDir.string() +
                         who + "; close it first, or start this one with another data folder";
        return false;
    }
    const std::string pid = std::to_string(::getpid());
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] ssize_t w = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
    s.m_lockFd = fd;
    return true;
}

PrefsStore::OpenResult PrefsStore::open(const std::filesystem::path& dataDir) {
    return open(dataDir, Options{});
}

PrefsStore::OpenResult PrefsStore::open(const std::filesystem::path& dataDir, const Options& options) {
    OpenResult result;
    std::error_code ec;
    const bool made = std::filesystem::create_directories(dataDir, ec);
    if (ec) {
        result.message = "cannot create the data folder " + dataDir.string() + ": " + ec.message();
        return result;
    }
    if (made) std::filesystem::permissions(dataDir, std::filesystem::perms::owner_all, ec);

    auto store = std::unique_ptr<PrefsStore>(new PrefsStore());
    store->m_file = dataDir / kFileName;
    if (!PrefsOpener::lock(*store, dataDir, result)) return result;

    result.status = Status::Ok;
    PrefsOpener::Attempt a = PrefsOpener::attach(*store);
    // The damaged file's identity: the staging ring's records were staged over it, and are
    // replayed over what takes its place.
    std::optional<FileIdentity> replaced;
    if (a.trouble == Trouble::Damaged) {
        replaced = identify(store->m_file);
        std::string error;
        std::optional<std::filesystem::path> moved = PrefsOpener::moveAside(store->m_file, error);
        if (!moved) {
            result.status = Status::Failed;
            result.message = store->m_file.string() + " is unreadable (" + a.reason +
                             ") and could not be moved aside: " + error;
            return result;
        }
        const std::string damage = a.reason;
        std::string skipped;
        std::optional<Restored> restored = restoreNewestCopy(store->m_file, skipped);
        a = restored ? PrefsOpener::attach(*store) : PrefsOpener::Attempt{Trouble::Fatal, {}};
        if (restored && a.trouble != Trouble::None) {
            // The copy passed its check but not the open: it is not restored after all.
            skipped += (skipped.empty() ? "" : "; ") + restored->from.filename().string() + " " + a.reason;
            restored.reset();
            std::filesystem::remove(store->m_file, ec);
        }
        if (!restored) a = PrefsOpener::attach(*store);
        if (a.trouble != Trouble::None) {
            result.status = Status::Failed;
            result.message = "moved the unreadable " + store->m_file.string() + " (" + damage + ") to " +
                             moved->string() + " but cannot start a new one: " + a.reason;
            return result;
        }
        result.status = Status::Recovered;
        const std::string passed = skipped.empty() ? std::string() : " (passed over: " + skipped + ")";
        if (restored) {
            result.message = fmt::format(
                "{} was unreadable ({}); moved it to {} and restored its last good copy, {} of {}{}: what "
                "changed after then is lost, but for the writes the staging ring still held",
                store->m_file.string(), damage, moved->string(), restored->from.filename().string(),
                restored->when, passed);
        } else {
            result.message = fmt::format(
                "{} was unreadable ({}); moved it to {}; there was no good copy to restore{}, so the "
                "game starts with empty preferences",
                store->m_file.string(), damage, moved->string(), passed);
        }
        log::error(kTag, result.message);
    } else if (a.trouble == Trouble::Fatal) {
        result.status = Status::Failed;
        result.message = "cannot open the preference store " + store->m_file.string() + ": " + a.reason;
        return result;
    }

    PrefsOpener::stage(*store, dataDir, options, replaced);
    result.store = std::move(store);
    return result;
}

std::unique_ptr<PrefsStore> PrefsStore::openInMemory() {
    auto store = std::unique_ptr<PrefsStore>(new PrefsStore());
    int rc = sqlite3_open_v2(":memory:", &store->m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    PrefsOpener::Attempt a =
        rc == SQLITE_OK ? PrefsOpener::prepare(*store) : PrefsOpener::failSql(store->m_db, rc, "cannot open");
    // Only out of memory gets here, and then nothing else would work either.
    ENGINE_CHECK(a.trouble == Trouble::None, "in-memory preference store: " + a.reason);
    return store;
}

}  // namespace engine
