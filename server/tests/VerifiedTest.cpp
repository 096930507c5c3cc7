// The verified board against the real service and its real worker
// (gyrotube-sim --replay): a recorded run proved and shown on the page, every
// doctored record refused with its reason and nothing changed, and a worker
// that crashes or hangs leaving the service serving.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "TestEnv.h"
#include "VerifiedBoard.h"
#include "platform/RunRecord.h"

namespace scores::test {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A bot run of gyrotube-sim in the game scene; its record's bytes.
std::string RecordRun(const std::string& dir, int difficulty, int seed) {
  const std::string file = dir + "/run-" + std::to_string(seed) + ".rec";
  const pid_t child = fork();
  if (child == 0) {
    dup2(open("/dev/null", O_WRONLY), 1);
    setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
    const std::string d = std::to_string(difficulty), s = std::to_string(seed);
    execl(SIM_BINARY, SIM_BINARY, "--scene", "game", "--bot", "--frames", "20000", "--difficulty", d.c_str(), "--seed",
          s.c_str(), "--record", file.c_str(), static_cast<char*>(nullptr));
    _exit(122);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return Slurp(file);
}

// A stand-in worker: a shell script that misbehaves as the test says.
std::string Script(const std::string& dir, const std::string& name, const std::string& body) {
  const std::string path = dir + "/" + name;
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  chmod(path.c_str(), 0755);
  return path;
}

// AddressSanitizer reserves far more address space than any limit a worker
// should have: a sanitized worker runs without one.
#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kWorkerMemory = "0";
#else
constexpr const char* kWorkerMemory = "512";
#endif

struct Posted {
  int status = 0;
  std::string body;
};

Posted PostRecord(Client& c, const std::string& query, const std::string& record) {
  auto r = c.Raw().Post("/verified" + query, record, "application/octet-stream");
  if (!r) return {};
  return {r->status, r->body};
}

int32_t Register(Client& c, const std::string& name, int score, const std::string& difficulty) {
  Answer a = c.Post(AccountForm(name, score, difficulty));
  EXPECT_EQ(a.status, 200) << a.body;
  return static_cast<int32_t>(std::stol(a.payload.substr(0, a.payload.find('\t'))));
}

TEST(VerifiedBoard, ARecordedRunIsProvedAndShownAndADoctoredOneChangesNothing) {
  Storage storage;
  Server server(storage,
                {"--verify-program", SIM_BINARY, "--verify-max-body", "65536", "--verify-memory-mb", kWorkerMemory});
  server.Start();
  Client c(server.port);
  const int32_t ann = Register(c, "Ann", 5, "hard");
  const std::string record = RecordRun(storage.dir.path, 2, 9);
  ASSERT_FALSE(record.empty());

  const Posted ok = PostRecord(c, "?id=" + std::to_string(ann), record);
  ASSERT_EQ(ok.status, 200) << ok.body << server.Log();
  ASSERT_EQ(ok.body.rfind("verified best ", 0), 0u) << ok.body;
  const std::string score = ok.body.substr(14, ok.body.find(' ', 14) - 14);
  EXPECT_EQ(ok.body, "verified best " + score + " Hard\n");

  // The same record again proves the same score: no new best.
  EXPECT_EQ(PostRecord(c, "?id=" + std::to_string(ann), record).body, "verified " + score + " Hard\n");

  // Doctored with the game's own codec (the test may link it; the service does not).
  auto doctored = [&](auto change) {
    platform::RunRecord r;
    std::string error;
    EXPECT_TRUE(platform::DecodeRecord(record, r, error)) << error;
    change(r);
    return platform::EncodeRecord(r);
  };
  const std::string higher = doctored([](platform::RunRecord& r) { r.score += 5000; });
  const std::string steered = doctored([](platform::RunRecord& r) {
    for (std::size_t i = 0; i < 150; ++i) r.frames[i].keyRight = true;
  });
  const std::string otherCatalogue = doctored([](platform::RunRecord& r) { r.catalogueDigest = std::string(32, '0'); });
  const std::string broken = record.substr(0, record.size() - 3);
  std::string otherFormat = record;
  otherFormat[4] = 7;
  const struct {
    const char* what;
    std::string query, body;
    int status;
    const char* says;
  } refusals[] = {
      {"a higher score claimed", "?id=" + std::to_string(ann), higher, 422, "the record claims score"},
      {"the input changed", "?id=" + std::to_string(ann), steered, 422, "the record claims score"},
      {"another catalogue", "?id=" + std::to_string(ann), otherCatalogue, 422,
       "refused: it was played on another catalogue"},
      {"cut short", "?id=" + std::to_string(ann), broken, 422, "refused: the record is broken"},
      {"another format", "?id=" + std::to_string(ann), otherFormat, 422, "refused: the record is in format 7"},
      {"not a record", "?id=" + std::to_string(ann), "GYRRnonsense", 422, "refused: "},
      {"too large", "?id=" + std::to_string(ann), std::string(70000, 'x'), 413, ""},
      {"no id", "", record, 400, "refused: the account id is missing"},
      {"an id with a sign", "?id=+5", record, 400, "refused: the account id is missing"},
      {"no such account", "?id=12345", record, 404, "refused: no account has this id"},
  };
  for (const auto& r : refusals) {
    const Posted p = PostRecord(c, r.query, r.body);
    EXPECT_EQ(p.status, r.status) << r.what << ": " << p.body;
    EXPECT_NE(p.body.find(r.says), std::string::npos) << r.what << ": " << p.body;
  }
  EXPECT_NE(server.Log().find("\"verify-refused\""), std::string::npos);
  EXPECT_NE(server.Log().find("\"not-verified\""), std::string::npos);
  // None of them moved the verified best.
  EXPECT_EQ(PostRecord(c, "?id=" + std::to_string(ann), record).body, "verified " + score + " Hard\n");

  // The page: both boards of every difficulty, the proved score marked.
  Answer page = c.Get("/board");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
  EXPECT_EQ(page.body.find("<script"), std::string::npos);
  const size_t hard = page.body.find("<h2 id=hard>");
  ASSERT_NE(hard, std::string::npos);
  const std::string verifiedLine = "<li><span class=n>Ann</span> <span class=s>" + score + "</span> <abbr class=v";
  EXPECT_NE(page.body.find(verifiedLine, hard), std::string::npos) << page.body;
  // On the game's board Ann's best is still 5 (the verified board is its own): unmarked.
  EXPECT_NE(page.body.find("<li><span class=n>Ann</span> <span class=s>5</span></li>", hard), std::string::npos);
  auto headers = c.Raw().Get("/board");
  ASSERT_TRUE(headers);
  EXPECT_EQ(headers->get_header_value("Cache-Control"), "public, max-age=1");
  EXPECT_EQ(headers->get_header_value("X-Content-Type-Options"), "nosniff");
  EXPECT_NE(headers->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
  // The game's protocol path is untouched: a body over its own limit is still refused unread.
  EXPECT_EQ(c.Post(std::string(5000, 'a')).status, 413);
}

TEST(VerifiedBoard, TheGamePostsItsRunsQuietlyAndWhatItCouldNotSendGoesAtTheNextStart) {
  Storage storage;
  Server server(storage, {"--verify-program", SIM_BINARY, "--verify-memory-mb", kWorkerMemory});
  server.Start();
  Client c(server.port);
  const int32_t id = Register(c, "Cyd", 3, "hard");
  const std::string game = storage.dir.path + "/game";
  std::filesystem::create_directories(game);
  std::ofstream(game + "/preferences.json") << "{\"UserId\": " << id << ", \"Username\": \"Cyd\"}";
  auto play = [&](std::vector<std::string> args, const std::string& url) {
    const std::string prefs = game + "/preferences.json";
    args.insert(args.begin(), SIM_BINARY);
    args.insert(args.end(), {"--difficulty", "2", "--seed", "9", "--prefs", prefs});
    const pid_t child = fork();
    if (child == 0) {
      dup2(open("/dev/null", O_WRONLY), 1);
      setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
      setenv("GYRO_SCORE_URL", url.c_str(), 1);
      setenv("GYRO_SCORE_SECRET", kSecret, 1);
      setenv("GYRO_CA_FILE", (CertDir() + "/cert.pem").c_str(), 1);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(SIM_BINARY, argv.data());
      _exit(122);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  };
  auto waiting = [&] {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(game + "/records", ec))
      n += e.path().extension() == ".rec";
    return n;
  };
  // With the service out of reach, the runs' records wait: never more than five.
  play({"--scene", "game", "--bot", "--frames", "300000"}, "https://127.0.0.1:1");
  EXPECT_EQ(waiting(), 5u);
  // The next start sends them, and the proved best shows on the page. The
  // run of that start, steered by nobody, ends at once and waits on its end
  // screen meanwhile; a start that ends before all have gone (a loaded
  // machine) leaves the rest for the one after.
  for (int start = 0; start < 20 && waiting() > 0; ++start)
    play({"--scene", "game", "--frames", "200000"}, "https://127.0.0.1:" + std::to_string(server.port));
  EXPECT_EQ(waiting(), 0u) << server.Log();
  Answer page = c.Get("/board");
  const size_t hard = page.body.find("<h2 id=hard>");
  ASSERT_NE(hard, std::string::npos);
  EXPECT_NE(page.body.find("<li><span class=n>Cyd</span>", hard), std::string::npos) << page.body;
  EXPECT_NE(page.body.find("abbr class=v", hard), std::string::npos);
}

TEST(VerifiedBoard, AWorkerThatCrashesOrHangsLeavesTheServiceServing) {
  const struct {
    const char* name;
    const char* script;
    const char* says;
  } workers[] = {
      {"crash", "kill -SEGV $$", "the worker ended by signal 11"},
      {"hang", "exec sleep 30", "the worker ran past its wall-clock limit"},
      {"spin", "while :; do :; done", "the worker ran past its CPU-time limit"},
      {"nonsense", "echo score lots; exit 0", "the worker failed (exit status 0)"},
  };
  for (const auto& w : workers) {
    SCOPED_TRACE(w.name);
    Storage storage;
    const std::string program = Script(storage.dir.path, w.name, w.script);
    Server server(storage, {"--verify-program", program, "--verify-wall-ms",
                            std::string(w.name) == "spin" ? "20000" : "1500", "--verify-cpu-seconds", "1"});
    server.Start();
    Client c(server.port);
    const int32_t id = Register(c, "Bea", 1, "easy");
    const Posted p = PostRecord(c, "?id=" + std::to_string(id), "GYRR record");
    EXPECT_EQ(p.status, 422);
    EXPECT_NE(p.body.find(w.says), std::string::npos) << p.body;
    EXPECT_EQ(c.Get("/healthz").status, 200);
    Answer page = c.Get("/board");
    EXPECT_EQ(page.body.find("abbr class=v"), std::string::npos);
  }
}

TEST(VerifiedBoard, AReplayHoldsNoServerThread) {
  // One I/O thread, and a worker that runs until the test lets it end: the
  // service answers another request meanwhile, and the record afterwards.
  Storage storage;
  const std::string go = storage.dir.path + "/go", running = storage.dir.path + "/running";
  const std::string program = Script(storage.dir.path, "waits",
                                     "touch " + running + "\nwhile [ ! -e " + go +
                                         " ]; do sleep 0.02; done\n"
                                         "echo 'refused: let go by the test' >&2; exit 3");
  Server server(storage, {"--threads", "1", "--verify-program", program, "--verify-wall-ms", "60000"});
  server.Start();
  Client c(server.port);
  const int32_t id = Register(c, "Dee", 1, "easy");
  std::atomic<bool> answered{false};
  Posted posted;
  std::thread poster([&] {
    Client own(server.port);
    posted = PostRecord(own, "?id=" + std::to_string(id), "GYRR record");
    answered = true;
  });
  // Once the worker runs, the one thread is free for others.
  auto started = [&] { return access(running.c_str(), F_OK) == 0; };
  for (int i = 0; i < 1000 && !started(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(started()) << server.Log();
  EXPECT_EQ(c.Get("/healthz").status, 200);
  EXPECT_EQ(c.Get("/board").status, 200);
  EXPECT_FALSE(answered.load()) << "the record was answered before the worker was let go";
  std::ofstream(go) << "";
  poster.join();
  EXPECT_EQ(posted.status, 422);
  EXPECT_NE(posted.body.find("let go by the test"), std::string::npos) << posted.body;
}

TEST(VerifiedBoard, NamesAreEscapedOnThePage) {
  EXPECT_EQ(HtmlEscape("<b>\"Al\" & 'Bo'</b>"), "&lt;b&gt;&quot;Al&quot; &amp; &#39;Bo&#39;&lt;/b&gt;");
}

}  // namespace
}  // namespace scores::test
