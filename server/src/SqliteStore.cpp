// The embedded back end: one SQLite file in WAL mode, one connection per
// worker thread. Readers never wait for the writer; writers of this process
// queue on a mutex (SQLite allows one at a time anyway) and other processes on
// the same file wait through the busy timeout.
//
// The write-ahead log is kept short. SQLite appends to it until a checkpoint
// has copied all of it into the database file and no reader still needs it;
// with requests always in flight some reader always does, so a passive
// checkpoint alone lets it grow without end. The store's checkpointer thread
// therefore restarts the log once it passes a length: first a passive
// checkpoint copies what it can without holding anyone back, then, with this
// process's writers held on the writer mutex (where they wake the moment it
// is free, instead of sleeping in SQLite's busy handler for 1, 2, 5, 10 ms
// and more), a restarting checkpoint copies the rest and waits for the
// readers still in the old log, in steps of 100 us and for a bounded time,
// after which it lets the writers go and tries again at its next round.
// Readers that begin during that wait read the database file and hold up
// nothing. Should the log still reach its largest length (writes faster
// than the checkpointer copies), the write that finds it there restarts it
// itself, as long as that takes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "GroupQueue.h"
#include "Listing.h"
#include "Log.h"
#include "Names.h"
#include "Pool.h"
#include "Sql.h"
#include "Sqlite.h"
#include "Store.h"
#include "TopCache.h"
#include "Transaction.h"

