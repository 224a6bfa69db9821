// Private to platform/prefs: a prepared SQLite statement that finalizes itself.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <optional>
#include <string>

namespace engine::prefs_detail {

class Statement {
  public:
    Statement(sqlite3* db, const char* sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return m_rc == SQLITE_OK && m_stmt != nullptr; }
    int rc() const { return m_rc; }
    int step() { return m_rc = sqlite3_step(m_stmt); }
    sqlite3_stmt* get() const { return m_stmt; }
    std::string text(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, col)))
                 : std::string();
    }

  private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

// The first row of a pragma that answers with one text value.
std::optional<std::string> pragmaText(sqlite3* db, const char* sql, int& rc);

}  // namespace engine::prefs_detail
