#pragma once
// The writes waiting for a store's committer threads. A committer takes
// them in groups: every write that arrives while the groups in progress
// commit goes into the next, so that a group is as large as the load makes
// it and a write waits for at most the commits in progress and its own.
// Any number of committers may take from one queue.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "Log.h"

namespace scores {

template <class Job>
class GroupQueue {
 public:
  using Clock = std::chrono::steady_clock;

  explicit GroupQueue(int groupMax) : max_(static_cast<size_t>(std::max(1, groupMax))) {}

  // When a group was taken, and since when its oldest write had waited.
  struct Taken {
    Clock::time_point at, oldest;
  };

  void Push(std::unique_ptr<Job> job) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back({Clock::now(), std::move(job)});
    }
    ready_.notify_one();
  }

  // Waits for writes and moves up to the group's largest size of them,
  // oldest first, into `group` (emptied first). False once Stop was called
  // and nothing is left: the writes queued before the stop are all taken.
  bool Take(std::vector<std::unique_ptr<Job>>& group, Taken& taken) {
    group.clear();
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return false;
    size_t n = std::min(queue_.size(), max_);
    taken = {Clock::now(), queue_.front().since};
    for (size_t i = 0; i < n; ++i) {
      group.push_back(std::move(queue_.front().job));
      queue_.pop_front();
    }
    return true;
  }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    ready_.notify_all();
  }

  // Called by a committer once the group it took (`taken`) is durable. Once
  // a minute (and at the stop) the groups of that minute are logged as
  // `event`: their number and writes, the largest, how long a group took
  // from being taken to being durable (mean, longest), and the longest any
  // write waited in the queue before its group was taken.
  void Committed(const char* event, size_t writes, const Taken& taken) {
    auto now = Clock::now();
    std::lock_guard lock(statsMutex_);
    stats_.groups += 1;
    stats_.writes += static_cast<int64_t>(writes);
    stats_.largest = std::max(stats_.largest, static_cast<int64_t>(writes));
    int64_t us = Micros(now - taken.at);
    stats_.totalUs += us;
    stats_.longestUs = std::max(stats_.longestUs, us);
    stats_.longestWaitUs = std::max(stats_.longestWaitUs, Micros(taken.at - taken.oldest));
    if (now >= due_) ReportLocked(event);
  }
  void Report(const char* event) {
    std::lock_guard lock(statsMutex_);
    ReportLocked(event);
  }

 private:
  void ReportLocked(const char* event) {
    if (stats_.groups > 0) {
      LogLine("info", event)
          .Num("groups", stats_.groups)
          .Num("writes", stats_.writes)
          .Num("largest", stats_.largest)
          .Num("mean_us", stats_.totalUs / stats_.groups)
          .Num("longest_us", stats_.longestUs)
          .Num("longest_queued_us", stats_.longestWaitUs);
    }
    stats_ = Stats{};
    due_ = Clock::now() + std::chrono::minutes(1);
  }

  static int64_t Micros(Clock::duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); }

  struct Queued {
    Clock::time_point since;
    std::unique_ptr<Job> job;
  };
  struct Stats {
    int64_t groups = 0, writes = 0, largest = 0, totalUs = 0, longestUs = 0, longestWaitUs = 0;
  };

  const size_t max_;
  std::mutex mutex_;  // with ready_, the queue and stop_
  std::condition_variable ready_;
  std::deque<Queued> queue_;
  bool stop_ = false;
  std::mutex statsMutex_;  // the minute's figures
  Stats stats_;
  Clock::time_point due_ = Clock::now() + std::chrono::minutes(1);
};

}  // namespace scores
