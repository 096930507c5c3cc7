// The service against clients that hold connections open, send slowly, lie
// about sizes or keep going while it stops: it must go on answering everyone
// else, and stop on time. Bounds are generous (a busy machine); the exact
// figures are the load benchmark's.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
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

std::string RequestHead(size_t contentLength) {
  return "POST /Vexta.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: " +
         std::to_string(contentLength) + "\r\n\r\n";
}

TEST(HttpsHostile, SlowClientsAreCutByTheRequestDeadlineAndDelayNobody) {
  Storage storage;
  Server server(storage, {"--read-timeout", "2", "--keep-alive-timeout", "3"});
  server.Start();
  // 64 TLS connections from eight addresses, each sending its header one
  // byte at a time: ten times slower than the deadline allows.
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 64; ++i) slow.push_back(std::make_unique<RawConnection>(server.port, From(2 + i % 8), true));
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
  for (int i = 0; i < 2000; ++i) idle.push_back(std::make_unique<RawConnection>(server.port, From(10 + i % 10), false));
  for (int i = 0; i < 5; ++i) ExpectServedWithin(server.port, 2s, "a new client among 2,000 idle ones");
  // None of them had to go to make room.
  int ended = 0;
  for (auto& c : idle) ended += c->EndedWithin(0ms);
  EXPECT_EQ(ended, 0);
}

TEST(HttpsHostile, FullCapsCloseTheOldestIdleConnectionsFirst) {
  Storage storage;
  Server server(storage, {"--max-connections", "20", "--max-connections-per-address", "5", "--keep-alive-timeout", "30",
                          "--read-timeout", "30"});
  server.Start();
  auto open = [&](int from, bool tls = false) { return std::make_unique<RawConnection>(server.port, From(from), tls); };
  // An address at its cap: its oldest idle connection makes room.
  std::vector<std::unique_ptr<RawConnection>> a;
  for (int i = 0; i < 6; ++i) {
    a.push_back(open(2));
    std::this_thread::sleep_for(20ms);  // accepted in this order
  }
  EXPECT_TRUE(a[0]->EndedWithin(2s));
  // Five busy ones (mid-request) are never closed for room: the newcomer is.
  std::vector<std::unique_ptr<RawConnection>> busy;
  for (int i = 0; i < 5; ++i) {
    busy.push_back(open(3, true));
    busy.back()->Send("POST /Vexta.php HTTP/1.1\r\n");
  }
  std::this_thread::sleep_for(200ms);
  auto refused = open(3);
  EXPECT_TRUE(refused->EndedWithin(2s));
  // All connections full (5 idle of .2, 5 busy of .3, 10 idle of .4 and .5):
  // the oldest idle anywhere goes, a[1].
  std::vector<std::unique_ptr<RawConnection>> more;
  for (int i = 0; i < 10; ++i) more.push_back(open(4 + i % 2));
  std::this_thread::sleep_for(200ms);
  auto newcomer = open(6);
  EXPECT_TRUE(a[1]->EndedWithin(2s));
  for (size_t i = 2; i < a.size(); ++i) EXPECT_FALSE(a[i]->EndedWithin(0ms)) << i;
  for (auto& c : busy) EXPECT_FALSE(c->EndedWithin(0ms));
  for (auto& c : more) EXPECT_FALSE(c->EndedWithin(0ms));
  // The busy ones are still served.
  ASSERT_TRUE(busy[0]->Send("Host: x\r\nContent-Length: 0\r\n\r\n"));
  EXPECT_EQ(StatusOf(busy[0]->Read(2s)), 400);
}

TEST(HttpsHostile, TheTrustedProxyIsExemptFromThePerAddressCap) {
  Storage storage;
  Server server(storage, {"--max-connections-per-address", "3", "--trust-forwarded-for", "true"});
  server.Start();
  std::vector<std::unique_ptr<RawConnection>> proxy;
  for (int i = 0; i < 8; ++i) proxy.push_back(std::make_unique<RawConnection>(server.port, From(1), false));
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
    RawConnection raw(server.port, From(from++), true);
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
  for (int i = 0; i < 200; ++i) idle.push_back(std::make_unique<RawConnection>(server.port, From(2 + i % 4), false));
  for (int i = 0; i < 3; ++i) slow.push_back(std::make_unique<RawConnection>(server.port, From(10 + i), true));
  Client keptAlive(server.port);
  Answer made = keptAlive.Post(AccountForm("Ann", 5));
  ASSERT_EQ(made.status, 200);
  std::string id = made.payload.substr(0, made.payload.find('\t'));
  // One request whose body comes in two halves around the signal.
  std::string body = protocol::EncodeForm(ListForm(std::stoi(id), 70));
  RawConnection inFlight(server.port, From(20), true);
  ASSERT_TRUE(inFlight.Send(RequestHead(body.size()) + body.substr(0, body.size() / 2)));
  std::atomic<bool> stop = false;
  std::thread dribble([&] {
    for (int i = 0; !stop; ++i) {
      for (auto& c : slow) c->Send(i % 2 ? "P" : "O");
      std::this_thread::sleep_for(200ms);
    }
  });
  std::this_thread::sleep_for(300ms);
  auto signalled = Clock::now();
  kill(server.pid, SIGTERM);
  // Idle connections close at once.
  EXPECT_TRUE(idle[0]->EndedWithin(1s));
  EXPECT_TRUE(idle.back()->EndedWithin(1s));
  std::this_thread::sleep_for(300ms);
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
      {"\r\n\r\n\x01garbage", 400, "http 400"},
      {"", 400, "http 400"},
  };
  for (const Case& c : cases) {
    std::string answer = handler.Exchange(c.wire, "127.0.0.1");
    EXPECT_EQ(StatusOf(answer), c.status) << c.wire.substr(0, 80) << " -> " << answer;
    EXPECT_NE(answer.find(c.payload), std::string::npos) << answer;
  }
}

}  // namespace
}  // namespace scores::test
