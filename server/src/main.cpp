// gyrotube-scores: settings, storage and the HTTP(S) front of the service.
#include <httplib.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "Log.h"
#include "Service.h"
#include "Settings.h"
#include "net/protocol/Protocol.h"

namespace scores {
namespace {

constexpr const char* kText = "text/plain; charset=utf-8";

bool IsLoopback(const std::string& address) {
  return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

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

std::unique_ptr<Store> OpenStore(const Settings& s, int connections) {
  std::string backend = s.Get("backend");
  if (backend == "postgresql") {
    if (s.Get("pg").empty()) throw SettingsError("backend postgresql needs the pg connection string");
    return OpenPostgres({s.Get("pg"), connections});
  }
  if (backend != "sqlite") throw SettingsError("backend must be sqlite or postgresql");
  std::string dir = s.Get("data-dir").empty() ? DefaultDataDir() : s.Get("data-dir");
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
  LogLine("info", "storage").Str("backend", "sqlite").Str("file", dir + "/scores.db");
  return OpenSqlite({dir + "/scores.db", sync, connections});
}

// The address rate limits count against.
std::string ClientAddress(const httplib::Request& req, bool trustForwarded) {
  if (trustForwarded && IsLoopback(req.remote_addr) && req.has_header("X-Forwarded-For")) {
    std::string chain = req.get_header_value("X-Forwarded-For");
    std::string last = chain.substr(chain.rfind(',') == std::string::npos ? 0 : chain.rfind(',') + 1);
    size_t a = last.find_first_not_of(' '), b = last.find_last_not_of(' ');
    if (a != std::string::npos) return last.substr(a, b - a + 1);
  }
  return req.remote_addr;
}

void Answer(httplib::Response& res, int status, const std::string& payload) {
  res.status = status;
  res.set_content(protocol::Frame(payload), kText);
}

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
  int threads = static_cast<int>(s.Int("threads", 1, 4096));
  ServiceOptions options;
  options.top = static_cast<int>(s.Int("top", 1, 100));
  options.registerPerHour = static_cast<int>(s.Int("register-per-hour", 0, 1000000000));
  options.listPerMinute = static_cast<int>(s.Int("list-per-minute", 0, 1000000000));
  size_t maxBody = s.Int("max-body", 64, 1 << 20), maxHeader = s.Int("max-header", 256, 1 << 20);
  bool trustForwarded = s.Bool("trust-forwarded-for"), accessLog = s.Bool("access-log");
  int connections = static_cast<int>(s.Int("db-connections", 1, 1024));
  // A SQLite connection costs little, and a worker waiting for one adds to
  // the latency: give every worker its own.
  if (s.Get("backend") == "sqlite") connections = std::max(connections, threads);
  auto store = OpenStore(s, connections);
  Service service(*store, secret, options);

  std::unique_ptr<httplib::Server> server;
  if (tls) {
    auto secure = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    if (!secure->is_valid()) throw SettingsError("cannot load tls-cert " + cert + " with tls-key " + key);
    SSL_CTX_set_min_proto_version(secure->ssl_context(), TLS1_2_VERSION);
    server = std::move(secure);
  } else {
    server = std::make_unique<httplib::Server>();
  }
  httplib::Server& http = *server;
  http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  http.set_tcp_nodelay(true);
  http.set_keep_alive_max_count(s.Int("keep-alive-max", 1, 1000000));
  http.set_keep_alive_timeout(s.Int("keep-alive-timeout", 1, 3600));
  http.set_read_timeout(s.Int("read-timeout", 1, 3600));
  http.set_write_timeout(s.Int("write-timeout", 1, 3600));
  http.set_payload_max_length(maxBody);

  auto logRequest = [accessLog](const httplib::Request& req, const httplib::Response& res, const std::string& address,
                                const char* outcome, std::chrono::steady_clock::time_point started) {
    if (!accessLog) return;
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    LogLine("info", "request")
        .Str("client", address)
        .Str("method", req.method)
        .Str("path", req.path.size() > 64 ? req.path.substr(0, 64) : req.path)
        .Num("status", res.status)
        .Str("outcome", outcome)
        .Num("us", us.count());
  };
  // Runs before the body is read: an oversized header is refused unread.
  http.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    size_t headerBytes = 0;
    for (const auto& [k, v] : req.headers) headerBytes += k.size() + v.size() + 4;
    if (headerBytes <= maxHeader) return httplib::Server::HandlerResponse::Unhandled;
    Answer(res, 431, std::string(protocol::kErrorMarker) + ": header too large");
    logRequest(req, res, ClientAddress(req, trustForwarded), "header-too-large", std::chrono::steady_clock::now());
    return httplib::Server::HandlerResponse::Handled;
  });
  const std::string route = "/Vexta\\.php";  // a regular expression to httplib
  http.Post(route, [&](const httplib::Request& req, httplib::Response& res) {
    auto started = std::chrono::steady_clock::now();
    std::string address = ClientAddress(req, trustForwarded);
    Reply r;
    try {
      r = service.Post(req.body, address);
    } catch (const std::exception& e) {
      LogLine("error", "storage-failed").Str("error", e.what());
      r = {500, protocol::Frame(std::string(protocol::kErrorMarker) + ": service unavailable"), 0, "failed"};
    }
    res.status = r.status;
    res.set_content(r.body, kText);
    if (r.retryAfter > 0) res.set_header("Retry-After", std::to_string(r.retryAfter));
    logRequest(req, res, address, r.outcome, started);
  });
  http.Get(route, [&](const httplib::Request& req, httplib::Response& res) {
    Answer(res, 405, std::string(protocol::kErrorMarker) + ": use POST");
    res.set_header("Allow", "POST");
    logRequest(req, res, ClientAddress(req, trustForwarded), "bad-method", std::chrono::steady_clock::now());
  });
  http.Get("/healthz", [&](const httplib::Request&, httplib::Response& res) {
    bool ok = store->Healthy();
    res.status = ok ? 200 : 503;
    res.set_content(ok ? "ok\n" : "storage unavailable\n", kText);
  });
  // Answers httplib makes itself (no such path, too large a body, a broken
  // request) still carry the framing, so the game shows its "Error".
  http.set_error_handler(httplib::Server::HandlerWithResponse([&](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    Answer(res, res.status, std::string(protocol::kErrorMarker) + ": http " + std::to_string(res.status));
    logRequest(req, res, ClientAddress(req, trustForwarded), "refused", std::chrono::steady_clock::now());
    return httplib::Server::HandlerResponse::Handled;
  }));

  int bound = port == 0 ? http.bind_to_any_port(listen) : (http.bind_to_port(listen, port) ? port : -1);
  if (bound < 0) throw SettingsError("cannot listen on " + listen + " port " + std::to_string(port));

  // SIGTERM and SIGINT stop accepting; the requests in flight are answered
  // before the worker threads are joined and the process exits.
  std::atomic<bool> signalled = false;
  std::thread signals([&http, &signalled] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    int sig = 0;
    sigwait(&set, &sig);
    if (signalled.exchange(true)) return;  // woken by the main thread below
    LogLine("info", "stopping").Num("signal", sig);
    http.stop();
  });
  LogLine("info", "listening")
      .Str("address", listen)
      .Num("port", bound)
      .Str("scheme", tls ? "https" : "http")
      .Str("backend", s.Get("backend"))
      .Num("threads", threads);
  bool clean = http.listen_after_bind();
  if (!signalled.exchange(true)) pthread_kill(signals.native_handle(), SIGTERM);
  signals.join();
  LogLine("info", "stopped");
  return clean ? 0 : 1;
}

}  // namespace
}  // namespace scores

int main(int argc, char** argv) {
  // Signals are taken by one thread with sigwait; every other thread,
  // httplib's workers included, inherits this mask.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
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
