// The shared back end: PostgreSQL, reached through libpq with statements
// prepared once per connection. Any number of service processes may use one
// database: the score row is raised by one conditional upsert, the bucket
// counts change in the same statement, and rows are locked in one order
// (score row first, then counts by level and bucket, then the top's version),
// so writers never deadlock.
#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "GroupQueue.h"
#include "Listing.h"
#include "Names.h"
#include "Pg.h"
#include "Pool.h"
#include "Sql.h"
#include "Store.h"
#include "TopCache.h"
#include "Transaction.h"

namespace scores {

namespace {

using pg::Result;

const char* const kMigrations[] = {
    "CREATE TABLE accounts (id integer PRIMARY KEY, name text NOT NULL, name_key text NOT NULL UNIQUE,"
    " created bigint NOT NULL);"
    "CREATE SEQUENCE reached_seq;"
    "CREATE TABLE scores (account integer NOT NULL REFERENCES accounts (id), difficulty smallint NOT NULL,"
    " best integer NOT NULL, prev integer, reached bigint NOT NULL, PRIMARY KEY (account, difficulty));"
    "CREATE INDEX scores_board ON scores (difficulty, best DESC, reached, account);"
    "CREATE TABLE buckets (difficulty smallint NOT NULL, level smallint NOT NULL, bucket integer NOT NULL,"
    " n bigint NOT NULL, PRIMARY KEY (difficulty, level, bucket));",
    "CREATE TABLE board_versions (difficulty smallint PRIMARY KEY, version bigint NOT NULL);"
    "INSERT INTO board_versions VALUES (0, 0), (1, 0), (2, 0);",
    // Names compared by their skeleton; FillSkeletons completes this step.
    "ALTER TABLE accounts ADD COLUMN skeleton text NOT NULL DEFAULT '',"
    " ADD COLUMN twin integer NOT NULL DEFAULT 0;",
    // Registrations per address group and hour, counted for every process.
    "CREATE TABLE register_counts (address text NOT NULL, hour bigint NOT NULL, n integer NOT NULL,"
    " PRIMARY KEY (address, hour));"
    "CREATE INDEX register_counts_hour ON register_counts (hour);",
};
constexpr int64_t kSkeletonStep = 2;

struct Statement {
  const char* name;
  std::string text;
};

std::vector<Statement> Statements() {
  return {
      {"own", sql::OwnQuery(sql::LateralPlaceExpr)},
      {"own_unless_raised", sql::OwnUnlessRaisedQuery(sql::LateralPlaceExpr)},
      {"top", sql::TopQuery()},
      {"place", sql::PlaceQuery(sql::LateralPlaceExpr)},
      {"insert_account",
       "INSERT INTO accounts (id, name, name_key, skeleton, created) VALUES ($1, $2, $3, $4, $5) "
       "ON CONFLICT DO NOTHING RETURNING id"},
      {"key_taken", "SELECT 1 FROM accounts WHERE skeleton = $1"},
      {"known_accounts", "SELECT id FROM accounts WHERE id = ANY($1::integer[])"},
      {"name_of", "SELECT name FROM accounts WHERE id = $1"},
      // One more registration of address $1 in hour $2, unless it has made
      // $3 already (then no row): the row's lock orders the processes.
      {"count_registration",
       "INSERT INTO register_counts (address, hour, n) VALUES ($1, $2, 1) ON CONFLICT (address, hour) "
       "DO UPDATE SET n = register_counts.n + 1 WHERE register_counts.n < $3 RETURNING n"},
      {"sweep_counts", "DELETE FROM register_counts WHERE hour < $1"},
      // The raises of a group at difficulty $1 in one statement: accounts $2
      // with scores $3 (one each), the count changes of them all summed per
      // bucket, and the top's version when $4 says one may enter it. Rows
      // are locked in one order whatever the group (score rows by account,
      // then counts by level and bucket, then the version), as the single
      // raise does, so that groups and single raises never deadlock.
      {"raise_many",
       "WITH i AS (SELECT * FROM unnest($2::integer[], $3::integer[]) AS t (account, score)), "
       "up AS (INSERT INTO scores (account, difficulty, best, prev, reached) "
       "SELECT account, $1, score, NULL, nextval('reached_seq') FROM i ORDER BY account "
       "ON CONFLICT (account, difficulty) DO UPDATE SET prev = scores.best, best = excluded.best, "
       "reached = excluded.reached WHERE scores.best < excluded.best RETURNING prev, best), "
       "d AS (SELECT g.l, x.b, SUM(x.n) AS n FROM up CROSS JOIN generate_series(0, " +
           std::to_string(sql::kLevels - 1) + ") AS g (l) CROSS JOIN LATERAL (VALUES (up.best >> (" +
           std::to_string(sql::kBits) + " * g.l), 1), (up.prev >> (" + std::to_string(sql::kBits) +
           " * g.l), -1)) AS x (b, n) WHERE x.b IS NOT NULL AND (up.prev IS NULL OR (up.prev >> (" +
           std::to_string(sql::kBits) + " * g.l)) <> (up.best >> (" + std::to_string(sql::kBits) +
           " * g.l))) GROUP BY g.l, x.b HAVING SUM(x.n) <> 0), "
           "c AS (INSERT INTO buckets (difficulty, level, bucket, n) SELECT $1, d.l, d.b, d.n FROM d ORDER BY d.l, d.b "
           "ON CONFLICT (difficulty, level, bucket) DO UPDATE SET n = buckets.n + excluded.n RETURNING 1), "
           "v AS (UPDATE board_versions SET version = version + 1 "
           "WHERE difficulty = $1 AND $4::boolean AND (SELECT count(*) FROM c) > 0 RETURNING 1) "
           "SELECT (SELECT count(*) FROM up), (SELECT count(*) FROM v)"},
      // A raise in one statement: the one conditional upsert (prev keeps the
      // best it replaced; an unknown account fails on the foreign key), the
      // count changes it implies at each level where its bucket moved (in
      // the order of level and bucket), and, when $4 says the best may enter
      // the top and the score row did change, the top's version. Each step
      // reads the one before, so the rows are locked in that order.
      {"raise",
       "WITH up AS (INSERT INTO scores (account, difficulty, best, prev, reached) "
       "VALUES ($1, $2, $3, NULL, nextval('reached_seq')) "
       "ON CONFLICT (account, difficulty) DO UPDATE SET prev = scores.best, best = excluded.best, "
       "reached = excluded.reached WHERE scores.best < excluded.best RETURNING prev, best), "
       "d AS (SELECT g.l, x.b, x.n FROM up CROSS JOIN generate_series(0, " +
           std::to_string(sql::kLevels - 1) + ") AS g (l) CROSS JOIN LATERAL (VALUES (up.best >> (" +
           std::to_string(sql::kBits) + " * g.l), 1), (up.prev >> (" + std::to_string(sql::kBits) +
           " * g.l), -1)) AS x (b, n) WHERE x.b IS NOT NULL AND (up.prev IS NULL OR (up.prev >> (" +
           std::to_string(sql::kBits) + " * g.l)) <> (up.best >> (" + std::to_string(sql::kBits) +
           " * g.l)))), "
           "c AS (INSERT INTO buckets (difficulty, level, bucket, n) SELECT $2, d.l, d.b, d.n FROM d ORDER BY d.l, d.b "
           "ON CONFLICT (difficulty, level, bucket) DO UPDATE SET n = buckets.n + excluded.n RETURNING 1), "
           "v AS (UPDATE board_versions SET version = version + 1 "
           "WHERE difficulty = $2 AND $4::boolean AND (SELECT count(*) FROM c) > 0 RETURNING 1) "
           "SELECT (SELECT count(*) FROM up), (SELECT count(*) FROM v)"},
  };
}

class Conn {
 public:
  explicit Conn(const std::string& conninfo) : pg_(pg::Connect(conninfo)) { Exec("SET client_min_messages = warning"); }
  Conn(const Conn&) = delete;

