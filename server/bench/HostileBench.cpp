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
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Loopback.h"

using Clock = std::chrono::steady_clock;

namespace {

int port = 0;
SSL_CTX* context = nullptr;

int Connect(const std::string& from) { return scores::test::ConnectFrom(from, port); }

struct Tls {
  int fd = -1;
  SSL* ssl = nullptr;
  bool Open(const std::string& from) {
    fd = Connect(from);
    if (fd < 0) return false;
    ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    return SSL_connect(ssl) == 1;
  }
  void Close() {
    if (ssl) SSL_free(ssl);
    if (fd >= 0) close(fd);
    ssl = nullptr;
    fd = -1;
  }
};

int perAddress = 50;
std::string Address(int i) {
  return "127.0." + std::to_string(i / perAddress / 250) + "." + std::to_string(2 + i / perAddress % 250);
}

// Connect, TLS, one request, the whole answer: microseconds, or -1.
double Probe() {
  auto start = Clock::now();
  Tls c;
  bool ok = c.Open("127.0.0.1");
  const char request[] = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  ok = ok && SSL_write(c.ssl, request, sizeof request - 1) > 0;
  std::string answer;
  char buffer[4096];
  for (int n; ok && (n = SSL_read(c.ssl, buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
  c.Close();
  if (answer.rfind("HTTP/1.1 200", 0) != 0) return -1;
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode;
  int count = 0, probes = 50, hold = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--port") port = std::atoi(v.c_str());
    if (k == "--mode") mode = v;
    if (k == "--count") count = std::atoi(v.c_str());
    if (k == "--probes") probes = std::atoi(v.c_str());
    if (k == "--hold") hold = std::atoi(v.c_str());
    if (k == "--per-address") perAddress = std::max(1, std::atoi(v.c_str()));
  }
  if (!port || (mode != "slow" && mode != "idle" && mode != "onebyte" && mode != "tlsidle") || count < 0 ||
      probes < 1) {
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
  context = SSL_CTX_new(TLS_client_method());  // the certificate is the test's own: not checked here

  std::vector<int> idle;
  std::vector<Tls> slow(mode == "slow" ? count : 0);
  std::atomic<bool> stop = false;
  std::atomic<long> reopened = 0;
  std::thread dribble;
  if (mode == "idle") {
    for (int i = 0; i < count; ++i) {
      int fd = Connect(Address(i));
      if (fd < 0) {
        std::fprintf(stderr, "connection %d failed: %s\n", i, std::strerror(errno));
        return 1;
      }
      idle.push_back(fd);
    }
  } else if (mode == "tlsidle") {
    slow.resize(count);
    const char request[] = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (int i = 0; i < count; ++i) {
      char buffer[4096];
      if (!slow[i].Open(Address(i)) || SSL_write(slow[i].ssl, request, sizeof request - 1) <= 0 ||
          SSL_read(slow[i].ssl, buffer, sizeof buffer) <= 0 || std::strncmp(buffer, "HTTP/1.1 200", 12) != 0) {
        std::fprintf(stderr, "connection %d failed\n", i);
        return 1;
      }
    }
  } else if (mode == "onebyte") {
    idle.assign(count, -1);
    auto open = [&](int i) {
      idle[i] = Connect(Address(i));
      if (idle[i] >= 0 && send(idle[i], "\x16", 1, MSG_NOSIGNAL) != 1) close(idle[i]), idle[i] = -1;
    };
    for (int i = 0; i < count; ++i) open(i);
    dribble = std::thread([&, open] {
      while (!stop) {
        for (int i = 0; i < count && !stop; ++i) {
          char byte;
          if (idle[i] >= 0 && recv(idle[i], &byte, 1, MSG_DONTWAIT) == -1 && errno == EAGAIN) continue;
          if (idle[i] >= 0) close(idle[i]);
          open(i);
          ++reopened;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  } else if (mode == "slow") {
    for (int i = 0; i < count; ++i) slow[i].Open(Address(i));
    dribble = std::thread([&] {
      const std::string head = "POST /Vexta.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n";
      for (size_t at = 0; !stop; ++at) {
        for (int i = 0; i < count && !stop; ++i) {
          if (!slow[i].ssl || SSL_write(slow[i].ssl, &head[at % head.size()], 1) <= 0) {
            slow[i].Close();
            slow[i].Open(Address(i));
            ++reopened;
          }
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::vector<double> times;
  int failed = 0;
  for (int i = 0; i < probes; ++i) {
    double us = Probe();
    if (us < 0) {
      ++failed;
    } else {
      times.push_back(us);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::sort(times.begin(), times.end());
  auto at = [&](double q) {
    return times.empty() ? -1.0 : times[std::min(times.size() - 1, size_t(q * times.size()))];
  };
  std::printf("%s %d: %zu probes answered, %d failed; new client p50 %.2f ms, p99 %.2f ms, max %.2f ms%s\n",
              mode.c_str(), count, times.size(), failed, at(0.5) / 1000, at(0.99) / 1000,
              times.empty() ? -1.0 : times.back() / 1000,
              mode != "idle" && mode != "tlsidle"
                  ? (", hostile connections reopened " + std::to_string(reopened.load())).c_str()
                  : "");
  std::fflush(stdout);
  if (hold > 0) {
    std::printf("holding\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(hold));
  }
  stop = true;
  if (dribble.joinable()) dribble.join();
  for (int fd : idle) {
    if (fd >= 0) close(fd);
  }
  for (auto& s : slow) s.Close();
  return failed ? 1 : 0;
}
