#include "platform/prefs.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/core/error.h"
#include "platform/log.h"

namespace engine {
namespace {

constexpr std::string_view kTag = "Prefs";
constexpr const char* kFileName = "prefs.sqlite";
constexpr const char* kLockName = "prefs.sqlite.lock";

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

// The background checkpoint wakes once this many frames (pages of 4 KiB) have been appended to
// the log since the last one, and otherwise once a second after any write. Each checkpoint syncs
// twice, and a write that lands while the file system commits such a sync can wait for it (the
// log's time stamp goes through the same journal): at every 1 MiB such waits of 4-7 ms showed up
// in most runs of 10,000 paced writes; at every 16 MiB they no longer did.
constexpr int kWakeFrames = 4096;
// A log never starts over while writes keep coming without a pause: a PASSIVE checkpoint copies
// what was there when it began, and by its end the writer has appended more, so the log grows
// with a burst (199-389 MB for 100,000 back-to-back writes). Once it passes this many frames
// (64 MiB) the background checkpoint, right after a PASSIVE pass has copied nearly all of it,
// takes the write lock for a RESTART: only the frames appended during that pass are left to
// copy and sync, and the next commit starts the log from its first frame. Paced writes never
// get there: the PASSIVE checkpoints catch up between them and the log starts over by itself.
constexpr int kRestartFrames = 16384;
// The longest the background checkpoint waits for the writer to finish its commit.
constexpr auto kRestartWait = std::chrono::milliseconds(100);
constexpr auto kIdleCheckpoint = std::chrono::seconds(1);
// How long the main connection waits for a lock held by the background checkpoint.
constexpr int kBusyTimeoutMs = 2000;
// The writer's commits never sync; a checkpoint through the writer's connection does.
constexpr const char* kWriterSync = "PRAGMA synchronous=OFF";
constexpr const char* kCheckpointSync = "PRAGMA synchronous=NORMAL";

class Statement {
  public:
    Statement(sqlite3* db, const char* sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return m_rc == SQLITE_OK && m_stmt != nullptr; }
    int rc() const { return m_rc; }
    int step() { return m_rc = sqlite3_step(m_stmt); }
    sqlite3_stmt* get() const { return m_stmt; }
    std::string text(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, col)))
                 : std::string();
    }

  private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

// The first row of a pragma that answers with one text value.
std::optional<std::string> pragmaText(sqlite3* db, const char* sql, int& rc) {
    Statement s(db, sql);
    if (!s.ok()) {
        rc = s.rc();
        return std::nullopt;
    }
    rc = s.step();
    if (rc == SQLITE_ROW) {
        rc = SQLITE_OK;
        return s.text(0);
    }
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
    return rc == SQLITE_OK ? std::optional<std::string>(std::string()) : std::nullopt;
}

std::string timeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
    return buf;
}

std::filesystem::path withSuffix(const std::filesystem::path& p, const std::string& suffix) {
    return std::filesystem::path(p.string() + suffix);
}

bool occupied(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::symlink_status(p, ec).type() != std::filesystem::file_type::not_found && !ec;
}

// What a failed open means for the file: a damaged one is moved aside and replaced; anything else
// (no permission, a read-only folder, an I/O error, out of memory, disk full, a lock held by a
// foreign program) leaves the file alone, because the file itself may be fine: moving the
// player's progress aside over a permission error loses it as surely as damage would.
enum class Trouble { None, Damaged, Fatal };

// Only what SQLite itself calls damage: a malformed file, or one that is not a database.
bool damagedCode(int rc) {
    switch (rc & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_FORMAT:
            return true;
        default:
            return false;
    }
}

// The store's files hold the player's progress: readable by the owner only, and never reached
// through a symbolic link planted in their place.
constexpr mode_t kPrivateFile = 0600;

