// Both back ends against a plain sorted model of the board.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "Names.h"
#include "TestEnv.h"

namespace scores {
namespace {

// What the board must show: one best per account and difficulty, ordered by
// best, then by who reached it first, then by id.
class Model {
 public:
  void Add(int32_t id, std::string name, int difficulty, int32_t score) {
    names_[id] = std::move(name);
    Raise(id, difficulty, score);
  }
  void Raise(int32_t id, int difficulty, int32_t score) {
    auto [it, fresh] = rows_.try_emplace({id, difficulty}, Row{score, clock_ + 1});
    if (fresh || score > it->second.best) it->second = {score, ++clock_};
  }
  std::vector<Entry> Top(int difficulty, int n) const {
    std::vector<std::tuple<int32_t, int64_t, int32_t>> all;  // (-best, reached, id)
    for (const auto& [key, row] : rows_) {
      if (key.second == difficulty) all.emplace_back(-row.best, row.reached, key.first);
    }
    std::sort(all.begin(), all.end());
    std::vector<Entry> top;
    for (size_t i = 0; i < all.size() && static_cast<int>(i) < n; ++i) {
      top.push_back({names_.at(std::get<2>(all[i])), -std::get<0>(all[i])});
    }
    return top;
  }
  int64_t Place(int difficulty, int32_t score) const {
    int64_t higher = 0;
    for (const auto& [key, row] : rows_) higher += key.second == difficulty && row.best > score;
    return 1 + higher;
  }
  int32_t Best(int32_t id, int difficulty) const { return rows_.at({id, difficulty}).best; }