  // Readies a pooled connection. With relaxed raises its commits do not wait
  // for the flush: the raises, which the game posts again with every list
  // request, so that one lost in a crash of the database comes back by
  // itself; registrations set the server's own setting back for their
  // transaction. Otherwise every commit is as durable as the server's setting.
  void Prepare(bool relaxedRaises) {
    if (relaxedRaises) Exec("SET synchronous_commit = off");
    for (const Statement& s : Statements()) Check(PQprepare(pg_.get(), s.name, s.text.c_str(), 0, nullptr), s.name);
  }

  void Exec(const char* text) { Check(PQexec(pg_.get(), text), text); }
  void Rollback() noexcept { PQclear(PQexec(pg_.get(), "ROLLBACK")); }

  template <class... Values>
  Result Run(const char* statement, const Values&... values) {
    std::string texts[] = {Text(values)...};
    const char* params[sizeof...(Values) + 1];
    for (size_t i = 0; i < sizeof...(Values); ++i) params[i] = texts[i].c_str();
    return Check(PQexecPrepared(pg_.get(), statement, sizeof...(Values), params, nullptr, nullptr, 0), statement);
  }

  // Runs `body`, one statement, again when PostgreSQL picks it as the loser
  // of a serialization conflict or deadlock.
  template <class F>
  auto Retrying(F&& body) {
    for (int attempt = 0;; ++attempt) {
      try {
        return body();
      } catch (const pg::Error& e) {
        if ((e.sqlstate == "40001" || e.sqlstate == "40P01") && attempt < 5) continue;
        throw;
      }
    }
  }