namespace scores {

namespace {

using sqlite::Stmt;

// Schema steps in order; PRAGMA user_version counts those applied.
const char* const kMigrations[] = {
    "CREATE TABLE accounts (id INTEGER PRIMARY KEY, name TEXT NOT NULL, name_key TEXT NOT NULL UNIQUE,"
    " created INTEGER NOT NULL);"
    "CREATE TABLE scores (account INTEGER NOT NULL REFERENCES accounts (id), difficulty INTEGER NOT NULL,"
    " best INTEGER NOT NULL, prev INTEGER, reached INTEGER NOT NULL, PRIMARY KEY (account, difficulty))"
    " WITHOUT ROWID;"
    "CREATE INDEX scores_board ON scores (difficulty, best DESC, reached, account);"
    "CREATE TABLE buckets (difficulty INTEGER NOT NULL, level INTEGER NOT NULL, bucket INTEGER NOT NULL,"
    " n INTEGER NOT NULL, PRIMARY KEY (difficulty, level, bucket)) WITHOUT ROWID;"
    "CREATE TABLE counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;"
    "INSERT INTO counters VALUES ('reached', 0);",
    "CREATE TABLE board_versions (difficulty INTEGER PRIMARY KEY, version INTEGER NOT NULL);"
    "INSERT INTO board_versions VALUES (0, 0), (1, 0), (2, 0);",
    // Names compared by their skeleton; FillSkeletons completes this step.
    "ALTER TABLE accounts ADD COLUMN skeleton TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE accounts ADD COLUMN twin INTEGER NOT NULL DEFAULT 0;",
};
constexpr int64_t kSkeletonStep = 2;

// Busy handler of the request connections: looks again every 100 us, for up
// to 10 s. SQLite's own (busy_timeout) sleeps 1, 2, 5, 10 ms and longer
// between looks, so a writer that meets a lock held for a millisecond waits
// for many.
int WaitBriefly(void*, int count) {
  if (count >= 100000) return 0;
  std::this_thread::sleep_for(std::chrono::microseconds(100));
  return 1;
}

// What the connections' commit hook needs to keep the log short.
struct WalWatch {
  int64_t restartFrames = 0, maxFrames = 0;
  std::atomic<bool> wanted = false;  // the checkpointer is to restart the log now
  std::atomic<int64_t> forced = 0;   // restarts made by a write
  std::atomic<int64_t> frames = 0;   // the log's length after the last commit
  std::mutex mutex;                  // with `wake`, rouses the checkpointer
  std::condition_variable wake;
  // Held through every checkpoint: SQLite refuses a second one at once
  // instead of waiting. Taken after the writer mutex, never before it.
  std::mutex checkpoint;
};

// Called after every commit with the log's length in frames; the committing
// thread still holds the writer mutex.
int OnCommit(void* arg, sqlite3* db, const char*, int frames) {
  auto* watch = static_cast<WalWatch*>(arg);
  watch->frames = frames;
  if (frames >= watch->maxFrames) {
    std::lock_guard lock(watch->checkpoint);
    int log = 0, copied = 0;
    int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_RESTART, &log, &copied);
    ++watch->forced;
    if (rc != SQLITE_OK) LogLine("warn", "wal-restart-failed").Str("error", sqlite3_errstr(rc)).Num("frames", frames);
  } else if (frames >= watch->restartFrames && !watch->wanted.exchange(true)) {
    std::lock_guard lock(watch->mutex);
    watch->wake.notify_one();
  }
  return SQLITE_OK;
}

class Conn {
 public:
  // `migrate`: bring the schema up to date (the request connections; the
  // checkpointer's comes after the first of them and writes nothing).
  Conn(const SqliteOptions& options, WalWatch* watch, bool migrate = true) {
    db_ = sqlite::Open(options.path);
    sqlite3_busy_handler(db_.get(), WaitBriefly, nullptr);
    Exec("PRAGMA journal_mode = WAL");
    registerSync_ = options.synchronous;
    raiseSync_ = options.relaxedRaises && options.synchronous == "full" ? "normal" : options.synchronous;
    Exec("PRAGMA cache_size = -16384");
    // No memory map: in WAL mode a connection drops its whole map at the start
    // of every read that follows a commit by another connection (any raise),
    // and with one map per worker the unmapping, the page faults that follow
    // and the TLB shootdowns between the threads cost more than reading the
    // pages with pread from the kernel's page cache.
    Exec("PRAGMA mmap_size = 0");
    // Checkpoints run on the store's own thread, not inside a request. After
    // a restart the file is cut back to the restart length.
    Exec("PRAGMA wal_autocheckpoint = 0");
    Exec("PRAGMA journal_size_limit = " + std::to_string(options.walRestartBytes));
    if (migrate) Migrate();
    if (watch) sqlite3_wal_hook(db_.get(), OnCommit, watch);
    own_.emplace(db_.get(), sql::OwnQuery());
    top_.emplace(db_.get(), sql::TopQuery());
    bump_.emplace(db_.get(), sql::kBumpVersion);
    place_.emplace(db_.get(), sql::PlaceQuery());
    accountExists_.emplace(db_.get(), "SELECT 1 FROM accounts WHERE id = $1");
    insertAccount_.emplace(db_.get(),
                           "INSERT INTO accounts (id, name, name_key, skeleton, created) VALUES ($1, $2, $3, $4, $5) "
                           "ON CONFLICT DO NOTHING RETURNING id");
    keyTaken_.emplace(db_.get(), "SELECT 1 FROM accounts WHERE skeleton = $1");
    nextReached_.emplace(db_.get(), "UPDATE counters SET value = value + 1 WHERE name = 'reached' RETURNING value");
    // The one conditional upsert: the row is raised only when the new best is
    // higher; prev keeps the best it replaced so that the counts can follow.
    upsert_.emplace(db_.get(),
                    "INSERT INTO scores (account, difficulty, best, prev, reached) VALUES ($1, $2, $3, NULL, $4) "
                    "ON CONFLICT (account, difficulty) DO UPDATE SET prev = scores.best, best = excluded.best, "
                    "reached = excluded.reached WHERE scores.best < excluded.best RETURNING prev");
    addCount_.emplace(db_.get(),
                      "INSERT INTO buckets (difficulty, level, bucket, n) VALUES ($1, $2, $3, $4) "
                      "ON CONFLICT (difficulty, level, bucket) DO UPDATE SET n = n + excluded.n");
  }
  Conn(const Conn&) = delete;

  void Exec(const std::string& text) { sqlite::Exec(db_.get(), text); }

  void Rollback() noexcept { sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr); }

  // Runs `body` inside BEGIN IMMEDIATE ... COMMIT, rolling back on a throw.
  // A registration is synced as the setting says, and so is a raise unless
  // raises are relaxed: then at most as "normal" (it survives a crash of the
  // service, maybe not a power cut; the game posts its best again with every
  // list request, so a raise lost that way comes back by itself).
  enum class Kind { Register, Raise };
  template <class F>
  auto Write(Kind kind, F&& body) {
    const std::string& sync = kind == Kind::Register ? registerSync_ : raiseSync_;
    if (sync != currentSync_) {
      Exec("PRAGMA synchronous = " + sync);
      currentSync_ = sync;
    }
    Transaction transaction(*this, "BEGIN IMMEDIATE");
    auto result = body();
    transaction.Commit();
    return result;
  }

