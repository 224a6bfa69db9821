#include "platform/prefs.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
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
constexpr const char* kStagingName = "prefs.sqlite.staging";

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

// The writer folds the log into the database once it holds this many frames (pages of 4 KiB),
// and otherwise a second after its last commit. A fold syncs the log and the database; it runs
// on the writer's thread, so a slow disk only delays the commits of what is staged meanwhile.
constexpr int kFoldFrames = 4096;
constexpr auto kIdleFold = std::chrono::seconds(1);
// How often the writer looks into the ring. A write never wakes it: waking a thread is a system
// call some of the time and not at others, and that unevenness is what a frame would notice.
// Only a ring more than half full calls it early.
constexpr auto kWriterPoll = std::chrono::milliseconds(5);
// How often a writer whose commit failed (disk full...) tries again.
constexpr auto kWriterRetry = std::chrono::milliseconds(500);
// How long a connection waits for a lock held by another one (a tool reading the file).
constexpr int kBusyTimeoutMs = 2000;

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

// What tells one prefs.sqlite from another made later at the same path: a folder deleted and made
// again can get the same inode number back, but not the same birth time.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t bornSec = 0;
    std::uint32_t bornNsec = 0;
    std::uint32_t reserved = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identify(const std::filesystem::path& p) {
    struct statx sx {};
    if (::statx(AT_FDCWD, p.c_str(), 0, STATX_INO | STATX_BTIME, &sx) != 0) return std::nullopt;
    FileIdentity id;
    id.device = (std::uint64_t{sx.stx_dev_major} << 32) | sx.stx_dev_minor;
    id.inode = sx.stx_ino;
    if (sx.stx_mask & STATX_BTIME) {
        id.bornSec = sx.stx_btime.tv_sec;
        id.bornNsec = sx.stx_btime.tv_nsec;
    }
    return id;
}

// FNV-1a. Not std::hash: the ring's name must come out the same in the next run, whatever build
// of the standard library that run has.
std::uint64_t stableHash(std::string_view s) {
    std::uint64_t h = 14695981039346656037ull;
    for (const unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

bool onMemoryFileSystem(const std::filesystem::path& dir) {
    struct statfs fs {};
    return ::statfs(dir.c_str(), &fs) == 0 && (fs.f_type == static_cast<decltype(fs.f_type)>(TMPFS_MAGIC) ||
                                               fs.f_type == static_cast<decltype(fs.f_type)>(RAMFS_MAGIC));
}

// Where the ring lives decides whether a write can still wait for the disk. A page of a file on
// a disk file system that writeback has cleaned is read-only again, and the next store into it
// faults into the file system, which updates the file's time stamp through its journal: while
// another process wrote and synced heavily, a ring in the data folder on ext4 had one write in a
// thousand take 15-26 us and its slowest wait 0.2-2.6 ms in that fault, where a ring on tmpfs
// stayed at the machine's own noise (2-11 us, 36 us at worst). A memory file system has no
// writeback and no journal, so a page made present at open stays writable. What it costs is what
// the unsynced log already costs: a power cut loses the last writes; a killed process loses none.
std::filesystem::path stagingFolder(const PrefsStore::Options& options,
                                    const std::filesystem::path& dataDir) {
    if (!options.stagingDir.empty()) return options.stagingDir;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && onMemoryFileSystem(runtime)) return runtime;
    if (onMemoryFileSystem("/dev/shm")) return "/dev/shm";
    return dataDir;
}

// Outside the data folder the name tells data folders and users apart: the data folder's lock
// guards the ring only when each folder has its own.
std::filesystem::path stagingName(const std::filesystem::path& folder, const std::filesystem::path& dataDir,
                                  std::uint64_t folderHash) {
    std::error_code ec;
    if (std::filesystem::equivalent(folder, dataDir, ec)) return folder / kStagingName;
    return folder / fmt::format("citydrive-prefs-{}-{:016x}.ring", ::geteuid(), folderHash);
}

}  // namespace

// One change the game made, pointing at the caller's strings (or, read back, at a Record's).
struct PrefsStore::Change {
    enum class Op : std::uint8_t { SetInt = 1, SetFloat = 2, SetString = 3, Delete = 4, DeleteAll = 5 };
    Op op = Op::SetInt;
    std::string_view key;
    std::int64_t number = 0;  // the int, or the float's bits
    std::string_view text;
};