  // Runs `body` in a transaction; retried when PostgreSQL picks it as the
  // loser of a serialization conflict or deadlock.
  template <class F>
  auto Transaction(F&& body) {
    for (int attempt = 0;; ++attempt) {
      try {
        scores::Transaction transaction(*this, "BEGIN");
        auto result = body();
        transaction.Commit();
        return result;
      } catch (const pg::Error& e) {
        if ((e.sqlstate == "40001" || e.sqlstate == "40P01") && attempt < 5) continue;
        throw;
      }
    }
  }

  bool Broken() const { return PQstatus(pg_.get()) != CONNECTION_OK; }

  // The raises of a group, inside its transaction: one statement per
  // difficulty (in the order of difficulty), so that the hot count rows are
  // locked once per group rather than once per raise. Every account must
  // exist. Throws when it fails.
  struct RaiseArgs {
    int32_t id;
    int difficulty;
    int32_t score;
    bool mayEnter;
  };
  void RaiseMany(const std::vector<RaiseArgs>& raises) {
    // One score per account and difficulty, the highest: a row may change
    // once in a statement.
    std::map<std::pair<int, int32_t>, int32_t> best;
    bool mayEnter[3] = {false, false, false};
    for (const RaiseArgs& r : raises) {
      int32_t& b = best.try_emplace({r.difficulty, r.id}, r.score).first->second;
      b = std::max(b, r.score);
      if (r.difficulty >= 0 && r.difficulty < 3) mayEnter[r.difficulty] |= r.mayEnter;
    }
    for (int difficulty = 0; difficulty < 3; ++difficulty) {
      std::string ids = "{", scores = "{";
      for (auto it = best.lower_bound({difficulty, INT32_MIN}); it != best.end() && it->first.first == difficulty;
           ++it) {
        if (ids.size() > 1) ids += ',', scores += ',';
        ids += std::to_string(it->first.second);
        scores += std::to_string(it->second);
      }
      if (ids.size() == 1) continue;
      Run("raise_many", difficulty, ids + "}", scores + "}", mayEnter[difficulty]);
    }
  }

  // Raises the best; false when it was not higher. `mayEnter`: the best may
  // enter the top, whose version then goes up.
  bool Raise(int32_t id, int difficulty, int32_t score, bool mayEnter) {
    return Run("raise", id, difficulty, score, mayEnter).Int(0, 0) > 0;
  }

