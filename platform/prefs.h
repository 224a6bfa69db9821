// The preference store: everything the game remembers from one run to the next (coins, unlocked
// cars, volume, the player's name...), as int32, float and string values under case-sensitive keys.
//
// It lives in the data folder as one SQLite file, prefs.sqlite. Reads never touch the disk: the
// whole table is loaded into memory at open, because game code reads keys in Start() and Update()
// and a frame has no time for I/O. Every write is safe from a killed process before the call
// returns, because the game writes a value the moment it changes (coins paid, a car bought) and a
// player who kills the app right after a purchase must find it there on the next start.
//
// A write does not wait for SQLite either: it goes into a small staging ring, a file mapped into
// memory, and a background thread commits what is staged to SQLite a few milliseconds later. The
// mapped pages belong to the kernel, so a process killed after the call returned leaves the
// write in the ring, and the next open commits it before it loads the table. A write the ring
// cannot take (it is full, or the write is larger than a ring's share) is committed on the
// calling thread instead, after everything staged before it.
//
// A store SQLite finds damaged at open is moved aside, and its last good copy is put back in its
// place: the store is copied with SQLite's online backup API at every clean close, and by the
// background writer every few minutes while it runs, into prefs.sqlite.backup-1 (the newest) to
// -3, each copy checked before it takes the place of an older one. What the staging ring still
// held is replayed over the restored copy; what was committed after the copy was made is lost.
//
// Game code goes through the static `Prefs` facade; the engine owns the `PrefsStore`, opens it at
// start-up, calls checkpoint() at scene changes and at shutdown, and points the facade at it.
// All calls come from the main thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class PrefsStore {
  public:
    using Value = std::variant<int, float, std::string>;

    struct Entry {
        std::string key;
        Value value;
    };

    enum class Status {
        Ok,         // opened the existing store, or made a new one in an empty folder
        Recovered,  // the old file was unreadable: it was moved aside, and its last good copy
                    // restored, or the store starts empty when there was none (the message says which)
        Locked,     // another game process holds this data folder; the caller prints the message and exits
        Failed,     // no store could be opened or made; the message says why
    };

    struct OpenResult {
        std::unique_ptr<PrefsStore> store;  // empty unless status is Ok or Recovered
        Status status = Status::Failed;
        std::string message;  // empty when Ok; otherwise one line fit for the console
    };

    struct Options {
        // Where the staging ring's file goes. Empty: the first memory file system of
        // $XDG_RUNTIME_DIR and /dev/shm, else the data folder itself.
        std::filesystem::path stagingDir;
        // The ring's capacity in bytes, a power of two of at least 4 KiB.
        std::size_t stagingBytes = std::size_t{1} << 20;
        // How long the background writer waits after a copy before it makes the next, if
        // anything was committed meanwhile.
        std::chrono::milliseconds copyEvery = std::chrono::minutes(3);
    };

    // Opens (or creates) dataDir/prefs.sqlite, creating the folder if needed, and commits what a
    // killed run left staged. Holds an exclusive lock on dataDir/prefs.sqlite.lock until the store
    // is destroyed.
    static OpenResult open(const std::filesystem::path& dataDir);
    static OpenResult open(const std::filesystem::path& dataDir, const Options& options);
    // Same semantics with nothing on disk: no file, no lock, no background thread.
    static std::unique_ptr<PrefsStore> openInMemory();

    ~PrefsStore();
    PrefsStore(const PrefsStore&) = delete;
    PrefsStore& operator=(const PrefsStore&) = delete;

    // A missing key, or a key that holds another type, reads as `def`.
    int getInt(const std::string& key, int def = 0) const;
    float getFloat(const std::string& key, float def = 0.f) const;
    std::string getString(const std::string& key, std::string def = "") const;
    bool hasKey(const std::string& key) const;

    // Each replaces any earlier value and type under the key. Returns false when the value could
    // not be saved (disk full...): the failure is logged and the value still reads back for this run.
    // A staged write returns true; should its commit fail later, the writer logs it once and
    // tries again, and the write stays staged until it is committed.
    bool setInt(const std::string& key, int value);
    bool setFloat(const std::string& key, float value);
    bool setString(const std::string& key, const std::string& value);
    bool deleteKey(const std::string& key);
    bool deleteAll();

    // Every key with its value, sorted by key: the script `dump` prints this.
    std::vector<Entry> entries() const;

    // Commits everything staged, then folds the write-ahead log back into prefs.sqlite and
    // empties it. It syncs the disk and may wait for the background writer to finish a commit, so
    // it is for scene changes and shutdown, never inside a frame.
    bool checkpoint();

    // dataDir/prefs.sqlite, or empty for an in-memory store.
    const std::filesystem::path& file() const { return m_file; }
    // The staging ring's file, or empty when writes are committed on the calling thread (an
    // in-memory store, or no ring could be made).
    const std::filesystem::path& stagingFile() const { return m_stagingFile; }

    // For tests: while held, the background writer commits nothing, so writes stay staged (a
    // write the ring cannot take is still committed, with everything staged before it).
    void holdWriter(bool held);

  private:
    class Staging;
    class Writer;
    struct Change;

    PrefsStore();
    // The frame's path, inlined into each setter; defined in store.cpp, its only user.
    inline bool submit(const Change& change);
    // A change the ring cannot take, or with no ring: committed on the caller's thread.
    [[gnu::noinline, gnu::cold]] bool commitNow(const Change& change);
    // Commits the staged changes in one transaction and then `extra` (if any); the caller holds
    // m_dbMutex. False, with the reason in `error`, when a commit failed: the staged changes stay
    // staged, and `extra` is not committed before them.
    bool commitLocked(const Change* extra, std::string& error);
    bool applyLocked(const Change& change, std::string& error);
    void noteLogFrames(int frames);
    // Checkpoints the log in SQLite's `mode`; the caller holds m_dbMutex.
    bool foldLocked(int mode, std::string& error);

    // The game's end of the staging ring (staging.h): what a write reads and writes of it, kept
    // in the store itself on a line of its own that the writer's thread never touches, so a
    // write after a frame's pause finds it beside the cache and not in a third object whose
    // line the writer had just read.
    struct RingEnd {
        char* data = nullptr;
        std::uint64_t* tail = nullptr;  // the ring's header's, in the mapped file
        std::uint64_t capacity = 0;
        std::uint64_t maxRecord = 0;  // 0 while no ring or no writer: every write is committed
        std::uint64_t half = 0;
        std::uint64_t published = 0;    // the game's copy of the tail
        std::uint64_t seenApplied = 0;  // the last `applied` it looked at
        Writer* writer = nullptr;
    };

    // What a write touches, side by side.
    alignas(64) RingEnd m_ring;
    std::unordered_map<std::string, Value> m_cache;
    std::unique_ptr<Staging> m_staging;
    std::unique_ptr<Writer> m_writer;
    std::filesystem::path m_file;
    std::filesystem::path m_stagingFile;
    // m_db and its statements are used by the writer's thread and, for what the ring cannot take,
    // by the caller's: one at a time.
    std::mutex m_dbMutex;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_upsertInt = nullptr;
    sqlite3_stmt* m_upsertFloat = nullptr;
    sqlite3_stmt* m_upsertString = nullptr;
    sqlite3_stmt* m_delete = nullptr;
    sqlite3_stmt* m_deleteAll = nullptr;
    // Commits since the last copy of the store, and how often the writer copies it.
    std::atomic<bool> m_changedSinceCopy{false};
    std::chrono::milliseconds m_copyEvery{0};
    int m_logFrames = 0;      // frames in the write-ahead log after the last commit
    bool m_logDirty = false;  // commits since the last checkpoint
    int m_lockFd = -1;

    friend struct PrefsOpener;
};

// What game code calls: the current store of this run. With no store set, reads give the default
// and writes are dropped with a warning, so a component tested without the engine still runs.
class Prefs {
  public:
    static void setCurrent(PrefsStore* store);
    static PrefsStore* current();

    static int getInt(const std::string& key, int def = 0);
    static float getFloat(const std::string& key, float def = 0.f);
    static std::string getString(const std::string& key, std::string def = "");
    static bool hasKey(const std::string& key);

    static void setInt(const std::string& key, int value);
    static void setFloat(const std::string& key, float value);
    static void setString(const std::string& key, const std::string& value);
    static void deleteKey(const std::string& key);
    static void deleteAll();
};

}  // namespace engine
