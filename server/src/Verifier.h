#pragma once
// Plays a run's record again in a worker process (gyrotube-sim --replay), so
// the service links nothing of the game: the worker runs under a CPU-time and
// an address-space limit and a wall-clock timer, and whatever it does (a
// crash, a limit, a hang) ends the worker, never the service. At most `queue`
// replays run at once; a record beyond that is turned away, not queued without
// bound.
#include <atomic>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace scores {

struct VerifierOptions {
  std::string program;                // gyrotube-sim; empty: verification is off
  int cpuSeconds = 2;                 // per replay
  int64_t memoryBytes = 512LL << 20;  // address space of the worker; 0: no limit
  int wallMs = 5000;
  int queue = 4;        // replays at once
  std::string tempDir;  // where a record waits for its worker
};

struct Verdict {
  enum class Kind { Verified, Refused, Busy, Failed };
  Kind kind = Kind::Failed;
  int32_t score = 0;
  int64_t deathFrame = -1;
  int difficulty = -1;
  // For the log: the worker's own reason for a refusal, or what became of it.
  std::string reason;
};

class Verifier {
 public:
  explicit Verifier(VerifierOptions options);
  // Waits for the replays still running.
  ~Verifier();
  bool On() const { return !options_.program.empty(); }
  std::chrono::milliseconds WallTime() const { return std::chrono::milliseconds(options_.wallMs); }
  // Replays on the calling thread.
  Verdict Verify(std::string_view record);
  // Replays on a thread of the verifier's own (one per place in the queue)
  // and calls `done` there with the verdict; `done` runs at once, on the
  // calling thread, when every place is taken (Busy). The caller's thread is
  // never held for the replay.
  void Start(std::shared_ptr<const std::string> record, std::function<void(Verdict)> done);

 private:
  bool Take();
  Verdict Taken(std::string_view record);  // a place is held
  Verdict RunWorker(const std::string& file);
  VerifierOptions options_;
  std::atomic<int> running_{0};
  std::atomic<uint64_t> counter_{0};
  boost::asio::thread_pool pool_;
};

}  // namespace scores
