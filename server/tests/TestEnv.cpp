/*
 * Sets up and tears down what the score tests run against. An environment variable picks the back
 * end; Storage then makes a fresh database and hands the same one either to an in-process store
 * or, as arguments, to a spawned service. Server puts its log in the storage's folder and learns
 * from it when the child listens and on which port, so Start must come before a client is built
 * with that port. Client and the TLS helpers share one certificate per test process, which the
 * service also gets on its command line.
 */
#include "TestEnv.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Loopback.h"

// POSIX leaves this declaration to the program; Start passes it on so that the child gets the
// tests' environment.
extern char** environ;

namespace scores::test {

namespace fs = std::filesystem;

// A client writing to a service the test has just killed must see an error,
// not die of SIGPIPE.
const bool kNoSigpipe = [] {
  // Runs before main, as the initializer of a namespace constant. An ignored signal stays ignored
  // across exec, so the spawned service starts with SIGPIPE ignored too.
  signal(SIGPIPE, SIG_IGN);
  return true;
}();

// Tests that hold thousands of connections open need as many descriptors.
const bool kFileLimit = [] {
  rlimit limit{};
  // Raises the soft limit to the hard one, which needs no privilege. Child processes inherit it,
  // so the service gains the same room.
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  return true;
}();

bool UsingPostgres() {
  const char* b = std::getenv("GYRO_TEST_BACKEND");
  // Unset, or set to anything else, means SQLite.
  return b && std::string(b) == "postgresql";
}

TempDir::TempDir() {
  // A writable array, because mkdtemp puts the chosen name in place of the X's.
  char pattern[] = "/tmp/gyro-scores-test.XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure instead of throwing, which a destructor must not
  // let happen.
  std::error_code ec;
  fs::remove_all(path, ec);
}

namespace {

std::string PgBase() {
  const char* file = std::getenv("GYRO_TEST_PG_FILE");
  if (!file) throw std::runtime_error("GYRO_TEST_BACKEND=postgresql needs GYRO_TEST_PG_FILE (set by ctest)");
  std::ifstream in(file);
  std::string conninfo;
  // Only the first line counts. It has to be in keyword=value form, since callers append "
  // dbname=..." to it.
  if (!in || !std::getline(in, conninfo) || conninfo.empty()) {
    throw std::runtime_error(std::string("no PostgreSQL connection string in ") + file +
                             ": the test server did not start");
  }
  return conninfo;
}

std::string FreshPgDatabase() {
  static std::atomic<int> counter = 0;
  std::string base = PgBase();
  // The process id keeps test processes running side by side apart, the counter keeps databases
  // within one process apart: process 4321 makes gyro_t4321_0, then gyro_t4321_1.
  std::string name = "gyro_t" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  // CREATE DATABASE has to be sent from a connection to some existing database, here the standard
  // "postgres" one.
  PGconn* pg = PQconnectdb((base + " dbname=postgres").c_str());
  std::string error = PQstatus(pg) == CONNECTION_OK ? "" : PQerrorMessage(pg);
  if (error.empty()) {
    PGresult* r = PQexec(pg, ("CREATE DATABASE " + name).c_str());
    // Copied into a string before PQclear, which frees the result's message.
    if (PQresultStatus(r) != PGRES_COMMAND_OK) error = PQresultErrorMessage(r);
    PQclear(r);
  }
  PQfinish(pg);
  if (!error.empty()) throw std::runtime_error("PostgreSQL for the tests is not usable: " + error);
  return base + " dbname=" + name;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

Storage::Storage() {
  // An empty `pg` is what marks SQLite for Open and ServerArgs.
  if (UsingPostgres()) pg = FreshPgDatabase();
}

std::unique_ptr<Store> Storage::Open(int connections) const {
  if (!pg.empty()) return OpenPostgres({pg, connections});
  return OpenSqlite({dir.path + "/scores.db", "normal", connections});
}

std::vector<std::string> Storage::ServerArgs() const {
  if (!pg.empty()) return {"--backend", "postgresql", "--pg", pg};
  return {"--data-dir", dir.path};
}

void MakeCertificate(const std::string& dir, const std::string& name) {
  // Both files are written under other names and then moved into place, so a process reading the
  // folder meanwhile never sees a half-written one. If openssl fails, the && chain leaves the old
  // pair untouched.
  std::string cmd =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
      " -subj /CN=" +
      name + " -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout " + dir + "/key.pem.new -out " + dir +
      "/cert.pem.new >/dev/null 2>&1 && mv " + dir + "/key.pem.new " + dir + "/key.pem && mv " + dir +
      "/cert.pem.new " + dir + "/cert.pem";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl could not make a test certificate");
}

Handshake TryHandshake(int port, int version, const std::string& ciphers) {
  Handshake result;
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  // The same lowest and highest version leaves the handshake no other to fall back to.
  SSL_CTX_set_min_proto_version(context, version);
  SSL_CTX_set_max_proto_version(context, version);
  // Level 0: the client itself offers whatever the test names.
  if (!ciphers.empty()) SSL_CTX_set_cipher_list(context, ("@SECLEVEL=0:" + ciphers).c_str());
  int fd = ConnectFrom("127.0.0.1", port);
  SSL* ssl = SSL_new(context);
  if (fd >= 0) {
    SSL_set_fd(ssl, fd);
    // Anything but 1 means no completed handshake, and the result keeps its empty texts.
    if (SSL_connect(ssl) == 1) {
      result.suite = SSL_CIPHER_get_name(SSL_get_current_cipher(ssl));
      if (X509* cert = SSL_get1_peer_certificate(ssl)) {
        char name[256] = {};
        X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, name, sizeof name);
        result.commonName = name;
        // The get1 call returned a reference of its own, to be released here.
        X509_free(cert);
      }
      SSL_shutdown(ssl);
    }
  }
  SSL_free(ssl);
  // SSL_set_fd does not hand over the descriptor, so SSL_free leaves it open.
  if (fd >= 0) close(fd);
  SSL_CTX_free(context);
  return result;
}

const std::string& CertDir() {
  static TempDir dir;
  // A local static is initialized once, even with several threads calling; the folder lives until
  // the process exits.
  static bool made = [] {
    MakeCertificate(dir.path, "localhost");
    return true;
  }();
  (void)made;
  return dir.path;
}

Server::Server(const Storage& storage, std::vector<std::string> extra) {
  // The object's address keeps the logs of two servers on one storage apart.
  log_ = storage.dir.path + "/server-" + std::to_string(reinterpret_cast<uintptr_t>(this)) + ".log";
  args_ = {SCORES_BINARY,
           "--secret",
           kSecret,
           "--port",
           "0",
           "--tls-cert",
           CertDir() + "/cert.pem",
           "--tls-key",
           CertDir() + "/key.pem",
           "--register-per-hour",
           "0",
           "--list-per-minute",
           "0",
           "--top",
           "100"};
  for (auto& a : storage.ServerArgs()) args_.push_back(a);
  for (auto& a : extra) args_.push_back(a);
}

Server::~Server() {
  if (pid > 0) Kill();
}

void Server::Start() {
  // Creates the log if needed: file_size throws on a missing file, and the open below has no
  // O_CREAT. The offset skips lines from earlier starts, whose "listening" event would give an old
  // port.
  std::ofstream(log_, std::ios::app) << "";
  auto offset = fs::file_size(log_);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_APPEND, 0644);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  // These pointers reach into args_, which must not change until the spawn is done.
  for (auto& a : args_) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start gyrotube-scores");
  }
  posix_spawn_file_actions_destroy(&actions);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string log = ReadFile(log_).substr(offset);
    size_t at = log.find("\"event\":\"listening\"");
    if (at != std::string::npos) {
      size_t p = log.find("\"port\":", at);
      // 7 is the length of "port": with its quotes and colon; atoi stops at the first character
      // after the digits.
      port = std::atoi(log.c_str() + p + 7);
      return;
    }
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // waitpid has already reaped the child, so the destructor must not signal this id again.
      pid = -1;
      throw std::runtime_error("gyrotube-scores exited at start:\n" + log);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("gyrotube-scores did not start listening:\n" + Log());
}

