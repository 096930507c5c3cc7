/*
 * Keeps verified scores and their records in an SQLite database, with the same statements as the
 * PostgreSQL store. The constructor opens one connection and creates the table and its index when
 * absent. The later calls share that connection, so each takes the mutex before it prepares its
 * statement and holds it until the result is out.
 */
#include <mutex>

#include "Sqlite.h"
#include "VerifiedSql.h"
#include "VerifiedStore.h"

namespace scores {

namespace {

using sqlite::Blob;
using sqlite::Stmt;

class VerifiedSqlite final : public VerifiedStore {
 public:
  explicit VerifiedSqlite(const std::string& path) : db_(sqlite::Open(path)) {
    // A statement waits up to ten seconds for a lock held by another connection. Set first, so
    // that the schema step below waits as well.
    sqlite3_busy_timeout(db_.get(), 10000);
    sqlite::Exec(db_.get(),
                 "CREATE TABLE IF NOT EXISTS verified (account INTEGER NOT NULL, difficulty INTEGER NOT NULL,"
                 " score INTEGER NOT NULL, death_frame INTEGER NOT NULL, record BLOB NOT NULL, proved INTEGER NOT NULL,"
                 " PRIMARY KEY (account, difficulty)) WITHOUT ROWID;"
                 "CREATE INDEX IF NOT EXISTS verified_board ON verified (difficulty, score DESC, proved, account);");
  }

  bool AccountExists(int32_t id) override {
    std::lock_guard lock(mutex_);
    Stmt q(db_.get(), verified_sql::kAccountExists);
    return q.Run(id).Step();
  }

  bool Offer(int32_t id, int difficulty, int32_t score, int64_t deathFrame, std::string_view record) override {
    std::lock_guard lock(mutex_);
    Stmt q(db_.get(), verified_sql::kOffer);
    q.Run(id, difficulty, score, deathFrame, Blob{record}, verified_sql::ProvedNow()).Step();
    // The count belongs to the connection, so the mutex must still be held here. With 500 stored,
    // another offer of 500 fails the statement's WHERE, changes no row and gives false.
    return sqlite3_changes(db_.get()) > 0;
  }

  std::vector<BoardLine> Top(int difficulty, int n) override { return Read(verified_sql::kTop, difficulty, n); }

  std::vector<BoardLine> BoardTop(int difficulty, int n) override {
    return Read(verified_sql::kBoardTop, difficulty, n);
  }

  std::string Record(int32_t id, int difficulty) override {
    std::lock_guard lock(mutex_);
    Stmt q(db_.get(), verified_sql::kRecord);
    return q.Run(id, difficulty).Step() ? q.Bytes(0) : std::string();
  }

 private:
  std::vector<BoardLine> Read(const char* sql, int difficulty, int n) {
    std::lock_guard lock(mutex_);
    Stmt q(db_.get(), sql);
    q.Run(difficulty, n);
    std::vector<BoardLine> out;
    while (q.Step()) out.push_back({q.Text(0), static_cast<int32_t>(q.Int(1)), q.Int(2) == 1});
    return out;
  }
  sqlite::Database db_;
  std::mutex mutex_;
};

}  // namespace

std::unique_ptr<VerifiedStore> OpenVerifiedSqlite(const std::string& path) {
  return std::make_unique<VerifiedSqlite>(path);
}

}  // namespace scores