 private:
  struct Row {
    int32_t best;
    int64_t reached;
  };
  std::map<std::pair<int32_t, int>, Row> rows_;
  std::map<int32_t, std::string> names_;
  int64_t clock_ = 0;
};

int32_t RandomScore(std::mt19937& rng) {
  switch (rng() % 10) {
    case 0: return static_cast<int32_t>(rng() & 0x7FFFFFFF);  // anywhere, up to 2^31 - 1
    case 1:
    case 2:
    case 3: return static_cast<int32_t>(rng() % 100000);
    default: return static_cast<int32_t>(rng() % 30);  // crowded: many ties
  }
}

// Runs SQL on the test's database behind the store's back.
void RawExec(const test::Storage& storage, const std::string& pgSql, const std::string& sqliteSql) {
  if (test::UsingPostgres()) {
    PGconn* pg = PQconnectdb(storage.pg.c_str());
    PGresult* r = PQexec(pg, pgSql.c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(pg);
    PQclear(r);
    PQfinish(pg);
    return;
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((storage.dir.path + "/scores.db").c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 10000);
  EXPECT_EQ(sqlite3_exec(db, sqliteSql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// Two stores on one database stand for two service processes, each with the
// top in its memory: every step goes to one of them at random, so a list must
// show at once what the other one changed.
TEST(Store, BoardAndPlaceFollowTheModelThroughInterleavedRegistrationsAndRaises) {
  test::Storage storage;
  auto one = storage.Open(), two = storage.Open();
  Model model;
  std::vector<std::pair<int32_t, std::string>> accounts;
  std::mt19937 rng(20240611);
  const int kSteps = test::UsingPostgres() ? 1500 : 2500;
  for (int step = 0; step < kSteps; ++step) {
    Store* store = rng() % 2 ? one.get() : two.get();
    int difficulty = static_cast<int>(rng() % 3);
    int32_t score = RandomScore(rng);
    if (accounts.empty() || rng() % 4 == 0) {
      std::string name = "Player" + std::to_string(accounts.size());
      if (!accounts.empty() && rng() % 5 == 0) {
        // A taken name in another case: refused, and nothing changes.
        std::string taken = accounts[rng() % accounts.size()].second;
        std::transform(taken.begin(), taken.end(), taken.begin(), ::toupper);
        ASSERT_FALSE(store->Register(taken, NameSkeleton(taken), difficulty, score).created) << taken;
        continue;
      }
      Registration r = store->Register(name, NameSkeleton(name), difficulty, score);
      ASSERT_TRUE(r.created);
      ASSERT_GT(r.id, 0);
      model.Add(r.id, name, difficulty, score);
      accounts.emplace_back(r.id, name);
      continue;
    }
    int32_t id = accounts[rng() % accounts.size()].first;
    int top = std::array{1, 3, 10, 100}[rng() % 4];
    auto board = store->List(id, difficulty, score, top);
    model.Raise(id, difficulty, score);
    ASSERT_TRUE(board.has_value());
    ASSERT_EQ(board->top, model.Top(difficulty, top)) << "step " << step;
    ASSERT_EQ(board->place, model.Place(difficulty, model.Best(id, difficulty))) << "step " << step;
    int32_t probe = RandomScore(rng);
    ASSERT_EQ(store->Place(difficulty, probe), model.Place(difficulty, probe)) << "step " << step;
  }
  for (int d = 0; d < 3; ++d) {
    EXPECT_EQ(one->Place(d, 0x7FFFFFFF), 1);
    EXPECT_EQ(two->Place(d, 0), model.Place(d, 0));
  }
  std::set<int32_t> ids;
  for (auto& [id, name] : accounts) ids.insert(id);
  EXPECT_EQ(ids.size(), accounts.size());
}

TEST(Store, AnUnknownIdGetsNothingAndStoresNothing) {
  test::Storage storage;
  auto store = storage.Open();
  Registration ann = store->Register("Ann", "ann", 0, 10);
  ASSERT_TRUE(ann.created);
  int32_t unknown = ann.id == 1 ? 2 : ann.id - 1;
  EXPECT_FALSE(store->List(unknown, 0, 500, 10).has_value());
  EXPECT_FALSE(store->List(unknown, 1, 500, 10).has_value());
  auto board = store->List(ann.id, 0, 0, 10);
  ASSERT_TRUE(board);
  EXPECT_EQ(board->top, (std::vector<Entry>{{"Ann", 10}}));
  EXPECT_EQ(store->Place(0, 0), 2);
  EXPECT_EQ(store->Place(1, 0), 1);
}

// Two stores on one database stand for two service processes: concurrent
// raises must leave every best at its highest and every count exact.
TEST(Store, ConcurrentRaisesFromTwoProcessesKeepBestsAndPlacesExact) {
  test::Storage storage;
  auto a = storage.Open(4), b = storage.Open(4);
  std::vector<int32_t> ids;
  for (int i = 0; i < 12; ++i) {
    std::string name = "Racer" + std::to_string(i);
    Registration r = a->Register(name, NameSkeleton(name), 0, 0);
    ASSERT_TRUE(r.created);
    ids.push_back(r.id);
  }
  std::vector<std::atomic<int32_t>> highest(ids.size() * 3);
  std::vector<std::thread> threads;
  std::atomic<int> failures = 0;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(t);
      Store& store = t % 2 ? *a : *b;
      for (int i = 0; i < 120; ++i) {
        size_t k = rng() % ids.size();
        int d = static_cast<int>(rng() % 3);
        int32_t score = static_cast<int32_t>(rng() % 5000);
        if (!store.List(ids[k], d, score, 10)) ++failures;
        auto& h = highest[k * 3 + d];
        int32_t seen = h.load();
        while (seen < score && !h.compare_exchange_weak(seen, score)) {
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_EQ(failures, 0);
  for (int d = 0; d < 3; ++d) {
    std::vector<int32_t> bests;
    for (size_t k = 0; k < ids.size(); ++k) {
      auto board = a->List(ids[k], d, 0, 100);
      ASSERT_TRUE(board);
      int32_t best = highest[k * 3 + d].load();
      int64_t higher = 0;
      for (size_t j = 0; j < ids.size(); ++j) higher += highest[j * 3 + d].load() > best;
      // Accounts that never played this difficulty got their first best (0)
      // from the read above, which matches the zero in `highest`.
      EXPECT_EQ(board->place, 1 + higher) << "difficulty " << d << " account " << k;
      bests.push_back(best);
    }
    auto board = b->List(ids[0], d, 0, 100);
    std::sort(bests.rbegin(), bests.rend());
    std::vector<int32_t> shown;
    for (const Entry& e : board->top) shown.push_back(e.score);
    EXPECT_EQ(shown, bests) << "difficulty " << d;
  }
}

// Raises from many threads with readers always inside the log: it must be
// restarted all the same, and never grow much past its largest length.
TEST(Store, SqliteLogStaysShortUnderSteadyWritesAndReads) {
  if (test::UsingPostgres()) GTEST_SKIP() << "the write-ahead log is SQLite's";
  test::TempDir dir;
  SqliteOptions options{dir.path + "/scores.db", "normal", 12};
  options.walRestartBytes = 256 << 10;
  options.walMaxBytes = 1 << 20;
  options.checkpointMs = 20;
  auto store = OpenSqlite(options);
  std::vector<int32_t> ids;
  for (int i = 0; i < 40; ++i) {
    std::string name = "Writer" + std::to_string(i);
    ids.push_back(store->Register(name, NameSkeleton(name), 0, 0).id);
  }
  std::atomic<int64_t> largest = 0;
  std::atomic<bool> writing = true;
  auto sample = [&] {
    struct stat st {};
    if (stat((options.path + "-wal").c_str(), &st) == 0 && st.st_size > largest) largest = st.st_size;
  };
  std::vector<std::thread> readers, writers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      for (size_t i = t; writing; ++i) ASSERT_TRUE(store->List(ids[i % ids.size()], 0, 0, 10));
    });
  }
  const int kRaises = 1500;  // some 40 MB of log in all
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 1; i <= kRaises / 4; ++i) {
        ASSERT_TRUE(store->List(ids[(i * 4 + t) % ids.size()], i % 3, i * 5 + t, 10));
        sample();
      }
    });
  }
  for (auto& w : writers) w.join();
  writing = false;
  for (auto& r : readers) r.join();
  // The write that crosses the largest length may add its own frames.
  EXPECT_LE(largest.load(), options.walMaxBytes + (128 << 10));
  EXPECT_GT(largest.load(), 0);
  int32_t highest[3] = {};
  for (int i = 1; i <= kRaises / 4; ++i) highest[i % 3] = std::max(highest[i % 3], i * 5 + 3);
  for (int d = 0; d < 3; ++d) {
    auto board = store->List(ids[0], d, 0, 1);
    ASSERT_TRUE(board);
    EXPECT_EQ(board->top.front().score, highest[d]) << "difficulty " << d;
  }
}

// With the syncs of the log held back: a raise is committed but not
// answered, and a list request that finds that best already kept (posting
// less) is not answered either, since a power cut could still take the best
// away; both are answered once the log is synced.
TEST(Store, SqliteAnswersNothingThatRestsOnACommitNotYetSynced) {
  if (test::UsingPostgres()) GTEST_SKIP() << "the write-ahead log is SQLite's";
  test::TempDir dir;
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  int waiting = 0;  // syncs held back
  SqliteOptions options{dir.path + "/scores.db", "full", 2};
  options.beforeLogSync = [&] {
    std::unique_lock lock(mutex);
    ++waiting;
    changed.notify_all();
    changed.wait(lock, [&] { return !held; });
    --waiting;
  };
  auto store = OpenSqlite(options);
  const int32_t id = store->Register("Held", NameSkeleton("Held"), 0, 10).id;
  ASSERT_NE(id, 0);
  {
    std::lock_guard lock(mutex);
    held = true;
  }
  std::atomic<int> answered = 0;
  std::optional<Board> raised, read;
  store->List(id, 0, 50, 10, [&](const Outcome<std::optional<Board>>& outcome) {
    raised = outcome();
    ++answered;
  });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return waiting > 0; }));
  }
  // The raise is committed now: the read below sees its best.
  store->List(id, 0, 20, 10, [&](const Outcome<std::optional<Board>>& outcome) {
    read = outcome();
    ++answered;
  });
  EXPECT_EQ(answered, 0);
  {
    std::lock_guard lock(mutex);
    held = false;
  }
  changed.notify_all();
  for (int i = 0; i < 1000 && answered < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(answered, 2);
  ASSERT_TRUE(raised && read);
  EXPECT_EQ(raised->top, (std::vector<Entry>{{"Held", 50}}));
  EXPECT_EQ(read->top, (std::vector<Entry>{{"Held", 50}}));
  // Nothing left unsynced: answered at once.
  bool now = false;
  store->List(id, 0, 20, 10, [&](const Outcome<std::optional<Board>>& outcome) { now = outcome().has_value(); });
  EXPECT_TRUE(now);
}