  void Migrate() {
    Transaction([&] {
      Exec("SELECT pg_advisory_xact_lock(4711020)");  // one migrating process at a time
      Exec("CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)");
      Result r = Check(PQexec(pg_.get(), "SELECT COALESCE(MAX(version), 0) FROM schema_version"), "version");
      int64_t applied = r.Int(0, 0), total = static_cast<int64_t>(std::size(kMigrations));
      if (applied > total) throw StoreError("database is from a newer gyrotube-scores");
      for (int64_t i = applied; i < total; ++i) {
        Exec(kMigrations[i]);
        if (i == kSkeletonStep) FillSkeletons();
      }
      Exec(("DELETE FROM schema_version; INSERT INTO schema_version VALUES (" + std::to_string(total) + ")").c_str());
      return 0;
    });
  }

 private:
  void FillSkeletons() {
    Result all = Check(PQexec(pg_.get(), "SELECT id, name FROM accounts ORDER BY created, id"), "skeletons");
    std::vector<std::pair<int32_t, std::string>> accounts;
    for (int row = 0; row < all.Rows(); ++row) {
      accounts.emplace_back(static_cast<int32_t>(all.Int(row, 0)), all.Text(row, 1));
    }
    Check(
        PQprepare(pg_.get(), "set_skeleton", "UPDATE accounts SET skeleton = $1, twin = $2 WHERE id = $3", 0, nullptr),
        "set_skeleton");
    for (const SkeletonRow& row : SkeletonsOf(accounts)) Run("set_skeleton", row.skeleton, row.twin, row.id);
    Exec("DEALLOCATE set_skeleton");
    Exec("CREATE UNIQUE INDEX accounts_skeleton ON accounts (skeleton, twin)");
  }

  static std::string Text(const std::string& v) { return v; }
  static std::string Text(std::string_view v) { return std::string(v); }
  static std::string Text(int64_t v) { return std::to_string(v); }
  static std::string Text(int32_t v) { return std::to_string(v); }
  static std::string Text(bool v) { return v ? "true" : "false"; }

  Result Check(PGresult* raw, const char* what) { return pg::Check(pg_.get(), raw, what); }

  pg::Connection pg_;
};

class PgStore final : public Store {
  // Runs `body` on a pooled connection.
  template <class F>
  auto Use(F&& body) {
    auto conn = pool_.Take();
    try {
      return body(*conn);
    } catch (...) {
      if (conn->Broken()) conn.Discard();  // a fresh connection is made at the next request
      throw;
    }
  }

 public:
  explicit PgStore(const PostgresOptions& options)
      : top_(std::chrono::milliseconds(options.topRefreshMs)),
        pool_(options.connections,
              [conninfo = options.conninfo, relaxed = options.relaxedRaises] {
                auto conn = std::make_unique<Conn>(conninfo);
                conn->Prepare(relaxed);
                return conn;
              }),
        queue_(options.groupMax) {
    Conn first(options.conninfo);
    first.Migrate();
    for (int i = 0; i < std::max(1, options.committers); ++i)
      committers_.emplace_back([this, options] { Committer(options); });
  }
  ~PgStore() override {
    // The raises still queued are written and answered first.
    queue_.Stop();
    for (std::thread& committer : committers_) committer.join();
  }

  bool SharedLimit() const override { return true; }

  // A registration joins the committer's next group, and is answered once
  // the group is durable.
  void Register(std::string_view name, std::string_view skeleton, int difficulty, int32_t score, RegisterLimit limit,
                Then<Registration> then) override {
    try {
      CheckDifficulty(difficulty);
    } catch (const StoreError&) {
      auto failure = std::current_exception();
      return then([&]() -> Registration { std::rethrow_exception(failure); });
    }
    auto job = std::make_unique<Job>();
    job->kind = Job::Kind::Register;
    job->name = name, job->key = NameKey(name), job->skeleton = skeleton;
    job->address = limit.address, job->perHour = limit.perHour;
    job->raise = {0, difficulty, score, false};
    job->done = [then = std::move(then)](Job& j) {
      then([&]() -> Registration {
        if (j.failure) std::rethrow_exception(j.failure);
        return j.registration;
      });
    };
    queue_.Push(std::move(job));
  }