  // Raises the best; true when it changed. `mayEnter`: the best may enter
  // the top, whose version then goes up.
  bool Raise(int32_t id, int difficulty, int32_t score, bool mayEnter) {
    nextReached_->Run();
    if (!nextReached_->Step()) throw StoreError("counters row missing");
    int64_t reached = nextReached_->Int(0);
    nextReached_->Done();
    upsert_->Run(id, difficulty, score, reached);
    if (!upsert_->Step()) return false;
    std::optional<int32_t> from;
    if (!upsert_->IsNull(0)) from = static_cast<int32_t>(upsert_->Int(0));
    upsert_->Done();
    for (const sql::Delta& d : sql::Deltas(from, score)) {
      addCount_->Run(difficulty, d.level, d.bucket, d.n).Done();
    }
    if (mayEnter) bump_->Run(difficulty).Done();
    return true;
  }

  sqlite::Database db_;  // before the statements: closed after them, a failed constructor's too
  std::string registerSync_, raiseSync_, currentSync_;
  std::optional<Stmt> own_, top_, bump_, place_, accountExists_, insertAccount_, keyTaken_, nextReached_, upsert_,
      addCount_;

 private:
  void Migrate() {
    Write(Kind::Register, [&] {
      Stmt version(db_.get(), "PRAGMA user_version");
      version.Run();
      int64_t applied = version.Step() ? version.Int(0) : 0;
      version.Done();
      int64_t total = static_cast<int64_t>(std::size(kMigrations));
      if (applied > total) throw StoreError("database is from a newer gyrotube-scores");
      if (applied == total) return 0;  // nothing written: a full disk may still be read
      for (int64_t i = applied; i < total; ++i) {
        Exec(kMigrations[i]);
        if (i == kSkeletonStep) FillSkeletons();
      }
      Exec("PRAGMA user_version = " + std::to_string(total));
      return 0;
    });
  }

  void FillSkeletons() {
    std::vector<std::pair<int32_t, std::string>> accounts;
    {
      Stmt all(db_.get(), "SELECT id, name FROM accounts ORDER BY created, id");
      all.Run();
      while (all.Step()) accounts.emplace_back(static_cast<int32_t>(all.Int(0)), all.Text(1));
      all.Done();
    }
    Stmt set(db_.get(), "UPDATE accounts SET skeleton = $1, twin = $2 WHERE id = $3");
    for (const SkeletonRow& row : SkeletonsOf(accounts))
      set.Run(std::string_view(row.skeleton), row.twin, row.id).Done();
    Exec("CREATE UNIQUE INDEX accounts_skeleton ON accounts (skeleton, twin)");
  }
};

class SqliteStore final : public Store {
 public:
  explicit SqliteStore(const SqliteOptions& options)
      : top_(std::chrono::milliseconds(options.topRefreshMs)),
        pool_(options.connections, [this, options] { return std::make_unique<Conn>(options, &watch_); }),
        queue_(options.groupMax),
        // With sqlite-sync full the committer commits as "normal" (no sync)
        // and the syncer thread syncs the log for every commit before it.
        walPath_(options.synchronous == "full" ? options.path + "-wal" : ""),
        relaxedRaises_(options.relaxedRaises),
        beforeLogSync_(options.beforeLogSync) {
    {
      // Opens the file and brings the schema up to date now, not at the
      // first request.
      auto conn = pool_.Take();
      Stmt pageSize(conn->db_.get(), "PRAGMA page_size");
      pageSize.Run();
      int64_t frame = (pageSize.Step() ? pageSize.Int(0) : 4096) + 24;  // a page and its frame header
      pageSize.Done();
      watch_.restartFrames = std::max<int64_t>(1, options.walRestartBytes / frame);
      watch_.maxFrames = std::max(watch_.restartFrames + 1, options.walMaxBytes / frame);
    }
    checkpointer_ = std::thread([this, options] { Checkpointer(options); });
    if (!walPath_.empty()) syncer_ = std::thread([this] { Syncer(); });
    committer_ = std::thread([this, options] { Committer(options); });
  }
  ~SqliteStore() override {
    // The writes still queued are committed, synced and answered first.
    queue_.Stop();
    committer_.join();
    if (syncer_.joinable()) {
      {
        std::lock_guard lock(syncMutex_);
        syncStop_ = true;
      }
      syncReady_.notify_all();
      syncer_.join();
    }
    if (walFd_ >= 0) close(walFd_);
    {
      std::lock_guard lock(watch_.mutex);
      stop_ = true;
    }
    watch_.wake.notify_all();
    checkpointer_.join();
  }

  void Register(std::string_view name, std::string_view skeleton, int difficulty, int32_t score, RegisterLimit,
                Then<Registration> then) override {
    CheckDifficulty(difficulty);
    auto job = std::make_unique<Job>();
    job->kind = Conn::Kind::Register;
    job->name = name, job->key = NameKey(name), job->skeleton = skeleton;
    job->difficulty = difficulty, job->score = score;
    job->done = [then = std::move(then)](Job& j) {
      then([&j]() -> Registration {
        if (j.failure) std::rethrow_exception(j.failure);
        return j.registration;
      });
    };
    queue_.Push(std::move(job));
  }