// A service of an older build on the same database changes the top without
// raising its version: the top in memory is read again after the refresh
// interval all the same.
TEST(Store, AnUnannouncedChangeOfTheTopShowsAfterTheRefreshInterval) {
  test::Storage storage;
  std::unique_ptr<Store> store;
  if (test::UsingPostgres()) {
    store = OpenPostgres({storage.pg, 2, 100});
  } else {
    SqliteOptions options{storage.dir.path + "/scores.db", "normal", 2};
    options.topRefreshMs = 100;
    store = OpenSqlite(options);
  }
  int32_t ann = store->Register("Ann", "ann", 0, 40).id;
  ASSERT_EQ(store->List(ann, 0, 0, 10)->top, (std::vector<Entry>{{"Ann", 40}}));
  RawExec(storage, "UPDATE accounts SET name = 'Old' WHERE name = 'Ann'",
          "UPDATE accounts SET name = 'Old' WHERE name = 'Ann'");
  // Read again until it shows, with a deadline far past the interval: how
  // soon after 100 ms a busy machine gets there is not the question.
  const std::vector<Entry> renamed{{"Old", 40}};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::vector<Entry> top = store->List(ann, 0, 0, 10)->top;
  while (top != renamed && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    top = store->List(ann, 0, 0, 10)->top;
  }
  EXPECT_EQ(top, renamed);
}