  // A raise of an account's best, or a first best at a difficulty (of an
  // id that may not exist), joins the committer's next group, and the
  // board is read once it is durable.
  void List(int32_t id, int difficulty, int32_t score, int top, Then<std::optional<Board>> then) override {
    std::optional<Board> board;
    std::exception_ptr failure;
    bool first = false;
    try {
      CheckDifficulty(difficulty);
      Use([&](Conn& conn) {
        Result r = conn.Run("own_unless_raised", id, difficulty, score);
        first = r.Rows() == 0;
        if (first || r.IsNull(0, 1)) return 0;  // to be raised first
        const Own own{static_cast<int32_t>(r.Int(0, 0)), r.Int(0, 1), r.Int(0, 2)};
        board = MakeBoard(conn, own, difficulty, top);
        return 0;
      });
    } catch (const StoreError&) {
      failure = std::current_exception();
    }
    if (!board && !failure) {
      auto job = std::make_unique<Job>();
      job->kind = first ? Job::Kind::First : Job::Kind::Raise;
      job->raise = {id, difficulty, score, false};
      job->done = [this, id, difficulty, top, then = std::move(then)](Job& j) {
        then([&]() -> std::optional<Board> {
          if (j.failure) std::rethrow_exception(j.failure);
          if (!j.known) return std::nullopt;
          return Use([&](Conn& conn) {
            auto own = ReadOwn(conn, id, difficulty);
            if (!own) throw StoreError("score row vanished");
            return MakeBoard(conn, *own, difficulty, top);
          });
        });
      };
      return queue_.Push(std::move(job));
    }
    then([&]() -> std::optional<Board> {
      if (failure) std::rethrow_exception(failure);
      return std::move(board);
    });
  }

  std::optional<std::string> NameOf(int32_t id) override {
    return Use([&](Conn& conn) -> std::optional<std::string> {
      Result r = conn.Run("name_of", id);
      if (r.Rows() == 0) return std::nullopt;
      return r.Text(0, 0);
    });
  }

  int64_t Place(int difficulty, int32_t score) override {
    return Use([&](Conn& conn) { return conn.Run("place", score, difficulty).Int(0, 0); });
  }

  bool Healthy() override {
    try {
      return Use([&](Conn& conn) {
        conn.Exec("SELECT 1");
        return true;
      });
    } catch (const std::exception&) {
      return false;
    }
  }

 private:
  // The account's best and place; nullopt when it has none at this difficulty.
  std::optional<Own> ReadOwn(Conn& conn, int32_t id, int difficulty) {
    Result r = conn.Run("own", id, difficulty);
    if (r.Rows() == 0) return std::nullopt;
    return Own{static_cast<int32_t>(r.Int(0, 0)), r.Int(0, 1), r.Int(0, 2)};
  }

  Board MakeBoard(Conn& conn, const Own& own, int difficulty, int top) {
    return BoardOf(top_, own, difficulty, top, [&] { return ReadTop(conn, difficulty); });
  }

  // A write waiting for its group, and then its outcome.
  struct Job {
    // Raise: of an account's best; First: a first best at a difficulty,
    // for an id that may not exist.
    enum class Kind { Raise, First, Register } kind = Kind::Raise;
    Conn::RaiseArgs raise{};                   // a registration's has its first best, and its id once made
    std::string name, key, skeleton, address;  // a registration, and its address group's allowance
    int perHour = 0;
    Registration registration;
    bool known = true;  // a first best's account exists
    std::exception_ptr failure;
    std::function<void(Job&)> done;
  };

