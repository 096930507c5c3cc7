// Holds hostile connections open against a running gyrotube-scores and times
// what a new client meets meanwhile. server/bench/hostile.sh drives it.
//
//   gyrotube-scores-hostile --port P --mode slow|idle|onebyte|tlsidle --count N [--probes M] [--hold SECONDS]
//                           [--per-address K]
//
// slow: N TLS connections, each sending one byte of a request header a
// second (and opening again when the service cuts it). idle: N TCP
// connections that send nothing. onebyte: N TCP connections that send the
// first byte of a TLS hello and nothing more (and connect again, sending it
// again, when the service cuts them). tlsidle: N TLS connections, each
// asking GET /healthz once (keep-alive) and then idle. They come from 127.0.0.2 up, K (default
// 50) to an address. Then M times a new TLS client on 127.0.0.1 connects, asks
// GET /healthz and reads the answer; the time of each (connect to answer)
// gives the printed p50, p99 and maximum. With --hold it keeps everything
// open that many seconds longer after printing "holding".
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Loopback.h"

using Clock = std::chrono::steady_clock;
using scores::test::RawConnection;

namespace {

struct Options {
  int port = 0;
  std::string mode;
  int count = 0, probes = 50, hold = 0, perAddress = 50;
};

bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i];
    const int v = std::atoi(argv[i + 1]);
    if (k == "--mode") o.mode = argv[i + 1];
    if (k == "--port") o.port = v;
    if (k == "--count") o.count = v;
    if (k == "--probes") o.probes = v;
    if (k == "--hold") o.hold = v;
    if (k == "--per-address") o.perAddress = std::max(1, v);
  }
  const bool known = o.mode == "slow" || o.mode == "idle" || o.mode == "onebyte" || o.mode == "tlsidle";
  return o.port && known && o.count >= 0 && o.probes >= 1;
}

// The certificate is the test's own: not checked here.
SSL_CTX* Tls() { return scores::test::ClientContext(); }

// The hostile connections and what keeps them at it.
class Hostiles {
 public:
  explicit Hostiles(const Options& o) : o_(o), connections_(static_cast<size_t>(o.count)) {}
  ~Hostiles() {
    stop_ = true;
    if (dribble_.joinable()) dribble_.join();
  }

  // Opens them all; false, with a line on standard error, when a connection
  // the mode needs could not be made.
  bool Start() {
    if (o_.mode == "idle") return OpenAll(scores::test::kPlain);
    if (o_.mode == "tlsidle") return AskOnceEach();
    if (o_.mode == "onebyte") {
      for (int i = 0; i < o_.count; ++i) OpenOneByte(i);
      dribble_ = std::thread([this] { KeepOneByte(); });
    } else {
      for (int i = 0; i < o_.count; ++i) connections_[i] = Open(i, Tls());
      dribble_ = std::thread([this] { Dribble(); });
    }
    return true;
  }

  long Reopened() const { return reopened_; }

 private:
  std::string Address(int i) const {
    return "127.0." + std::to_string(i / o_.perAddress / 250) + "." + std::to_string(2 + i / o_.perAddress % 250);
  }

  // Null when the connection or its handshake failed.
  std::unique_ptr<RawConnection> Open(int i, SSL_CTX* tls) const {
    try {
      return std::make_unique<RawConnection>(o_.port, Address(i), tls);
    } catch (const std::runtime_error&) {
      return nullptr;
    }
  }

  bool OpenAll(SSL_CTX* tls) {
    for (int i = 0; i < o_.count; ++i) {
      connections_[i] = Open(i, tls);
      if (!connections_[i]) {
        std::fprintf(stderr, "connection %d failed: %s\n", i, std::strerror(errno));
        return false;
      }
    }
    return true;
  }

  // Each asks once as soon as it is open, and then stays idle.
  bool AskOnceEach() {
    const char request[] = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (int i = 0; i < o_.count; ++i) {
      connections_[i] = Open(i, Tls());
      RawConnection* c = connections_[i].get();
      if (!c || !c->Send(request) || scores::test::StatusOf(c->Read(std::chrono::seconds(5), "\r\n\r\n")) != 200) {
        std::fprintf(stderr, "connection %d failed\n", i);
        return false;
      }
    }
    return true;
  }

  void OpenOneByte(int i) {
    connections_[i] = Open(i, scores::test::kPlain);
    if (connections_[i] && !connections_[i]->Send("\x16")) connections_[i].reset();
  }

  // Each one the service has cut connects again and sends its byte again.
  void KeepOneByte() {
    while (!stop_) {
      for (int i = 0; i < o_.count && !stop_; ++i) {
        if (connections_[i] && !connections_[i]->EndedWithin(std::chrono::milliseconds(0))) continue;
        OpenOneByte(i);
        ++reopened_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  // One byte of a request header a second on each, reopened when cut.
  void Dribble() {
    const std::string head = "POST /Vexta.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n";
    for (size_t at = 0; !stop_; ++at) {
      for (int i = 0; i < o_.count && !stop_; ++i) {
        if (connections_[i] && connections_[i]->Send(head.substr(at % head.size(), 1))) continue;
        connections_[i] = Open(i, Tls());
        ++reopened_;
      }
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  }

  const Options& o_;
  std::vector<std::unique_ptr<RawConnection>> connections_;
  std::atomic<bool> stop_ = false;
  std::atomic<long> reopened_ = 0;
  std::thread dribble_;
};

// Connect, TLS, one request, the whole answer: microseconds, or -1.
double Probe(int port) {
  auto start = Clock::now();
  try {
    RawConnection c(port, "127.0.0.1", Tls());
    const char request[] = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // The answer is whole once the service closes the connection.
    if (!c.Send(request) || scores::test::StatusOf(c.Read(std::chrono::seconds(30))) != 200) return -1;
  } catch (const std::runtime_error&) {
    return -1;
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, o)) {
    std::fprintf(
        stderr,
        "usage: gyrotube-scores-hostile --port P --mode slow|idle|onebyte|tlsidle --count N [--probes M] [--hold S] "
        "[--per-address K]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);  // the service cutting a slow connection is expected
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);

  Hostiles hostiles(o);
  if (!hostiles.Start()) return 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::vector<double> times;
  int failed = 0;
  for (int i = 0; i < o.probes; ++i) {
    const double us = Probe(o.port);
    if (us < 0) ++failed;
    if (us >= 0) times.push_back(us);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::sort(times.begin(), times.end());
  auto at = [&](double q) {
    return times.empty() ? -1.0 : times[std::min(times.size() - 1, size_t(q * times.size()))];
  };
  const bool reopens = o.mode != "idle" && o.mode != "tlsidle";
  std::printf("%s %d: %zu probes answered, %d failed; new client p50 %.2f ms, p99 %.2f ms, max %.2f ms%s\n",
              o.mode.c_str(), o.count, times.size(), failed, at(0.5) / 1000, at(0.99) / 1000,
              times.empty() ? -1.0 : times.back() / 1000,
              reopens ? (", hostile connections reopened " + std::to_string(hostiles.Reopened())).c_str() : "");
  std::fflush(stdout);
  if (o.hold > 0) {
    std::printf("holding\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(o.hold));
  }
  return failed ? 1 : 0;
}
