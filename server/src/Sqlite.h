#pragma once
// What the two SQLite back ends (the scores and the verified board) share:
// opening a file, running a script, and prepared statements.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Store.h"

namespace scores::sqlite {

// A database handle that closes itself, the last of what uses it: a
// statement still open keeps it until the statement is finalized.
struct Close {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, Close>;

// Opens (or creates) the database at `path` for use by one thread at a time.
Database Open(const std::string& path);

// Runs every statement of `text`.
void Exec(sqlite3* db, const std::string& text);

// Bytes bound as a BLOB rather than as text.
struct Blob {
  std::string_view bytes;
};

// A prepared statement, kept for reuse. The text may number its parameters
// as the PostgreSQL back end does ($1, $2 ...).
class Stmt {
 public:
  Stmt(sqlite3* db, const std::string& text);
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  ~Stmt() { sqlite3_finalize(stmt_); }

  // Binds the values to the parameters in order, ready for Step.
  template <class... Values>
  Stmt& Run(const Values&... values) {
    sqlite3_reset(stmt_);
    int index = 0;
    (Bind(++index, values), ...);
    return *this;
  }
  // True with a row to read, false once there are no more.
  bool Step();
  // Steps to the end and makes the statement ready for the next Run.
  void Done();
  bool IsNull(int column) { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
  std::string Text(int column);
  std::string Bytes(int column);

 private:
  void Bind(int index, int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
  void Bind(int index, int32_t value) { sqlite3_bind_int64(stmt_, index, value); }
  void Bind(int index, std::string_view value) {
    sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  }
  void Bind(int index, Blob value) {
    sqlite3_bind_blob(stmt_, index, value.bytes.data(), static_cast<int>(value.bytes.size()), SQLITE_TRANSIENT);
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace scores::sqlite
