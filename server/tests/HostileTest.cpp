// The service against clients that hold connections open, send slowly, lie
// about sizes or keep going while it stops: it must go on answering everyone
// else, and stop on time. Bounds are generous (a busy machine); the exact
// figures are the load benchmark's.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <openssl/ssl.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <thread>

#include "Http.h"
#include "Service.h"
#include "TestEnv.h"

namespace scores::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string From(int n) { return "127.0.0." + std::to_string(n); }

// A list request of an account the test made, answered 200 within `bound`.
void ExpectServedWithin(int port, std::chrono::milliseconds bound, const std::string& what) {
  auto start = Clock::now();
  Client c(port);
  Answer a = c.Post(AccountForm("N" + std::to_string(Clock::now().time_since_epoch().count() % 100000000), 1));
  auto took = Clock::now() - start;
  EXPECT_EQ(a.status, 200) << what << ": " << a.body;
  EXPECT_LT(took, bound) << what;
}

TEST(HttpsHostile, SlowClientsAreCutByTheRequestDeadlineAndDelayNobody) {
  Storage storage;
  Server server(storage, {"--read-timeout", "2", "--keep-alive-timeout", "3"});
  server.Start();
  // 64 TLS connections from eight addresses, each sending its header one
  // byte at a time: ten times slower than the deadline allows.
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 64; ++i) slow.push_back(std::make_unique<RawConnection>(server.port, From(2 + i % 8), TestTls()));
  // Each records when it found itself cut off.
  std::string head = RequestHead(100);
  auto start = Clock::now();
  std::vector<Clock::time_point> cutAt(slow.size(), Clock::time_point::max());
  std::thread dribble([&] {
    for (size_t at = 0, left = slow.size(); left > 0 && Clock::now() - start < 5s; ++at) {
      for (size_t i = 0; i < slow.size(); ++i) {
        if (cutAt[i] == Clock::time_point::max() && !slow[i]->Send(head.substr(at % head.size(), 1))) {
          cutAt[i] = Clock::now();
          --left;
        }
      }
      std::this_thread::sleep_for(200ms);
    }
  });
  for (int i = 0; i < 5; ++i) {
    ExpectServedWithin(server.port, 2s, "a new client among 64 slow ones");
    std::this_thread::sleep_for(100ms);
  }
  dribble.join();
  // Cut about two seconds after their first byte, though still sending.
  for (auto& at : cutAt) EXPECT_LT(at - start, 4500ms);
}

TEST(HttpsHostile, ThousandsOfIdleConnectionsDelayNobody) {
  Storage storage;
  Server server(storage, {"--max-connections", "3000", "--max-connections-per-address", "200"});
  server.Start();
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 2000; ++i)
    idle.push_back(std::make_unique<RawConnection>(server.port, From(10 + i % 10), kPlain));
  for (int i = 0; i < 5; ++i) ExpectServedWithin(server.port, 2s, "a new client among 2,000 idle ones");
  // None of them had to go to make room.
  int ended = 0;
  for (auto& c : idle) ended += c->EndedWithin(0ms);
  EXPECT_EQ(ended, 0);
}