// A database made before the top's versions existed is brought up to date at
// start and serves its old board.
TEST(Store, ADatabaseFromBeforeTheTopVersionsIsMigrated) {
  test::Storage storage;
  int32_t ann = 0;
  {
    auto store = storage.Open(1);
    ann = store->Register("Ann", "ann", 1, 40).id;
  }
  RawExec(storage,
          "DROP TABLE register_counts; DROP INDEX accounts_skeleton; ALTER TABLE accounts DROP COLUMN skeleton, DROP "
          "COLUMN twin;"
          " DROP TABLE board_versions; UPDATE schema_version SET version = 1",
          "DROP INDEX accounts_skeleton; ALTER TABLE accounts DROP COLUMN skeleton;"
          " ALTER TABLE accounts DROP COLUMN twin; DROP TABLE board_versions; PRAGMA user_version = 1");
  auto store = storage.Open(1);
  auto board = store->List(ann, 1, 45, 10);
  ASSERT_TRUE(board);
  EXPECT_EQ(board->top, (std::vector<Entry>{{"Ann", 45}}));
  EXPECT_EQ(board->place, 1);
}

// Accounts made while names were compared by ASCII case alone may look alike:
// the migration keeps both as they are (and says so), and from then on
// neither look is free again.
TEST(Store, LookAlikeNamesFromBeforeSkeletonsAreKeptAndBothLooksTaken) {
  test::Storage storage;
  int32_t ivan = 0;
  {
    auto store = storage.Open(1);
    ivan = store->Register("Ivan", NameSkeleton("Ivan"), 0, 40).id;
    ASSERT_TRUE(store->Register("Zoe", NameSkeleton("Zoe"), 0, 30).created);
  }
  // Back to the schema before skeletons, with the look-alike pair it let in:
  // a Cyrillic i, and a trailing space, both younger than "Ivan".
  const std::string older =
      "INSERT INTO accounts (id, name, name_key, created) VALUES (77, '\u0456van', '\u0456van', 4102444800),"
      " (78, 'Ivan ', 'ivan ', 4102444801);";
  RawExec(storage,
          "DROP TABLE register_counts; DROP INDEX accounts_skeleton; ALTER TABLE accounts DROP COLUMN skeleton, DROP "
          "COLUMN twin;"
          " UPDATE schema_version SET version = 2; " +
              older,
          "DROP INDEX accounts_skeleton; ALTER TABLE accounts DROP COLUMN skeleton;"
          " ALTER TABLE accounts DROP COLUMN twin; PRAGMA user_version = 2; " +
              older);
  testing::internal::CaptureStderr();
  auto store = storage.Open(1);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("\"name-look-alike-kept\""), std::string::npos) << log;
  EXPECT_NE(log.find("\"like\":\"Ivan\""), std::string::npos) << log;

  // Every account is still there under the name it was made with.
  ASSERT_TRUE(store->List(77, 0, 20, 10));
  auto board = store->List(78, 0, 10, 10);
  ASSERT_TRUE(board);
  EXPECT_EQ(board->top, (std::vector<Entry>{{"Ivan", 40}, {"Zoe", 30}, {"\u0456van", 20}, {"Ivan ", 10}}));
  EXPECT_EQ(store->List(ivan, 0, 0, 1)->top, (std::vector<Entry>{{"Ivan", 40}}));
  for (std::string taken : {"ivan", "\u0456van", " IVAN", "Zoe", "Z\u043Ee"}) {
    EXPECT_FALSE(store->Register(taken, NameSkeleton(taken), 0, 1).created) << taken;
  }
  EXPECT_TRUE(store->Register("Ivana", NameSkeleton("Ivana"), 0, 1).created);
  store.reset();
  // Opening again migrates nothing.
  testing::internal::CaptureStderr();
  store = storage.Open(1);
  log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find("look-alike"), std::string::npos) << log;
  EXPECT_FALSE(store->Register("IVANA", NameSkeleton("IVANA"), 0, 1).created);
}