void Server::Kill() {
  // Makes a second call harmless, and keeps -1 from kill(), which takes it to mean every process
  // it may signal.
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  Wait();
}

int Server::Terminate() {
  kill(pid, SIGTERM);
  return Wait();
}

int Server::Wait() {
  int status = 0;
  waitpid(pid, &status, 0);
  pid = -1;
  // Follows the shell's convention for death by signal: SIGKILL, number 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Server::Log() const { return ReadFile(log_); }

Client::Client(int port) : http_(std::make_unique<httplib::SSLClient>("127.0.0.1", port)) {
  http_->set_ca_cert_path((CertDir() + "/cert.pem").c_str());
  http_->enable_server_certificate_verification(true);
  http_->set_keep_alive(true);
  http_->set_tcp_nodelay(true);  // as the game's HTTP client does
  http_->set_connection_timeout(5);
  http_->set_read_timeout(30);
}

// Defined here because unique_ptr needs the complete SSLClient to delete it, and the header only
// declares that class.
Client::~Client() = default;

namespace {
Answer From(const httplib::Result& r) {
  Answer a;
  // No response at all leaves status 0, unlike an HTTP error, which keeps its code.
  if (!r) return a;
  a.status = r->status;
  a.body = r->body;
  a.payload = protocol::Unwrap(r->body);
  a.contentType = r->get_header_value("Content-Type");
  a.retryAfter = r->get_header_value("Retry-After");
  return a;
}
}  // namespace

Answer Client::Post(const std::string& body) {
  return From(http_->Post(std::string(protocol::kPath), body, std::string(protocol::kFormContentType)));
}

Answer Client::PostTo(const std::string& path, const std::string& body) {
  return From(http_->Post(path, body, std::string(protocol::kFormContentType)));
}

Answer Client::Get(const std::string& path) { return From(http_->Get(path)); }

SSL_CTX* TestTls(bool verify) { return ClientContext(verify ? CertDir() + "/cert.pem" : ""); }

std::string RequestHead(size_t contentLength, const std::string& extra) {
  return "POST /Vexta.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n" + extra +
         "Content-Length: " + std::to_string(contentLength) + "\r\n\r\n";
}

void BeginBody(RawConnection& c, size_t contentLength, const std::string& start) {
  // A failed ASSERT returns from this helper only; the calling test runs on unless it checks for
  // the failure.
  ASSERT_TRUE(c.Send(RequestHead(contentLength, "Expect: 100-continue\r\n") + start));
  EXPECT_EQ(StatusOf(c.Read(std::chrono::seconds(5), "\r\n\r\n")), 100);
}

bool LoggedWithin(const Server& server, const std::string& event, size_t count, std::chrono::milliseconds wait) {
  const std::string line = "\"event\":\"" + event + "\"";
  auto until = std::chrono::steady_clock::now() + wait;
  // Looks at the log before checking the time, so even a zero wait gets one look. More than
  // `count` matches also pass.
  do {
    const std::string log = server.Log();
    size_t n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    if (n >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

protocol::Form AccountForm(const std::string& name, int score, const std::string& difficulty) {
  return {{"name", name},
          {"action", "0"},
          {"score", std::to_string(score)},
          {"difficulty", difficulty},
          {"hash", protocol::RequestHash(protocol::Action::Account, kSecret)}};
}

protocol::Form ListForm(int64_t id, int score, const std::string& difficulty) {
  return {{"id", std::to_string(id)},
          {"action", "1"},
          {"score", std::to_string(score)},
          {"difficulty", difficulty},
          {"hash", protocol::RequestHash(protocol::Action::List, kSecret)}};
}

// "Ann*40*Bob*30;2" gives Ann with 40, Bob with 30 and place "2"; ";1" gives an empty top and
// place "1". A score that is not a number makes stoi throw.
ParsedBoard ParseBoard(const std::string& payload) {
  ParsedBoard board;
  size_t semi = payload.find(';');
  if (semi == std::string::npos) throw std::runtime_error("no ';' in board payload: " + payload);
  board.place = payload.substr(semi + 1);
  std::string list = payload.substr(0, semi);
  std::vector<std::string> items;
  for (size_t start = 0; !list.empty();) {
    size_t star = list.find('*', start);
    items.push_back(list.substr(start, star - start));
    if (star == std::string::npos) break;
    start = star + 1;
  }
  // Takes items in pairs; a leftover one, such as the empty item after a closing '*', is dropped.
  for (size_t i = 0; i + 1 < items.size(); i += 2) board.top.push_back({items[i], std::stoi(items[i + 1])});
  return board;
}

}  // namespace scores::test
