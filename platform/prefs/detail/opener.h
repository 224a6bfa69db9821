// Private to platform/prefs: the steps of opening a store, and what is done with a damaged one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/prefs.h"
#include "platform/prefs/detail/common.h"

namespace engine {

namespace prefs_detail {

// What a failed open means for the file: a damaged one is moved aside and replaced; anything else
// (no permission, a read-only folder, an I/O error, out of memory, disk full, a lock held by a
// foreign program) leaves the file alone, because the file itself may be fine: moving the
// player's progress aside over a permission error loses it as surely as damage would.
enum class Trouble { None, Damaged, Fatal };

// Only what SQLite itself calls damage: a malformed file, or one that is not a database.
bool damagedCode(int rc);

// Whether anything, even a dangling link, has the name.
bool occupied(const std::filesystem::path& p);

// Creates the file, empty and private, unless it exists; SQLite gives its -wal and -shm files the
// mode of the database file. False, with errno, when it can be neither found nor made.
bool ensurePrivateFile(const std::filesystem::path& p);

}  // namespace prefs_detail

// The steps of opening, kept out of the public header.
struct PrefsOpener {
    struct Attempt {
        prefs_detail::Trouble trouble = prefs_detail::Trouble::None;
        std::string reason;
    };

    static Attempt fail(prefs_detail::Trouble t, std::string reason) { return {t, std::move(reason)}; }
    static Attempt failSql(sqlite3* db, int rc, const std::string& what);

    // Everything a store of either kind needs once its connection is open: the table, the cache
    // and the prepared statements.
    static Attempt prepare(PrefsStore& s);
    static Attempt load(PrefsStore& s);

    // Is this file ours and whole? Read-only checks, so a damaged file keeps its bytes.
    static Attempt check(sqlite3* db);
    // Looks at an existing file through a read-only connection first: a read-write one would
    // already "repair" what it does not understand (it deletes a log it cannot parse, for one),
    // and the bytes of a damaged file are what someone may want to rescue later.
    static Attempt inspect(const std::filesystem::path& file);
    // Opens the file with the settings the store runs on. On trouble the connection is closed
    // again and the store is left empty.
    static Attempt attach(PrefsStore& s);
    static Attempt configure(PrefsStore& s);
    // Maps the staging ring and commits what a killed run left in it, then starts the writer.
    // Without a ring every write is committed on the caller's thread, as in an in-memory store.
    // `replaced` is the identity of a damaged file this one took the place of: what its ring
    // staged is replayed over this one.
    static void stage(PrefsStore& s, const std::filesystem::path& dataDir, const PrefsStore::Options& options,
                      const std::optional<prefs_detail::FileIdentity>& replaced);
    // Stops the writer, commits what is staged and closes the connection; `closing` (the store's
    // own end, not a failed open) also keeps a copy of the store.
    static void detach(PrefsStore& s, bool closing = false);
    // Renames the file and its -wal and -shm companions to prefs.sqlite.corrupt-YYYYMMDD-HHMMSS
    // (plus -2, -3... if that name is taken). Never deletes: the player's progress may still be
    // recoverable by hand.
    static std::optional<std::filesystem::path> moveAside(const std::filesystem::path& file,
                                                          std::string& error);
    // A second game process on the same data folder would be a second writer: each would keep
    // its own cache and overwrite the other's coins. SQLite's own locks only serialise the
    // commits, so one process holds flock on a file beside the store for its whole life; the
    // kernel drops it when that process dies, however it dies.
    static bool lock(PrefsStore& s, const std::filesystem::path& dataDir, PrefsStore::OpenResult& result);
};

}  // namespace engine