  void List(int32_t id, int difficulty, int32_t score, int top, Then<std::optional<Board>> then) override {
    CheckDifficulty(difficulty);
    std::optional<Board> board;
    {
      auto conn = pool_.Take();
      auto own = ReadOwn(*conn, id, difficulty);
      if (own && own->best >= score) board = MakeBoard(*conn, *own, difficulty, top);
    }
    if (board) {
      // A best this request does not raise may be one that a commit not yet
      // synced wrote: the answer says it is kept, so it waits for the sync.
      std::function<void(std::exception_ptr)> answer = [board = std::move(board), then](std::exception_ptr failure) {
        then([&]() -> std::optional<Board> {
          if (failure) std::rethrow_exception(failure);
          return board;
        });
      };
      if (!AfterSyncOf(id, answer)) answer(nullptr);
      return;
    }
    // No best yet at this difficulty, or a higher one: the raise joins the
    // next group commit, and once it is durable the board is read again.
    auto job = std::make_unique<Job>();
    job->kind = Conn::Kind::Raise;
    job->id = id, job->difficulty = difficulty, job->score = score;
    job->done = [this, id, difficulty, top, then = std::move(then)](Job& j) {
      then([&]() -> std::optional<Board> {
        if (j.failure) std::rethrow_exception(j.failure);
        if (!j.known) return std::nullopt;
        auto conn = pool_.Take();
        auto own = ReadOwn(*conn, id, difficulty);
        if (!own) throw StoreError("score row vanished");
        return MakeBoard(*conn, *own, difficulty, top);
      });
    };
    queue_.Push(std::move(job));
  }

  std::optional<std::string> NameOf(int32_t id) override {
    auto conn = pool_.Take();
    // Rare (a player taking an account back): not worth a statement kept on
    // every connection.
    Stmt q(conn->db_.get(), "SELECT name FROM accounts WHERE id = $1");
    q.Run(id);
    std::optional<std::string> name;
    if (q.Step()) name = q.Text(0);
    q.Done();
    return name;
  }

  int64_t Place(int difficulty, int32_t score) override {
    auto conn = pool_.Take();
    Stmt& q = *conn->place_;
    q.Run(score, difficulty);
    int64_t place = q.Step() ? q.Int(0) : 1;
    q.Done();
    return place;
  }

