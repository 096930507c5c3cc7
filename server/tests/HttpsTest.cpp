// The service as the game meets it: a real process, HTTPS on loopback with a
// certificate the test made, and the game's own encoding and unwrapping.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <thread>

#include "TestEnv.h"

namespace scores::test {
namespace {

const std::string kH0 = protocol::RequestHash(protocol::Action::Account, kSecret);
const std::string kH1 = protocol::RequestHash(protocol::Action::List, kSecret);

class Https : public ::testing::Test {
 protected:
  virtual std::vector<std::string> Extra() { return {}; }
  void SetUp() override {
    server_.emplace(storage_, Extra());
    server_->Start();
  }

  int32_t Register(Client& c, const std::string& name, int score, const std::string& difficulty = "easy") {
    Answer a = c.Post(AccountForm(name, score, difficulty));
    EXPECT_EQ(a.status, 200) << a.body;
    size_t tab = a.payload.find('\t');
    EXPECT_NE(tab, std::string::npos) << a.body;
    if (tab == std::string::npos) return 0;
    EXPECT_EQ(a.payload.substr(tab + 1), name);
    return static_cast<int32_t>(std::stol(a.payload.substr(0, tab)));
  }
  ParsedBoard Board(Client& c, int32_t id, int score = 0, const std::string& difficulty = "easy") {
    Answer a = c.Post(ListForm(id, score, difficulty));
    EXPECT_EQ(a.status, 200) << a.body;
    return ParseBoard(a.payload);
  }

