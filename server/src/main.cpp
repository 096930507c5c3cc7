// gyrotube-scores: settings, storage and the HTTP(S) front of the service.
#include <openssl/ssl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/ssl/context.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>

#include "Http.h"
#include "HttpServer.h"
#include "Log.h"
#include "Service.h"
#include "Settings.h"
#include "VerifiedBoard.h"
#include "WebRoot.h"
#include "net/protocol/Protocol.h"

namespace scores {
namespace {

std::string DefaultDataDir() {
  if (const char* d = std::getenv("XDG_DATA_HOME"); d && *d) return std::string(d) + "/gyrotube-scores";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/gyrotube-scores";
  return "gyrotube-scores-data";
}

std::string ReadSecret(const Settings& s) {
  std::string secret = s.Get("secret");
  if (secret.empty() && !s.Get("secret-file").empty()) {
    std::ifstream in(s.Get("secret-file"));
    if (!in) throw SettingsError("cannot read secret-file " + s.Get("secret-file"));
    std::getline(in, secret);
    while (!secret.empty() && (secret.back() == '\r' || secret.back() == ' ')) secret.pop_back();
  }
  if (secret.empty()) throw SettingsError("a request secret is required: set secret or secret-file");
  return secret;
}

std::string DataDir(const Settings& s) { return s.Get("data-dir").empty() ? DefaultDataDir() : s.Get("data-dir"); }

bool RelaxedRaises(const Settings& s) {
  std::string raises = s.Get("raise-durability");
  if (raises != "durable" && raises != "relaxed") throw SettingsError("raise-durability must be durable or relaxed");
  return raises == "relaxed";
}

std::unique_ptr<Store> OpenStore(const Settings& s, int connections) {
  std::string backend = s.Get("backend");
  int topRefreshMs = static_cast<int>(s.Int("top-refresh-ms", 1, 3600000));
  int groupMax = static_cast<int>(s.Int("group-max", 1, 65536));
  if (backend == "postgresql") {
    if (s.Get("pg").empty()) throw SettingsError("backend postgresql needs the pg connection string");
    int committers = static_cast<int>(s.Int("group-committers", 1, 64));
    return OpenPostgres({s.Get("pg"), connections, topRefreshMs, RelaxedRaises(s), groupMax, committers});
  }
  if (backend != "sqlite") throw SettingsError("backend must be sqlite or postgresql");
  std::string dir = DataDir(s);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw SettingsError("cannot create data-dir " + dir + ": " + ec.message());
  // SQLite writes its journal beside the database, so a folder it cannot
  // write (its mode, a read-only mount) would only fail at the first answer
  // that stores something: refuse it now.
  std::string probe = dir + "/.write-test-XXXXXX";
  if (int fd = mkstemp(probe.data()); fd >= 0) {
    close(fd);
    unlink(probe.c_str());
  } else {
    throw SettingsError("data-dir " + dir + " cannot be written: " + std::strerror(errno));
  }
  if (access((dir + "/scores.db").c_str(), F_OK) == 0 && access((dir + "/scores.db").c_str(), R_OK | W_OK) != 0)
    throw SettingsError("data-dir " + dir + ": scores.db cannot be written: " + std::strerror(errno));
  std::string sync = s.Get("sqlite-sync");
  if (sync != "full" && sync != "normal" && sync != "off")
    throw SettingsError("sqlite-sync must be full, normal or off");
  SqliteOptions options{dir + "/scores.db", sync, connections};
  options.relaxedRaises = RelaxedRaises(s);
  options.walRestartBytes = s.Int("sqlite-wal-restart", 1, 4096) << 20;
  options.walMaxBytes = s.Int("sqlite-wal-max", 2, 8192) << 20;
  if (options.walMaxBytes <= options.walRestartBytes) {
    throw SettingsError("sqlite-wal-max must be above sqlite-wal-restart");
  }
  options.checkpointMs = static_cast<int>(s.Int("sqlite-checkpoint-ms", 10, 60000));
  options.checkpointWaitMs = static_cast<int>(s.Int("sqlite-checkpoint-wait-ms", 1, 10000));
  options.topRefreshMs = topRefreshMs;
  options.groupMax = groupMax;
  LogLine("info", "storage").Str("backend", "sqlite").Str("file", options.path);
  return OpenSqlite(options);
}

// Idle connections cost a file descriptor each: take all the process may have.
long RaiseFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
  }
  return limit.rlim_cur == RLIM_INFINITY ? 1L << 20 : static_cast<long>(limit.rlim_cur);
}