// When a cap is reached the connection of least progress makes room: among
// the idle ones and those still in their handshake or header, the one longest
// without progress; then those sending a body. The newcomer is not turned
// away for them.
TEST(HttpsHostile, FullCapsCutTheConnectionsOfLeastProgressFirst) {
  Storage storage;
  Server server(storage, {"--max-connections", "20", "--max-connections-per-address", "5", "--keep-alive-timeout", "30",
                          "--read-timeout", "30", "--handshake-timeout-ms", "30000"});
  server.Start();
  // A TLS connection is back from its handshake only once the service has
  // taken it and its first bytes: the connections below make progress in
  // the order they are opened.
  auto open = [&](int from, bool tls = false) {
    return std::make_unique<RawConnection>(server.port, From(from), tls ? TestTls() : kPlain);
  };
  // An address at its cap: of its connections that wait for their request,
  // the oldest makes room.
  std::vector<std::unique_ptr<RawConnection>> a;
  for (int i = 0; i < 6; ++i) a.push_back(open(2, true));
  EXPECT_TRUE(a[0]->EndedWithin(2s));
  // At .3: two still in their header, then three with the header done and
  // the body under way.
  std::vector<std::unique_ptr<RawConnection>> header, body;
  for (int i = 0; i < 2; ++i) {
    header.push_back(open(3, true));
    header.back()->Send("POST /Vexta.php HTTP/1.1\r\n");
  }
  for (int i = 0; i < 3; ++i) {
    body.push_back(open(3, true));
    BeginBody(*body.back(), 100, "name=");
  }
  std::vector<std::unique_ptr<RawConnection>> newcomers;
  // Each newcomer gets to its body too: two cut the headers, the third the
  // oldest body.
  for (int i = 0; i < 3; ++i) {
    newcomers.push_back(open(3, true));
    BeginBody(*newcomers.back(), 100, "name=");
  }
  EXPECT_TRUE(header[0]->EndedWithin(2s));
  EXPECT_TRUE(header[1]->EndedWithin(2s));
  EXPECT_TRUE(body[0]->EndedWithin(2s));
  EXPECT_FALSE(body[1]->EndedWithin(0ms));
  EXPECT_FALSE(body[2]->EndedWithin(0ms));
  for (auto& c : newcomers) EXPECT_FALSE(c->EndedWithin(0ms));
  // All connections full (5 waiting of .2, 5 bodies of .3, 10 idle of .4
  // and .5): the oldest waiting anywhere goes, a[1], whichever of the last
  // eleven the service takes last.
  std::vector<std::unique_ptr<RawConnection>> more;
  for (int i = 0; i < 10; ++i) more.push_back(open(4 + i % 2));
  auto newcomer = open(6);
  EXPECT_TRUE(a[1]->EndedWithin(2s));
  for (size_t i = 2; i < a.size(); ++i) EXPECT_FALSE(a[i]->EndedWithin(0ms)) << i;
  for (auto& c : more) EXPECT_FALSE(c->EndedWithin(0ms));
  // The bodies under way are still served.
  ASSERT_TRUE(body[1]->Send(std::string(95, 'x')));
  EXPECT_EQ(StatusOf(body[1]->Read(2s)), 400);
}

// One-byte connections (the first byte of a TLS hello, then nothing) from
// 80 addresses, more than the service has room for: each holds a slot for
// the short handshake deadline at most, and is cut to make room, so fresh
// clients are all answered. Until its first TLS record is whole it holds
// no TLS state: 1,000 slots stay far under 200 MB.
TEST(HttpsHostile, OneByteConnectionsCannotHoldTheSlots) {
  Storage storage;
  Server server(storage, {"--max-connections", "1000", "--handshake-timeout-ms", "2000"});
  server.Start();
  std::vector<std::unique_ptr<RawConnection>> holders;
  for (int i = 0; i < 1500; ++i) {
    holders.push_back(std::make_unique<RawConnection>(server.port, From(100 + i % 80), kPlain));
    holders.back()->Send("\x16");
  }
  // Under the per-address cap, each holder past the thousandth cuts one:
  // with 500 cut, all are in and the slots full.
  auto cut = [&] {
    int n = 0;
    for (auto& h : holders) n += h->ended || h->EndedWithin(0ms);
    return n;
  };
  for (auto until = Clock::now() + 10s; cut() < 500 && Clock::now() < until;) std::this_thread::sleep_for(10ms);
  int answered = 0;
  for (int i = 0; i < 50; ++i) {
    Client c(server.port);
    answered += c.Get("/healthz").status == 200;
  }
  EXPECT_EQ(answered, 50);
  // Past the deadline every holder is gone.
  int ended = 0;
  for (auto& h : holders) ended += h->EndedWithin(3s);
  EXPECT_EQ(ended, 1500);
  // The sanitizers' own memory would hide the service's.
#if !defined(__SANITIZE_ADDRESS__)
  std::ifstream status("/proc/" + std::to_string(server.pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) {
      std::printf("service peak memory: %s\n", line.c_str());
      EXPECT_LT(std::stol(line.substr(6)), 200L * 1024) << line;  // kB
    }
  }
#endif
}

