/*
 * Wraps SQLite's C calls so that a failed open, script, prepare or step becomes a StoreError with
 * SQLite's own message. A Stmt is prepared once and then reused: Run binds, Step moves to a row
 * whose columns can be read, Done finishes and resets.
 */
#include "Sqlite.h"

namespace scores::sqlite {

Database Open(const std::string& path) {
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  Database db(raw);  // closed on every path, a failed open's too
  if (rc != SQLITE_OK) throw StoreError("cannot open " + path + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory"));
  return db;
}

void Exec(sqlite3* db, const std::string& text) {
  char* error = nullptr;
  if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    // Copied before sqlite3_free releases the buffer it comes from.
    std::string message = error ? error : sqlite3_errmsg(db);
    sqlite3_free(error);
    throw StoreError("sqlite: " + message);
  }
}

Stmt::Stmt(sqlite3* db, const std::string& text) : db_(db) {
  std::string sql = text;
  // Every $ is replaced, inside string literals too: "$2" becomes "?2", which Run fills with its
  // second value.
  for (char& c : sql) {
    if (c == '$') c = '?';
  }
  if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK) {
    throw StoreError(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
  }
}

bool Stmt::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw StoreError(std::string("sqlite step: ") + sqlite3_errmsg(db_));
}

void Stmt::Done() {
  while (Step()) {
  }
  sqlite3_reset(stmt_);
}

std::string Stmt::Text(int column) {
  // The text is fetched before its length, since fetching may convert the value and change its
  // byte count.
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

std::string Stmt::Bytes(int column) {
  auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

}  // namespace scores::sqlite