// The cores this process may run on (taskset, cgroups' cpusets).
int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::shared_ptr<boost::asio::ssl::context> TlsContext(const std::string& cert, const std::string& key) {
  namespace ssl = boost::asio::ssl;
  auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
  boost::system::error_code ec;
  context->use_certificate_chain_file(cert, ec);
  if (!ec) context->use_private_key_file(key, ssl::context::pem, ec);
  if (ec) throw SettingsError("cannot load tls-cert " + cert + " with tls-key " + key + ": " + ec.message());
  SSL_CTX* native = context->native_handle();
  // TLS 1.3 (whose suites are all AEAD) and, for older clients, TLS 1.2 with
  // forward secrecy and AEAD only: no CBC with its SHA-1 MACs, no static RSA.
  SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
  if (SSL_CTX_set_cipher_list(native,
                              "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                              "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                              "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305") != 1)
    throw SettingsError("the TLS library offers none of the AEAD suites");
  SSL_CTX_set_options(native, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_COMPRESSION);
  // An idle TLS connection keeps no read and write buffers.
  SSL_CTX_set_mode(native, SSL_MODE_RELEASE_BUFFERS);
  return context;
}

// When and how large a file was last seen: a renewed certificate changes it.
struct FileStamp {
  timespec changed{};
  off_t size = -1;
  bool operator==(const FileStamp& o) const {
    return changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec && size == o.size;
  }
};
FileStamp Stamp(const std::string& file) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) return {};
  return {st.st_ctim, st.st_size};
}

// The settings that SIGHUP may change while the service runs; every other
// one is read at start only (a change of one is logged as needing a restart).
constexpr const char* kReloadable[] = {"tls-cert", "tls-key", "register-per-hour", "list-per-minute", "access-log"};

bool Reloadable(const std::string& name) {
  return std::find(std::begin(kReloadable), std::end(kReloadable), name) != std::end(kReloadable);
}

// Reloads on SIGHUP (the config file, the certificate and key) and notices a
// renewed certificate file by its change time. Runs on the server's loop.
class Reloader {
 public:
  Reloader(int argc, char** argv, const Settings& settings, Service& service, HttpHandler& handler)
      : argc_(argc), argv_(argv), settings_(settings), service_(service), handler_(handler) {
    certStamp_ = Stamp(settings_.Get("tls-cert"));
    keyStamp_ = Stamp(settings_.Get("tls-key"));
  }
  void Attach(HttpServer& server) { server_ = &server; }

  void operator()(bool hangup) noexcept {
    try {
      if (hangup) {
        Reload();
      } else if (!settings_.Get("tls-cert").empty() && (!(Stamp(settings_.Get("tls-cert")) == certStamp_) ||
                                                        !(Stamp(settings_.Get("tls-key")) == keyStamp_))) {
        // A certificate renewed in place: picked up without a signal.
        if (LoadTls(settings_)) LogLine("info", "reloaded").Str("changed", "tls-certificate");
      }
    } catch (const std::exception& e) {
      LogLine("error", "reload-failed").Str("error", e.what());
    }
  }

 private:
  // A new context from the certificate and key; false (logged, the old one
  // kept) when they cannot be loaded.
  bool LoadTls(const Settings& s) {
    FileStamp cert = Stamp(s.Get("tls-cert")), key = Stamp(s.Get("tls-key"));
    try {
      server_->SetTls(TlsContext(s.Get("tls-cert"), s.Get("tls-key")));
    } catch (const std::exception& e) {
      // Not again until the files change once more.
      certStamp_ = cert, keyStamp_ = key;
      LogLine("error", "reload-failed").Str("error", e.what());
      return false;
    }
    certStamp_ = cert, keyStamp_ = key;
    return true;
  }

  void Reload() {
    Settings next = Settings::Load(argc_, argv_);
    std::string changed, restart;
    auto add = [](std::string& list, const char* name) {
      if (!list.empty()) list += ",";
      list += name;
    };
    for (const std::string& name : Settings::Names()) {
      if (!Reloadable(name) && next.Get(name) != settings_.Get(name)) add(restart, name.c_str());
    }
    bool tls = !settings_.Get("tls-cert").empty();
    if (tls != !next.Get("tls-cert").empty() || next.Get("tls-cert").empty() != next.Get("tls-key").empty()) {
      throw SettingsError("tls-cert and tls-key can be changed by a reload, not given or taken away");
    }
    int registerPerHour = static_cast<int>(next.Int("register-per-hour", 0, 1000000000));
    int listPerMinute = static_cast<int>(next.Int("list-per-minute", 0, 1000000000));
    bool accessLog = next.Bool("access-log");
    if (tls) {
      // Loaded again even when the names stay: the files behind them may be new.
      if (!LoadTls(next)) return;
      add(changed, "tls-certificate");
    }
    for (const char* name : {"register-per-hour", "list-per-minute", "access-log"}) {
      if (next.Get(name) != settings_.Get(name)) add(changed, name);
    }
    service_.SetLimits(registerPerHour, listPerMinute);
    handler_.SetAccessLog(accessLog);
    // What a restart would still change keeps its value from the start.
    for (const char* name : kReloadable) settings_.Set(name, next.Get(name));
    auto line = LogLine("info", "reloaded");
    line.Str("changed", changed);
    if (!restart.empty()) line.Str("need-restart", restart);
  }