  Storage storage_;
  std::optional<Server> server_;
};

TEST_F(Https, BothRequestsAnswerInTheExactFraming) {
  Client c(server_->port);
  Answer made = c.Post(AccountForm("Ann Lee", 120));
  ASSERT_EQ(made.status, 200);
  EXPECT_EQ(made.contentType, "text/plain; charset=utf-8");
  size_t tab = made.payload.find('\t');
  ASSERT_NE(tab, std::string::npos);
  long id = std::stol(made.payload.substr(0, tab));
  EXPECT_GT(id, 0);
  EXPECT_EQ(made.body, "-=(0.0)=-" + std::to_string(id) + "\tAnn Lee<!-- cba");

  // Taken, in any case or any look-alike form: the empty payload.
  for (std::string alike : {"ann LEE", " Ann\u00A0Lee", "\uFF21nn  L\u0435e"}) {
    EXPECT_EQ(c.Post(AccountForm(alike, 5, "hard")).body, "-=(0.0)=-<!-- cba") << alike;
  }

  int32_t bob = Register(c, "Bob", 90);
  EXPECT_EQ(c.Post(ListForm(bob, 50)).body, "-=(0.0)=-Ann Lee*120*Bob*90;2<!-- cba");  // 50 lowers nothing
  EXPECT_EQ(c.Post(ListForm(bob, 500)).body, "-=(0.0)=-Bob*500*Ann Lee*120;1<!-- cba");
  EXPECT_EQ(c.Post(ListForm(bob, 7, "medium")).body, "-=(0.0)=-Bob*7;1<!-- cba");  // first best at medium
  EXPECT_EQ(c.Post(ListForm(id, 0, "medium")).body, "-=(0.0)=-Bob*7*Ann Lee*0;2<!-- cba");
  // Ties: who reached the score first stands first.
  int32_t cy = Register(c, "Cyd", 500);
  EXPECT_EQ(c.Post(ListForm(cy, 0)).payload, "Bob*500*Cyd*500*Ann Lee*120;1");
  EXPECT_EQ(c.Get("/healthz").status, 200);
}

// Forward secrecy and authenticated encryption only: TLS 1.3, or TLS 1.2 with
// ECDHE and AES-GCM or ChaCha20-Poly1305; CBC suites (their SHA-1 and SHA-2
// MACs), static RSA key exchange, finite-field DHE and older versions are
// not offered.
TEST_F(Https, OnlyModernTlsIsOffered) {
  const struct {
    int version;
    const char* ciphers;
    bool agreed;
  } cases[] = {
      {TLS1_3_VERSION, "", true},
      {TLS1_2_VERSION, "ECDHE-ECDSA-AES128-GCM-SHA256", true},
      {TLS1_2_VERSION, "ECDHE-ECDSA-AES256-GCM-SHA384", true},
      {TLS1_2_VERSION, "ECDHE-ECDSA-CHACHA20-POLY1305", true},
      {TLS1_2_VERSION, "ECDHE-ECDSA-AES128-SHA", false},
      {TLS1_2_VERSION, "ECDHE-ECDSA-AES256-SHA", false},
      {TLS1_2_VERSION, "ECDHE-ECDSA-AES128-SHA256", false},
      {TLS1_2_VERSION, "AES128-GCM-SHA256:AES128-SHA:DHE-RSA-AES128-GCM-SHA256", false},
      {TLS1_2_VERSION, "ALL:!AESGCM:!CHACHA20", false},
      {TLS1_1_VERSION, "ALL", false},
      {TLS1_VERSION, "ALL", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " " + c.ciphers);
    Handshake h = TryHandshake(server_->port, c.version, c.ciphers);
    EXPECT_EQ(!h.suite.empty(), c.agreed) << h.suite;
  }
  // Offered everything, a TLS 1.2 client gets an AEAD suite.
  std::string suite = TryHandshake(server_->port, TLS1_2_VERSION, "ALL").suite;
  EXPECT_TRUE(suite.find("GCM") != std::string::npos || suite.find("CHACHA20") != std::string::npos) << suite;
}

TEST_F(Https, EveryBadRequestGetsTheErrorMarkerAndStoresNothing) {
  Client c(server_->port);
  int32_t ann = Register(c, "Ann", 10);
  int32_t unknown = ann == 1 ? 2 : ann - 1;
  std::string a = "&hash=" + kH0, l = "&hash=" + kH1;
  const std::string id = "id=" + std::to_string(ann);
  const char* const kCommon = "&score=5&difficulty=easy";
  std::vector<std::string> bodies = {
      "",
      "garbage",
      "name=%zz&action=0" + std::string(kCommon) + a,
      "name=Zed" + std::string(kCommon) + a,  // no action
      "name=Zed&action=2" + std::string(kCommon) + a,
      "name=Zed&action=-1" + std::string(kCommon) + a,
      "name=Zed&action=00" + std::string(kCommon) + a,
      "name=Zed&action=0" + std::string(kCommon),      // no hash
      "name=Zed&action=0" + std::string(kCommon) + l,  // the list request's hash
      "name=Zed&action=0" + std::string(kCommon) + "&hash=" + protocol::RequestHash(protocol::Action::Account, "wrong"),
      "name=Zed&action=0&score=5&difficulty=easy&hash=" + std::string(kH0.size(), 'A'),
      "name=Zed&action=0&difficulty=easy" + a,  // no score
      "name=Zed&action=0&score=-1&difficulty=easy" + a,
      "name=Zed&action=0&score=2147483648&difficulty=easy" + a,
      "name=Zed&action=0&score=99999999999999999999&difficulty=easy" + a,
      "name=Zed&action=0&score=1e3&difficulty=easy" + a,
      "name=Zed&action=0&score=%205&difficulty=easy" + a,
      "name=Zed&action=0&score=&difficulty=easy" + a,
      "name=Zed&action=0&score=5" + a,  // no difficulty
      "name=Zed&action=0&score=5&difficulty=Easy" + a,
      "name=Zed&action=0&score=5&difficulty=1" + a,
      "name=Zed&action=0&action=0" + std::string(kCommon) + a,  // a field twice
      "action=0" + std::string(kCommon) + a,                    // no name
      "action=1" + std::string(kCommon) + l,                    // no id
      "id=" + std::to_string(unknown) + "&action=1" + kCommon + l,
      "id=0&action=1" + std::string(kCommon) + l,
      "id=-5&action=1" + std::string(kCommon) + l,
      "id=2147483648&action=1" + std::string(kCommon) + l,
      "id=abc&action=1" + std::string(kCommon) + l,
      id + "&action=1" + kCommon + a,  // the account request's hash
      id + "&action=1&score=9999&difficulty=nightmare" + l,
      id + "&action=1&score=-9999&difficulty=easy" + l,
  };
  for (const std::string& body : bodies) {
    Answer r = c.Post(body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_TRUE(r.IsError()) << body << " -> " << r.body;
    EXPECT_EQ(r.body.rfind("-=(0.0)=-", 0), 0u) << r.body;
  }
  // Beyond the protocol: wrong method, path, sizes.
  Answer get = c.Get(std::string(protocol::kPath));
  EXPECT_EQ(get.status, 405);
  EXPECT_TRUE(get.IsError());
  Answer lost = c.Get("/index.php");
  EXPECT_EQ(lost.status, 404);
  EXPECT_TRUE(lost.IsError());
  Answer big = c.Post("name=" + std::string(5000, 'x') + "&action=0" + kCommon + a);
  EXPECT_EQ(big.status, 413);
  EXPECT_TRUE(big.IsError());
  Client headers(server_->port);
  headers.Raw().set_default_headers({{"X-Padding", std::string(6000, 'p')}, {"X-More", std::string(3000, 'p')}});
  Answer fat = headers.Post(ListForm(ann, 5));
  EXPECT_EQ(fat.status, 431);
  EXPECT_TRUE(fat.IsError());

  ParsedBoard board = Board(c, ann);
  EXPECT_EQ(board.top, (std::vector<Entry>{{"Ann", 10}}));
  EXPECT_EQ(board.place, "1");
  EXPECT_EQ(Board(c, ann, 0, "hard").top, (std::vector<Entry>{{"Ann", 0}}));
}

// The look-up of an account's name by its id, on its own path: the id and
// the name as a new account's answer gives them; everything else is an error.
TEST_F(Https, TheLookupPathAnswersAnIdWithItsNameAndNothingElse) {
  Client c(server_->port);
  int32_t ann = Register(c, "Ann L\u00E9e", 10);
  const std::string h2 = "&hash=" + protocol::RequestHash(protocol::Action::Lookup, kSecret);
  const std::string id = "id=" + std::to_string(ann);
  Answer found = c.PostTo("/account", id + "&action=2" + h2);
  EXPECT_EQ(found.status, 200);
  EXPECT_EQ(found.body, "-=(0.0)=-" + std::to_string(ann) + "\tAnn L\u00E9e<!-- cba");
  // Other fields the game sends elsewhere change nothing and store nothing.
  EXPECT_EQ(c.PostTo("/account", id + "&action=2&score=900&difficulty=easy" + h2).body, found.body);
  EXPECT_EQ(Board(c, ann).top, (std::vector<Entry>{{"Ann L\u00E9e", 10}}));

  const int32_t unknown = ann == 1 ? 2 : ann - 1;
  const std::vector<std::string> refused = {
      "",
      "id=" + std::to_string(unknown) + "&action=2" + h2,
      "id=0&action=2" + h2,
      "id=-5&action=2" + h2,
      "id=abc&action=2" + h2,
      "id=2147483648&action=2" + h2,
      "action=2" + h2,                                // no id
      id + h2,                                        // no action
      id + "&action=1" + h2,                          // another request's action
      id + "&action=2",                               // no hash
      id + "&action=2&hash=" + kH1,                   // another request's hash
      id + "&action=2&action=2" + h2,                 // a field twice
      id + "&action=2&hash=" + std::string(32, 'a'),  // a wrong hash
  };
  for (const std::string& body : refused) {
    Answer r = c.PostTo("/account", body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_TRUE(r.IsError()) << body << " -> " << r.body;
  }
  // The game's own path does not take the look-up, and the look-up's path
  // takes nothing but POST.
  EXPECT_EQ(c.Post(id + "&action=2" + h2).status, 400);
  Answer get = c.Get("/account");
  EXPECT_EQ(get.status, 405);
  EXPECT_TRUE(get.IsError());
}

TEST_F(Https, NamesThatWouldBreakTheBoardAreRefused) {
  Client c(server_->port);
  std::vector<std::string> refused = {"ab",
                                      "",
                                      std::string(21, 'n'),
                                      "\xFF\xFEnope",
                                      "ab*cd",
                                      "ab;cd",
                                      "x<!-- cba",
                                      "a B\u0142\u0105d",
                                      "ab\u0085cd",
                                      "An\xE2\x80\x8Bn",  // U+200B, zero width space
                                      "Ann\xE2\x80\xAE",  // U+202E, right-to-left override
                                      "   ",
                                      "\u3164\u3164\u3164",  // Hangul fillers
                                      "\u0301\u0301\u0301",
                                      "ab\uE000",
                                      "ab\uFFFF"};
  for (int c0 = 0; c0 < 0x20; ++c0) refused.push_back("ab" + std::string(1, static_cast<char>(c0)) + "cd");
  refused.push_back(
      "ab\x7f"
      "cd");
  for (const std::string& name : refused) {
    Answer r = c.Post(AccountForm(name, 1));
    EXPECT_TRUE(r.IsError()) << "name " << testing::PrintToString(name) << " -> " << r.body;
  }
  std::string z20;
  for (int i = 0; i < 20; ++i) z20 += "\xC5\xBC";
  std::vector<std::string> accepted = {"abc", std::string(20, 'n'), z20, "-=(0.0)=-", "<!-- cb"};
  for (const std::string& name : accepted) Register(c, name, 1);
  ParsedBoard board = Board(c, Register(c, "Zed", 0));
  std::multiset<std::string> shown;
  for (const Entry& e : board.top) shown.insert(e.name);
  accepted.push_back("Zed");
  EXPECT_EQ(shown, std::multiset<std::string>(accepted.begin(), accepted.end()));
}

TEST_F(Https, SqlMetacharactersAreJustText) {
  Client c(server_->port);
  std::vector<std::string> names = {"' OR '1'='1", "Robert')--", "a\"b\\c", "%_%",
                                    "x' --",       "$1 ?2 :3",   "NULL",    "0x27 UNION"};
  for (const std::string& name : names) Register(c, name, 3);
  EXPECT_TRUE(c.Post(AccountForm("Robert'); DROP TABLE accounts;--", 3)).IsError());
  int32_t me = Register(c, "Meg", 1);
  const std::string inject = "1' OR '1'='1";
  for (const char* field : {"id", "action", "score", "difficulty", "hash"}) {
    protocol::Form form = ListForm(me, 2);
    for (auto& [k, v] : form) {
      if (k == field) v = (k == "id" ? std::to_string(me) : v) + inject;
    }
    EXPECT_TRUE(c.Post(form).IsError()) << field;
  }
  ParsedBoard board = Board(c, me);
  std::multiset<std::string> shown;
  for (const Entry& e : board.top) shown.insert(e.name);
  names.push_back("Meg");
  EXPECT_EQ(shown, std::multiset<std::string>(names.begin(), names.end()));
  EXPECT_EQ(board.place, std::to_string(names.size()));  // the injected score 2 was not stored
}

TEST_F(Https, FiftyClientsRaisingOneAccountKeepTheHighest) {
  Client c(server_->port);
  int32_t shared = Register(c, "Shared", 0);
  int32_t rival = Register(c, "Rival", 0);
  std::atomic<int32_t> highest = 0;
  std::atomic<int> errors = 0;
  std::vector<std::thread> clients;
  for (int t = 0; t < 50; ++t) {
    clients.emplace_back([&, t] {
      Client mine(server_->port);
      std::mt19937 rng(t);
      for (int i = 0; i < 10; ++i) {
        int32_t score = static_cast<int32_t>(rng() % 1000000);
        if (mine.Post(ListForm(shared, score)).status != 200) ++errors;
        int32_t seen = highest.load();
        while (seen < score && !highest.compare_exchange_weak(seen, score)) {
        }
      }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(errors, 0);
  ParsedBoard board = Board(c, rival, static_cast<int>(highest.load() - 1));
  EXPECT_EQ(board.top, (std::vector<Entry>{{"Shared", highest.load()}, {"Rival", highest.load() - 1}}));
  EXPECT_EQ(board.place, "2");
}

// Registrations and raises at once, as the committer groups them: killed
// mid-load, the service keeps every write it answered.
TEST_F(Https, EveryAnsweredWriteSurvivesKillNine) {
  std::mutex mutex;
  std::vector<std::pair<int32_t, std::string>> answered;
  constexpr int kRaisers = 8;  // on hard, where they make the whole top
  std::vector<std::atomic<int32_t>> raised(kRaisers);
  std::atomic<bool> stop = false;
  std::vector<std::thread> writers;
  for (int t = 0; t < 16; ++t) {
    writers.emplace_back([&, t] {
      Client mine(server_->port);
      for (int i = 0; !stop; ++i) {
        std::string name = "W" + std::to_string(t) + "n" + std::to_string(i);
        Answer a = mine.Post(AccountForm(name, i));
        if (a.status != 200) return;  // the server is gone
        size_t tab = a.payload.find('\t');
        if (tab == std::string::npos) continue;
        std::lock_guard lock(mutex);
        answered.emplace_back(std::stoi(a.payload.substr(0, tab)), name);
      }
    });
  }
  for (int t = 0; t < kRaisers; ++t) {
    writers.emplace_back([&, t] {
      Client mine(server_->port);
      Answer made = mine.Post(AccountForm("Raiser" + std::to_string(t), 0, "hard"));
      size_t tab = made.payload.find('\t');
      if (tab == std::string::npos) return;
      int32_t id = std::stoi(made.payload.substr(0, tab));
      for (int32_t score = 1; !stop; ++score) {
        if (mine.Post(ListForm(id, score, "hard")).status != 200) return;
        raised[t] = score;
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::lock_guard lock(mutex);
    if (answered.size() >= 150) break;
  }
  server_->Kill();
  stop = true;
  for (auto& t : writers) t.join();
  ASSERT_GT(answered.size(), 20u);

  server_->Start();
  Client c(server_->port);
  for (const auto& [id, name] : answered) {
    Answer a = c.Post(ListForm(id, 0));
    ASSERT_FALSE(a.IsError()) << name << " lost: " << a.body;
    ASSERT_EQ(c.Post(AccountForm(name, 0)).payload, "") << name << " is free again";
  }
  ParsedBoard hard = Board(c, answered[0].first, 0, "hard");
  for (int t = 0; t < kRaisers; ++t) {
    std::string name = "Raiser" + std::to_string(t);
    auto at = std::find_if(hard.top.begin(), hard.top.end(), [&](const Entry& e) { return e.name == name; });
    ASSERT_NE(at, hard.top.end()) << name << " lost";
    EXPECT_GE(at->score, raised[t].load()) << name << "'s answered raise lost";
  }
}

TEST_F(Https, SigtermAnswersTheRequestInFlightThenExits) {
  // An idle keep-alive connection would hold the exit back for up to the
  // keep-alive timeout, so this one is closed first.
  int32_t ann = [&] {
    Client c(server_->port);
    return Register(c, "Ann", 1);
  }();
  std::string body = protocol::EncodeForm(ListForm(ann, 77));
  RawConnection slow(server_->port, "127.0.0.1", TestTls());
  BeginBody(slow, body.size(), body.substr(0, body.size() / 2));
  kill(server_->pid, SIGTERM);
  // The rest only once the service is stopping: the request is in flight then.
  ASSERT_TRUE(LoggedWithin(*server_, "stopping", 1, std::chrono::seconds(10))) << server_->Log();
  ASSERT_TRUE(slow.Send(body.substr(body.size() / 2)));
  std::string answer = slow.Read(std::chrono::seconds(10));
  EXPECT_EQ(StatusOf(answer), 200) << answer;
  EXPECT_EQ(protocol::Unwrap(answer), "Ann*77;1") << answer;
  EXPECT_EQ(server_->Wait(), 0);
  std::string log = server_->Log();
  EXPECT_NE(log.find("\"event\":\"stopped\""), std::string::npos);
  // Nothing secret or personal reaches the log.
  EXPECT_EQ(log.find(kSecret), std::string::npos);
  EXPECT_EQ(log.find(kH1), std::string::npos);
  EXPECT_EQ(log.find(std::to_string(ann)), std::string::npos);
}

class HttpsLimited : public Https {
 protected:
  std::vector<std::string> Extra() override { return {"--register-per-hour", "2", "--list-per-minute", "3"}; }
};

TEST_F(HttpsLimited, PastTheLimitsAnswers429WithRetryAfterAndStoresNothing) {
  auto c = std::make_unique<Client>(server_->port);
  int32_t ann = Register(*c, "Ann", 5);
  Register(*c, "Bob", 6);
  Answer refused = c->Post(AccountForm("Cyd", 7));
  EXPECT_EQ(refused.status, 429);
  EXPECT_TRUE(refused.IsError());
  // An hour's allowance of 2: in memory one comes back every 30 minutes; on
  // PostgreSQL, counted per hour for every process, with the next hour.
  EXPECT_GE(std::stoi(refused.retryAfter), UsingPostgres() ? 1 : 1000);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c->Post(ListForm(ann, i == 2 ? 50 : 0)).status, 200);
  // Look-ups have an allowance of their own, as large as the registrations'.
  const std::string lookup =
      "id=" + std::to_string(ann) + "&action=2&hash=" + protocol::RequestHash(protocol::Action::Lookup, kSecret);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(c->PostTo("/account", lookup).status, 200);
  Answer guessed = c->PostTo("/account", lookup);
  EXPECT_EQ(guessed.status, 429);
  EXPECT_TRUE(guessed.IsError());
  Answer busy = c->Post(ListForm(ann, 900));
  EXPECT_EQ(busy.status, 429);
  EXPECT_TRUE(busy.IsError());
  EXPECT_GE(std::stoi(busy.retryAfter), 1);
  // The limits are per address and both of these came from one: restart the
  // service (the limits live in memory) and look at what was stored.
  c.reset();
  EXPECT_EQ(server_->Terminate(), 0);
  server_->Start();
  Client again(server_->port);
  EXPECT_EQ(Board(again, ann).top, (std::vector<Entry>{{"Ann", 50}, {"Bob", 6}}));
}

// Several service processes on one PostgreSQL database are one service: an
// address's registrations count once against the limit whichever process
// takes them, and the board (top and place) reads the same from each after
// raises through all of them.
TEST(HttpsScaleOut, ThreeProcessesOnOneDatabaseShareTheLimitAndTheBoard) {
  if (!UsingPostgres()) GTEST_SKIP() << "processes share one database on PostgreSQL";
  Storage storage;
  std::vector<std::unique_ptr<Server>> servers;
  for (int i = 0; i < 3; ++i) {
    servers.push_back(std::make_unique<Server>(storage, std::vector<std::string>{"--register-per-hour", "6"}));
    servers.back()->Start();
  }
  // 18 registrations from one address at once, six through each process:
  // six are made in all.
  std::mutex mutex;
  std::vector<std::pair<int32_t, std::string>> made;
  std::atomic<int> limited = 0;
  std::vector<std::thread> clients;
  for (int p = 0; p < 3; ++p) {
    clients.emplace_back([&, p] {
      Client c(servers[p]->port);
      for (int i = 0; i < 6; ++i) {
        std::string name = "P" + std::to_string(p) + "n" + std::to_string(i);
        Answer a = c.Post(AccountForm(name, 0));
        size_t tab = a.payload.find('\t');
        if (a.status == 429) ++limited;
        if (a.status != 200 || tab == std::string::npos) continue;
        std::lock_guard lock(mutex);
        made.emplace_back(std::stoi(a.payload.substr(0, tab)), name);
      }
    });
  }
  for (auto& t : clients) t.join();
  clients.clear();
  ASSERT_EQ(made.size(), 6u);
  EXPECT_EQ(limited, 12);
  // Raises and lists through all three at once.
  std::vector<std::atomic<int32_t>> best(made.size());
  for (int p = 0; p < 3; ++p) {
    clients.emplace_back([&, p] {
      Client c(servers[p]->port);
      std::mt19937 rng(p);
      for (int i = 0; i < 60; ++i) {
        size_t k = rng() % made.size();
        auto score = static_cast<int32_t>(rng() % 100000);
        EXPECT_EQ(c.Post(ListForm(made[k].first, score)).status, 200);
        for (int32_t seen = best[k]; seen < score && !best[k].compare_exchange_weak(seen, score);) {
        }
      }
    });
  }
  for (auto& t : clients) t.join();
  std::vector<std::pair<int32_t, std::string>> expected;
  for (size_t k = 0; k < made.size(); ++k) expected.emplace_back(best[k], made[k].second);
  std::sort(expected.rbegin(), expected.rend());
  for (size_t k = 0; k < made.size(); ++k) {
    std::vector<ParsedBoard> seen;
    for (auto& server : servers) {
      Client c(server->port);
      seen.push_back(ParseBoard(c.Post(ListForm(made[k].first, 0)).payload));
    }
    for (const ParsedBoard& board : seen) {
      EXPECT_EQ(board.top, seen[0].top);
      EXPECT_EQ(board.place, seen[0].place) << made[k].second;
    }
    ASSERT_EQ(seen[0].top.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(seen[0].top[i].score, expected[i].first);
    int64_t above = std::count_if(expected.begin(), expected.end(), [&](auto& e) { return e.first > best[k]; });
    EXPECT_EQ(seen[0].place, std::to_string(above + 1)) << made[k].second;
  }
}

}  // namespace
}  // namespace scores::test