  bool Healthy() override {
    try {
      auto conn = pool_.Take();
      conn->Exec("SELECT 1");
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

 private:
  // The account's best and place; nullopt when it has none at this difficulty.
  std::optional<Own> ReadOwn(Conn& conn, int32_t id, int difficulty) {
    Stmt& q = *conn.own_;
    q.Run(id, difficulty);
    std::optional<Own> own;
    if (q.Step()) own = Own{static_cast<int32_t>(q.Int(0)), q.Int(1), q.Int(2)};
    q.Done();
    return own;
  }

  Board MakeBoard(Conn& conn, const Own& own, int difficulty, int top) {
    return BoardOf(top_, own, difficulty, top, [&] { return ReadTop(conn, difficulty); });
  }

  // A write waiting for its group commit, and then its outcome.
  struct Job {
    Conn::Kind kind = Conn::Kind::Raise;
    std::string name, key, skeleton;  // a registration
    int32_t id = 0;                   // a raise
    int difficulty = 0;
    int32_t score = 0;
    Registration registration;
    bool known = false;  // the raise's account exists
    bool syncs = false;  // answered only once the syncer has synced its commit
    std::exception_ptr failure;
    std::function<void(Job&)> done;
  };

  // The committer's thread: every write that has arrived while it committed
  // the last group goes into the next, one transaction and one sync for them
  // all, each inside a savepoint of its own so that one that fails (no free
  // id) fails alone; each is answered once the commit is durable. Whatever
  // fails here is logged and its group answered with the failure: the
  // thread goes on.
  void Committer(const SqliteOptions& options) {
    std::unique_ptr<Conn> conn;
    std::vector<std::unique_ptr<Job>> group;
    uint64_t seq = 0;  // the commits made, as the syncer counts them
    GroupQueue<Job>::Taken taken;
    while (queue_.Take(group, taken)) {
      const bool synced = CommitGroup(conn, options, group, seq);
      queue_.Committed("group-commits", group.size(), taken);
      Answer(group, synced, seq);
    }
    queue_.Report("group-commits");
  }

  // The group as commit `seq` + 1 (then counted in `seq`); whether the
  // syncer is to sync it. A failure is every job's, and the next group gets
  // a fresh connection.
  bool CommitGroup(std::unique_ptr<Conn>& conn, const SqliteOptions& options, std::vector<std::unique_ptr<Job>>& group,
                   uint64_t& seq) {
    try {
      if (!conn) {
        conn = std::make_unique<Conn>(options, &watch_, false);
        if (!walPath_.empty()) conn->registerSync_ = conn->raiseSync_ = "normal";
      }
      const bool synced = Commit(*conn, group, seq + 1);
      ++seq;
      return synced;
    } catch (const std::exception&) {
      for (auto& job : group) job->failure = std::current_exception();
      conn.reset();
      if (!walPath_.empty()) Uncommitted(seq + 1);
      return false;
    }
  }

  // Failed writes and relaxed raises are answered now; the rest, when the
  // group is `synced`, once the syncer has synced commit `seq`.
  void Answer(std::vector<std::unique_ptr<Job>>& group, bool synced, uint64_t seq) {
    std::vector<std::shared_ptr<Job>> later;
    for (auto& job : group) {
      auto shared = std::shared_ptr<Job>(std::move(job));
      if (synced && !shared->failure && shared->syncs) {
        later.push_back(std::move(shared));
      } else {
        Resumed([shared] { shared->done(*shared); });
      }
    }
    if (!synced) return;
    {
      std::lock_guard lock(syncMutex_);
      committedSeq_ = seq;
      for (auto& job : later) {
        syncWaiters_.push_back({seq, [job](std::exception_ptr failure) {
                                  if (failure && !job->failure) job->failure = failure;
                                  job->done(*job);
                                }});
      }
    }
    syncReady_.notify_one();
  }

  // Commit `seq` failed, after NoteUnsynced: what it noted, and the reads
  // that wait for it, wait for the commit before it instead (the next
  // group takes its number), or for nothing once that one is synced.
  void Uncommitted(uint64_t seq) {
    std::vector<std::function<void(std::exception_ptr)>> now;
    {
      std::lock_guard lock(syncMutex_);
      bool before = seq - 1 > syncedSeq_;  // the commit before is still to be synced
      if (!unsyncedOrder_.empty() && unsyncedOrder_.back().first == seq) {
        for (int32_t id : unsyncedOrder_.back().second) {
          auto it = unsynced_.find(id);
          if (it == unsynced_.end() || it->second != seq) continue;
          if (before) {
            it->second = seq - 1;
          } else {
            unsynced_.erase(it);
          }
        }
        if (before) {
          unsyncedOrder_.back().first = seq - 1;
        } else {
          unsyncedOrder_.pop_back();
        }
      }
      for (auto& waiter : syncWaiters_) {
        if (waiter.first == seq) waiter.first = seq - 1;
      }
      if (!before) {
        auto keep = std::partition(syncWaiters_.begin(), syncWaiters_.end(),
                                   [&](const auto& waiter) { return waiter.first > syncedSeq_; });
        for (auto it = keep; it != syncWaiters_.end(); ++it) now.push_back(std::move(it->second));
        syncWaiters_.erase(keep, syncWaiters_.end());
      }
    }
    for (auto& answer : now) Resumed([answer = std::move(answer)] { answer(nullptr); });
  }

  // Whether the last write of account `id` is committed but not yet
  // synced; then `answer` is taken, to run (with the sync's failure, if
  // any) once that commit is synced.
  bool AfterSyncOf(int32_t id, std::function<void(std::exception_ptr)>& answer) {
    if (walPath_.empty()) return false;
    std::lock_guard lock(syncMutex_);
    auto it = unsynced_.find(id);
    if (it == unsynced_.end() || it->second <= syncedSeq_) return false;
    syncWaiters_.push_back({it->second, std::move(answer)});
    ++syncStats_.deferredReads;
    return true;
  }

  // The syncer's thread: syncs the log for all that was committed before
  // the sync began, then answers the writes of those commits, while the
  // committer goes on with the next groups. A failed sync answers its
  // writes with the failure (they may or may not survive a power cut).
  void Syncer() {
    std::unique_lock lock(syncMutex_);
    for (;;) {
      syncReady_.wait(lock, [&] { return syncStop_ || committedSeq_ > syncedSeq_; });
      if (committedSeq_ == syncedSeq_) break;  // stopping, with nothing left
      uint64_t upTo = committedSeq_;
      lock.unlock();
      auto started = std::chrono::steady_clock::now();
      std::exception_ptr failure;
      try {
        if (beforeLogSync_) beforeLogSync_();
        SyncLog();
      } catch (const StoreError& e) {
        failure = std::current_exception();
        LogLine("error", "log-sync-failed").Str("error", e.what());
      }
      int64_t us =
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
      std::vector<std::function<void(std::exception_ptr)>> ready;
      lock.lock();
      syncedSeq_ = upTo;
      auto keep = std::partition(syncWaiters_.begin(), syncWaiters_.end(),
                                 [&](const auto& waiter) { return waiter.first > upTo; });
      for (auto it = keep; it != syncWaiters_.end(); ++it) ready.push_back(std::move(it->second));
      syncWaiters_.erase(keep, syncWaiters_.end());
      while (!unsyncedOrder_.empty() && unsyncedOrder_.front().first <= upTo) {
        for (int32_t id : unsyncedOrder_.front().second) {
          auto it = unsynced_.find(id);
          if (it != unsynced_.end() && it->second <= upTo) unsynced_.erase(it);
        }
        unsyncedOrder_.pop_front();
      }
      syncStats_.syncs += 1;
      syncStats_.totalUs += us;
      syncStats_.longestUs = std::max(syncStats_.longestUs, us);
      if (started >= syncStats_.due) ReportSyncs();
      lock.unlock();
      for (auto& answer : ready) {
        Resumed([answer = std::move(answer), failure] { answer(failure); });
      }
      lock.lock();
    }
    ReportSyncs();
  }

  // Once a minute: the syncs of the log and how long they took, and the
  // reads that waited for one. Called with syncMutex_ held.
  void ReportSyncs() {
    if (syncStats_.syncs > 0) {
      LogLine("info", "log-syncs")
          .Num("syncs", syncStats_.syncs)
          .Num("mean_us", syncStats_.totalUs / syncStats_.syncs)
          .Num("longest_us", syncStats_.longestUs)
          .Num("deferred_reads", syncStats_.deferredReads);
    }
    syncStats_ = SyncStats{std::chrono::steady_clock::now() + std::chrono::minutes(1)};
  }

  // fdatasync of the write-ahead log through a descriptor of our own: the
  // file's data is synced whichever descriptor wrote it. Should the log
  // have been made anew (another inode at the path), the new one is opened
  // and synced, and its folder with it.
  void SyncLog() {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (walFd_ < 0) {
        walFd_ = open(walPath_.c_str(), O_RDONLY | O_CLOEXEC);
        if (walFd_ < 0) throw StoreError("cannot open " + walPath_ + ": " + std::strerror(errno));
        std::string folder = std::filesystem::path(walPath_).parent_path().string();
        int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        bool ok = dir >= 0 && fsync(dir) == 0;
        int error = errno;
        if (dir >= 0) close(dir);
        if (!ok) throw StoreError("cannot sync the folder of " + walPath_ + ": " + std::strerror(error));
      }
      if (fdatasync(walFd_) != 0) throw StoreError("cannot sync " + walPath_ + ": " + std::strerror(errno));
      struct stat held {
      }, named{};
      if (fstat(walFd_, &held) == 0 && stat(walPath_.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
          held.st_dev == named.st_dev)
        return;
      close(walFd_);
      walFd_ = -1;
    }
    throw StoreError(walPath_ + " changed while it was synced");
  }

  // Commits the group as commit `seq`; true when it is to be synced by the
  // syncer before its writes are answered.
  bool Commit(Conn& conn, std::vector<std::unique_ptr<Job>>& group, uint64_t seq) {
    // One sync for all: as durable as the most durable write among them.
    bool registers = std::any_of(group.begin(), group.end(), [](auto& j) { return j->kind == Conn::Kind::Register; });
    int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::lock_guard lock(writer_);
    conn.Write(registers ? Conn::Kind::Register : Conn::Kind::Raise, [&] {
      for (auto& job : group) {
        conn.Exec("SAVEPOINT job");
        try {
          Run(conn, *job, now);
          conn.Exec("RELEASE job");
        } catch (const StoreError&) {
          job->failure = std::current_exception();
          conn.Exec("ROLLBACK TO job");
          conn.Exec("RELEASE job");
        }
      }
      if (!walPath_.empty()) NoteUnsynced(group, seq);
      return 0;
    });
    return !walPath_.empty();
  }

  // Before the commit makes them visible: the accounts whose rows it
  // writes, so that a read of one of them waits for the commit's sync.
  void NoteUnsynced(std::vector<std::unique_ptr<Job>>& group, uint64_t seq) {
    std::vector<int32_t> ids;
    for (auto& job : group) {
      job->syncs = job->kind == Conn::Kind::Register || !relaxedRaises_;
      if (job->failure) continue;
      int32_t id = job->kind == Conn::Kind::Register ? job->registration.id : job->id;
      if (id != 0) ids.push_back(id);
    }
    std::lock_guard lock(syncMutex_);
    for (int32_t id : ids) unsynced_[id] = seq;
    unsyncedOrder_.push_back({seq, std::move(ids)});
  }

  void Run(Conn& conn, Job& job, int64_t now) {
    if (job.kind == Conn::Kind::Raise) {
      conn.accountExists_->Run(job.id);
      job.known = conn.accountExists_->Step();
      conn.accountExists_->Done();
      if (job.known) conn.Raise(job.id, job.difficulty, job.score, top_.MayEnter(job.difficulty, job.score));
      return;
    }
    for (int attempt = 0; attempt < 32; ++attempt) {
      int32_t id = RandomId();
      conn.insertAccount_->Run(id, std::string_view(job.name), std::string_view(job.key),
                               std::string_view(job.skeleton), now);
      bool inserted = conn.insertAccount_->Step();
      conn.insertAccount_->Done();
      if (inserted) {
        conn.Raise(id, job.difficulty, job.score, top_.MayEnter(job.difficulty, job.score));
        job.registration = {true, id};
        return;
      }
      conn.keyTaken_->Run(std::string_view(job.skeleton));
      bool taken = conn.keyTaken_->Step();
      conn.keyTaken_->Done();
      if (taken) {
        job.registration = {false, 0};
        return;
      }
      // Otherwise the random id was in use: draw again.
    }
    throw StoreError("no free account id found");
  }

  TopCache::List ReadTop(Conn& conn, int difficulty) {
    Stmt& q = *conn.top_;
    q.Run(difficulty, TopCache::kSize);
    TopCache::List list;
    while (q.Step()) AddTopRow(list, q.Int(0), q.Text(1), q.Int(2));
    q.Done();
    return list;
  }

  // The checkpointer's thread. Whatever fails in it (its connection cannot be
  // opened on a full or broken disk) is logged and tried again after a pause:
  // the requests go on without it, the log merely grows, and once the disk
  // has room the checkpoints resume.
  void Checkpointer(const SqliteOptions& options) {
    for (int failures = 0;; ++failures) {
      try {
        Checkpoints(options);
        return;
      } catch (const std::exception& e) {
        // Once, then once a minute while it goes on failing.
        if (failures % 60 == 0)
          LogLine("error", "checkpointer-failed").Str("error", e.what()).Num("failures", failures + 1);
      }
      std::unique_lock lock(watch_.mutex);
      if (watch_.wake.wait_for(lock, std::chrono::seconds(1), [&] { return stop_; })) return;
    }
  }

  // Reported once a minute: what the restarts cost the writers.
  struct CheckpointStats {
    std::chrono::steady_clock::time_point due = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int64_t restarts = 0, busy = 0, failed = 0, largestFrames = 0, longestHoldUs = 0, totalHoldUs = 0;
  };
  // How long a restart waits for the readers of the old log.
  struct BusyWait {
    std::chrono::steady_clock::time_point until;
  };

  void Checkpoints(const SqliteOptions& options) {
    Conn conn(options, nullptr, false);
    // The checkpoint syncs the database file as the writes are synced.
    conn.Exec("PRAGMA synchronous = " + options.synchronous);
    BusyWait wait;
    sqlite3_busy_handler(
        conn.db_.get(),
        [](void* arg, int) {
          if (std::chrono::steady_clock::now() >= static_cast<BusyWait*>(arg)->until) return 0;
          std::this_thread::sleep_for(std::chrono::microseconds(100));
          return 1;
        },
        &wait);
    CheckpointStats stats;
    int restarted = -1;  // the log's length at the last restart
    std::unique_lock lock(watch_.mutex);
    while (!stop_) {
      watch_.wake.wait_for(lock, std::chrono::milliseconds(options.checkpointMs),
                           [&] { return stop_ || watch_.wanted.load(); });
      if (stop_) break;
      lock.unlock();
      watch_.wanted = false;
      int log = 0, copied = 0;
      CopyPasses(conn, stats, log, copied);
      // A restarted log keeps its old length until the next write begins it
      // anew: nothing to do again until then.
      if (log >= watch_.restartFrames && !(log == restarted && copied == log)) {
        restarted = Restart(conn, options, wait, stats, log, copied);
      }
      if (std::chrono::steady_clock::now() >= stats.due) ReportCheckpoints(stats);
      lock.lock();
    }
    ReportCheckpoints(stats);
  }

  // Copies what it can and holds nobody up; its sync happens here rather
  // than in the commit of a request. Before a restart, again while much is
  // left behind (what was written during the pass before: a pass copies up
  // to the length the log had when it began): the writes are held through
  // the restart, which has to copy and sync what is left, and each pass,
  // shorter than the one before, leaves less.
  void CopyPasses(Conn& conn, CheckpointStats& stats, int& log, int& copied) {
    auto passive = [&] {
      std::lock_guard checkpoint(watch_.checkpoint);
      int rc = sqlite3_wal_checkpoint_v2(conn.db_.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
      if (rc != SQLITE_OK && rc != SQLITE_BUSY) NoteFailure(stats.failed, rc);
    };
    passive();
    for (int pass = 0; pass < 16 && log >= watch_.restartFrames && watch_.frames - copied > watch_.restartFrames / 64;
         ++pass)
      passive();
  }

  // A restart of the log with this process's writes held back; the log's
  // length when it went through, or -1.
  int Restart(Conn& conn, const SqliteOptions& options, BusyWait& wait, CheckpointStats& stats, int& log, int& copied) {
    std::lock_guard writers(writer_);
    std::lock_guard checkpoint(watch_.checkpoint);
    wait.until = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.checkpointWaitMs);
    auto started = std::chrono::steady_clock::now();
    int rc = sqlite3_wal_checkpoint_v2(conn.db_.get(), nullptr, SQLITE_CHECKPOINT_RESTART, &log, &copied);
    // Busy (readers still in the old log): tried again at the next round.
    ++(rc == SQLITE_OK ? stats.restarts : stats.busy);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) NoteFailure(stats.failed, rc);
    stats.largestFrames = std::max<int64_t>(stats.largestFrames, log);
    int64_t held =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
    stats.longestHoldUs = std::max(stats.longestHoldUs, held);
    stats.totalHoldUs += held;
    return rc == SQLITE_OK ? log : -1;
  }

  void ReportCheckpoints(CheckpointStats& stats) {
    if (stats.restarts + stats.busy + stats.failed > 0 || watch_.forced > 0) {
      LogLine("info", "wal-checkpoints")
          .Num("restarts", stats.restarts)
          .Num("busy", stats.busy)
          .Num("failed", stats.failed)
          .Num("forced", watch_.forced.exchange(0))
          .Num("largest_frames", stats.largestFrames)
          .Num("longest_hold_us", stats.longestHoldUs)
          .Num("mean_hold_us", stats.totalHoldUs / std::max<int64_t>(1, stats.restarts + stats.busy));
    }
    stats = CheckpointStats{};
  }

  // A checkpoint that failed (a full disk: SQLITE_FULL, SQLITE_IOERR): the
  // first of a minute is logged, the rest counted in the minute's report.
  static void NoteFailure(int64_t& failed, int rc) {
    if (failed++ == 0) LogLine("warn", "checkpoint-failed").Str("error", sqlite3_errstr(rc));
  }

  WalWatch watch_;
  TopCache top_;
  Pool<Conn> pool_;
  std::mutex writer_;
  bool stop_ = false;  // guarded by watch_.mutex
  std::thread checkpointer_;
  GroupQueue<Job> queue_;
  const std::string walPath_;  // empty: the commits sync themselves (or nothing)
  const bool relaxedRaises_ = false;
  const std::function<void()> beforeLogSync_;
  int walFd_ = -1;        // the syncer's own
  std::mutex syncMutex_;  // with syncReady_, what follows
  std::condition_variable syncReady_;
  uint64_t committedSeq_ = 0, syncedSeq_ = 0;
  std::vector<std::pair<uint64_t, std::function<void(std::exception_ptr)>>> syncWaiters_;
  std::unordered_map<int32_t, uint64_t> unsynced_;  // account -> the last commit that wrote it, until synced
  std::deque<std::pair<uint64_t, std::vector<int32_t>>> unsyncedOrder_;
  struct SyncStats {
    std::chrono::steady_clock::time_point due;
    int64_t syncs = 0, totalUs = 0, longestUs = 0, deferredReads = 0;
  } syncStats_{std::chrono::steady_clock::now() + std::chrono::minutes(1)};
  bool syncStop_ = false;
  std::thread syncer_;
  std::thread committer_;
};

}  // namespace

std::unique_ptr<Store> OpenSqlite(const SqliteOptions& options) {
  // Without memory statistics SQLite takes no process-wide mutex in every
  // allocation. Only possible before the library initialises; refused
  // (harmlessly) when the process opened a database already.
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
  return std::make_unique<SqliteStore>(options);
}

}  // namespace scores