// Creates the file, empty and private, unless it exists; SQLite gives its -wal and -shm files the
// mode of the database file. False, with errno, when it can be neither found nor made.
bool ensurePrivateFile(const std::filesystem::path& p) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFile);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno == EEXIST;
}

PrefsStore* g_current = nullptr;

void dropped(const char* call, const std::string& key) {
    log::warningf(kTag, "{}(\"{}\") was dropped: no preference store is open", call, key);
}

}  // namespace

// Folds the write-ahead log into the database on its own thread and its own connection.
//
// We turn SQLite's automatic checkpoint off because it runs inside whichever commit happens to
// push the log past its limit: that commit then copies the whole log into the database and syncs
// it, which stalls the calling frame by tens of milliseconds on a slow disk. Here the commit only
// appends to the log; this thread does the copying. A PASSIVE checkpoint never waits for the
// writer, so the frame never waits for it either.
//
// No sync is left on the writer's side. Under synchronous=NORMAL SQLite would still sync once
// there: the first commit after a checkpoint has caught up starts the log over and syncs its new
// header, which on a busy disk stalls that commit for milliseconds. The writer's connection runs
// at synchronous=OFF instead, and every sync happens on a connection at NORMAL: this thread's
// checkpoint syncs the log (its header with it) before it copies a page into the database and
// syncs the database after, and checkpoint() switches the writer to NORMAL for its own fold. So a
// page reaches the database only from a synced log, as under NORMAL throughout; an unsynced
// header can only cost the commits since the last checkpoint in a power cut, which NORMAL loses
// as well. A killed process loses nothing: the appended frames are with the OS.
class PrefsStore::Checkpointer {
  public:
    static std::unique_ptr<Checkpointer> start(const std::filesystem::path& file) {
        auto c = std::unique_ptr<Checkpointer>(new Checkpointer());
        int rc =
            sqlite3_open_v2(file.c_str(), &c->m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            log::warningf(kTag,
                          "no background checkpoint for {}: {}; the log is folded at scene changes only",
                          file.string(), sqlite3_errstr(rc));
            return nullptr;
        }
        // A connection only finds the log on its first read; until then a checkpoint through it
        // is a silent no-op.
        rc = sqlite3_exec(c->m_db,
                          "PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0; "
                          "SELECT count(*) FROM sqlite_schema",
                          nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            log::warningf(kTag, "no background checkpoint for {}: {}", file.string(),
                          sqlite3_errmsg(c->m_db));
            return nullptr;
        }
        try {
            c->m_thread = std::thread([p = c.get()] { p->run(); });
        } catch (const std::system_error& e) {
            log::warningf(kTag, "no background checkpoint for {}: {}", file.string(), e.what());
            return nullptr;
        }
        return c;
    }

    ~Checkpointer() {
        if (m_thread.joinable()) {
            {
                std::lock_guard lock(m_mutex);
                m_stop = true;
            }
            m_wake.notify_one();
            m_thread.join();
        }
        sqlite3_close(m_db);
    }

    // Called by SQLite on the main thread after every commit, with the number of frames in the log.
    static int walHook(void* self, sqlite3*, const char*, int frames) {
        static_cast<Checkpointer*>(self)->grew(frames);
        return SQLITE_OK;
    }

  private:
    Checkpointer() = default;

    // Runs inside the commit, on the frame's time: one relaxed store, and a wake-up only once the
    // log has grown by kWakeFrames since the last checkpoint.
    void grew(int frames) {
        m_dirty.store(true, std::memory_order_relaxed);
        const int done = m_checkpointed.load(std::memory_order_relaxed);
        // After a checkpoint has caught up, the next commit restarts the log from frame 1.
        const int fresh = frames >= done ? frames - done : frames;
        if (fresh < kWakeFrames || m_requested.exchange(true)) return;
        // Taking the mutex once per request (not per write) closes the gap between the thread's
        // check and its wait, so the wake-up cannot be lost.
        { std::lock_guard lock(m_mutex); }
        m_wake.notify_one();
    }

