#pragma once
// A fixed set of database connections shared by the worker threads. A
// connection is made when first needed and belongs to one thread at a time.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace scores {

template <class Conn>
class Pool {
 public:
  Pool(int size, std::function<std::unique_ptr<Conn>()> open) : open_(std::move(open)), room_(size) {}

  class Lease {
   public:
    Lease(Pool& pool, std::unique_ptr<Conn> conn) : pool_(pool), conn_(std::move(conn)) {}
    Lease(const Lease&) = delete;
    ~Lease() { pool_.Give(std::move(conn_)); }
    Conn* operator->() { return conn_.get(); }
    Conn& operator*() { return *conn_; }
    // A connection found broken is dropped instead of going back.
    void Discard() { conn_.reset(); }

   private:
    Pool& pool_;
    std::unique_ptr<Conn> conn_;
  };

  Lease Take() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !idle_.empty() || room_ > 0; });
    if (!idle_.empty()) {
      auto conn = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(conn));
    }
    --room_;
    lock.unlock();
    try {
      return Lease(*this, open_());
    } catch (...) {
      Give(nullptr);
      throw;
    }
  }

 private:
  void Give(std::unique_ptr<Conn> conn) {
    {
      std::lock_guard lock(mutex_);
      if (conn) {
        idle_.push_back(std::move(conn));
      } else {
        ++room_;
      }
    }
    ready_.notify_one();
  }

  std::function<std::unique_ptr<Conn>()> open_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::unique_ptr<Conn>> idle_;
  int room_;  // connections that may still be opened
};

}  // namespace scores
