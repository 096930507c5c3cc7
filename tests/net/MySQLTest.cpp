#include "net/MySQL.h"

#include "core/Info.h"
#include "menu/AccountCode.h"
#include "menu/MainMenu.h"
#include "net/Main.h"
#include "support/ScoreClient.h"
#include "support/ScoreService.h"
#include "support/TlsServer.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using testing_support::Authority;
using testing_support::Count;
using testing_support::Request;
using testing_support::Response;
using testing_support::ScoreClientWorld;
using testing_support::ScoreService;
using testing_support::TlsServer;
namespace fs = std::filesystem;

constexpr const char* kSecret = ScoreService::kSecret;

class MySQLTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    folder = new std::string(fs::path(testing_support::TempPath("ca")).parent_path().string());
    authority = new Authority(*folder, "ScoresTestCA", "IP:127.0.0.1");
  }
  static void TearDownTestSuite() {
    delete authority;
    std::error_code ignored;
    fs::remove_all(*folder, ignored);
    delete folder;
  }
  static std::string* folder;
  static Authority* authority;
};
std::string* MySQLTest::folder = nullptr;
Authority* MySQLTest::authority = nullptr;

// ---- the wire format, as the bytes arrive --------------------------------

TEST_F(MySQLTest, FormsGoOutInOrderEncodedAndSigned) {
  TlsServer server(*authority, [](const Request&) { return Response{"text/plain", "-=(0.0)=-<!-- cba", 200}; });
  ScoreClientWorld w(server.Url().substr(0, server.Url().find("/Vexta.php")), authority->caFile);
  game::MySQL& client = *w.menu().mySQL.Get();
  game::Info::scoresBest = {57, 3, 0};

  client.AutorZmiana("Ann Lee/2\xC3\xAB");
  ASSERT_TRUE(w.UntilAnswered());
  game::Info::difficulty = 1;
  client.AutorZmiana("Bob");
  ASSERT_TRUE(w.UntilAnswered());
  client.WynikLadowanie();  // no "UserId" stored
  ASSERT_TRUE(w.UntilAnswered());

  const std::vector<Request> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  const std::string accountHash = game::Main::Md5Sum(std::string("0") + kSecret);
  EXPECT_EQ(requests[0].body, "name=Ann%20Lee%2f2%c3%ab&action=0&score=57&difficulty=easy&hash=" + accountHash);
  // Another score and difficulty, the same hash: it depends on the code alone.
  EXPECT_EQ(requests[1].body, "name=Bob&action=0&score=3&difficulty=medium&hash=" + accountHash);
  EXPECT_EQ(requests[2].body,
            "id=0&action=1&score=3&difficulty=medium&hash=" + game::Main::Md5Sum(std::string("1") + kSecret));
  for (const Request& r : requests) {
    EXPECT_EQ(r.head.substr(0, r.head.find("\r\n")), "POST /Vexta.php HTTP/1.1");
    EXPECT_EQ(r.Header("Content-Type"), std::vector<std::string>{"application/x-www-form-urlencoded"});
    EXPECT_EQ(r.Header("Content-Length"), std::vector<std::string>{std::to_string(r.body.size())});
  }

  // The trace shows what was sent, but neither credential nor the secret.
  const std::string trace = w.Trace();
  EXPECT_NE(trace.find(R"("ev":"request","action":0,"url":")" + server.Url() +
                       R"(","body":"name=Ann%20Lee%2f2%c3%ab&action=0&score=57&difficulty=easy&hash=-"})"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find(R"("body":"id=-&action=1&score=3&difficulty=medium&hash=-")"), std::string::npos) << trace;
  EXPECT_EQ(Count(trace, R"("ev":"answer")"), 3);
  EXPECT_EQ(trace.find(kSecret), std::string::npos);
  EXPECT_EQ(trace.find(accountHash), std::string::npos);
}

// ---- the failure table, against a server that misbehaves on purpose --------

struct FailureCase {
  const char* what;
  Response response;
  int action;  // 0 account, 1 list
  const char* message;
  const char* outcome;
};

