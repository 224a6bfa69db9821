// The preference store: everything the game remembers from one run to the next (coins, unlocked
// cars, volume, the player's name...), as int32, float and string values under case-sensitive keys.
//
// It lives in the data folder as one SQLite file, prefs.sqlite. Reads never touch the disk: the
// whole table is loaded into memory at open, because game code reads keys in Start() and Update()
// and a frame has no time for I/O. Every write is committed before the call returns, because the
// game writes a value the moment it changes (coins paid, a car bought) and a player who kills the
// app right after a purchase must find it there on the next start.
//
// Game code goes through the static `Prefs` facade; the engine owns the `PrefsStore`, opens it at
// start-up, calls checkpoint() at scene changes and at shutdown, and points the facade at it.
// All calls come from the main thread.
#pragma once

#include <filesystem>
#include <memory>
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
        Recovered,  // the old file was unreadable: it was moved aside and the store starts empty
        Locked,     // another game process holds this data folder; the caller prints the message and exits
        Failed,     // no store could be opened or made; the message says why
    };

    struct OpenResult {
        std::unique_ptr<PrefsStore> store;  // empty unless status is Ok or Recovered
        Status status = Status::Failed;
        std::string message;  // empty when Ok; otherwise one line fit for the console
    };

    // Opens (or creates) dataDir/prefs.sqlite, creating the folder if needed. Holds an exclusive
    // lock on dataDir/prefs.sqlite.lock until the store is destroyed.
    static OpenResult open(const std::filesystem::path& dataDir);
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
    bool setInt(const std::string& key, int value);
    bool setFloat(const std::string& key, float value);
    bool setString(const std::string& key, const std::string& value);
    bool deleteKey(const std::string& key);
    bool deleteAll();

    // Every key with its value, sorted by key: the script `dump` prints this.
    std::vector<Entry> entries() const;

    // Folds the write-ahead log back into prefs.sqlite and empties it. It syncs the disk and may
    // wait for the background checkpoint to finish, so it is for scene changes and shutdown,
    // never inside a frame.
    bool checkpoint();

    // dataDir/prefs.sqlite, or empty for an in-memory store.
    const std::filesystem::path& file() const { return m_file; }

  private:
    class Checkpointer;

    PrefsStore();
    bool write(sqlite3_stmt* stmt, const std::string& key, const char* what);
    bool exec(const char* sql, const char* what);

    std::unordered_map<std::string, Value> m_cache;
    std::filesystem::path m_file;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_upsertInt = nullptr;
    sqlite3_stmt* m_upsertFloat = nullptr;
    sqlite3_stmt* m_upsertString = nullptr;
    sqlite3_stmt* m_delete = nullptr;
    std::unique_ptr<Checkpointer> m_checkpointer;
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
