// Seeds a store with many accounts and measures the place lookup as the
// store grows. Not part of the test run; server/bench/loadtest.sh and
// server/bench/place.sh drive it.
//
//   gyrotube-scores-bench seed STORAGE --accounts N [--ids FILE] [--threads T]
//   gyrotube-scores-bench place STORAGE --steps 10000,100000,1000000   (a step of 0: no seeding)
//   gyrotube-scores-bench list STORAGE --ids FILE [--threads T] [--seconds S] [--raise-every N] [--sync MODE]
//   gyrotube-scores-bench limiter
// `limiter` times the rate limiter of the default size in one run: calls
// from 1,000 addresses over and over, then 1,000,000 calls each from a new
// address, and prints both, their ratio and the table's memory.
// STORAGE is --sqlite FILE or --pg CONNINFO. `list` calls the store's List
// from T threads as list requests would (a random id from FILE; one call in
// N posts a little more than the thread last posted for it, which mostly
// raises the best), without HTTP, and prints calls per second and the
// percentiles of one call's time, and on SQLite the log's largest size.
// --sync is SQLite's synchronous mode (default off, as for seeding).
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Names.h"
#include "RateLimiter.h"
#include "Store.h"

using namespace scores;
using Clock = std::chrono::steady_clock;

namespace {

struct Args {
  std::string sqlite, pg, ids, steps = "10000,100000,1000000", sync = "off";
  long accounts = 0;
  int threads = 8, seconds = 10, raiseEvery = 20;
};

std::unique_ptr<Store> Open(const Args& a) {
  if (!a.pg.empty()) return OpenPostgres({a.pg, a.threads});
  return OpenSqlite({a.sqlite, a.sync, a.threads});
}

int ListLoad(Store& store, const Args& a) {
  std::vector<int32_t> ids;
  std::ifstream in(a.ids);
  for (int32_t id; in >> id;) ids.push_back(id);
  if (ids.empty()) throw std::runtime_error("no ids in " + a.ids);
  std::atomic<bool> running = true;
  std::atomic<long> unknown = 0;
  std::mutex mutex;
  std::vector<double> all;  // microseconds per call
  std::vector<std::thread> workers;
  for (int t = 0; t < a.threads; ++t) {
    workers.emplace_back([&, t] {
      std::mt19937_64 rng(t * 7919 + 1);
      std::unordered_map<int32_t, int32_t> last;
      std::vector<double> mine;
      while (running) {
        int32_t id = ids[rng() % ids.size()];
        int32_t score = 0;
        if (a.raiseEvery > 0 && rng() % a.raiseEvery == 0) {
          // A little more than this thread last posted for the account, so
          // that once past its seeded best every such call raises it.
          auto [it, fresh] = last.try_emplace(id, static_cast<int32_t>(rng() % 20001));
          score = it->second += 1 + static_cast<int32_t>(rng() % 500);
        }
        auto start = Clock::now();
        if (!store.List(id, 0, score, 10)) ++unknown;
        mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      }
      std::lock_guard lock(mutex);
      all.insert(all.end(), mine.begin(), mine.end());
    });
  }
  // The log's largest size, looked at every 10 ms.
  int64_t largestWal = 0;
  for (auto end = Clock::now() + std::chrono::seconds(a.seconds); Clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    struct stat st {};
    if (!a.sqlite.empty() && stat((a.sqlite + "-wal").c_str(), &st) == 0)
      largestWal = std::max<int64_t>(largestWal, st.st_size);
  }
  running = false;
  for (auto& w : workers) w.join();
  if (unknown > 0 || all.empty()) throw std::runtime_error("ids unknown to the store in " + a.ids);
  std::sort(all.begin(), all.end());
  auto at = [&](double q) { return all[std::min(all.size() - 1, static_cast<size_t>(q * all.size()))]; };
  std::printf("%d threads: %.0f calls/s, p50 %.1f us, p99 %.1f us, p99.9 %.1f us", a.threads,
              all.size() / static_cast<double>(a.seconds), at(0.5), at(0.99), at(0.999));
  if (!a.sqlite.empty()) std::printf(", largest WAL %.1f MB", largestWal / 1048576.0);
  std::printf("\n");
  return 0;
}

// A spread like a real board's: most players low, a long tail of high scores.
int32_t SeedScore(std::mt19937_64& rng) {
  std::exponential_distribution<double> tail(1.0 / 3000.0);
  return static_cast<int32_t>(std::min(tail(rng), 2e9));
}

// Registers accounts `from` .. `to` - 1 (names are numbered) from many threads.
void Seed(Store& store, long from, long to, int threads, std::vector<int32_t>* ids) {
  std::atomic<long> next = from;
  std::mutex mutex;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      std::mt19937_64 rng(from * 131 + t);
      std::vector<int32_t> mine;
      for (long i; (i = next++) < to;) {
        std::string name = "p" + std::to_string(i);
        Registration r = store.Register(name, NameKey(name), 0, SeedScore(rng));
        if (r.created && ids) mine.push_back(r.id);
      }
      std::lock_guard lock(mutex);
      if (ids) ids->insert(ids->end(), mine.begin(), mine.end());
    });
  }
  for (auto& w : workers) w.join();
}

