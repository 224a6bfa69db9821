/*
 * Runs one SQL statement and hands back the first column of its first row as text.
 */
#include "platform/prefs/detail/statement.h"

namespace engine::prefs_detail {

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
    // No row gives an empty string; only an error gives null.
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
    return rc == SQLITE_OK ? std::optional<std::string>(std::string()) : std::nullopt;
}

}  // namespace engine::prefs_detail
