/*
 * Sends form posts from platform::HttpClient over TLS to servers the tests start on the loopback,
 * and checks how the client reports the outcome. The fixture makes its authorities once in a
 * temporary folder, then a typical test starts a TlsServer with a reply function, builds a client
 * that trusts one CA file, posts, and polls until its handle is done. A post starts out Pending
 * and moves on only through Poll, so results are read after polling. The server keeps the requests
 * it received, which lets a test check what was sent as well as what came back. Body decoding and
 * the loopback check are tested without a server.
 */
#include "platform/HttpClient.h"
#include "support/TlsServer.h"

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using platform::HttpClient;
using testing_support::Authority;
using testing_support::Request;
using testing_support::Response;
using testing_support::TlsServer;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// ---- the tests -------------------------------------------------------------

class HttpClientTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the fixture, so the tests share one folder and one set of
  // authorities.
  static void SetUpTestSuite() {
    // The system's proxy settings must not send loopback traffic elsewhere.
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    // mkdtemp writes the final name over the six X's, so it needs this writable string. Afterwards
    // pattern holds the name of the folder that was made.
    std::string pattern = (fs::temp_directory_path() / "gyro-http-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = new fs::path(pattern);
    authority = new Authority(*folder, "GyroTestCA", "DNS:localhost,IP:127.0.0.1");
    stranger = new Authority(*folder, "StrangerCA", "DNS:localhost,IP:127.0.0.1");
    misnamed = new Authority(*folder, "MisnamedCA", "DNS:elsewhere.test");
  }
  static void TearDownTestSuite() {
    delete authority;
    delete stranger;
    delete misnamed;
    // With an error_code, remove_all reports a failure instead of throwing, so a folder that
    // cannot be removed does not fail the suite.
    std::error_code ignored;
    fs::remove_all(*folder, ignored);
    delete folder;
  }

  // Options for a client that accepts certificates signed by this authority. The timeout is in
  // seconds; the silent server test shortens it to 1.
  static HttpClient::Options Trusting(const Authority& who, double timeout = 5) {
    HttpClient::Options options;
    options.caFile = who.caFile;
    options.timeoutSeconds = timeout;
    return options;
  }

  // Polls as the frame loop would, until the handles are done or time is up.
  static void PollUntilDone(HttpClient& client, const std::vector<HttpClient::Handle>& handles, double seconds = 10) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      client.Poll();
      // An empty list leaves this true, so the function then returns after a single poll.
      bool all = true;
      for (HttpClient::Handle handle : handles) {
        all = all && client.IsDone(handle);
      }
      // Running out of time is not reported here: the caller's own check of the result has to
      // notice it. IsDone is false for an unknown handle, so waiting on a released one uses up the
      // whole time.
      if (all || Clock::now() > deadline) {
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // Echoes at most the first 20 bytes of the body between fixed markers: "id=1" gives
  // "<html>-=(0.0)=-id=1<!-- cba". The tests that use it expect no answer, so if one did get
  // through, its text would not be empty.
  static Response Framed(const Request& request) {
    return {"text/plain; charset=utf-8", "<html>-=(0.0)=-" + request.body.substr(0, 20) + "<!-- cba", 200};
  }

  // Static because the test framework builds a new fixture object for each test, while these must
  // last from the suite's set-up to its tear-down.
  static fs::path* folder;
  static Authority* authority;
  static Authority* stranger;
  static Authority* misnamed;
};

fs::path* HttpClientTest::folder = nullptr;
Authority* HttpClientTest::authority = nullptr;
Authority* HttpClientTest::stranger = nullptr;
Authority* HttpClientTest::misnamed = nullptr;

TEST_F(HttpClientTest, FormArrivesAsSentAndTheAnswerIsRead) {
  TlsServer server(*authority, [](const Request&) { return Response{"text/plain", "-=(0.0)=-12,Ann<!-- cba", 200}; });
  HttpClient client(Trusting(*authority));
  // Past a megabyte the transfer library asks for "100-continue" and waits
  // for it unless told not to: the body must still go out at once, whole.
  const std::string body = "name=Ann%20Lee%2f2&action=0&score=57&difficulty=easy&hash=" + std::string(1100000, 'a');

  // The body is 58 bytes of fields and 1100000 of padding, 1100058 in all, which is past the
  // 1048576 of a megabyte.
  const HttpClient::Handle handle = client.PostForm(server.Url(), body);
  EXPECT_NE(handle, 0u);
  EXPECT_FALSE(client.IsDone(handle));  // nothing happens before the first poll
  EXPECT_EQ(client.GetResult(handle), HttpClient::Result::Pending);
  PollUntilDone(client, {handle});

  // Stops the test here if the transfer failed, and prints the client's reason, since the checks
  // below need an answer.
  ASSERT_EQ(client.GetResult(handle), HttpClient::Result::Answered) << client.ErrorText(handle);
  EXPECT_FALSE(client.Failed(handle));
  EXPECT_EQ(client.StatusCode(handle), 200);
  // The text comes back with its markers still around it: the client does not strip them.
  EXPECT_EQ(client.Text(handle), "-=(0.0)=-12,Ann<!-- cba");

  const std::vector<Request> requests = server.Requests();
  // Must hold before requests[0] is read. It also shows that the post was not sent twice.
  ASSERT_EQ(requests.size(), 1u);
  const Request& request = requests[0];
  EXPECT_EQ(request.head.substr(0, request.head.find("\r\n")), "POST /Vexta.php HTTP/1.1");
  // Header returns a list of values, so comparing with a list of one also catches a header that
  // was sent twice.
  EXPECT_EQ(request.Header("Content-Type"), std::vector<std::string>{"application/x-www-form-urlencoded"});
  EXPECT_EQ(request.Header("Content-Length"), std::vector<std::string>{std::to_string(body.size())});
  // The length is known up front, so the body must go out under Content-Length and not in chunks.
  EXPECT_TRUE(request.Header("Transfer-Encoding").empty());
  EXPECT_TRUE(request.Header("Expect").empty());
  // Compared byte for byte: the client must not encode the body again, which would turn %20 into
  // %2520.
  EXPECT_EQ(request.body, body);
}

// The status code is the caller's business: an error page is an answer too.
TEST_F(HttpClientTest, ErrorStatusIsStillAnAnswer) {
  TlsServer server(*authority, [](const Request&) { return Response{"text/html", "<h1>Not Found</h1>", 404}; });
  HttpClient client(Trusting(*authority));
  const HttpClient::Handle handle = client.PostForm(server.Url(), "id=0");
  PollUntilDone(client, {handle});
  EXPECT_EQ(client.GetResult(handle), HttpClient::Result::Answered) << client.ErrorText(handle);
  EXPECT_EQ(client.StatusCode(handle), 404);
  EXPECT_EQ(client.Text(handle), "<h1>Not Found</h1>");
}

// Without the CA file, with someone else's CA, and with a certificate for
// another host name, the peer must be refused and nothing posted.
TEST_F(HttpClientTest, UntrustedPeersAreRefused) {
  TlsServer server(*authority, Framed);
  TlsServer wrongName(*misnamed, Framed);
  struct Case {
    const char* what;
    HttpClient::Options options;
    std::string url;
  };
  // Names no CA file, so only the system's own store can vouch for the server, and the test
  // authority is not in it.
  HttpClient::Options systemStore;
  systemStore.timeoutSeconds = 5;
  // In the last case the client does trust the signing authority, so the host name is the only
  // thing left to refuse.
  const std::vector<Case> cases = {
      {"system store only", systemStore, server.Url()},
      {"another authority", Trusting(*stranger), server.Url()},
      {"certificate for another host", Trusting(*misnamed), wrongName.Url()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HttpClient client(c.options);
    const HttpClient::Handle handle = client.PostForm(c.url, "name=x");
    PollUntilDone(client, {handle});
    EXPECT_EQ(client.GetResult(handle), HttpClient::Result::TlsFailed) << client.ErrorText(handle);
    EXPECT_TRUE(client.Failed(handle));
    EXPECT_EQ(client.Text(handle), "");
    EXPECT_FALSE(client.ErrorText(handle).empty());
  }
  // A refusal that came after the form was sent would pass the checks above, so the servers are
  // asked as well.
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_TRUE(wrongName.Requests().empty());
}

TEST_F(HttpClientTest, SilentServerTimesOut) {
  TlsServer server(*authority, Framed, /*silent=*/true);
  HttpClient client(Trusting(*authority, 1));
  // Taken before the posts, so the measured time covers the client's whole one-second limit.
  const auto start = Clock::now();
  const HttpClient::Handle kept = client.PostForm(server.Url(), "name=x");
  const HttpClient::Handle dropped = client.PostForm(server.Url(), "name=y");
  client.Poll();
  // Gives up one post while both are in flight. The other must still run to its own timeout.
  client.Release(dropped);
  EXPECT_EQ(client.GetResult(dropped), HttpClient::Result::UnknownHandle);
  PollUntilDone(client, {kept}, 8);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  EXPECT_EQ(client.GetResult(kept), HttpClient::Result::TimedOut) << client.ErrorText(kept);
  EXPECT_TRUE(client.Failed(kept));
  EXPECT_EQ(client.Text(kept), "");
  // The limit is 1 second. The lower bound leaves a little room for timer rounding, and the upper
  // one lies below the usual 5 seconds of Trusting, so a client that ignored its option would fail
  // here.
  EXPECT_GE(seconds, 0.9);
  EXPECT_LT(seconds, 4.0);
}

TEST_F(HttpClientTest, NoListenerIsAConnectFailure) {
  HttpClient client(Trusting(*authority));
  const HttpClient::Handle handle =
      client.PostForm("https://127.0.0.1:" + std::to_string(testing_support::UnusedPort()) + "/Vexta.php", "id=1");
  PollUntilDone(client, {handle});
  // A refused connection has a result of its own, apart from a timeout or a TLS failure.
  EXPECT_EQ(client.GetResult(handle), HttpClient::Result::ConnectFailed) << client.ErrorText(handle);
  EXPECT_EQ(client.Text(handle), "");
}

TEST_F(HttpClientTest, OnlyHttpsAddressesAreAccepted) {
  TlsServer server(*authority, Framed);
  HttpClient client(Trusting(*authority));
  // Drops the five letters of "https" and puts "http" in front of the rest, so only the scheme
  // differs from an address that works.
  const std::string plain = "http" + server.Url().substr(5);
  for (const std::string& url : {plain, std::string("ftp://127.0.0.1/x"), std::string("")}) {
    const HttpClient::Handle handle = client.PostForm(url, "id=1");
    // No poll has run: a bad address is settled within PostForm, which still returns a handle to
    // ask about.
    EXPECT_TRUE(client.IsDone(handle)) << url;
    EXPECT_EQ(client.GetResult(handle), HttpClient::Result::BadAddress) << url;
  }
  // Neither 0 nor a number that was never handed out is a post. IsDone says false for such a
  // handle, not true.
  EXPECT_EQ(client.GetResult(0), HttpClient::Result::UnknownHandle);
  EXPECT_FALSE(client.IsDone(12345));
  EXPECT_TRUE(server.Requests().empty());
}

// Several posts in flight at once, one by host name: each handle gets the
// answer to its own request.
TEST_F(HttpClientTest, PostsInFlightTogetherKeepTheirOwnAnswers) {
  TlsServer server(*authority, [](const Request& request) {
    return Response{"text/plain", "answer to " + request.body, 200};
  });
  HttpClient client(Trusting(*authority));
  const std::vector<std::string> bodies = {"id=1", "id=22", "name=Zo%c3%ab"};
  // All three are posted before the first poll, so they are pending together.
  std::vector<HttpClient::Handle> handles = {client.PostForm(server.Url(), bodies[0]),
                                             client.PostForm(server.Url("localhost"), bodies[1]),
                                             client.PostForm(server.Url(), bodies[2])};
  PollUntilDone(client, handles);
  for (std::size_t i = 0; i < handles.size(); ++i) {
    EXPECT_EQ(client.Text(handles[i]), "answer to " + bodies[i]) << client.ErrorText(handles[i]);
  }
  // Releasing one handle empties its own text and must leave its neighbour's alone.
  client.Release(handles[1]);
  EXPECT_EQ(client.Text(handles[1]), "");
  EXPECT_EQ(client.Text(handles[2]), "answer to " + bodies[2]);
}

// One answer: the Content-Type it is sent with, its raw bytes, and the UTF-8 text they must
// become. The byte strings are split where a letter such as d or b follows a hex escape, because
// the escape would otherwise take that letter as another digit.
struct CharsetCase {
  const char* contentType;
  std::string bytes;
  std::string text;
};

// "B\xB3\xB1d" means different things in different charsets: the charset the
// answer names decides.
const std::vector<CharsetCase> kServedCharsets = {
    {"text/plain; charset=ISO-8859-1",
     "B\xB3\xB1"
     "d",
     "B\u00B3\u00B1d"},
    {"text/plain; charset=iso-8859-2",
     "B\xB3\xB1"
     "d",
     "B\u0142\u0105d"},
    {"text/plain;charset=\"windows-1250\"",
     "B\xB3\xB9"
     "d",
     "B\u0142\u0105d"},
    {"text/html; Charset=UTF-8", "B\u0142\u0105d", "B\u0142\u0105d"},
    {"text/plain", "B\u0142\u0105d", "B\u0142\u0105d"},
    {"", "B\u0142\u0105d", "B\u0142\u0105d"},
};

// Byte B3 must become U+00B3 under ISO-8859-1 but U+0142 under ISO-8859-2. U+0105 is B1 in
// ISO-8859-2 and B9 in windows-1250, so mixing up those two shows as well. An answer that names no
// charset is read as UTF-8.
TEST_F(HttpClientTest, AnswerIsDecodedByItsCharset) {
  TlsServer server(*authority, [](const Request& request) {
    // The request carries the index of its case: "c=3" without its first two characters is "3",
    // which picks the fourth entry.
    const CharsetCase& c = kServedCharsets[std::stoul(request.body.substr(2))];
    return Response{c.contentType, c.bytes, 200};
  });
  HttpClient client(Trusting(*authority));
  for (std::size_t i = 0; i < kServedCharsets.size(); ++i) {
    SCOPED_TRACE(kServedCharsets[i].contentType);
    const HttpClient::Handle handle = client.PostForm(server.Url(), "c=" + std::to_string(i));
    PollUntilDone(client, {handle});
    EXPECT_EQ(client.Text(handle), kServedCharsets[i].text) << client.ErrorText(handle);
    client.Release(handle);
  }
}

// Bytes that make no sense in the named charset are replaced, never passed on
// as broken UTF-8.
TEST(HttpClientDecodeTest, InvalidBytesAreReplaced) {
  const std::string r = "\uFFFD";
  // A sequence cut short gives one replacement for the bytes that began well, so E2 82 gives one.
  // A byte that cannot start or continue a sequence gives one of its own, so ED A0 80 gives three.
  // The "//IGNORE" suffix, which asks iconv to drop bad bytes, must have no effect. The UTF-16
  // strings pass their length because they contain zero bytes; one holds half a surrogate pair,
  // the other ends in half a unit.
  const std::vector<CharsetCase> cases = {
      {"text/plain", "ok \xC3\xA9", "ok \u00E9"},
      {"text/plain",
       "a\xFF"
       "b",
       "a" + r + "b"},
      {"text/plain", "a\xC3", "a" + r},  // cut short at the end
      {"text/plain",
       "a\xE2\x82"
       "b",
       "a" + r + "b"},                                    // cut short: one replacement
      {"text/plain", "\xC0\xAF", r + r},                  // overlong
      {"text/plain", "\xED\xA0\x80", r + r + r},          // surrogate
      {"text/plain", "\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
      {"text/plain", "\xF0\x9F\x8E\xB1", "\U0001F3B1"},
      {"text/plain; charset=unheard-of", "x\xFF", "x" + r},  // unknown: read as UTF-8
      {"text/plain; charset=utf-8//IGNORE", "x\xFF", "x" + r},
      {"text/plain; charset=windows-1252",
       "a\x81"
       "b\x80",
       "a" + r + "b\u20AC"},
      {"text/plain; charset=utf-16le",
       std::string("A\0\0\xD8"
                   "B\0",
                   6),
       "A" + r + "B"},
      {"text/plain; charset=utf-16le", std::string("A\0B", 3), "A" + r},
      {"text/plain; charset=latin1", "\xE9\xFF", "\u00E9\u00FF"},
  };
  for (const CharsetCase& c : cases) {
    EXPECT_EQ(HttpClient::DecodeBody(c.bytes, c.contentType), c.text) << c.contentType << " / " << c.bytes;
  }
}

}  // namespace

TEST(HttpClientReachTest, LoopbackServicesNeedNoNetwork) {
  const struct {
    const char* url;
    bool loopback;
  } cases[] = {
      {"https://127.0.0.1:8443", true},     {"https://127.5.6.7/x", true}, {"https://localhost", true},
      {"https://LOCALHOST:1/", true},       {"https://[::1]:9000", true},  {"https://128.0.0.1", false},
      {"https://127.0.0.1.example", false}, {"https://127.1", false},      {"https://u@127.0.0.1", false},
      {"https://localhost.example", false}, {"http://127.0.0.1", false},   {"https://[::2]", false},
  };
  // The host must match as a whole: any full 127.x.x.x address, localhost in any case, or [::1]. A
  // longer name that merely begins like one, the short form 127.1, a user name before the host and
  // plain http all count as not loopback.
  for (const auto& c : cases) EXPECT_EQ(HttpClient::IsLoopbackUrl(c.url), c.loopback) << c.url;

  // Off wins even over the loopback rule, while On makes an outside host count as reachable. With
  // no override, a loopback address is reachable by itself.
  HttpClient::Options off;
  off.network = platform::NetworkOverride::Off;
  EXPECT_FALSE(HttpClient(off).CanReach("https://127.0.0.1:1"));
  HttpClient::Options on;
  on.network = platform::NetworkOverride::On;
  EXPECT_TRUE(HttpClient(on).CanReach("https://scores.example"));
  EXPECT_TRUE(HttpClient().CanReach("https://127.0.0.1:1"));
}