// The same question answered by counting the rows above: what the bucket
// counts avoid. Only for comparison.
class NaiveCount {
 public:
  explicit NaiveCount(const Args& a) {
    if (!a.pg.empty()) {
      pg_ = PQconnectdb(a.pg.c_str());
    } else {
      sqlite3_open_v2(a.sqlite.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
      sqlite3_prepare_v2(db_, "SELECT COUNT(*) FROM scores WHERE difficulty = 0 AND best > ?1", -1, &stmt_, nullptr);
    }
  }
  ~NaiveCount() {
    if (pg_) PQfinish(pg_);
    if (stmt_) sqlite3_finalize(stmt_);
    if (db_) sqlite3_close(db_);
  }
  long Above(int32_t score) {
    if (pg_) {
      std::string s = std::to_string(score);
      const char* p[] = {s.c_str()};
      PGresult* r = PQexecParams(pg_, "SELECT COUNT(*) FROM scores WHERE difficulty = 0 AND best > $1::integer", 1,
                                 nullptr, p, nullptr, nullptr, 0);
      long n = std::atol(PQgetvalue(r, 0, 0));
      PQclear(r);
      return n;
    }
    sqlite3_reset(stmt_);
    sqlite3_bind_int(stmt_, 1, score);
    sqlite3_step(stmt_);
    return sqlite3_column_int64(stmt_, 0);
  }

 private:
  PGconn* pg_ = nullptr;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

template <class F>
double MicrosEach(int n, F&& f) {
  auto start = Clock::now();
  for (int i = 0; i < n; ++i) f(i);
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / n;
}

int Usage() {
  std::fprintf(stderr,
               "usage: gyrotube-scores-bench seed (--sqlite FILE | --pg CONNINFO) --accounts N [--ids FILE] "
               "[--threads T]\n"
               "       gyrotube-scores-bench place (--sqlite FILE | --pg CONNINFO) [--steps 10000,100000,...]\n"
               "       gyrotube-scores-bench list (--sqlite FILE | --pg CONNINFO) --ids FILE [--threads T] "
               "[--seconds S] [--raise-every N] [--sync full|normal|off]\n");
  return 2;
}

int LimiterCost() {
  RateLimiter limiter(20, std::chrono::hours(1));
  std::vector<std::string> addresses;
  for (int i = 0; i < 1000000; ++i)
    addresses.push_back(std::to_string(10 + i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                        std::to_string(i % 256) + ".7");
  long refused = 0;
  auto time = [&](int calls, auto address) {
    auto start = Clock::now();
    for (int i = 0; i < calls; ++i) refused += limiter.Take(address(i)) != 0;
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls;
  };
  size_t before = limiter.MemoryBytes();
  double few = time(1000000, [&](int i) -> const std::string& { return addresses[i % 1000]; });
  double many = time(1000000, [&](int i) -> const std::string& { return addresses[i]; });
  std::printf(
      "limiter: 1,000 addresses %.0f ns/call, 1,000,000 distinct %.0f ns/call (ratio %.2f); memory %zu bytes "
      "before, %zu after; %ld refused\n",
      few, many, many / few, before, limiter.MemoryBytes(), refused);
  return 0;
}

// The options after the command; false on one it does not know.
bool ParseArgs(int argc, char** argv, Args& a) {
  const std::pair<const char*, std::string Args::*> texts[] = {{"--sqlite", &Args::sqlite},
                                                               {"--pg", &Args::pg},
                                                               {"--ids", &Args::ids},
                                                               {"--steps", &Args::steps},
                                                               {"--sync", &Args::sync}};
  const std::pair<const char*, int Args::*> numbers[] = {
      {"--threads", &Args::threads}, {"--seconds", &Args::seconds}, {"--raise-every", &Args::raiseEvery}};
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    const auto text = std::find_if(std::begin(texts), std::end(texts), [&](const auto& o) { return k == o.first; });
    const auto number =
        std::find_if(std::begin(numbers), std::end(numbers), [&](const auto& o) { return k == o.first; });
    if (k == "--accounts") {
      a.accounts = std::atol(v.c_str());
    } else if (text != std::end(texts)) {
      a.*(text->second) = v;
    } else if (number != std::end(numbers)) {
      a.*(number->second) = std::atoi(v.c_str());
    } else {
      return false;
    }
  }
  return a.sqlite.empty() != a.pg.empty();
}

int SeedOnly(Store& store, const Args& a) {
  std::vector<int32_t> ids;
  auto start = Clock::now();
  Seed(store, 0, a.accounts, a.threads, a.ids.empty() ? nullptr : &ids);
  double s = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("seeded %ld accounts in %.1f s (%.0f per second)\n", a.accounts, s, a.accounts / s);
  if (!a.ids.empty()) {
    std::ofstream out(a.ids);
    for (int32_t id : ids) out << id << "\n";
  }
  return 0;
}

int PlaceSteps(Store& store, const Args& a) {
  std::vector<long> steps;
  std::stringstream list(a.steps);
  for (std::string item; std::getline(list, item, ',');) steps.push_back(std::atol(item.c_str()));
  NaiveCount naive(a);
  std::printf("%10s %16s %18s %14s\n", "accounts", "place (us/query)", "COUNT(*) (us/query)", "mean place");
  long have = 0;
  std::mt19937_64 rng(7);
  for (long target : steps) {
    if (target > have) {  // 0: measure the store as it is
      Seed(store, have, target, a.threads, nullptr);
      have = target;
    }
    // Probe the scores players really have: uniform over the board's rows.
    std::vector<int32_t> probes(2000);
    for (auto& p : probes) p = SeedScore(rng);
    double placeSum = 0;
    double bucketed = MicrosEach(static_cast<int>(probes.size()),
                                 [&](int i) { placeSum += static_cast<double>(store.Place(0, probes[i])); });
    int naiveRuns = target >= 1000000 ? 50 : 200;
    double counted = MicrosEach(naiveRuns, [&](int i) { naive.Above(probes[i]); });
    std::printf("%10ld %16.1f %18.1f %14.0f\n", target, bucketed, counted, placeSum / probes.size());
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "limiter") return LimiterCost();
  Args a;
  if (!ParseArgs(argc, argv, a)) return Usage();
  try {
    auto store = Open(a);
    if (command == "seed") return SeedOnly(*store, a);
    if (command == "list") return ListLoad(*store, a);
    if (command == "place") return PlaceSteps(*store, a);
    return Usage();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gyrotube-scores-bench: %s\n", e.what());
    return 1;
  }
}
