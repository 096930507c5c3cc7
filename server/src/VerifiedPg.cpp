// The verified board on PostgreSQL: the table `verified` beside the accounts
// and scores of PgStore, through a connection of its own, so that a replay's
// write never waits for one of the game protocol's pooled connections.
#include <libpq-fe.h>

#include <mutex>

#include "Pg.h"
#include "VerifiedSql.h"
#include "VerifiedStore.h"

namespace scores {

namespace {

class VerifiedPg final : public VerifiedStore {
 public:
  explicit VerifiedPg(const std::string& conninfo) : pg_(pg::Connect(conninfo, " for the verified board")) {
    Exec("SET client_min_messages = warning");
    // Several processes may start on one database at once: one creates.
    Exec("BEGIN");
    Exec("SELECT pg_advisory_xact_lock(4711026)");
    Exec(
        "CREATE TABLE IF NOT EXISTS verified (account integer NOT NULL REFERENCES accounts (id),"
        " difficulty smallint NOT NULL, score integer NOT NULL, death_frame bigint NOT NULL,"
        " record bytea NOT NULL, proved bigint NOT NULL, PRIMARY KEY (account, difficulty));"
        "CREATE INDEX IF NOT EXISTS verified_board ON verified (difficulty, score DESC, proved, account)");
    Exec("COMMIT");
  }
  VerifiedPg(const VerifiedPg&) = delete;

  bool AccountExists(int32_t id) override {
    std::lock_guard lock(mutex_);
    const std::string a = std::to_string(id);
    return Run("account", verified_sql::kAccountExists, {a}).Rows() > 0;
  }

  bool Offer(int32_t id, int difficulty, int32_t score, int64_t deathFrame, std::string_view record) override {
    std::lock_guard lock(mutex_);
    const std::string a = std::to_string(id), d = std::to_string(difficulty), s = std::to_string(score),
                      f = std::to_string(deathFrame), r(record), p = std::to_string(verified_sql::ProvedNow());
    return Run("offer", verified_sql::kOffer, {a, d, s, f, r, p}, 4).Changed() > 0;
  }

  std::vector<BoardLine> Top(int difficulty, int n) override { return Lines(verified_sql::kTop, difficulty, n); }

  std::vector<BoardLine> BoardTop(int difficulty, int n) override {
    return Lines(verified_sql::kBoardTop, difficulty, n);
  }

  std::string Record(int32_t id, int difficulty) override {
    std::lock_guard lock(mutex_);
    const std::string a = std::to_string(id), d = std::to_string(difficulty);
    pg::Result r = Run("record", verified_sql::kRecord, {a, d}, -1, true);
    return r.Rows() > 0 ? r.Text(0, 0) : std::string();
  }

 private:
  std::vector<BoardLine> Lines(const char* sql, int difficulty, int n) {
    std::lock_guard lock(mutex_);
    const std::string d = std::to_string(difficulty), limit = std::to_string(n);
    pg::Result r = Run("top", sql, {d, limit});
    std::vector<BoardLine> out;
    for (int row = 0; row < r.Rows(); ++row)
      out.push_back({r.Text(row, 0), static_cast<int32_t>(r.Int(row, 1)), r.Int(row, 2) == 1});
    return out;
  }

  // One statement with text parameters, but `binary` (an index, or -1) sent
  // as bytes: the record. `binaryResult`: the columns come back as bytes. A
  // connection the server dropped (a restart) is made again first.
  pg::Result Run(const char* what, const char* sql, std::vector<std::string> values, int binary = -1,
                 bool binaryResult = false) {
    if (PQstatus(pg_.get()) != CONNECTION_OK) PQreset(pg_.get());
    std::vector<const char*> params;
    std::vector<int> lengths, formats;
    for (size_t i = 0; i < values.size(); ++i) {
      params.push_back(values[i].data());
      lengths.push_back(static_cast<int>(values[i].size()));
      formats.push_back(static_cast<int>(i) == binary ? 1 : 0);
    }
    return pg::Check(pg_.get(),
                     PQexecParams(pg_.get(), sql, static_cast<int>(values.size()), nullptr, params.data(),
                                  lengths.data(), formats.data(), binaryResult ? 1 : 0),
                     std::string("verified board, ") + what);
  }

  void Exec(const char* sql) { pg::Check(pg_.get(), PQexec(pg_.get(), sql), "verified board, schema"); }

  pg::Connection pg_;
  std::mutex mutex_;
};

}  // namespace

std::unique_ptr<VerifiedStore> OpenVerifiedPostgres(const std::string& conninfo) {
  return std::make_unique<VerifiedPg>(conninfo);
}

}  // namespace scores