// The staging ring: one producer (the game's thread) and one consumer (the writer, or the game's
// thread itself when it commits a change the ring cannot take), in a file mapped MAP_SHARED.
//
// The file is a header page and then the ring. The header says whose ring it is (the data
// folder's hash and prefs.sqlite's identity) and holds two counters of bytes ever written:
// `tail`, what the game has published, and `applied`, what is committed to SQLite. The game
// copies a record in past the tail and then publishes it with a release store of the tail, so a
// record the kill interrupted before that store is simply not there. The next open commits what
// lies between `applied` and `tail`, in order; committing one again that was already committed
// (killed between the commit and the store of `applied`) writes the same row again.
class PrefsStore::Staging {
  public:
    // A record read back: the change, and the strings it points at.
    struct Record {
        Change change;
        std::string key;
        std::string text;
    };

    // Maps the ring at `file`. One that holds this store's ring is kept with what is staged in
    // it; anything else is made fresh (`dropped` tells how many staged bytes of another store
    // went). Null, with the reason, when no ring can be had.
    static std::unique_ptr<Staging> open(const std::filesystem::path& file, std::uint64_t capacity,
                                         std::uint64_t folder, const FileIdentity& store,
                                         std::uint64_t& dropped, std::string& error) {
        dropped = 0;
        // Not through a link, and only a file that is ours alone: in /dev/shm anyone may have
        // made the name first, to read the player's writes or to plant some.
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kPrivateFile);
        if (fd < 0) {
            error = std::strerror(errno);
            return nullptr;
        }
        auto s = std::unique_ptr<Staging>(new Staging());
        s->m_fd = fd;
        s->m_file = file;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            error = "it is not a file of this user";
            return nullptr;
        }
        if ((st.st_mode & 077) != 0 && ::fchmod(fd, kPrivateFile) != 0) {
            error = std::string("cannot make it private: ") + std::strerror(errno);
            return nullptr;
        }
        const auto size = static_cast<std::uint64_t>(st.st_size);
        if (size > kHeaderBytes && s->map(size)) {
            const Header& h = *s->m_head;
            const bool ring = std::memcmp(h.magic, kMagic, sizeof h.magic) == 0 && h.version == kVersion &&
                              std::has_single_bit(h.capacity) && h.capacity >= kMinCapacity &&
                              size == kHeaderBytes + h.capacity && h.applied <= h.tail &&
                              h.tail - h.applied <= h.capacity;
            if (ring && h.folder == folder && h.store == store) {
                s->m_capacity = h.capacity;
                s->m_tail = h.tail;
                s->m_seenApplied = h.applied;
                if (h.tail != h.applied || h.capacity == capacity)
                    return s->present(error) ? std::move(s) : nullptr;
            } else if (ring) {
                dropped = h.tail - h.applied;
            }
            s->unmap();
        }
        if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, static_cast<off_t>(kHeaderBytes + capacity)) != 0 ||
            !s->map(kHeaderBytes + capacity)) {
            error = std::strerror(errno);
            return nullptr;
        }
        Header& h = *s->m_head;
        std::memcpy(h.magic, kMagic, sizeof h.magic);
        h.version = kVersion;
        h.capacity = capacity;
        h.folder = folder;
        h.store = store;
        s->m_capacity = capacity;
        return s->present(error) ? std::move(s) : nullptr;
    }

    ~Staging() {
        unmap();
        if (m_fd >= 0) ::close(m_fd);
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    static std::uint64_t recordBytes(const Change& c) {
        return (sizeof(RecordHead) + c.key.size() + c.text.size() + 7) & ~std::uint64_t{7};
    }
    // A change this large is committed at once instead: one record must never take more than a
    // small share of the ring, or a few of them would leave no room for the game's other writes.
    bool takes(const Change& c) const { return recordBytes(c) <= m_capacity / 16; }

    // The game's side: false when the ring has no room for the record now.
    bool push(const Change& c) {
        const std::uint64_t bytes = recordBytes(c);
        if (bytes > m_capacity - (m_tail - m_seenApplied)) {
            m_seenApplied = applied();
            if (bytes > m_capacity - (m_tail - m_seenApplied)) return false;
        }
        const RecordHead head{
            static_cast<std::uint32_t>(bytes),        static_cast<std::uint8_t>(c.op),           {},
            static_cast<std::uint32_t>(c.key.size()), static_cast<std::uint32_t>(c.text.size()), c.number};
        copyIn(m_tail, &head, sizeof head);
        copyIn(m_tail + sizeof head, c.key.data(), c.key.size());
        copyIn(m_tail + sizeof head + c.key.size(), c.text.data(), c.text.size());
        m_tail += bytes;
        std::atomic_ref(m_head->tail).store(m_tail, std::memory_order_release);
        return true;
    }

    // The game's side, after a push: more than half the ring waits for the writer.
    bool pressing() {
        if (m_tail - m_seenApplied <= m_capacity / 2) return false;
        m_seenApplied = applied();
        return m_tail - m_seenApplied > m_capacity / 2;
    }

    std::uint64_t published() const { return std::atomic_ref(m_head->tail).load(std::memory_order_acquire); }
    std::uint64_t applied() const { return std::atomic_ref(m_head->applied).load(std::memory_order_acquire); }
    void markApplied(std::uint64_t upTo) {
        std::atomic_ref(m_head->applied).store(upTo, std::memory_order_release);
    }

    // Reads the record at `pos`, which must end by `end`, and says where the next one starts.
    // False when the bytes there are not a whole record of ours.
    bool read(std::uint64_t pos, std::uint64_t end, Record& out, std::uint64_t& next) const {
        RecordHead head{};
        if (end - pos < sizeof head) return false;
        copyOut(pos, &head, sizeof head);
        const std::uint64_t strings = std::uint64_t{head.keyBytes} + head.textBytes;
        if (head.op < static_cast<std::uint8_t>(Change::Op::SetInt) ||
            head.op > static_cast<std::uint8_t>(Change::Op::DeleteAll) || head.size > end - pos ||
            head.size != ((sizeof head + strings + 7) & ~std::uint64_t{7}) ||
            (head.textBytes != 0 && head.op != static_cast<std::uint8_t>(Change::Op::SetString))) {
            return false;
        }
        out.key.resize(head.keyBytes);
        out.text.resize(head.textBytes);
        copyOut(pos + sizeof head, out.key.data(), head.keyBytes);
        copyOut(pos + sizeof head + head.keyBytes, out.text.data(), head.textBytes);
        out.change = {static_cast<Change::Op>(head.op), out.key, head.number, out.text};
        next = pos + head.size;
        return true;
    }

    const std::filesystem::path& file() const { return m_file; }
    void removeFile() const { ::unlink(m_file.c_str()); }

  private:
    static constexpr char kMagic[8] = {'c', 'd', 'p', 'r', 'e', 'f', 's', '\n'};
    static constexpr std::uint32_t kVersion = 1;
    static constexpr std::uint64_t kHeaderBytes = 4096;
    static constexpr std::uint64_t kMinCapacity = 4096;

    struct Header {
        char magic[8];
        std::uint32_t version;
        std::uint32_t reserved;
        std::uint64_t capacity;
        std::uint64_t folder;
        FileIdentity store;
        // Each on its own cache line: the game writes the one, the writer the other.
        alignas(64) std::uint64_t tail;
        alignas(64) std::uint64_t applied;
    };
    static_assert(sizeof(Header) <= kHeaderBytes);

    struct RecordHead {
        std::uint32_t size;  // the whole record, padded to 8 bytes
        std::uint8_t op;
        std::uint8_t reserved[3];
        std::uint32_t keyBytes;
        std::uint32_t textBytes;
        std::int64_t number;
    };
    static_assert(sizeof(RecordHead) == 24);

    Staging() = default;

    bool map(std::uint64_t bytes) {
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
        if (p == MAP_FAILED) return false;
        m_map = static_cast<char*>(p);
        m_mapBytes = bytes;
        m_head = reinterpret_cast<Header*>(m_map);
        m_data = m_map + kHeaderBytes;
        return true;
    }

    void unmap() {
        if (m_map) ::munmap(m_map, m_mapBytes);
        m_map = nullptr;
        m_head = nullptr;
    }

    // A write must never fault: every page gets its memory now (on a full memory file system a
    // store into a page that has none would kill the game with SIGBUS), is made present by a store
    // (a read would leave a page of a disk file read-only) and is locked in when the limits allow.
    bool present(std::string& error) {
        if (const int rc = ::posix_fallocate(m_fd, 0, static_cast<off_t>(m_mapBytes)); rc != 0) {
            error = std::string("cannot reserve its memory: ") + std::strerror(rc);
            return false;
        }
        const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        for (std::uint64_t at = 0; at < m_mapBytes; at += page) {
            volatile char* p = m_map + at;
            *p = *p;
        }
        ::mlock(m_map, m_mapBytes);
        return true;
    }

    void copyIn(std::uint64_t pos, const void* src, std::size_t n) {
        if (n == 0) return;
        const std::size_t at = static_cast<std::size_t>(pos & (m_capacity - 1));
        const std::size_t first = std::min<std::size_t>(n, m_capacity - at);
        std::memcpy(m_data + at, src, first);
        if (first < n) std::memcpy(m_data, static_cast<const char*>(src) + first, n - first);
    }

    void copyOut(std::uint64_t pos, void* dst, std::size_t n) const {
        if (n == 0) return;
        const std::size_t at = static_cast<std::size_t>(pos & (m_capacity - 1));
        const std::size_t first = std::min<std::size_t>(n, m_capacity - at);
        std::memcpy(dst, m_data + at, first);
        if (first < n) std::memcpy(static_cast<char*>(dst) + first, m_data, n - first);
    }

    int m_fd = -1;
    std::filesystem::path m_file;
    char* m_map = nullptr;
    std::uint64_t m_mapBytes = 0;
    Header* m_head = nullptr;
    char* m_data = nullptr;
    std::uint64_t m_capacity = 0;
    // The game's own copies: the tail it published, and the last `applied` it looked at.
    std::uint64_t m_tail = 0;
    std::uint64_t m_seenApplied = 0;
};