TEST_F(MySQLTest, EveryFailureEndsWithItsMessageAndAUsableMenu) {
  const std::vector<FailureCase> cases = {
      {"no start marker", {"text/html", "<h1>It works</h1>", 200}, 1, "Error", "error"},
      {"error marker", {"text/plain", "-=(0.0)=-B\u0142\u0105d: wrong hash<!-- cba", 400}, 1, "Error", "error"},
      {"start marker without an end marker", {"text/plain", "-=(0.0)=-Ann*5;1", 200}, 1, "Error", "error"},
      {"a 500 page", {"text/html", "<h1>500 Internal Server Error</h1>", 500}, 1, "Error", "error"},
      {"error marker in another charset",
       {"text/plain; charset=windows-1250",
        "-=(0.0)=-B\xB3\xB9"
        "d<!-- cba",
        200},
       1,
       "Error",
       "error"},
      {"cut mid-answer",
       {"text/plain", "-=(0.0)=-Ann*120*Bob*90*Cid*80;3<!-- cba", 200, true},
       1,
       "Error",
       "transport"},
      {"empty account payload", {"text/plain", "-=(0.0)=-<!-- cba", 200}, 0, "Name already in use", "delivered"},
      {"empty account payload ending its line",
       {"text/plain", "-=(0.0)=-\r\n<!-- cba", 200},
       0,
       "Name already in use",
       "delivered"},
      {"account payload without a tab", {"text/plain", "-=(0.0)=-15 Ann<!-- cba", 200}, 0, "Error", "delivered"},
      {"account id not a number", {"text/plain", "-=(0.0)=-x15\tAnn<!-- cba", 200}, 0, "Error", "delivered"},
      {"list payload without ;", {"text/plain", "-=(0.0)=-Ann*120<!-- cba", 200}, 1, "Error", "delivered"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    TlsServer server(*authority, [&c](const Request&) { return c.response; });
    ScoreClientWorld w(server.Url().substr(0, server.Url().find("/Vexta.php")), authority->caFile);
    game::MainMenu& menu = w.menu();
    const std::string before = w.Shown("textHighscoreName");
    if (c.action == 0) {
      w.Click("HighscoreShow");  // no name yet: the account window
      w.engine.Frame();
      w.Type("inputName", "Ann");
      w.Click("AccountConnectTry");
    } else {
      game::Info::username = "Ann";
      w.Click("HighscoreShow");  // the board asks for its list
    }
    EXPECT_EQ(w.Shown("communique"), "Connecting to server");
    EXPECT_TRUE(menu.ReturnBlocked());
    ASSERT_TRUE(w.UntilAnswered());
    EXPECT_EQ(w.Shown("communique"), c.message);
    EXPECT_TRUE(w.Active("Communique"));
    EXPECT_FALSE(menu.ReturnBlocked());
    EXPECT_NE(w.Trace().find(std::string(R"("outcome":")") + c.outcome + "\""), std::string::npos) << w.Trace();
    // Nothing was taken from the answer.
    EXPECT_FALSE(w.prefs.HasKey("UserId"));
    EXPECT_EQ(w.Shown("textHighscoreName"), before);
    EXPECT_FALSE(menu.HighscoreLoaded());
    // The message's own control closes it, back to the window under it, and
    // the menu answers again.
    w.Click("Return");
    w.engine.Frame();
    EXPECT_FALSE(w.Active("Communique"));
    EXPECT_TRUE(w.Active(c.action == 0 ? "Account" : "Main"));
    if (c.action == 0) {
      menu.Return();
      w.engine.Frame();
      EXPECT_TRUE(w.Active("Main"));
    }
  }
}

// A service that ends its lines, or lets a control character into a name,
// has still answered: the account is stored and the board shown, each
// control character inside a name a space.
TEST_F(MySQLTest, AnswersWithLineBreaksAndControlCharactersAreRead) {
  const struct {
    const char* what;
    const char* payload;
    int action;
    const char* shown;  // the stored name, or the board's names column
  } cases[] = {
      {"account, LF", "15\tAnn\n", 0, "Ann"},
      {"account, CRLF", "15\tAnn\r\n", 0, "Ann"},
      {"account, control inside", "15\tA\x01nn\r\n", 0, "A nn"},
      {"board, LF", "Ann*120*Bob*90;7\n", 1, "1. Ann\n\n2. Bob\n\n"},
      {"board, CRLF", "Ann*120*Bob*90;7\r\n", 1, "1. Ann\n\n2. Bob\n\n"},
      {"board, tab in a name", "An\tn*120*Bob*90;7", 1, "1. An n\n\n2. Bob\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string body = std::string("-=(0.0)=-") + c.payload + "<!-- cba";
    TlsServer server(*authority, [&body](const Request&) { return Response{"text/plain", body, 200}; });
    ScoreClientWorld w(server.Url().substr(0, server.Url().find("/Vexta.php")), authority->caFile);
    if (c.action == 0) {
      w.menu().mySQL->AutorZmiana("Ann");
      ASSERT_TRUE(w.UntilAnswered());
      EXPECT_EQ(w.prefs.GetInt("UserId"), 15);
      EXPECT_EQ(w.prefs.GetString("Username"), c.shown);
      EXPECT_EQ(game::Info::username, c.shown);
    } else {
      game::Info::username = "Ann";
      w.Click("HighscoreShow");
      ASSERT_TRUE(w.UntilAnswered());
      EXPECT_EQ(w.Shown("textHighscoreName"), c.shown);
      EXPECT_EQ(w.Shown("textPlace"), "Place: 7");
      EXPECT_TRUE(w.Active("Highscore"));
    }
  }
}

TEST_F(MySQLTest, TransportFailuresShowErrorAndNoServiceShowsNoConnection) {
  TlsServer silent(*authority, {}, /*silent=*/true);
  const std::string refused = "https://127.0.0.1:" + std::to_string(testing_support::UnusedPort());
  const std::string served = silent.Url().substr(0, silent.Url().find("/Vexta.php"));
  const struct {
    const char* what;
    std::string url, secret, network, message;
  } cases[] = {
      {"refused connection", refused, kSecret, "auto", "Error"},
      {"time-out", served, kSecret, "auto", "Error"},
      {"no network", served, kSecret, "off", "Internet connection error"},
      {"no address", "", kSecret, "auto", "Internet connection error"},
      {"no secret", served, "", "auto", "Internet connection error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScoreClientWorld w(c.url, authority->caFile, c.secret, c.network, "1");
    game::Info::username = "Ann";
    w.menu().HighscoreShow();
    ASSERT_TRUE(w.UntilAnswered());
    EXPECT_EQ(w.Shown("communique"), c.message);
    EXPECT_FALSE(w.menu().ReturnBlocked());
    const bool posted = c.message == std::string("Error");
    EXPECT_EQ(Count(w.Trace(), R"("ev":"request")"), posted ? 1 : 0);
    EXPECT_EQ(Count(w.Trace(), R"("outcome":"transport")"), posted ? 1 : 0);
    EXPECT_EQ(Count(w.Trace(), "Connecting to server"), posted ? 1 : 0);
    w.menu().Return();
    w.engine.Frame();
    EXPECT_TRUE(w.Active("Main"));
  }
}

// A request still waiting when the menu scene goes ends with it, its
// transfer dropped: nothing is delivered to the next scene.
TEST_F(MySQLTest, ARequestStillWaitingEndsWithItsScene) {
  TlsServer silent(*authority, {}, /*silent=*/true);
  {
    ScoreClientWorld w(silent.Url().substr(0, silent.Url().find("/Vexta.php")), authority->caFile);
    game::Info::username = "Ann";
    w.Click("HighscoreShow");
    w.Frames(3);
    EXPECT_TRUE(w.menu().ReturnBlocked());
    w.engine.LoadScene(scenes::kMenuScene);
    w.Frames(3);
    EXPECT_FALSE(w.menu().ReturnBlocked());
    EXPECT_EQ(Count(w.Trace(), R"("ev":"answer")"), 0);
  }
  {
    // And when the whole world goes with the request in flight.
    ScoreClientWorld w(silent.Url().substr(0, silent.Url().find("/Vexta.php")), authority->caFile);
    game::Info::username = "Ann";
    w.Click("HighscoreShow");
    w.Frames(2);
  }
}

// ---- the screens' flows against the real service ---------------------------

TEST_F(MySQLTest, RegisterThenTheBoardOpensWithThePlayersPlace) {
  ScoreService service(*authority);
  ScoreClientWorld w(service.Url(), authority->caFile);
  game::Info::scoresBest = {120, 0, 0};
  w.Click("HighscoreShow");
  w.engine.Frame();
  EXPECT_TRUE(w.Active("Account"));
  w.Type("inputName", "Ann Lee");
  w.Click("AccountConnectTry");
  EXPECT_EQ(w.Shown("communique"), "Connecting to server");
  ASSERT_TRUE(w.UntilAnswered()) << service.Log();
  // The account answer starts the list request; the board opens on its answer.
  ASSERT_TRUE(w.UntilAnswered()) << service.Log();
  EXPECT_EQ(w.prefs.GetString("Username"), "Ann Lee");
  EXPECT_NE(w.prefs.GetInt("UserId"), 0);
  EXPECT_EQ(game::Info::username, "Ann Lee");
  EXPECT_TRUE(w.Active("Highscore"));
  EXPECT_EQ(w.Shown("textHighscoreName"), "1. Ann Lee\n\n");
  EXPECT_EQ(w.Shown("textHighscoreScore"), "\n120\n\n");
  EXPECT_EQ(w.Shown("textPlace"), "Place: 1");
  EXPECT_EQ(w.menu().textHighscoreTitle->text, "High scores: Easy");
  // The whole board is the service's own page, opened where it posts to.
  w.Click("BoardPage");
  ASSERT_EQ(w.backend.openedUrls.size(), 1u);
  EXPECT_EQ(w.backend.openedUrls[0], service.Url() + "/board");
  EXPECT_EQ(Count(w.Trace(), R"("ev":"open-url","url":")" + service.Url() + "/board\""), 1);
  // A second look needs no request.
  w.menu().Return();
  w.Click("HighscoreShow");
  w.engine.Frame();
  EXPECT_TRUE(w.Active("Highscore"));
  EXPECT_EQ(Count(w.Trace(), R"("ev":"request")"), 2);
  // Another difficulty reloads the board on the way back, and its title says so.
  w.menu().Difficulty(2);
  w.menu().Return();
  ASSERT_TRUE(w.UntilAnswered()) << service.Log();
  EXPECT_EQ(Count(w.Trace(), R"("ev":"request")"), 3);
  EXPECT_EQ(w.menu().textHighscoreTitle->text, "High scores: Hard");
}

// The code shown on the first device takes the account to a fresh store: the
// same id and name, and the board answers it as the first device's own.
TEST_F(MySQLTest, TheAccountCodeTakesTheAccountToAFreshStore) {
  ScoreService service(*authority);
  std::string code;
  std::int32_t id = 0;
  {
    ScoreClientWorld first(service.Url(), authority->caFile);
    game::Info::scoresBest = {75, 0, 0};
    first.menu().mySQL->AutorZmiana("Ann Lee");
    ASSERT_TRUE(first.UntilAnswered());
    ASSERT_TRUE(first.UntilAnswered()) << service.Log();
    id = first.prefs.GetInt("UserId");
    ASSERT_GT(id, 0);
    // The board leads to the account window: the name, and the code only on a tap.
    first.Click("WindowShow:Account");
    EXPECT_TRUE(first.Active("accountKept"));
    EXPECT_FALSE(first.Active("accountNew"));
    EXPECT_EQ(first.Shown("textAccountName"), "Ann Lee");
    EXPECT_FALSE(first.Active("accountCode"));
    EXPECT_EQ(first.Shown("textAccountCode"), "");
    // The label is the button's own.
    ASSERT_EQ(first.menu().textAccountCodeButton.Get(), first.Named<platform::PointerEvents>("AccountCodeShow")
                                                            .gameObject()
                                                            .transform()
                                                            .Find("Text")
                                                            ->gameObject()
                                                            .GetComponent<platform::Text>());
    EXPECT_EQ(first.menu().textAccountCodeButton->text, "Show code");
    first.Click("AccountCodeShow");
    EXPECT_EQ(first.menu().textAccountCodeButton->text, "Hide code");
    EXPECT_TRUE(first.Active("accountCode"));
    EXPECT_TRUE(first.Active("Warning"));
    EXPECT_EQ(first.Shown("Warning"), "Anyone with this code can use your name");
    code = first.Shown("textAccountCode");
    EXPECT_EQ(game::AccountCodeId(code), id) << code;
    // A second tap hides it, and so does leaving the window.
    first.Click("AccountCodeShow");
    EXPECT_EQ(first.Shown("textAccountCode"), "");
    first.Click("AccountCodeShow");
    first.menu().Return();
    first.Click("WindowShow:Account");
    EXPECT_FALSE(first.Active("accountCode"));
    // The code is a credential: no trace line holds it.
    std::string digits;
    for (char c : code)
      if (c != ' ') digits += c;
    EXPECT_EQ(Count(first.Trace(), digits), 0);
  }
  game::Info::username.clear();
  ScoreClientWorld fresh(service.Url(), authority->caFile);
  fresh.Click("HighscoreShow");
  fresh.engine.Frame();
  ASSERT_TRUE(fresh.Active("accountNew"));
  EXPECT_FALSE(fresh.Active("accountKept"));
  fresh.Type("inputCode", code);
  fresh.Click("AccountCodeTry");
  EXPECT_EQ(fresh.Shown("communique"), "Connecting to server");
  ASSERT_TRUE(fresh.UntilAnswered()) << service.Log();
  EXPECT_EQ(fresh.prefs.GetInt("UserId"), id);
  EXPECT_EQ(fresh.prefs.GetString("Username"), "Ann Lee");
  EXPECT_EQ(game::Info::username, "Ann Lee");
  EXPECT_TRUE(fresh.Active("Account"));
  EXPECT_TRUE(fresh.Active("accountKept"));
  EXPECT_EQ(fresh.Shown("textAccountName"), "Ann Lee");
  EXPECT_EQ(fresh.Shown("mainInfo"), "Ann Lee\n");
  // Its own path, and nothing but the id, the code and the hash on the wire.
  EXPECT_EQ(Count(fresh.Trace(), R"("ev":"request","action":2,"url":")" + service.Url() +
                                     R"(/account","body":"id=-&action=2&hash=-")"),
            1)
      << fresh.Trace();
  EXPECT_NE(service.Log().find(R"("path":"/account","status":200,"outcome":"found")"), std::string::npos);
  // The board knows the account by the id that came back.
  fresh.menu().Return();
  fresh.Click("HighscoreShow");
  ASSERT_TRUE(fresh.UntilAnswered()) << service.Log();
  EXPECT_EQ(fresh.Shown("textHighscoreName"), "1. Ann Lee\n\n");
  EXPECT_EQ(fresh.Shown("textHighscoreScore"), "\n75\n\n");
}

// A code whose check digit fails asks nothing; one that checks but names no
// account is the service's error. Neither stores anything.
TEST_F(MySQLTest, ACodeThatDoesNotCheckOrNamesNoAccountShowsErrorAndStoresNothing) {
  ScoreService service(*authority);
  ScoreClientWorld w(service.Url(), authority->caFile);
  w.Click("HighscoreShow");
  w.engine.Frame();
  const struct {
    std::string code;
    int requests;  // posted so far
  } cases[] = {
      {"1183 2183 253", 0},                // the last digit slipped
      {"1183 2813 252", 0},                // two digits swapped
      {"Ann Lee", 0},                      // a name, not a code
      {"", 0},                             //
      {game::AccountCode(1234567890), 1},  // checks, but the service has no such account
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    w.Type("inputCode", c.code);
    w.Click("AccountCodeTry");
    if (c.requests > 0) {
      ASSERT_TRUE(w.UntilAnswered()) << service.Log();
    }
    EXPECT_EQ(w.Shown("communique"), "Error");
    EXPECT_EQ(Count(w.Trace(), R"("ev":"request")"), c.requests);
    EXPECT_FALSE(w.prefs.HasKey("UserId"));
    EXPECT_FALSE(w.prefs.HasKey("Username"));
    EXPECT_EQ(game::Info::username, "");
    w.menu().Return();
    EXPECT_TRUE(w.Active("accountNew"));
  }
  EXPECT_NE(service.Log().find(R"("path":"/account","status":400,"outcome":"unknown-id")"), std::string::npos);
}

// Without a service address there is no page: the button opens nothing.
TEST_F(MySQLTest, TheBoardPageNeedsTheServicesAddress) {
  ScoreClientWorld w("", authority->caFile);
  w.menu().BoardPage();
  EXPECT_TRUE(w.backend.openedUrls.empty());
  EXPECT_EQ(Count(w.Trace(), R"("ev":"open-url")"), 0);
}

// The real service reads the form as the game encodes it: a name with
// spaces, a slash and bytes outside ASCII comes back as it was sent, and two
// account requests at different scores and difficulties both pass its hash
// check.
TEST_F(MySQLTest, TheServiceReadsTheFormsAsTheGameWritesThem) {
  ScoreService service(*authority);
  ScoreClientWorld w(service.Url(), authority->caFile);
  game::Info::scoresBest = {5, 9, 0};
  w.menu().mySQL->AutorZmiana("Zo\xC3\xAB L/2");
  ASSERT_TRUE(w.UntilAnswered());
  ASSERT_TRUE(w.UntilAnswered()) << service.Log();
  EXPECT_EQ(w.prefs.GetString("Username"), "Zo\xC3\xAB L/2");
  EXPECT_EQ(w.Shown("textHighscoreName"), "1. Zo\xC3\xAB L/2\n\n");
  game::Info::difficulty = 1;
  w.menu().mySQL->AutorZmiana("Bob");
  ASSERT_TRUE(w.UntilAnswered());
  EXPECT_EQ(w.prefs.GetString("Username"), "Bob") << service.Log();
  EXPECT_EQ(Count(w.Trace(), R"("outcome":"error")"), 0) << w.Trace();
}

TEST_F(MySQLTest, TakenAndShortNamesAreRefused) {
  ScoreService service(*authority);
  {
    ScoreClientWorld first(service.Url(), authority->caFile);
    first.menu().mySQL->AutorZmiana("Ann");
    ASSERT_TRUE(first.UntilAnswered());
  }
  ScoreClientWorld w(service.Url(), authority->caFile);
  w.Click("HighscoreShow");
  w.engine.Frame();
  w.Type("inputName", "AnN");  // names are compared without regard to case
  w.Click("AccountConnectTry");
  ASSERT_TRUE(w.UntilAnswered());
  EXPECT_EQ(w.Shown("communique"), "Name already in use");
  EXPECT_FALSE(w.prefs.HasKey("Username"));
  w.menu().Return();
  w.engine.Frame();
  EXPECT_TRUE(w.Active("Account"));

  w.Type("inputName", "Al");
  w.Click("AccountConnectTry");
  EXPECT_EQ(w.Shown("communique"), "Name is too short");
  EXPECT_EQ(Count(w.Trace(), R"("ev":"request")"), 1);
}

TEST_F(MySQLTest, ADifficultyChangeReloadsTheBoardAtTheNextReturnAndAnErrorRetries) {
  ScoreService service(*authority);
  ScoreClientWorld w(service.Url(), authority->caFile);
  game::Info::scoresBest = {10, 40, 0};
  w.menu().mySQL->AutorZmiana("Ann");
  ASSERT_TRUE(w.UntilAnswered());
  ASSERT_TRUE(w.UntilAnswered());
  ASSERT_TRUE(w.Active("Highscore"));
  EXPECT_EQ(w.Shown("textHighscoreScore"), "\n10\n\n");

  // The secret goes wrong: the reload fails and "Error" shows.
  w.menu().Difficulty(1);
  EXPECT_TRUE(w.menu().HighscoreRefresh());
  ASSERT_EQ(w.settings.Set("scoreSecret", "Wrong0Secret"), "");
  w.menu().Return();  // from the board back to the main window, with a reload
  ASSERT_TRUE(w.UntilAnswered());
  EXPECT_EQ(w.Shown("communique"), "Error");
  EXPECT_TRUE(w.menu().HighscoreRefresh());

  // Closing the message retries; the board is refreshed and no window opens.
  ASSERT_EQ(w.settings.Set("scoreSecret", kSecret), "");
  w.menu().Return();
  ASSERT_TRUE(w.UntilAnswered());
  EXPECT_FALSE(w.menu().HighscoreRefresh());
  EXPECT_EQ(w.Shown("textHighscoreScore"), "\n40\n\n");
  EXPECT_TRUE(w.Active("Main"));
  EXPECT_NE(w.Trace().find("difficulty=medium"), std::string::npos);
}

TEST_F(MySQLTest, TheNameFieldIsCleanedAndLimited) {
  ScoreClientWorld w("", authority->caFile);
  w.Click("HighscoreShow");
  w.engine.Frame();
  const struct {
    const char* typed;
    const char* kept;
  } cases[] = {
      {"Bloody Mary", ""},
      {"Zo\xC3\xAB?", "Zo"},
      {"A*n;n\t", "Ann"},
      {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrst"},
  };
  for (const auto& c : cases) {
    w.Type("inputName", c.typed);
    EXPECT_EQ(w.Named<platform::InputField>("inputName").text, c.kept) << c.typed;
  }
}

}  // namespace