  // A committer's thread (`group-committers` of them): the writes that
  // arrive while the committers commit make the next groups, one
  // transaction and one flush for each. Under load a group's time is mostly
  // the waits of its round trips, not its rows (groups of 4 and of 19 writes
  // took about as long), so a second committer lets the groups carry about
  // half as many writes again; committers lock rows in the one order, as
  // another process's would. A group that fails (a deadlock with another
  // group, a lost connection) is written again write by write, each as
  // before in a transaction of its own, so that each is answered by its own
  // outcome.
  void Committer(const PostgresOptions& options) {
    std::unique_ptr<Conn> conn;
    std::vector<std::unique_ptr<Job>> group;
    GroupQueue<Job>::Taken taken;
    while (queue_.Take(group, taken)) {
      if (!TryGroup(conn, options, group)) {
        for (auto& job : group) WriteAlone(*job);
      }
      queue_.Committed("group-commits", group.size(), taken);
      for (auto& job : group) {
        Resumed([job = std::shared_ptr<Job>(std::move(job))] { job->done(*job); });
      }
    }
    queue_.Report("group-commits");
  }

  // The group in one transaction on the committer's own connection, made
  // anew after one broke; false when it failed.
  bool TryGroup(std::unique_ptr<Conn>& conn, const PostgresOptions& options, std::vector<std::unique_ptr<Job>>& group) {
    try {
      if (!conn) {
        conn = std::make_unique<Conn>(options.conninfo);
        conn->Prepare(options.relaxedRaises);
      }
      WriteGroup(*conn, group);
      return true;
    } catch (const std::exception&) {
      if (conn && conn->Broken()) conn.reset();
      return false;
    }
  }

  static int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  // The counts of hours past go once an hour (by whichever process notices
  // first; the others delete nothing).
  void Sweep(Conn& conn, int64_t hour) {
    if (int64_t swept = swept_.load(); swept < hour && swept_.compare_exchange_strong(swept, hour))
      conn.Run("sweep_counts", hour);
  }

  // The group in one transaction. Rows are locked in one order whatever
  // the group, the order a single write takes too: registration counts by
  // address, new accounts by skeleton (another process's insert of the
  // same skeleton is waited for), then the score rows by account, their
  // counts by level and bucket, and the top's version (RaiseMany).
  void WriteGroup(Conn& conn, std::vector<std::unique_ptr<Job>>& group) {
    std::vector<Job*> registers, firsts;
    for (auto& job : group) {
      if (job->kind == Job::Kind::Register) registers.push_back(job.get());
      if (job->kind == Job::Kind::First) firsts.push_back(job.get());
    }
    const int64_t now = Now(), hour = now / 3600;
    bool counted = std::any_of(registers.begin(), registers.end(), [](Job* j) { return j->perHour > 0; });
    if (counted) Sweep(conn, hour);
    conn.Transaction([&] {
      // Again from the start when PostgreSQL retries the transaction.
      for (auto& job : group) job->registration = {}, job->known = true;
      // Registrations are as durable as the server's setting, always.
      if (!registers.empty()) conn.Exec("SET LOCAL synchronous_commit TO DEFAULT");
      CountRegistrations(conn, registers, hour);
      MakeAccounts(conn, registers, now);
      if (!firsts.empty()) FindAccounts(conn, firsts);
      std::vector<Conn::RaiseArgs> raises = RaisesOf(group);
      if (!raises.empty()) conn.RaiseMany(raises);
      return 0;
    });
  }

  // Marks limited the registrations past their address's allowance, in the
  // order of address.
  static void CountRegistrations(Conn& conn, std::vector<Job*>& registers, int64_t hour) {
    std::sort(registers.begin(), registers.end(), [](Job* a, Job* b) { return a->address < b->address; });
    for (Job* r : registers) {
      if (r->perHour > 0 && conn.Run("count_registration", r->address, hour, r->perHour).Rows() == 0)
        r->registration = {false, 0, true};
    }
  }

  // The accounts of the registrations not limited, in the order of skeleton.
  static void MakeAccounts(Conn& conn, std::vector<Job*>& registers, int64_t now) {
    std::sort(registers.begin(), registers.end(), [](Job* a, Job* b) { return a->skeleton < b->skeleton; });
    for (Job* r : registers) {
      if (!r->registration.limited) r->registration = Insert(conn, *r, now);
    }
  }

