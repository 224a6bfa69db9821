// The per-user data folder: the preference store, the analytics and attribution records, the log.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace citydrive {

// The folder's mark: --fresh-data empties only a folder that bears it (or an empty one), so a
// mistyped --data-dir pointing at a folder of documents is refused rather than wiped.
inline constexpr const char* kDataFolderMark = ".citydrive-data";

// The headless demo's own data folder, inside the data folder.
inline constexpr const char* kDemoDataFolder = "demo";

// --data-dir when given, else $XDG_DATA_HOME/citydrive, else ~/.local/share/citydrive. Empty, with
// `error` set, when none can be found (no HOME).
std::optional<std::filesystem::path> resolveDataDir(const std::optional<std::filesystem::path>& given,
                                                    std::string& error);

// Creates the folder when missing and puts the mark in it.
bool prepareDataDir(const std::filesystem::path& dir, std::string& error);

// Logs a warning when the folder lets other users in: one we made is its owner's alone, so a wider
// one was opened since, or made by someone else.
void reportWideDataDir(const std::filesystem::path& dir);

enum class EmptyResult { Emptied, Locked, Refused };
// Removes everything in the folder. Refused (with `error` saying why) for the file-system root, the
// home folder, a file, and a folder that holds files but not the mark; Locked when a running game
// holds the folder.
EmptyResult emptyDataDir(const std::filesystem::path& dir, std::string& error);

}  // namespace citydrive
