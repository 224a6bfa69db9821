#include "platform/prefs/detail/backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

#include "platform/prefs/detail/opener.h"

namespace engine::prefs_detail {
namespace {

// How long a copy waits for a lock another connection holds (the store's own, mid-commit).
constexpr int kCopyBusyMs = 2000;

// A connection closed on every way out.
struct Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close(db); }
};

std::string sqlError(sqlite3* db, int rc) { return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc); }

// Copies every page of `from` into `to` in one step, so the copy is one consistent moment of the
// source even while another connection commits to it.
bool copyPages(sqlite3* from, sqlite3* to, std::string& error) {
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    if (!b) {
        error = sqlite3_errmsg(to);
        return false;
    }
    const int stepped = sqlite3_backup_step(b, -1);
    const int finished = sqlite3_backup_finish(b);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK) {
        error = sqlite3_errmsg(to);
        if (error.empty() || error == "not an error") error = sqlite3_errstr(stepped);
        return false;
    }
    return true;
}

// A new, empty, private file at `p`, whatever was there before (a link is removed, not followed).
bool freshPrivateFile(const std::filesystem::path& p, std::string& error) {
    for (const char* companion : {"", "-journal", "-wal", "-shm"}) {
        const std::string name = p.string() + companion;
        if (::unlink(name.c_str()) != 0 && errno != ENOENT) {
            error = "cannot remove " + name + ": " + std::strerror(errno);
            return false;
        }
    }
    if (!ensurePrivateFile(p)) {
        error = "cannot create " + p.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Opens a copy to read it: only a regular file of ours, never through a link.
PrefsOpener::Attempt checkCopy(const std::filesystem::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return PrefsOpener::fail(Trouble::Fatal, "there is none");
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return PrefsOpener::fail(Trouble::Damaged, "it is not a file of this user");
    Connection c;
    const int rc = sqlite3_open_v2(p.c_str(), &c.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK) return PrefsOpener::failSql(c.db, rc, "cannot open it");
    PrefsOpener::Attempt a = PrefsOpener::check(c.db);
    if (a.trouble != Trouble::None) return a;
    // A copy with no prefs table is not a copy of a store.
    sqlite3_stmt* st2 = nullptr;
    const bool hasTable = sqlite3_prepare_v2(c.db, "SELECT 1 FROM sqlite_schema WHERE name = 'prefs'", -1,
                                             &st2, nullptr) == SQLITE_OK &&
                          sqlite3_step(st2) == SQLITE_ROW;
    sqlite3_finalize(st2);
    if (!hasTable) return PrefsOpener::fail(Trouble::Damaged, "it holds no prefs table");
    return {};
}

std::string localTime(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}

}  // namespace

std::filesystem::path copyPath(const std::filesystem::path& file, int n) {
    return file.string() + (n == 0 ? std::string(".backup-new") : ".backup-" + std::to_string(n));
}

bool keepCopy(sqlite3* source, const std::filesystem::path& file, std::string& error) {
    const std::filesystem::path made = copyPath(file, 0);
    if (!freshPrivateFile(made, error)) return false;
    bool ok = false;
    {
        Connection to;
        const int rc =
            sqlite3_open_v2(made.c_str(), &to.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
        if (rc != SQLITE_OK) {
            error = "cannot open " + made.string() + ": " + sqlError(to.db, rc);
        } else {
            sqlite3_busy_timeout(to.db, kCopyBusyMs);
            // The copy takes the store's write-ahead mode with its pages; a copy is one file,
            // read by itself, so it goes back to a plain journal (which it syncs at commit).
            ok = copyPages(source, to.db, error) &&
                 sqlite3_exec(to.db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) == SQLITE_OK;
            if (!ok && error.empty()) error = sqlite3_errmsg(to.db);
        }
    }
    if (ok) {
        PrefsOpener::Attempt a = checkCopy(made);
        ok = a.trouble == Trouble::None;
        if (!ok) error = "the copy failed its check (" + a.reason + ")";
    }
    std::error_code ec;
    if (!ok) {
        std::filesystem::remove(made, ec);
        return false;
    }
    // Renames and links replace names, never follow them; a kill between two of them loses one
    // older copy at most, never the new one or a good one's bytes. And at every step backup-1 is
    // the newest finished copy, which is the one a restore takes: backup-1 gets a second name,
    // backup-2, before the new copy takes its first in one rename. Moving backup-1 aside instead
    // left a moment with no backup-1, and a kill then had the restore pass over the new copy
    // (still named backup-new, as an unfinished one is) for the one before it.
    for (int n = kCopies - 1; n >= 2; --n) {
        if (occupied(copyPath(file, n)))
            std::filesystem::rename(copyPath(file, n), copyPath(file, n + 1), ec);
    }
    const std::string newest = copyPath(file, 1).string(), second = copyPath(file, 2).string();
    if (occupied(newest)) {
        ::unlink(second.c_str());
        // A file system without hard links: backup-1 moves aside, and the moment comes back.
        if (::linkat(AT_FDCWD, newest.c_str(), AT_FDCWD, second.c_str(), 0) != 0)
            std::filesystem::rename(newest, second, ec);
    }
    std::filesystem::rename(made, copyPath(file, 1), ec);
    if (ec) {
        error = "cannot put the copy in place: " + ec.message();
        return false;
    }
    return true;
}

std::optional<Restored> restoreNewestCopy(const std::filesystem::path& file, std::string& skipped) {
    for (int n = 1; n <= kCopies; ++n) {
        const std::filesystem::path copy = copyPath(file, n);
        if (!occupied(copy)) continue;
        PrefsOpener::Attempt a = checkCopy(copy);
        std::string error;
        if (a.trouble == Trouble::None) {
            struct stat st {};
            ::lstat(copy.c_str(), &st);
            Connection from;
            Connection to;
            bool ok = sqlite3_open_v2(copy.c_str(), &from.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW,
                                      nullptr) == SQLITE_OK &&
                      freshPrivateFile(file, error) &&
                      sqlite3_open_v2(file.c_str(), &to.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                                      nullptr) == SQLITE_OK &&
                      copyPages(from.db, to.db, error);
            if (ok) return Restored{copy, localTime(st.st_mtime)};
            if (error.empty()) error = sqlError(to.db ? to.db : from.db, SQLITE_CANTOPEN);
            std::error_code ec;
            std::filesystem::remove(file, ec);
            a.reason = "cannot copy it back: " + error;
        }
        skipped += (skipped.empty() ? "" : "; ") + copy.filename().string() + " " + a.reason;
    }
    return std::nullopt;
}

}  // namespace engine::prefs_detail