  // Which first bests are of an account that exists.
  static void FindAccounts(Conn& conn, const std::vector<Job*>& firsts) {
    std::string ids = "{";
    for (Job* f : firsts) ids += (ids.size() > 1 ? "," : "") + std::to_string(f->raise.id);
    Result known = conn.Run("known_accounts", ids + "}");
    std::set<int32_t> found;
    for (int row = 0; row < known.Rows(); ++row) found.insert(static_cast<int32_t>(known.Int(row, 0)));
    for (Job* f : firsts) f->known = found.count(f->raise.id) > 0;
  }

  // The raises the group makes: every raise and first best of a known
  // account, and the first best of every account made.
  std::vector<Conn::RaiseArgs> RaisesOf(const std::vector<std::unique_ptr<Job>>& group) {
    std::vector<Conn::RaiseArgs> raises;
    for (const auto& job : group) {
      Conn::RaiseArgs r = job->raise;
      if (job->kind == Job::Kind::Register) {
        if (!job->registration.created) continue;
        r.id = job->registration.id;
      }
      if (!job->known) continue;
      r.mayEnter = top_.MayEnter(r.difficulty, r.score);
      raises.push_back(r);
    }
    return raises;
  }

  // A new account with a fresh random id, unless the skeleton is taken.
  static Registration Insert(Conn& conn, const Job& r, int64_t now) {
    for (int attempt = 0; attempt < 32; ++attempt) {
      int32_t id = RandomId();
      if (conn.Run("insert_account", id, r.name, r.key, r.skeleton, now).Rows() == 1) return {true, id};
      if (conn.Run("key_taken", r.skeleton).Rows() > 0) return {false, 0};
      // Otherwise the random id was in use: draw again.
    }
    throw StoreError("no free account id found");
  }

  // One write of a group that failed, in a transaction of its own on a
  // pooled connection.
  void WriteAlone(Job& job) {
    job.registration = {}, job.known = true, job.failure = nullptr;
    try {
      Use([&](Conn& conn) {
        if (job.kind == Job::Kind::Register) {
          RegisterAlone(conn, job);
        } else {
          RaiseAlone(conn, job);
        }
        return 0;
      });
    } catch (const std::exception&) {
      job.failure = std::current_exception();
    }
  }

  void RegisterAlone(Conn& conn, Job& job) {
    const Conn::RaiseArgs& r = job.raise;
    const int64_t now = Now(), hour = now / 3600;
    if (job.perHour > 0) Sweep(conn, hour);
    job.registration = conn.Transaction([&]() -> Registration {
      conn.Exec("SET LOCAL synchronous_commit TO DEFAULT");
      if (job.perHour > 0 && conn.Run("count_registration", job.address, hour, job.perHour).Rows() == 0)
        return {false, 0, true};
      Registration made = Insert(conn, job, now);
      if (made.created) conn.Raise(made.id, r.difficulty, r.score, top_.MayEnter(r.difficulty, r.score));
      return made;
    });
  }

  void RaiseAlone(Conn& conn, Job& job) {
    const Conn::RaiseArgs& r = job.raise;
    try {
      conn.Retrying([&] { return conn.Raise(r.id, r.difficulty, r.score, top_.MayEnter(r.difficulty, r.score)); });
    } catch (const pg::Error& e) {
      if (e.sqlstate != "23503") throw;
      job.known = false;  // no such account
    }
  }

  TopCache::List ReadTop(Conn& conn, int difficulty) {
    Result r = conn.Run("top", difficulty, TopCache::kSize);
    TopCache::List list;
    for (int row = 0; row < r.Rows(); ++row) AddTopRow(list, r.Int(row, 0), r.Text(row, 1), r.Int(row, 2));
    return list;
  }

  TopCache top_;
  Pool<Conn> pool_;
  std::atomic<int64_t> swept_{0};  // the hour up to which old counts are gone
  GroupQueue<Job> queue_;
  std::vector<std::thread> committers_;
};

}  // namespace

std::unique_ptr<Store> OpenPostgres(const PostgresOptions& options) { return std::make_unique<PgStore>(options); }

}  // namespace scores