// Commits what is staged, on its own thread, and folds the log into the database now and then.
class PrefsStore::Writer {
  public:
    static std::unique_ptr<Writer> start(PrefsStore& store, std::string& error) {
        auto w = std::unique_ptr<Writer>(new Writer(store));
        try {
            w->m_thread = std::thread([p = w.get()] { p->run(); });
        } catch (const std::system_error& e) {
            error = e.what();
            return nullptr;
        }
        return w;
    }

    ~Writer() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // From the game's thread when the ring is more than half full; once until the writer looks.
    void nudge() {
        if (!m_nudged.exchange(true, std::memory_order_relaxed)) m_wake.notify_one();
    }

    void hold(bool held) {
        m_held.store(held);
        // A commit that began before the hold ends before this returns.
        std::lock_guard db(m_store.m_dbMutex);
    }

  private:
    explicit Writer(PrefsStore& store) : m_store(store) {}

    void run() {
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
            lock.lock();
        }
    }

    void step() {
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
    std::chrono::steady_clock::time_point m_lastCommit = std::chrono::steady_clock::now();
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
                          {&s.m_delete, kDeleteKey},
                          {&s.m_deleteAll, kDeleteAll}};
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

    static Attempt configure(PrefsStore& s) {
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
            return fail(
                Trouble::Fatal,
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
    static void stage(PrefsStore& s, const std::filesystem::path& dataDir,
                      const PrefsStore::Options& options) {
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
            s.m_staging = PrefsStore::Staging::open(ring, capacity, stableHash(canonical.string()), *identity,
                                                    dropped, error);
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
                    s.m_cache.insert_or_assign(key,
                                               std::bit_cast<float>(static_cast<std::uint32_t>(c.number)));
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
            if (!s.commitLocked(nullptr, error)) {
                log::errorf(kTag,
                            "could not commit the writes staged by the last run to {}: {}; they stay "
                            "staged in {}",
                            s.m_file.string(), error, ring.string());
            }
        }
        s.m_stagingFile = ring;
        s.m_writer = PrefsStore::Writer::start(s, error);
        if (!s.m_writer) {
            log::warningf(kTag, "no background writer for {} ({}): every write waits for its commit",
                          s.m_file.string(), error);
        }
    }

    static void detach(PrefsStore& s) {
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

    PrefsOpener::stage(*store, dataDir, options);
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

bool PrefsStore::setInt(const std::string& key, int value) {
    m_cache.insert_or_assign(key, value);
    return submit({Change::Op::SetInt, key, value, {}});
}

bool PrefsStore::setFloat(const std::string& key, float value) {
    m_cache.insert_or_assign(key, value);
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
    return submit({Change::Op::DeleteAll, {}, 0, {}});
}

bool PrefsStore::submit(const Change& change) {
    // The frame's path: a copy into mapped memory and one release store, no system call.
    if (m_writer && m_staging->takes(change) && m_staging->push(change)) {
        if (m_staging->pressing()) m_writer->nudge();
        return true;
    }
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
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE;
}

bool PrefsStore::commitLocked(const Change* extra, std::string& error) {
    const std::uint64_t upTo = m_staging ? m_staging->published() : 0;
    std::uint64_t pos = m_staging ? m_staging->applied() : 0;
    if (pos < upTo) {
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
                break;
            }
            ok = applyLocked(record.change, error);
            pos = next;
        }
        if (ok) ok = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!ok) {
            if (error.empty()) error = sqlite3_errmsg(m_db);
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
        m_staging->markApplied(upTo);
    }
    // The extra change gets a transaction of its own, begun only once the staged ones are marked
    // applied: a kill between a commit and its mark makes the next open commit those records once
    // more, which is harmless for them alone, but would put them back over a newer change that
    // shared their transaction.
    return !extra || applyLocked(*extra, error);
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
    m_logDirty = copied < logged;
    return true;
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