    void run() {
        // Idle priority: woken at normal priority, this thread took the writer's core, and the
        // write that woke it stalled for over 200 us. An idle thread never preempts the game;
        // it runs on a spare core, or at the latest at the next scene change's checkpoint().
        sched_param idle{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);

        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            m_wake.wait_for(lock, kIdleCheckpoint, [this] { return m_stop || m_requested.load(); });
            if (m_stop) break;
            m_requested.store(false);
            if (!m_dirty.exchange(false)) continue;
            lock.unlock();
            int logged = 0;
            int copied = 0;
            const int rc =
                sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
            if (rc == SQLITE_OK && logged >= kRestartFrames) restart(logged, copied);
            if (rc == SQLITE_OK && logged >= 0) {
                m_checkpointed.store(copied, std::memory_order_relaxed);
                if (copied < logged) m_dirty.store(true);
            } else {
                m_dirty.store(true);
                if (rc != SQLITE_BUSY && !m_warned) {
                    m_warned = true;
                    log::warningf(kTag, "background checkpoint failed: {}",
                                  rc == SQLITE_OK ? "the store is not in WAL mode" : sqlite3_errmsg(m_db));
                }
            }
            lock.lock();
        }
    }

    // A RESTART after the PASSIVE pass: it waits (briefly) for the writer's commit to end, holds
    // the write lock while it copies and syncs the few frames appended since, and leaves the log
    // to start over. A writer that keeps the lock past kRestartWait leaves it for the next pass.
    void restart(int& logged, int& copied) {
        const auto deadline = std::chrono::steady_clock::now() + kRestartWait;
        sqlite3_busy_handler(
            m_db,
            [](void* until, int) {
                if (std::chrono::steady_clock::now() >=
                    *static_cast<std::chrono::steady_clock::time_point*>(until))
                    return 0;
                std::this_thread::yield();
                return 1;
            },
            const_cast<std::chrono::steady_clock::time_point*>(&deadline));
        int l = 0, c = 0;
        const int rc = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_RESTART, &l, &c);
        sqlite3_busy_handler(m_db, nullptr, nullptr);
        if (rc == SQLITE_OK && l >= 0) {
            logged = l;
            copied = c;
        }
    }

    sqlite3* m_db = nullptr;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_warned = false;
    std::atomic<bool> m_requested{false};
    std::atomic<bool> m_dirty{false};
    std::atomic<int> m_checkpointed{0};  // frames the last checkpoint had copied
};

// The steps of opening, kept out of the header.
struct PrefsOpener {
    struct Attempt {
        Trouble trouble = Trouble::None;
        std::string reason;
    };

    static Attempt fail(Trouble t, std::string reason) { return {t, std::move(reason)}; }
    static Attempt failSql(sqlite3* db, int rc, const std::string& what) {
        return fail(damagedCode(rc) ? Trouble::Damaged : Trouble::Fatal,
                    what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    }

    // Everything a store of either kind needs once its connection is open: the table, the cache
    // and the prepared statements.
    static Attempt prepare(PrefsStore& s) {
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
                          {&s.m_delete, kDeleteKey}};
        for (auto& st : statements) {
            const int rc =
                sqlite3_prepare_v3(s.m_db, st.sql, -1, SQLITE_PREPARE_PERSISTENT, st.stmt, nullptr);
            if (rc != SQLITE_OK) return failSql(s.m_db, rc, "cannot prepare the writes");
        }
        return {};
    }

