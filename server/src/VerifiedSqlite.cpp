#include <sqlite3.h>

#include <chrono>
#include <mutex>

#include "VerifiedStore.h"

namespace scores {

namespace {

class Query {
 public:
  Query(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      throw StoreError(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
  }
  ~Query() { sqlite3_finalize(stmt_); }
  Query(const Query&) = delete;
  Query& Int(int index, int64_t v) {
    sqlite3_bind_int64(stmt_, index, v);
    return *this;
  }
  Query& Blob(int index, std::string_view v) {
    sqlite3_bind_blob(stmt_, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  bool Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw StoreError(std::string("sqlite step: ") + sqlite3_errmsg(db_));
  }
  int64_t Column(int c) { return sqlite3_column_int64(stmt_, c); }
  std::string Text(int c) {
    auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, c));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, c))) : std::string();
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class VerifiedSqlite final : public VerifiedStore {
 public:
  explicit VerifiedSqlite(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StoreError("cannot open " + path + ": " + message);
    }
    sqlite3_busy_timeout(db_, 10000);
    Exec(
        "CREATE TABLE IF NOT EXISTS verified (account INTEGER NOT NULL, difficulty INTEGER NOT NULL,"
        " score INTEGER NOT NULL, death_frame INTEGER NOT NULL, record BLOB NOT NULL, proved INTEGER NOT NULL,"
        " PRIMARY KEY (account, difficulty)) WITHOUT ROWID;"
        "CREATE INDEX IF NOT EXISTS verified_board ON verified (difficulty, score DESC, proved, account);");
  }
  ~VerifiedSqlite() override { sqlite3_close(db_); }

  bool AccountExists(int32_t id) override {
    std::lock_guard lock(mutex_);
    Query q(db_, "SELECT 1 FROM accounts WHERE id = ?");
    return q.Int(1, id).Step();
  }

  bool Offer(int32_t id, int difficulty, int32_t score, int64_t deathFrame, std::string_view record) override {
    std::lock_guard lock(mutex_);
    const int64_t now =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    Query q(db_,
            "INSERT INTO verified VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (account, difficulty) DO UPDATE SET"
            " score = excluded.score, death_frame = excluded.death_frame, record = excluded.record,"
            " proved = excluded.proved WHERE excluded.score > verified.score");
    q.Int(1, id).Int(2, difficulty).Int(3, score).Int(4, deathFrame).Blob(5, record).Int(6, now);
    q.Step();
    return sqlite3_changes(db_) > 0;
  }

  std::vector<BoardLine> Top(int difficulty, int n) override {
    return Read(
        "SELECT a.name, v.score, 1 FROM verified v JOIN accounts a ON a.id = v.account WHERE v.difficulty = ?"
        " ORDER BY v.score DESC, v.proved, v.account LIMIT ?",
        difficulty, n);
  }

  std::vector<BoardLine> BoardTop(int difficulty, int n) override {
    return Read(
        "SELECT a.name, s.best, v.score = s.best FROM scores s JOIN accounts a ON a.id = s.account"
        " LEFT JOIN verified v ON v.account = s.account AND v.difficulty = s.difficulty WHERE s.difficulty = ?"
        " ORDER BY s.best DESC, s.reached, s.account LIMIT ?",
        difficulty, n);
  }

  std::string Record(int32_t id, int difficulty) override {
    std::lock_guard lock(mutex_);
    Query q(db_, "SELECT record FROM verified WHERE account = ? AND difficulty = ?");
    return q.Int(1, id).Int(2, difficulty).Step() ? q.Text(0) : std::string();
  }

 private:
  std::vector<BoardLine> Read(const char* sql, int difficulty, int n) {
    std::lock_guard lock(mutex_);
    Query q(db_, sql);
    q.Int(1, difficulty).Int(2, n);
    std::vector<BoardLine> out;
    while (q.Step()) out.push_back({q.Text(0), static_cast<int32_t>(q.Column(1)), q.Column(2) == 1});
    return out;
  }
  void Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : "unknown error";
      sqlite3_free(error);
      throw StoreError("sqlite: " + message);
    }
  }

  sqlite3* db_ = nullptr;
  std::mutex mutex_;
};

}  // namespace

std::unique_ptr<VerifiedStore> OpenVerifiedSqlite(const std::string& path) {
  return std::make_unique<VerifiedSqlite>(path);
}

}  // namespace scores
