#pragma once
// Where accounts and best scores live. One interface, two back ends: SQLite
// (one file, for a single machine) and PostgreSQL (shared by any number of
// service processes). Every operation is safe to call from many threads at
// once; failures of the database throw StoreError.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace scores {

struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Entry {
  std::string name;
  int32_t score = 0;
  bool operator==(const Entry&) const = default;
};

struct Board {
  std::vector<Entry> top;  // best first; ties by who reached the score first, then by id
  int64_t place = 0;       // 1 + the number of accounts with a strictly higher best
};

struct Registration {
  bool created = false;  // false: the name (by its skeleton) is taken, or `limited`
  int32_t id = 0;
  bool limited = false;  // refused: the address has used its registrations this hour
};

// How many registrations an address may make in an hour, for a store that
// counts them itself (SharedLimit), so that every service process on it
// counts against one allowance.
struct RegisterLimit {
  std::string_view address;  // the address group (AddressGroup)
  int perHour = 0;           // 0: no limit
};

// The result of an operation that may finish later: calling it gives the
// value, or throws the store's failure (StoreError).
template <class T>
using Outcome = std::function<T()>;
template <class T>
using Then = std::function<void(const Outcome<T>&)>;

class Store {
 public:
  virtual ~Store() = default;
  // A new account with a fresh random id, and `score` as its best at
  // `difficulty`, unless an account has this `skeleton` (NameSkeleton).
  // `then` gets the outcome once it is durable: at once on this thread, or
  // later through the resume function (see SetResume).
  // With a SharedLimit store, `limit` is counted in the database first.
  virtual void Register(std::string_view name, std::string_view skeleton, int difficulty, int32_t score,
                        RegisterLimit limit, Then<Registration> then) = 0;
  // Whether Register counts the registration limit itself, for all the
  // processes on the store; otherwise each process counts its own.
  virtual bool SharedLimit() const { return false; }
  // Raises the account's best at `difficulty` to `score` when that is higher,
  // then reads the board; nullopt when no account has this id. `then` as
  // for Register.
  virtual void List(int32_t id, int difficulty, int32_t score, int top, Then<std::optional<Board>> then) = 0;
  // The name kept for the account `id`; nullopt when no account has it.
  virtual std::optional<std::string> NameOf(int32_t id) = 0;
  // The same (Register, List), waiting for the outcome on this thread.
  Registration Register(std::string_view name, std::string_view skeleton, int difficulty, int32_t score);
  std::optional<Board> List(int32_t id, int difficulty, int32_t score, int top);

  // Where work that follows a commit runs (off the thread that commits,
  // which has the next group to write): `resume(work)` must run `work` soon
  // on some other thread. Null (the start): on the committing thread.
  using Resume = std::function<void(std::function<void()>)>;
  void SetResume(Resume resume) {
    std::lock_guard lock(resumeMutex_);
    resume_ = std::move(resume);
  }

  // The place a best of `score` has at `difficulty`.
  virtual int64_t Place(int difficulty, int32_t score) = 0;
  virtual bool Healthy() = 0;

 protected:
  void Resumed(std::function<void()> work) {
    std::unique_lock lock(resumeMutex_);
    if (!resume_) {
      lock.unlock();
      return work();
    }
    resume_(std::move(work));
  }

 private:
  std::mutex resumeMutex_;
  Resume resume_;
};

struct SqliteOptions {
  std::string path;
  std::string synchronous = "full";  // full, normal or off
  int connections = 16;
  // The write-ahead log: how often the checkpointer looks at it, the length
  // past which it restarts the log (and truncates the file back to on
  // restart), how long such a restart may hold back this process's writers
  // while it waits for readers, and the length at which a write restarts the
  // log itself, waiting as long as it takes.
  int checkpointMs = 200;
  int64_t walRestartBytes = 16 << 20;
  int checkpointWaitMs = 20;
  int64_t walMaxBytes = 48 << 20;
  int topRefreshMs = 1000;  // the top in memory is read again at least this often
  int groupMax = 512;       // writes committed together at most
  // Score raises synced as "normal" at most (they survive a crash of the
  // service, maybe not a power cut); otherwise as `synchronous` says.
  bool relaxedRaises = false;
  // Tests: runs on the thread that syncs the log, before each sync.
  std::function<void()> beforeLogSync = nullptr;
};
std::unique_ptr<Store> OpenSqlite(const SqliteOptions& options);

struct PostgresOptions {
  std::string conninfo;
  int connections = 16;
  int topRefreshMs = 1000;  // the top in memory is read again at least this often
  // Score raises commit without waiting for the flush (synchronous_commit
  // off); otherwise every commit is as durable as the server is set to be.
  bool relaxedRaises = false;
  int groupMax = 512;  // raises committed together at most
  // Groups committed at once, each by a committer thread on a connection of
  // its own.
  int committers = 2;
};
std::unique_ptr<Store> OpenPostgres(const PostgresOptions& options);

// The skeletons of the accounts made before names were compared by them,
// given oldest first. Where two or more share one, the oldest keeps it
// alone (twin 0) and each younger one is kept as its twin (twin = its own
// id), so that the unique index on (skeleton, twin) holds; the pair is
// logged, and neither account is changed or merged.
struct SkeletonRow {
  int32_t id = 0;
  std::string skeleton;
  int32_t twin = 0;
};
std::vector<SkeletonRow> SkeletonsOf(const std::vector<std::pair<int32_t, std::string>>& accounts);

// A random positive 31-bit id from the kernel's CSPRNG: ids are bearer
// credentials, so no id may tell anything about another.
int32_t RandomId();

}  // namespace scores
