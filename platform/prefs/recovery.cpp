#include <sqlite3.h>

#include <ctime>
#include <system_error>

#include "platform/prefs/detail/opener.h"
#include "platform/prefs/detail/statement.h"

namespace engine {

using namespace prefs_detail;

namespace {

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

}  // namespace

bool prefs_detail::occupied(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::symlink_status(p, ec).type() != std::filesystem::file_type::not_found && !ec;
}

bool prefs_detail::damagedCode(int rc) {
    switch (rc & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_FORMAT:
            return true;
        default:
            return false;
    }
}

// Is this file ours and whole? Read-only checks, so a damaged file keeps its bytes.
//
// The full check, not the quick one: a key changed in place leaves every page whole, and only the
// full check sees that the rows are then out of order; kept, such a store takes a write of the
// changed key as a second row that no read finds. The full check costs little more at open
// (prefs_bench's BM_OpenAndClose: 0.15 ms at 100 keys, 1.1 ms at 10,000, 8.5 ms at 100,000, against
// 0.25, 0.9 and 6.6 ms for the quick one), and the store is opened once a run.
PrefsOpener::Attempt PrefsOpener::check(sqlite3* db) {
    int rc = SQLITE_OK;
    // One complaint is enough to know the file is damaged; the check stops there.
    std::optional<std::string> verdict = pragmaText(db, "PRAGMA integrity_check(1)", rc);
    if (!verdict) return failSql(db, rc, "integrity_check failed");
    if (*verdict != "ok") return fail(Trouble::Damaged, "integrity_check says: " + *verdict);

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
PrefsOpener::Attempt PrefsOpener::inspect(const std::filesystem::path& file) {
    if (!occupied(file)) return {};
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    Attempt a = rc == SQLITE_OK ? check(db) : failSql(db, rc, "cannot open it");
    // Some checks need write access to the -shm index; the read-write open settles those.
    const bool needsWrite = (sqlite3_errcode(db) & 0xff) == SQLITE_READONLY;
    sqlite3_close(db);
    return needsWrite ? Attempt{} : a;
}

// Renames the file and its -wal and -shm companions to prefs.sqlite.corrupt-YYYYMMDD-HHMMSS
// (plus -2, -3... if that name is taken). Never deletes: the player's progress may still be
// recoverable by hand.
std::optional<std::filesystem::path> PrefsOpener::moveAside(const std::filesystem::path& file,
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

}  // namespace engine
