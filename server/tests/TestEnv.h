#pragma once
// What the score service's tests share: the back end under test (chosen by
// GYRO_TEST_BACKEND, sqlite or postgresql), fresh storage per test, a
// self-made TLS certificate, and the service run as a real process.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Loopback.h"
#include "Store.h"
#include "net/protocol/Protocol.h"

namespace httplib {
class SSLClient;
}

namespace scores::test {

bool UsingPostgres();

// A folder removed with everything in it when the object goes.
struct TempDir {
  TempDir();
  ~TempDir();
  std::string path;
};

// Empty storage of the back end under test: a fresh SQLite file in `dir`, or
// a fresh database on the test's PostgreSQL server. Fails the test loudly
// when PostgreSQL was asked for and cannot be reached.
struct Storage {
  Storage();
  std::unique_ptr<Store> Open(int connections = 8) const;
  std::vector<std::string> ServerArgs() const;  // the same storage for gyrotube-scores
  TempDir dir;
  std::string pg;  // connection string when on PostgreSQL
};

inline constexpr const char* kSecret = "Tub3Secret42";

// cert.pem and key.pem for 127.0.0.1, made once per test run with openssl.
const std::string& CertDir();
// A new self-signed certificate for 127.0.0.1 with the common name `name`,
// written to dir/cert.pem and dir/key.pem.
void MakeCertificate(const std::string& dir, const std::string& name);

// A TLS handshake with the service limited to `version` (TLS1_2_VERSION ...)
// and, below TLS 1.3, to `ciphers`: the suite agreed on and the common name of
// the certificate shown, or empty texts when the handshake failed. The
// certificate is not checked.
struct Handshake {
  std::string suite, commonName;
};
Handshake TryHandshake(int port, int version, const std::string& ciphers = "");

// gyrotube-scores as a child process serving HTTPS on a free loopback port.
class Server {
 public:
  Server(const Storage& storage, std::vector<std::string> extra = {});
  ~Server();
  void Start();     // waits until it listens
  void Kill();      // SIGKILL, and reaps it
  int Terminate();  // SIGTERM; its exit status
  int Wait();       // exit status once it has ended
  std::string Log() const;
  int port = 0;
  pid_t pid = -1;

 private:
  std::vector<std::string> args_;
  std::string log_;
};

struct Answer {
  int status = 0;  // 0 when the exchange failed
  std::string body;
  std::string payload;  // as the game unwraps it
  std::string contentType, retryAfter;
  bool IsError() const { return protocol::IsError(payload); }
};

// A keep-alive HTTPS client that checks the server's certificate.
class Client {
 public:
  explicit Client(int port);
  ~Client();
  Answer Post(const std::string& body);
  Answer Post(const protocol::Form& form) { return Post(protocol::EncodeForm(form)); }
  Answer PostTo(const std::string& path, const std::string& body);
  Answer Get(const std::string& path);
  httplib::SSLClient& Raw() { return *http_; }

 private:
  std::unique_ptr<httplib::SSLClient> http_;
};

// TLS for a RawConnection (Loopback.h): checking for CertDir's certificate,
// or (`verify` false) checking nothing.
SSL_CTX* TestTls(bool verify = true);

// The header of a form POST to the game's path with a body of
// `contentLength` bytes; `extra`: more header lines, each ending in CRLF.
std::string RequestHead(size_t contentLength, const std::string& extra = "");

// Sends a request's header and the start of its body, and waits for the
// service's 100 Continue: then it has read the header and is reading the
// body.
void BeginBody(RawConnection& c, size_t contentLength, const std::string& start);

// Waits up to `wait` until the service's log holds `count` lines of `event`.
bool LoggedWithin(const Server& server, const std::string& event, size_t count, std::chrono::milliseconds wait);

// The game's two requests, as it builds them.
protocol::Form AccountForm(const std::string& name, int score, const std::string& difficulty = "easy");
protocol::Form ListForm(int64_t id, int score, const std::string& difficulty = "easy");
// Splits a high-score payload into its entries and its place.
struct ParsedBoard {
  std::vector<Entry> top;
  std::string place;
};
ParsedBoard ParseBoard(const std::string& payload);

}  // namespace scores::test