  int argc_;
  char** argv_;
  Settings settings_;
  Service& service_;
  HttpHandler& handler_;
  HttpServer* server_ = nullptr;
  FileStamp certStamp_, keyStamp_;
};

int Run(int argc, char** argv) {
  Settings s = Settings::Load(argc, argv);
  if (s.help) {
    std::cout << Settings::Help();
    return 0;
  }
  std::string secret = ReadSecret(s);
  std::string listen = s.Get("listen"), cert = s.Get("tls-cert"), key = s.Get("tls-key");
  if (cert.empty() != key.empty()) throw SettingsError("tls-cert and tls-key go together");
  bool tls = !cert.empty();
  if (!tls && !IsLoopback(listen)) {
    throw SettingsError("plain HTTP is only served on loopback; give tls-cert and tls-key to listen on " + listen);
  }
  int port = static_cast<int>(s.Int("port", 0, 65535));
  int threads = static_cast<int>(s.Int("threads", 0, 4096));
  int dbConnections = static_cast<int>(s.Int("db-connections", 1, 1024));
  if (threads == 0) {
    // SQLite works on the thread itself: one per core keeps the tail short.
    // A PostgreSQL request waits on its connection about as long as it
    // works: two per core, and no more than there are connections. More
    // only make the service and the database switch between them (a thread
    // per connection, 32 on two cores, gave 0.6 to 0.95 of the writes at 1.4
    // to 1.7 times the tail).
    threads = s.Get("backend") == "postgresql" ? std::min(2 * UsableCores(), dbConnections) : UsableCores();
  }
  ServiceOptions options;
  options.top = static_cast<int>(s.Int("top", 1, 100));
  options.registerPerHour = static_cast<int>(s.Int("register-per-hour", 0, 1000000000));
  options.listPerMinute = static_cast<int>(s.Int("list-per-minute", 0, 1000000000));
  options.limiterEntries = s.Int("limiter-entries", 8, 1L << 26);
  HttpOptions http;
  http.maxBody = s.Int("max-body", 64, 1 << 20);
  http.maxHeader = s.Int("max-header", 256, 1 << 20);
  http.trustForwarded = s.Bool("trust-forwarded-for");
  http.accessLog = s.Bool("access-log");
  // The game's page from the same origin as its board.
  std::optional<WebRoot> webRoot;
  if (!s.Get("web-root").empty()) webRoot.emplace(s.Get("web-root"));
  http.webRoot = webRoot ? &*webRoot : nullptr;
  http.corsOrigin = s.Get("cors-origin");
  if (!http.corsOrigin.empty() && http.corsOrigin.rfind("https://", 0) != 0 && http.corsOrigin.rfind("http://", 0) != 0)
    throw SettingsError("cors-origin must be an origin such as https://games.example.org");
  ServerOptions server;
  server.threads = threads;
  server.keepAliveMax = s.Int("keep-alive-max", 1, 1000000);
  server.idleTimeout = std::chrono::seconds(s.Int("keep-alive-timeout", 1, 3600));
  server.requestTimeout = std::chrono::seconds(s.Int("read-timeout", 1, 3600));
  server.handshakeTimeout = std::chrono::milliseconds(s.Int("handshake-timeout-ms", 100, 3600000));
  server.writeTimeout = std::chrono::seconds(s.Int("write-timeout", 1, 3600));
  server.lingerTimeout = std::chrono::seconds(s.Int("linger-timeout", 0, 60));
  server.lingerBytes = s.Int("linger-bytes", 0, 1L << 30);
  server.maxConnections = s.Int("max-connections", 1, 1000000);
  server.maxPerAddress = s.Int("max-connections-per-address", 1, 1000000);
  server.loopbackExempt = http.trustForwarded;
  long files = RaiseFileLimit();
  // Room for the listening socket, the store's files and connections, and
  // the log; past that, accepting fails until a connection closes.
  size_t fit = static_cast<size_t>(std::max(16L, files - 64 - threads));
  if (server.maxConnections > fit) {
    LogLine("warn", "max-connections-lowered")
        .Num("asked", static_cast<int64_t>(server.maxConnections))
        .Num("now", static_cast<int64_t>(fit))
        .Num("file-limit", files);
    server.maxConnections = fit;
  }
  int connections = dbConnections;
  // A SQLite connection costs little, and a thread waiting for one adds to
  // the latency: give every thread its own.
  if (s.Get("backend") == "sqlite") connections = std::max(connections, threads);
  auto tlsContext = tls ? TlsContext(cert, key) : nullptr;
  auto store = OpenStore(s, connections);
  // The verified board keeps its table beside the accounts, through a connection of its own.
  std::unique_ptr<VerifiedStore> verifiedStore;
  VerifierOptions verify;
  verify.program = s.Get("verify-program");
  verify.cpuSeconds = static_cast<int>(s.Int("verify-cpu-seconds", 1, 3600));
  verify.memoryBytes = s.Int("verify-memory-mb", 0, 1 << 20) << 20;
  verify.wallMs = static_cast<int>(s.Int("verify-wall-ms", 100, 3600000));
  verify.queue = static_cast<int>(s.Int("verify-queue", 1, 1024));
  if (!verify.program.empty() && access(verify.program.c_str(), X_OK) != 0)
    throw SettingsError("verify-program " + verify.program + " cannot be run: " + std::strerror(errno));
  // A record waits for its worker in the data folder; on PostgreSQL, which
  // needs none, in the system's temporary folder unless data-dir is set.
  const bool sqlite = s.Get("backend") == "sqlite";
  verifiedStore = sqlite ? OpenVerifiedSqlite(DataDir(s) + "/scores.db") : OpenVerifiedPostgres(s.Get("pg"));
  if (sqlite || !s.Get("data-dir").empty()) {
    verify.tempDir = DataDir(s) + "/records-in-flight";
    std::error_code ec;
    std::filesystem::create_directories(verify.tempDir, ec);
    if (ec) throw SettingsError("cannot create " + verify.tempDir + ": " + ec.message());
  }
  Verifier verifier(verify);
  VerifiedOptions verifiedOptions;
  verifiedOptions.maxBody = s.Int("verify-max-body", 1024, 64 << 20);
  verifiedOptions.perHour = static_cast<int>(s.Int("verify-per-hour", 0, 1000000000));
  verifiedOptions.limiterEntries = options.limiterEntries;
  std::optional<VerifiedBoard> verifiedBoard;
  if (verifiedStore) {
    verifiedBoard.emplace(*verifiedStore, verifier, verifiedOptions);
    http.verified = &*verifiedBoard;
  }
  Service service(*store, secret, options);
  HttpHandler handler(service, *store, http);
  Reloader reloader(argc, argv, s, service, handler);
  server.onReload = [&reloader](bool hangup) { reloader(hangup); };
  server.tickEvery = std::chrono::seconds(s.Int("tls-check-seconds", 0, 86400));
  HttpServer front(handler, server, tlsContext);
  reloader.Attach(front);
  // What follows a group commit (reading the board, the answer) runs on the
  // server's threads, so that the committing thread goes on to the next group.
  store->SetResume([&front](std::function<void()> work) { front.Post(std::move(work)); });
  int bound = 0;
  try {
    bound = front.Listen(listen, port);
  } catch (const std::runtime_error& e) {
    throw SettingsError(e.what());
  }
  LogLine("info", "listening")
      .Str("address", listen)
      .Num("port", bound)
      .Str("scheme", tls ? "https" : "http")
      .Str("backend", s.Get("backend"))
      .Num("threads", threads)
      .Num("max-connections", static_cast<int64_t>(server.maxConnections));
  front.Run();
  store->SetResume(nullptr);  // writes still queued are answered where they commit
  const LogLine stopped("info", "stopped");
  return 0;
}

}  // namespace
}  // namespace scores

int main(int argc, char** argv) {
  // A client gone mid-answer is an error on that connection, not the end
  // of the process. SIGTERM and SIGINT are the server's (HttpServer::Run).
  signal(SIGPIPE, SIG_IGN);
  // SIGHUP reloads once the server runs (HttpServer::Run); until then it is
  // ignored rather than the end of a starting service.
  signal(SIGHUP, SIG_IGN);
  // Past a file-size limit SQLite's write fails with EFBIG and the request
  // with it; the signal's default would end the service.
  signal(SIGXFSZ, SIG_IGN);
  try {
    return scores::Run(argc, argv);
  } catch (const scores::SettingsError& e) {
    scores::LogLine("error", "settings").Str("error", e.what());
    std::cerr << "gyrotube-scores: " << e.what() << "\n(see gyrotube-scores --help)\n";
    return 2;
  } catch (const std::exception& e) {
    scores::LogLine("error", "fatal").Str("error", e.what());
    return 1;
  }
}