// A field of /proc/PID/status in kB ("VmRSS", "VmHWM").
long StatusKb(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// A keep-alive TLS connection that has been answered and waits for its next
// request holds no buffers: OpenSSL's state and the connection's own.
TEST(HttpsHostile, IdleTlsConnectionsCostLittleMemory) {
  Storage storage;
  Server server(storage, {"--keep-alive-timeout", "60"});
  server.Start();
  auto open = [&](std::vector<std::unique_ptr<RawConnection>>& into, int n) {
    for (int i = 0; i < n; ++i) {
      into.push_back(std::make_unique<RawConnection>(server.port, From(10 + i % 40), TestTls()));
      into.back()->Send("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    for (auto& c : into) {
      std::string answer;
      for (int tries = 0; tries < 500 && answer.find("\r\n\r\n") == std::string::npos && !c->ended; ++tries)
        answer += c->Read(tries == 0 ? 0ms : 10ms);
      ASSERT_EQ(StatusOf(answer), 200);
    }
  };
  std::vector<std::unique_ptr<RawConnection>> warm, idle;
  open(warm, 100);  // the service's own pools and caches, before counting
  long before = StatusKb(server.pid, "VmRSS");
  open(idle, 1000);
  long after = StatusKb(server.pid, "VmRSS");
  std::printf("idle TLS connection: %.1f kB each\n", (after - before) / 1000.0);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(after - before, 30L * 1000) << before << " kB before, " << after << " kB after";
#endif
  // Past the handshake deadline, all still open. A connection opened after
  // them that has sent one byte of a handshake is cut by that deadline: once
  // it is, the deadline has passed for the idle ones too.
  RawConnection canary(server.port, From(60), kPlain);
  ASSERT_TRUE(canary.Send("\x16"));
  ASSERT_TRUE(canary.EndedWithin(10s));
  int ended = 0;
  for (auto& c : idle) ended += c->EndedWithin(0ms);
  EXPECT_EQ(ended, 0);
}

TEST(HttpsHostile, TheTrustedProxyIsExemptFromThePerAddressCap) {
  Storage storage;
  Server server(storage, {"--max-connections-per-address", "3", "--trust-forwarded-for", "true"});
  server.Start();
  std::vector<std::unique_ptr<RawConnection>> proxy;
  for (int i = 0; i < 8; ++i) proxy.push_back(std::make_unique<RawConnection>(server.port, From(1), kPlain));
  ExpectServedWithin(server.port, 2s, "through the proxy");
  std::this_thread::sleep_for(200ms);
  for (auto& c : proxy) EXPECT_FALSE(c->EndedWithin(0ms));
}

// Requests refused from their header alone: answered, then the connection
// ends while the client is still sending, without the body being read.
TEST(HttpsHostile, LyingOrHugeRequestsAreAnsweredAndClosed) {
  Storage storage;
  Server server(storage);
  server.Start();
  struct Case {
    const char* what;
    std::string head;
    int status;
  };
  const std::string start = "POST /Vexta.php HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  std::vector<Case> cases = {
      {"2,000 MB declared", RequestHead(2000ull * 1000 * 1000), 413},
      {"two different lengths", start + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n", 400},
      {"a header line of 100 KB", start + "X-Long: " + std::string(std::size_t{100} * 1024, 'x') + "\r\n\r\n", 431},
      {"a chunked body past the limit",
       start + "Transfer-Encoding: chunked\r\n\r\n2000\r\n" + std::string(0x2000, 'a') + "\r\n", 413},
  };
  int from = 2;
  for (const Case& c : cases) {
    RawConnection raw(server.port, From(from++), TestTls());
    raw.Send(c.head);
    // A client that goes on sending its body while it reads the answer.
    size_t sent = 0;
    std::string answer = raw.Flood(std::string(16384, 'z'), 3s, sent);
    EXPECT_EQ(StatusOf(answer), c.status) << c.what << ": " << answer.substr(0, 200);
    EXPECT_NE(answer.find("-=(0.0)=-"), std::string::npos) << c.what;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << c.what;
    EXPECT_TRUE(raw.ended) << c.what;
    EXPECT_LT(sent, 64u << 20) << c.what;
  }
  ExpectServedWithin(server.port, 2s, "after the refusals");
}

TEST(HttpsHostile, SigtermEndsWithinTheKeepAliveTimeoutAnsweringWhatIsInFlight) {
  Storage storage;
  Server server(storage, {"--keep-alive-timeout", "3", "--read-timeout", "3"});
  server.Start();
  std::vector<std::unique_ptr<RawConnection>> idle, slow;
  for (int i = 0; i < 200; ++i) idle.push_back(std::make_unique<RawConnection>(server.port, From(2 + i % 4), kPlain));
  for (int i = 0; i < 3; ++i) slow.push_back(std::make_unique<RawConnection>(server.port, From(10 + i), TestTls()));
  Client keptAlive(server.port);
  Answer made = keptAlive.Post(AccountForm("Ann", 5));
  ASSERT_EQ(made.status, 200);
  std::string id = made.payload.substr(0, made.payload.find('\t'));
  // One request whose body comes in two halves around the signal.
  std::string body = protocol::EncodeForm(ListForm(std::stoi(id), 70));
  RawConnection inFlight(server.port, From(20), TestTls());
  BeginBody(inFlight, body.size(), body.substr(0, body.size() / 2));
  std::atomic<bool> stop = false;
  std::thread dribble([&] {
    for (int i = 0; !stop; ++i) {
      for (auto& c : slow) c->Send(i % 2 ? "P" : "O");
      std::this_thread::sleep_for(200ms);
    }
  });
  auto signalled = Clock::now();
  kill(server.pid, SIGTERM);
  // Idle connections close at once.
  EXPECT_TRUE(idle[0]->EndedWithin(1s));
  EXPECT_TRUE(idle.back()->EndedWithin(1s));
  ASSERT_TRUE(LoggedWithin(server, "stopping", 1, 3s)) << server.Log();
  ASSERT_TRUE(inFlight.Send(body.substr(body.size() / 2)));
  std::string answer = inFlight.Read(3s);
  EXPECT_EQ(StatusOf(answer), 200) << answer;
  EXPECT_NE(answer.find("-=(0.0)=-Ann*70;1<!-- cba"), std::string::npos) << answer;
  EXPECT_TRUE(inFlight.ended);
  EXPECT_EQ(server.Wait(), 0);
  EXPECT_LT(Clock::now() - signalled, 3s + 500ms);
  stop = true;
  dribble.join();
  for (auto& c : slow) EXPECT_TRUE(c->EndedWithin(0ms));
}

// SIGHUP reloads the certificate, the key and the config file's settings
// that may change at run time, and the service goes on serving, open
// connections included; a certificate renewed in place is noticed by its
// change time; files that cannot be loaded leave the old ones in use.
TEST(HttpsReload, SighupLoadsANewCertificateAndTheConfigAndKeepsServing) {
  Storage storage;
  TempDir tls;
  MakeCertificate(tls.path, "first");
  const std::string config = tls.path + "/scores.conf";
  std::ofstream(config) << "access-log = true\n";
  Server server(storage, {"--config", config, "--tls-cert", tls.path + "/cert.pem", "--tls-key", tls.path + "/key.pem",
                          "--tls-check-seconds", "1"});
  server.Start();
  EXPECT_EQ(TryHandshake(server.port, TLS1_3_VERSION).commonName, "first");
  RawConnection open(server.port, From(2), TestTls(false));
  const std::string health = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

  MakeCertificate(tls.path, "second");
  std::ofstream(config) << "access-log = false\nmax-body = 9000\ntop-refresh-ms = 500\n";
  kill(server.pid, SIGHUP);
  ASSERT_TRUE(LoggedWithin(server, "reloaded", 1, 3s)) << server.Log();
  const std::string log = server.Log();
  EXPECT_NE(log.find("\"changed\":\"tls-certificate,access-log\""), std::string::npos) << log;
  EXPECT_NE(log.find("\"need-restart\":\"top-refresh-ms,max-body\""), std::string::npos) << log;
  EXPECT_EQ(TryHandshake(server.port, TLS1_2_VERSION, "ECDHE-ECDSA-AES128-GCM-SHA256").commonName, "second");
  // The connection made before goes on with its own.
  ASSERT_TRUE(open.Send(health));
  EXPECT_EQ(StatusOf(open.Read(1s)), 200);
  // The access log is off now: no line for these requests.
  const std::string before = server.Log();
  const auto lines = std::count(before.begin(), before.end(), '\n');
  RawConnection fresh(server.port, From(3), TestTls(false));
  ASSERT_TRUE(fresh.Send(health));
  EXPECT_EQ(StatusOf(fresh.Read(1s)), 200);
  std::string after = server.Log();
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), lines) << after;

  // A broken certificate: logged, the old one kept, still serving.
  std::ofstream(tls.path + "/cert.pem") << "not a certificate\n";
  kill(server.pid, SIGHUP);
  ASSERT_TRUE(LoggedWithin(server, "reload-failed", 1, 3s)) << server.Log();
  EXPECT_EQ(TryHandshake(server.port, TLS1_3_VERSION).commonName, "second");

  // Renewed in place, no signal: picked up within the check's interval.
  MakeCertificate(tls.path, "third");
  auto until = Clock::now() + 4s;
  while (TryHandshake(server.port, TLS1_3_VERSION).commonName != "third" && Clock::now() < until)
    std::this_thread::sleep_for(100ms);
  EXPECT_EQ(TryHandshake(server.port, TLS1_3_VERSION).commonName, "third") << server.Log();
  EXPECT_EQ(server.Terminate(), 0);
}