    static Attempt load(PrefsStore& s) {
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
                const float f = type == SQLITE_NULL
                                    ? std::numeric_limits<float>::quiet_NaN()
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

    // Is this file ours and whole? Read-only checks, so a damaged file keeps its bytes.
    static Attempt check(sqlite3* db) {
        int rc = SQLITE_OK;
        std::optional<std::string> verdict = pragmaText(db, "PRAGMA quick_check", rc);
        if (!verdict) return failSql(db, rc, "quick_check failed");
        if (*verdict != "ok") return fail(Trouble::Damaged, "quick_check says: " + *verdict);

        Statement objects(db, "SELECT name FROM sqlite_schema WHERE type = 'table'");
        if (!objects.ok()) return failSql(db, objects.rc(), "cannot list its tables");
        bool anyTable = false;
        bool prefsTable = false;
        while ((rc = objects.step()) == SQLITE_ROW) {
            anyTable = true;
            prefsTable = prefsTable || objects.text(0) == "prefs";
        }
        if (rc != SQLITE_DONE) return failSql(db, rc, "cannot list its tables");
        if (!anyTable) return {};
        if (!prefsTable) return fail(Trouble::Damaged, "it holds tables but no prefs table");

        Statement columns(db, "PRAGMA table_info(prefs)");
        if (!columns.ok()) return failSql(db, columns.rc(), "cannot read the prefs columns");
        std::string shape;
        while ((rc = columns.step()) == SQLITE_ROW) {
            shape += columns.text(1) + (sqlite3_column_int(columns.get(), 5) ? "*" : "") + " ";
        }
        if (rc != SQLITE_DONE) return failSql(db, rc, "cannot read the prefs columns");
        if (shape != "key* kind value ") {
            return fail(Trouble::Damaged,
                        "the prefs table has the columns " + shape + "instead of key, kind, value");
        }
        return {};
    }

    // Looks at an existing file through a read-only connection first: a read-write one would
    // already "repair" what it does not understand (it deletes a log it cannot parse, for one),
    // and the bytes of a damaged file are what someone may want to rescue later.
    static Attempt inspect(const std::filesystem::path& file) {
        if (!occupied(file)) return {};
        sqlite3* db = nullptr;
        const int rc =
            sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        Attempt a = rc == SQLITE_OK ? check(db) : failSql(db, rc, "cannot open it");
        // Some checks need write access to the -shm index; the read-write open settles those.
        const bool needsWrite = (sqlite3_errcode(db) & 0xff) == SQLITE_READONLY;
        sqlite3_close(db);
        return needsWrite ? Attempt{} : a;
    }

    // Opens the file with the settings the store runs on. On trouble the connection is closed
    // again and the store is left empty.
    static Attempt attach(PrefsStore& s) {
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
        const int rc =
            sqlite3_open_v2(s.m_file.c_str(), &s.m_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        a = rc == SQLITE_OK ? configure(s) : failSql(s.m_db, rc, "cannot open it");
        if (a.trouble != Trouble::None) detach(s);
        return a;
    }

    // While the background checkpoint holds the write lock for its RESTART (a few milliseconds,
    // in a burst of writes only), the writer tries again every few microseconds, up to
    // kBusyTimeoutMs: SQLite's own busy timeout sleeps 1, 2, then 5 ms between tries, which would
    // make a 3 ms wait an 8 ms one.
    static int writerBusy(void*, int tries) {
        thread_local std::chrono::steady_clock::time_point since;
        const auto now = std::chrono::steady_clock::now();
        if (tries == 0) since = now;
        if (now - since >= std::chrono::milliseconds(kBusyTimeoutMs)) return 0;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
        return 1;
    }

    static Attempt configure(PrefsStore& s) {
        sqlite3_extended_result_codes(s.m_db, 1);
        sqlite3_busy_handler(s.m_db, &writerBusy, nullptr);

        // WAL: a commit appends to the log instead of rewriting pages in place, so a write costs
        // one append, readers of the file never block it, and a process killed mid-write leaves
        // the last committed value readable. Syncs happen only at checkpoints, on a connection at
        // synchronous=NORMAL (see Checkpointer): a kill loses nothing (the OS still has the
        // appended frames); only a power cut can lose the last writes, which is an acceptable
        // price for a game setting.
        int rc = SQLITE_OK;
        std::optional<std::string> mode = pragmaText(s.m_db, "PRAGMA journal_mode=WAL", rc);
        if (!mode) return failSql(s.m_db, rc, "cannot switch to the write-ahead log");
        if (*mode != "wal") {
            return fail(
                Trouble::Fatal,
                "the data folder does not support SQLite's write-ahead log (journal mode " + *mode + ")");
        }
        if (sqlite3_exec(s.m_db, kWriterSync, nullptr, nullptr, nullptr) != SQLITE_OK ||
            sqlite3_exec(s.m_db, "PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr) != SQLITE_OK) {
            return failSql(s.m_db, sqlite3_errcode(s.m_db), "cannot set the journal options");
        }
        return prepare(s);
    }

    static void detach(PrefsStore& s) {
        s.m_checkpointer.reset();
        for (sqlite3_stmt** st : {&s.m_upsertInt, &s.m_upsertFloat, &s.m_upsertString, &s.m_delete}) {
            sqlite3_finalize(*st);
            *st = nullptr;
        }
        // Closing the last connection folds the log into the database: with syncs, like any fold.
        if (s.m_db) sqlite3_exec(s.m_db, kCheckpointSync, nullptr, nullptr, nullptr);
        sqlite3_close(s.m_db);
        s.m_db = nullptr;
        s.m_cache.clear();
    }

    // Renames the file and its -wal and -shm companions to prefs.sqlite.corrupt-YYYYMMDD-HHMMSS
    // (plus -2, -3... if that name is taken). Never deletes: the player's progress may still be
    // recoverable by hand.
    static std::optional<std::filesystem::path> moveAside(const std::filesystem::path& file,
                                                          std::string& error) {
        const std::string stamp = ".corrupt-" + timeStamp();
        std::filesystem::path target = withSuffix(file, stamp);
        for (int n = 2;
             occupied(target) || occupied(withSuffix(target, "-wal")) || occupied(withSuffix(target, "-shm"));
             ++n) {
            target = withSuffix(file, stamp + "-" + std::to_string(n));
        }
        std::error_code ec;
        std::filesystem::rename(file, target, ec);
        if (ec && occupied(file)) {
            error = ec.message();
            return std::nullopt;
        }
        for (const char* companion : {"-wal", "-shm"}) {
            if (occupied(withSuffix(file, companion))) {
                std::filesystem::rename(withSuffix(file, companion), withSuffix(target, companion), ec);
                if (ec) {
                    error = std::string("moved the file but not its ") + companion + ": " + ec.message();
                    return std::nullopt;
                }
            }
        }
        return target;
    }

    // A second game process on the same data folder would be a second writer: each would keep
    // its own cache and overwrite the other's coins. SQLite's own locks only serialise the
    // commits, so one process holds flock on a file beside the store for its whole life; the
    // kernel drops it when that process dies, however it dies.
    static bool lock(PrefsStore& s, const std::filesystem::path& dataDir, PrefsStore::OpenResult& result) {
        const std::filesystem::path lockFile = dataDir / kLockName;
        // Not following a link: a link planted here would have us truncate its target.
        const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kPrivateFile);
        if (fd < 0) {
            result.message = "cannot open the lock file " + lockFile.string() + ": " + std::strerror(errno);
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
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
};

PrefsStore::PrefsStore() = default;

PrefsStore::~PrefsStore() {
    PrefsOpener::detach(*this);
    if (m_lockFd >= 0) ::close(m_lockFd);
    if (g_current == this) g_current = nullptr;
}

PrefsStore::OpenResult PrefsStore::open(const std::filesystem::path& dataDir) {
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
    if (a.trouble == Trouble::Damaged) {
        std::string error;
        std::optional<std::filesystem::path> moved = PrefsOpener::moveAside(store->m_file, error);
        if (!moved) {
            result.status = Status::Failed;
            result.message = store->m_file.string() + " is unreadable (" + a.reason +
                             ") and could not be moved aside: " + error;
            return result;
        }
        const std::string damage = a.reason;
        a = PrefsOpener::attach(*store);
        if (a.trouble != Trouble::None) {
            result.status = Status::Failed;
            result.message = "moved the unreadable " + store->m_file.string() + " (" + damage + ") to " +
                             moved->string() + " but cannot start a new one: " + a.reason;
            return result;
        }
        result.status = Status::Recovered;
        result.message = store->m_file.string() + " was unreadable (" + damage + "); moved it to " +
                         moved->string() + " and started with empty preferences";
        log::error(kTag, result.message);
    } else if (a.trouble == Trouble::Fatal) {
        result.status = Status::Failed;
        result.message = "cannot open the preference store " + store->m_file.string() + ": " + a.reason;
        return result;
    }

    store->m_checkpointer = Checkpointer::start(store->m_file);
    if (store->m_checkpointer)
        sqlite3_wal_hook(store->m_db, &Checkpointer::walHook, store->m_checkpointer.get());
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

int PrefsStore::getInt(const std::string& key, int def) const {
    auto it = m_cache.find(key);
    if (it == m_cache.end()) return def;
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

bool PrefsStore::write(sqlite3_stmt* stmt, const std::string& key, const char* what) {
    sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) {
        sqlite3_reset(stmt);
        return true;
    }
    const std::string error = sqlite3_errmsg(m_db);
    sqlite3_reset(stmt);
    log::errorf(kTag, "could not {} \"{}\" in {}: {}; the game goes on with the value in memory", what, key,
                m_file.empty() ? std::string("memory") : m_file.string(), error);
    return false;
}

bool PrefsStore::setInt(const std::string& key, int value) {
    m_cache.insert_or_assign(key, value);
    sqlite3_bind_int(m_upsertInt, 2, value);
    return write(m_upsertInt, key, "save");
}

bool PrefsStore::setFloat(const std::string& key, float value) {
    m_cache.insert_or_assign(key, value);
    sqlite3_bind_double(m_upsertFloat, 2, static_cast<double>(value));
    return write(m_upsertFloat, key, "save");
}

bool PrefsStore::setString(const std::string& key, const std::string& value) {
    m_cache.insert_or_assign(key, value);
    sqlite3_bind_text(m_upsertString, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    return write(m_upsertString, key, "save");
}

bool PrefsStore::deleteKey(const std::string& key) {
    m_cache.erase(key);
    return write(m_delete, key, "delete");
}

bool PrefsStore::deleteAll() {
    m_cache.clear();
    return exec("DELETE FROM prefs", "delete all keys");
}

bool PrefsStore::exec(const char* sql, const char* what) {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    log::errorf(kTag, "could not {} in {}: {}", what,
                m_file.empty() ? std::string("memory") : m_file.string(), sqlite3_errmsg(m_db));
    return false;
}

std::vector<PrefsStore::Entry> PrefsStore::entries() const {
    std::vector<Entry> out;
    out.reserve(m_cache.size());
    for (const auto& [key, value] : m_cache) out.push_back({key, value});
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    return out;
}

bool PrefsStore::checkpoint() {
    if (m_file.empty()) return true;
    // TRUNCATE also empties the log file, so a clean exit leaves no large -wal behind. SQLite does
    // not wait for the checkpoint lock: while the background thread holds it (a few milliseconds
    // after every burst of writes) it answers busy at once, so we wait here ourselves.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    int rc = sqlite3_exec(m_db, kCheckpointSync, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                               nullptr)) == SQLITE_BUSY &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    const std::string error = rc == SQLITE_OK ? std::string() : sqlite3_errmsg(m_db);
    sqlite3_exec(m_db, kWriterSync, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return true;
    log::warningf(kTag, "checkpoint of {} failed: {}", m_file.string(), error);
    return false;
}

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