// A group held up inside its commit (here by a lock on its account's score
// row, taken from outside) holds up no other: the writes that come after it
// are committed and answered by the other committer meanwhile.
TEST(Store, AGroupHeldInItsCommitHoldsUpNoOther) {
  if (!test::UsingPostgres()) GTEST_SKIP() << "SQLite commits one group at a time";
  test::Storage storage;
  auto store = OpenPostgres({storage.pg, 4, 1000, false, 512, 2});
  const int32_t held = store->Register("Held", NameSkeleton("Held"), 0, 10).id;
  ASSERT_NE(held, 0);
  // Closed before the store, whatever the test's outcome: closing ends the
  // holder's transaction, so that the store's committers can stop.
  std::unique_ptr<PGconn, void (*)(PGconn*)> holder(PQconnectdb(storage.pg.c_str()), PQfinish);
  auto run = [&](const std::string& sql) {
    PGresult* r = PQexec(holder.get(), sql.c_str());
    EXPECT_TRUE(PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK)
        << sql << ": " << PQerrorMessage(holder.get());
    PQclear(r);
  };
  auto waiting = [&] {
    PGconn* probe = PQconnectdb(storage.pg.c_str());
    PGresult* r = PQexec(probe,
                         "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()"
                         " AND wait_event_type = 'Lock'");
    int n = PQresultStatus(r) == PGRES_TUPLES_OK ? std::atoi(PQgetvalue(r, 0, 0)) : -1;
    PQclear(r);
    PQfinish(probe);
    return n;
  };
  auto until = [](auto&& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
  };
  run("BEGIN");
  run("SELECT best FROM scores WHERE account = " + std::to_string(held) + " FOR UPDATE");
  std::atomic<bool> raised = false;
  store->List(held, 0, 50, 10, [&](const Outcome<std::optional<Board>>& outcome) {
    EXPECT_EQ(outcome()->top.front(), (Entry{"Held", 50}));
    raised = true;
  });
  ASSERT_TRUE(until([&] { return waiting() == 1; })) << "the raise never reached the held row";
  // One registration at a time, each answered while the raise is held.
  std::atomic<int> answered = 0;
  const int kWrites = 6;
  for (int i = 0; i < kWrites; ++i) {
    std::string name = "Free" + std::to_string(i);
    store->Register(name, NameSkeleton(name), 0, 20 + i, {}, [&](const Outcome<Registration>& outcome) {
      EXPECT_TRUE(outcome().created);
      ++answered;
    });
    ASSERT_TRUE(until([&] { return answered == i + 1; })) << "write " << i << " waited for the held group";
  }
  EXPECT_FALSE(raised);
  run("ROLLBACK");
  ASSERT_TRUE(until([&] { return raised.load(); }));
  EXPECT_EQ(store->Place(0, 50), 1);
  EXPECT_EQ(store->Place(0, 49), 2);
  EXPECT_EQ(store->Place(0, 0), kWrites + 2);
}

}  // namespace
}  // namespace scores
