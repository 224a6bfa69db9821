// Private to platform/prefs: what every part of the preference store shares. Only the .cpp
// files of this folder include the headers of detail/.
//
// Where each part lives: the SQLite statement wrapper in statement.cpp; the staging ring and
// where its file goes in staging.cpp; the background writer in writer.cpp; opening a store (the
// lock, the connection's settings, the cache, the ring's replay) in opener.cpp, and what it does
// with a damaged file in recovery.cpp; the last good copies and their restore in backup.cpp; the
// store's reads, writes and commits, and the `Prefs` facade, in store.cpp.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string_view>

#include "platform/prefs.h"

namespace engine {

namespace prefs_detail {

inline constexpr std::string_view kTag = "Prefs";
inline constexpr const char* kFileName = "prefs.sqlite";
inline constexpr const char* kLockName = "prefs.sqlite.lock";

// The store's files hold the player's progress: readable by the owner only, and never reached
// through a symbolic link planted in their place.
inline constexpr mode_t kPrivateFile = 0600;

// flock(fd, LOCK_EX | LOCK_NB), tried again for a moment: the start of another game holds a lock
// it does not own for a few microseconds while it looks for stale staging rings, and that must not
// read as a game running. After that moment the tries go on for as long as `passingBy` says the
// holder is such a look and not a game (a loaded machine can stop the looking process in the
// middle for longer than any moment), up to a few seconds, so that no open ever hangs on a holder
// it misjudged. 0, or the errno of the last try.
int lockSoon(int fd, bool (*passingBy)(int fd));

// For lockSoon: the holder of a data folder's lock is passing by unless the lock file names a
// living process (a game writes its own into the file as soon as it holds the lock; a killed
// game leaves a dead one).
bool noLivingGameNamed(int lockFd);
// For lockSoon: the holder of a staging ring's lock is always passing by, as the ring's name is
// its folder's and the caller holds that folder's lock already.
inline bool anyHolder(int) { return true; }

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

}  // namespace prefs_detail

// One change the game made, pointing at the caller's strings (or, read back, at a Record's).
struct PrefsStore::Change {
    enum class Op : std::uint8_t { SetInt = 1, SetFloat = 2, SetString = 3, Delete = 4, DeleteAll = 5 };
    Op op = Op::SetInt;
    std::string_view key;
    std::int64_t number = 0;  // the int, or the float's bits
    std::string_view text;
};

}  // namespace engine