// The whole handler on bytes, no socket: what a fuzzer drives.
TEST(HttpsInProcess, ExchangeAnswersBytesAsTheSocketWould) {
  Storage storage;
  auto store = storage.Open(1);
  Service service(*store, kSecret, {});
  HttpHandler handler(service, *store, {});
  std::string form = protocol::EncodeForm(AccountForm("Ann", 3));
  const std::string post = "POST /Vexta.php HTTP/1.1\r\nHost: x\r\n";
  struct Case {
    std::string wire;
    int status;
    std::string payload;
  } cases[] = {
      {post + "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form, 200, "\tAnn"},
      {post + "Content-Length: " + std::to_string(form.size() + 5) + "\r\n\r\n" + form, 400, "http 400"},
      {post + "Content-Length: 4\r\nContent-Length: 5\r\n\r\nabcd", 400, "http 400"},
      {post + "Content-Length: 5000\r\n\r\n", 413, "http 413"},
      {post + "X: " + std::string(9000, 'x') + "\r\n\r\n", 431, "header too large"},
      {"GET /Vexta.php HTTP/1.1\r\nHost: x\r\n\r\n", 405, "use POST"},
      {"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n", 200, "ok"},
      {"POST https://games.example.org:443/Vexta.php HTTP/1.1\r\nHost: x\r\nContent-Length: " +
           std::to_string(form.size()) + "\r\n\r\n" + form,
       200, "-=(0.0)=-<!-- cba"},  // absolute form; the name is taken by the first case
      {"GET HTTP://x/healthz HTTP/1.1\r\nHost: x\r\n\r\n", 200, "ok"},
      {"GET /healthz?probe=1 HTTP/1.1\r\nHost: x\r\n\r\n", 200, "ok"},
      {"GET ftp://x/healthz HTTP/1.1\r\nHost: x\r\n\r\n", 404, "http 404"},
      {"\r\n\r\n\x01garbage", 400, "http 400"},
      {"", 400, "http 400"},
  };
  for (const Case& c : cases) {
    std::string answer = handler.Exchange(c.wire, "127.0.0.1");
    EXPECT_EQ(StatusOf(answer), c.status) << c.wire.substr(0, 80) << " -> " << answer;
    EXPECT_NE(answer.find(c.payload), std::string::npos) << answer;
  }
  // HEAD tells what GET would, without the body.
  std::string head = handler.Exchange("HEAD /healthz HTTP/1.1\r\nHost: x\r\n\r\n", "127.0.0.1");
  EXPECT_EQ(StatusOf(head), 200) << head;
  EXPECT_NE(head.find("Content-Length: 3\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.substr(head.find("\r\n\r\n")), "\r\n\r\n") << head;
}

// Requests without the secret's hash are refused before the limiter counts
// them: a flood of them from a client's address (or its /64) leaves that
// client's allowance whole.
TEST(HttpsInProcess, RequestsWithoutTheHashNeverCountAgainstTheLimit) {
  Storage storage;
  auto store = storage.Open(1);
  ServiceOptions options;
  options.registerPerHour = 1;
  Service service(*store, kSecret, options);
  protocol::Form forged = AccountForm("Eve", 1);
  forged.back().second = std::string(32, '0');
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(service.Post(protocol::EncodeForm(forged), "2001:db8::" + std::to_string(i % 100 + 1)).status, 400);
  }
  EXPECT_EQ(service.Post(protocol::EncodeForm(AccountForm("Ann", 1)), "2001:db8::7").outcome,
            std::string_view("created"));
  // The next one from the same /64 is past the limit.
  EXPECT_EQ(service.Post(protocol::EncodeForm(AccountForm("Bob", 1)), "2001:db8::ffff:1").status, 429);
  EXPECT_EQ(service.Post(protocol::EncodeForm(AccountForm("Bob", 1)), "2001:db8:0:1::1").status, 200);
}

// A body whose end the framing does not tell must not be read as the next
// request: every Transfer-Encoding but a lone "chunked" is refused and the
// connection ended, so a request hidden in the body is never answered.
TEST(HttpsHostile, TransferCodingsOtherThanChunkedAreRefusedAndClosed) {
  Storage storage;
  Server server(storage);
  server.Start();
  const std::string smuggled = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  int from = 30;
  for (const char* coding :
       {"gzip", "chunked, identity", "xchunked", "identity", "chunked;x=1, gzip", "gzip, chunked"}) {
    for (bool withLength : {false, true}) {
      SCOPED_TRACE(std::string(coding) + (withLength ? " with a length" : ""));
      RawConnection raw(server.port, From(from++ % 250 + 2), TestTls());
      std::string head = "POST /Vexta.php HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: " + std::string(coding) +
                         "\r\n" + (withLength ? "Content-Length: " + std::to_string(smuggled.size()) + "\r\n" : "") +
                         "\r\n";
      ASSERT_TRUE(raw.Send(head + smuggled));
      std::string answer = raw.Read(3s);
      EXPECT_EQ(StatusOf(answer), 400) << answer;
      EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
      EXPECT_EQ(answer.find("200 OK"), std::string::npos) << answer;
      EXPECT_TRUE(raw.ended);
    }
  }
  // A lone chunked coding frames a body, and what follows it is the next request.
  std::string form = protocol::EncodeForm(AccountForm("Chunky", 4));
  char size[16];
  std::snprintf(size, sizeof size, "%zx", form.size());
  RawConnection raw(server.port, From(3), TestTls());
  ASSERT_TRUE(raw.Send("POST /Vexta.php HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n" +
                       std::string(size) + "\r\n" + form + "\r\n0\r\n\r\n" + smuggled));
  std::string answers = raw.Read(1500ms);
  EXPECT_EQ(StatusOf(answers), 200) << answers;
  EXPECT_NE(answers.find("\tChunky<!-- cba"), std::string::npos) << answers;
  EXPECT_NE(answers.find("\r\n\r\nok\n"), std::string::npos) << answers;
}

}  // namespace
}  // namespace scores::test
