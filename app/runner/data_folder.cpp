/*
 * Chooses, creates, checks and empties the folder a player's data lives in. The steps hang
 * together through the mark file: prepareDataDir puts it in the folder, and emptyDataDir later
 * demands it before it removes anything from a folder that has files. resolveDataDir only computes
 * a path and touches no disk entry, so the folder it names may not exist yet. Failures come back
 * as a return value with a message in `error`, except in reportWideDataDir, which merely logs.
 */
#include "app/runner/data_folder.h"

#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace citydrive {

namespace fs = std::filesystem;

std::optional<fs::path> resolveDataDir(const std::optional<fs::path>& given, std::string& error) {
    // Made absolute at once, so a later change of working directory can't move the folder: `saves`
    // given in /home/u becomes /home/u/saves.
    if (given) return fs::absolute(*given);
    // The XDG rules ignore a relative XDG_DATA_HOME.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "citydrive";
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset; otherwise the result would be a path relative to the working
    // directory.
    if (home && *home) return fs::path(home) / ".local" / "share" / "citydrive";
    error = "no data folder: neither XDG_DATA_HOME nor HOME is set; name one with --data-dir";
    return std::nullopt;
}

bool prepareDataDir(const fs::path& dir, std::string& error) {
    std::error_code ec;
    // True only when this call made the folder. One that was already there gives false without an
    // error, and its permissions are then left alone.
    const bool made = fs::create_directories(dir, ec);
    if (ec) {
        error = "cannot create the data folder " + dir.string() + ": " + ec.message();
        return false;
    }
    // The player's progress, records and log: a folder we make is its owner's alone.
    if (made) fs::permissions(dir, fs::perms::owner_all, ec);
    if (!fs::is_directory(dir, ec)) {
        error = "the data folder " + dir.string() + " is not a folder";
        return false;
    }
    // Made private, and never through a link: a name planted there is left as it is.
    std::string why;
    switch (engine::files::createPrivateFile(
        dir / kDataFolderMark, "This folder holds citydrive's saved progress, records and log.\n", why)) {
        case engine::files::Created::Made:
        case engine::files::Created::AlreadyThere:
            return true;
        case engine::files::Created::Failed:
            break;
    }
    error = "cannot write in the data folder " + dir.string() + " (" + why + "; is the disk full?)";
    return false;
}

void reportWideDataDir(const fs::path& dir) {
    const std::optional<unsigned> bits = engine::files::permissionBits(dir);
    // 077 masks the group and other bits: 0700 gives 0 and stays quiet, 0755 gives 055 and is
    // reported. Unreadable bits are passed over without a warning.
    if (!bits || (*bits & 077) == 0) return;
    engine::log::warningf("Data",
                          "the data folder {} lets other users in (permissions {:03o}); its files are "
                          "kept private, and chmod 700 closes the folder too",
                          dir.string(), *bits);
}

EmptyResult emptyDataDir(const fs::path& dir, std::string& error) {
    std::error_code ec;
    // A missing folder is already as empty as the caller wants, so no error is set.
    if (!fs::exists(dir, ec)) return EmptyResult::Emptied;
    if (!fs::is_directory(dir, ec)) {
        error = "--fresh-data: " + dir.string() + " is not a folder";
        return EmptyResult::Refused;
    }
    // Both sides of the comparison are resolved, so a link or a path such as /home/u/x/.. is still
    // recognised as the home folder. If resolving fails the path is empty, equals its own empty
    // root path, and is refused.
    const fs::path real = fs::weakly_canonical(dir, ec);
    const char* home = std::getenv("HOME");
    if (real == real.root_path() || (home && *home && real == fs::weakly_canonical(home, ec))) {
        error = "--fresh-data: refusing to empty " + real.string();
        return EmptyResult::Refused;
    }
    if (!fs::is_empty(dir, ec) && !fs::exists(dir / kDataFolderMark, ec)) {
        error = "--fresh-data: " + dir.string() +
                " holds files but is not a citydrive data folder (it has no " + kDataFolderMark +
                "), so it is left as it is";
        return EmptyResult::Refused;
    }
    {
        // Taking the store's lock is the one sure way to learn that no other game uses the folder.
        engine::PrefsStore::OpenResult probe = engine::PrefsStore::open(dir);
        // The probe lives only in this block, so the store is closed again before its files are
        // removed below.
        if (probe.status == engine::PrefsStore::Status::Locked) {
            error = probe.message;
            return EmptyResult::Locked;
        }
    }
    // Listed in full before the first removal, because changing a folder while iterating over it
    // leaves open which entries are seen.
    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) entries.push_back(entry.path());
    if (ec) {
        error = "--fresh-data: cannot list " + dir.string() + ": " + ec.message();
        return EmptyResult::Refused;
    }
    for (const fs::path& p : entries) {
        // A link is removed itself and not followed. The first failure stops the loop, so entries
        // removed before it stay gone.
        fs::remove_all(p, ec);
        if (ec) {
            error = "--fresh-data: cannot remove " + p.string() + ": " + ec.message();
            return EmptyResult::Refused;
        }
    }
    return EmptyResult::Emptied;
}

}  // namespace citydrive
