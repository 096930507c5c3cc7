#pragma once
// The service seen from a client of the tests or the benches.
#include <openssl/types.h>

#include <chrono>
#include <string>
#include <string_view>

namespace scores::test {

// A TCP connection to the service on 127.0.0.1:`port` from the loopback
// address `from` (any 127.x works on Linux without setup, so that each
// client may count as a host of its own), with Nagle's delay off. -1, with
// errno saying why, when it cannot be made.
int ConnectFrom(const std::string& from, int port);

// A TLS client context that checks the service's certificate against the
// one in `caFile`, or, when it is empty, checks nothing. Made once per file
// and kept for the process.
SSL_CTX* ClientContext(const std::string& caFile = "");

// A connection that behaves as its user says, from a chosen loopback
// address: plain TCP when `tls` is null, or TLS handshaken with that context.
// The connect and the handshake block; nothing after them does, each call
// waiting as long as it is told. Throws std::runtime_error when the
// connection or its handshake fails. One thread at a time (an OpenSSL
// connection is not shared between threads).
inline constexpr SSL_CTX* kPlain = nullptr;  // a RawConnection without TLS
class RawConnection {
 public:
  RawConnection(int port, const std::string& from, SSL_CTX* tls);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  bool Send(std::string_view bytes);  // false once the connection is gone
  // What arrives until the service ends the connection, `until` (when not
  // empty) has arrived, or `wait` passes (0: only what is there already).
  std::string Read(std::chrono::milliseconds wait, std::string_view until = {});
  // Sends `chunk` again and again for up to `wait`, reading whatever comes
  // meanwhile, as a client that streams a body does; ends when the service
  // ends the connection. Returns what was read; `sent` counts bytes sent.
  std::string Flood(std::string_view chunk, std::chrono::milliseconds wait, size_t& sent);
  // Whether the service has ended the connection, waiting up to `wait` (and
  // dropping what it still sends).
  bool EndedWithin(std::chrono::milliseconds wait);
  bool ended = false;

 private:
  // Decrypted bytes not read yet: what poll cannot see.
  bool Pending() const;
  // One read of what is there into `out`; sets `ended` when the service has
  // ended the connection (nothing read when it would block).
  void ReadOnce(std::string& out);

  int fd_ = -1;
  SSL* ssl_ = nullptr;
};

// The status of the first answer in what a RawConnection read; 0 when none.
int StatusOf(const std::string& answer);

}  // namespace scores::test
