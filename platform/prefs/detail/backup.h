// Private to platform/prefs: the last good copies of the store, and putting one back.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

struct sqlite3;

namespace engine::prefs_detail {

// How many copies are kept: prefs.sqlite.backup-1 (the newest) to -3.
inline constexpr int kCopies = 3;

// Copy `n` (1 the newest) of `file`; 0 names the copy being made.
std::filesystem::path copyPath(const std::filesystem::path& file, int n);

// Copies the database of `source` with SQLite's online backup API into a new file beside `file`,
// checks the copy with the full check, and only then makes it the newest copy, the older ones
// moving down and the oldest going. A copy that fails (a full disk, a kill, damage in the source)
// leaves the older copies as they were. False, with the reason.
bool keepCopy(sqlite3* source, const std::filesystem::path& file, std::string& error);

struct Restored {
    std::filesystem::path from;  // the copy put back
    std::string when;            // when it was made, local time
};

// Puts the newest good copy of `file` in its place (the file must not exist): each copy is
// checked first, and a damaged one is passed over for the next older. Nothing when none is good;
// `skipped` says which copies were passed over and why.
std::optional<Restored> restoreNewestCopy(const std::filesystem::path& file, std::string& skipped);

}  // namespace engine::prefs_detail
