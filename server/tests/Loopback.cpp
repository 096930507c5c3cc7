/*
 * Client side of the loopback tests: opens a socket from a chosen local address, optionally
 * handshakes TLS over it, then exchanges raw bytes under time limits. The constructor blocks until
 * connected; afterwards Send, Read and Flood pair poll with single reads or writes. They share the
 * `ended` flag, which stays set once a read or write finds the connection finished and makes later
 * calls stop early.
 */
#include "Loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

namespace scores::test {

int ConnectFrom(const std::string& from, int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in local{}, remote{};
  local.sin_family = remote.sin_family = AF_INET;
  if (inet_pton(AF_INET, from.c_str(), &local.sin_addr) != 1) {
    close(fd);
    // inet_pton returns 0 for malformed text without setting errno, so the reason is supplied
    // here.
    errno = EINVAL;
    return -1;
  }
  inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  remote.sin_port = htons(static_cast<uint16_t>(port));
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // The local port is left zero, so the kernel picks a free one and only the source address is
  // fixed.
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    // close may overwrite errno, which the caller reads for the reason.
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

SSL_CTX* ClientContext(const std::string& caFile) {
  static std::mutex mutex;
  // Never destroyed: the contexts outlive every connection, and OpenSSL's
  // own clean-up at exit.
  static auto& contexts = *new std::map<std::string, SSL_CTX*>;
  std::lock_guard lock(mutex);
  // A reference into the map: the first request for a file inserts a null entry, filled in below
  // while the lock is still held.
  SSL_CTX*& context = contexts[caFile];
  if (!context) {
    context = SSL_CTX_new(TLS_client_method());
    if (!caFile.empty()) {
      SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr);
      SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    }
  }
  return context;
}

RawConnection::RawConnection(int port, const std::string& from, SSL_CTX* tls) {
  fd_ = ConnectFrom(from, port);
  if (fd_ < 0) throw std::runtime_error("cannot connect from " + from + ": " + std::strerror(errno));
  if (!tls) return;
  ssl_ = SSL_new(tls);
  SSL_set_fd(ssl_, fd_);
  if (SSL_connect(ssl_) != 1) {
    // A throwing constructor never runs the destructor, so both handles are released by hand.
    SSL_free(ssl_);
    close(fd_);
    throw std::runtime_error("TLS handshake from " + from + " failed");
  }
  // From here on nothing blocks: the service's session tickets make the
  // socket readable with no data for the application behind them.
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

namespace {
// Waits for the socket after an operation that would block: true when it may
// be tried again.
bool Await(int fd, SSL* ssl, long result, int timeoutMs) {
  // Plain sockets wait only for room to write. TLS may need to read before a write can go on, so
  // there OpenSSL names the direction.
  short events = POLLOUT;
  if (ssl) {
    int error = SSL_get_error(ssl, static_cast<int>(result));
    if (error == SSL_ERROR_WANT_READ) {
      events = POLLIN;
    } else if (error == SSL_ERROR_WANT_WRITE) {
      events = POLLOUT;
    } else {
      return false;
    }
  } else if (result == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
    return false;
  }
  pollfd p{fd, events, 0};
  return poll(&p, 1, timeoutMs) > 0;
}
}  // namespace

RawConnection::~RawConnection() {
  // SSL_set_fd leaves the descriptor with the caller, so freeing the TLS object does not close it.
  if (ssl_) SSL_free(ssl_);
  if (fd_ >= 0) close(fd_);
}

bool RawConnection::Send(std::string_view bytes) {
  if (ended) return false;
  while (!bytes.empty()) {
    long n = ssl_ ? SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()))
                  : send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      // The 5000 ms limit applies to each wait, not the whole call. `bytes` is unchanged on a
      // retry, as SSL_write expects the same data again.
      if (Await(fd_, ssl_, n, 5000)) continue;
      ended = true;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool RawConnection::Pending() const { return ssl_ && SSL_pending(ssl_) > 0; }

void RawConnection::ReadOnce(std::string& out) {
  char buffer[16384];
  long n = ssl_ ? SSL_read(ssl_, buffer, sizeof buffer) : recv(fd_, buffer, sizeof buffer, 0);
  if (n > 0) {
    out.append(buffer, static_cast<size_t>(n));
    return;
  }
  int error = ssl_ ? SSL_get_error(ssl_, static_cast<int>(n)) : 0;
  // For a plain socket, 0 from recv means the peer closed, so only a negative result with a
  // would-block errno leaves the connection open.
  bool again = ssl_ ? error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE
                    : n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  if (!again) ended = true;
}

std::string RawConnection::Read(std::chrono::milliseconds wait, std::string_view until) {
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + wait;
  // The whole of `out` is searched each time, so an `until` split across two reads is still found.
  while (!ended && (until.empty() || out.find(until) == std::string::npos)) {
    if (!Pending()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      // Clamped because poll takes a negative timeout as endless: 3 ms past the deadline gives 0,
      // a single look.
      if (poll(&p, 1, static_cast<int>(std::max<int64_t>(0, left.count()))) <= 0) break;
    }
    ReadOnce(out);  // when it would block, polled again with what is left of the wait
  }
  return out;
}

std::string RawConnection::Flood(std::string_view chunk, std::chrono::milliseconds wait, size_t& sent) {
  // A plain connection is still in blocking mode here, and a large chunk could hold send past the
  // deadline.
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + wait;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd_, POLLIN | POLLOUT, 0};
    // Waits at most 100 ms at a time, so the deadline is checked again even when the socket stays
    // idle.
    if (!Pending() && poll(&p, 1, 100) <= 0) continue;
    // Reading goes before writing; hang-ups and errors come here too, since ReadOnce is what sets
    // `ended`.
    if (Pending() || (p.revents & (POLLIN | POLLHUP | POLLERR))) {
      ReadOnce(out);
      continue;
    }
    if (p.revents & POLLOUT) {
      long n = ssl_ ? SSL_write(ssl_, chunk.data(), static_cast<int>(chunk.size()))
                    : send(fd_, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      // Adds to the caller's value, which is not reset here.
      if (n > 0) sent += static_cast<size_t>(n);
    }
  }
  return out;
}

bool RawConnection::EndedWithin(std::chrono::milliseconds wait) {
  Read(wait);
  return ended;
}

int StatusOf(const std::string& answer) {
  // In "HTTP/1.1 200" the status starts at offset 9, and its three digits make 12 the shortest
  // usable length.
  if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12) return 0;
  return std::atoi(answer.c_str() + 9);
}

}  // namespace scores::test
